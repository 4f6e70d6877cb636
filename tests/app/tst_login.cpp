// The login dialog and the whole login procedure, on real databases: embedded, and through
// the private server for passwords, roles and unreachable servers.
#include "support/testdb.h"

#include "app/computerbrowser.h"
#include "app/dlglogin.h"
#include "app/splashform.h"
#include "data/tdm.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

namespace {

// Test fixture: a data module over a fresh temporary folder, driven by a scripted prompter and
// desktop, plus a login dialog bound to it whose main-window and upgrade hooks only count calls.
// Members are destroyed in reverse order of declaration, so the dialog goes before the data module
// it was given, and the module goes before the prompter, desktop and folder it uses.
struct Fixture {
    QTemporaryDir folder;
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    std::unique_ptr<Tdm> dm;
    std::unique_ptr<TdlgLogin> login;
    // Number of times the login called its main-window hook; tests expect 0 after a failed login
    // and 1 after a successful one.
    int mainShown = 0;
    int upgradeAsked = 0;
    // Value that the upgrade hook returns, so a test can accept or refuse the schema upgrade.
    bool upgradeAnswer = false;
    // Runs inside the main-window hook. A test can look at the open connection and datasets here,
    // because once the hook returns the login closes them.
    std::function<void()> whileMainShown;

    Fixture()
    {
        // The folder path ends in a slash. The settings file for the data module lives in that
        // folder, as showingLoadsSettings shows by placing KORVALEN.INI there.
        dm = std::make_unique<Tdm>(folder.path() + QLatin1Char('/'), &prompter, &desktop);
        login = std::make_unique<TdlgLogin>();
        // The data module is set before show(), because showing the dialog loads the settings from
        // it.
        login->setDataModule(dm.get());
        login->showMainWindow = [this] {
            ++mainShown;
            if (whileMainShown)
                whileMainShown();
        };
        login->runUpgrade = [this] {
            ++upgradeAsked;
            return upgradeAnswer;
        };
        // Shown last, after both hooks are installed, so showing loads the stored settings into a
        // dialog that is already fully wired.
        login->show();
    }

    // Always ticks exactly one of the two connection boxes. A case with neither ticked has to
    // clear both afterwards, as validation() does for kind 0.
    void fill(bool local, const QString &server, const QString &path, const QString &user, const QString &password)
    {
        login->cDBConnectionLocal->setChecked(local);
        login->cDBConnectionRemote->setChecked(!local);
        login->cServer->setText(server);
        login->cDBPath->setText(path);
        login->cUser->setText(user);
        login->cPassword->setText(password);
    }

    // Trims each prompt text, so a message ending in "\r" compares equal to the bare sentence.
    QStringList messages() const
    {
        QStringList out;
        for (const QString &t : prompter.texts())
            out << t.trimmed();
        return out;
    }
    // True when the "Impostazioni" tab, rather than "Connessione", is the current page.
    bool settingsInFront() const { return login->tabs->currentWidget() == login->tabImpostazioni; }
};

// The private server's "host/port" and path parts of a remote database.
QString serverOf() { return testdb::server(); }

}  // namespace

// Qt Test runs each slot in declaration order; a slot with a matching _data slot runs once for
// each row that slot adds.
class TestLogin : public QObject {
    Q_OBJECT

private slots:
    void showingLoadsSettings();
    void connectionKindBoxesExclusive();
    void firstInstallationHintShowsNoPassword();
    void findComputer_data();
    void findComputer();
    void hostsFile();

    void validation_data();
    void validation();

    void sysdbaEmbeddedReachesMainWindow();
    void enterOnTheSettingsTabConnects();
    void missingDatabaseFile_data();
    void missingDatabaseFile();
    void failedAttemptKeepsTheLoginOpen_data();
    void failedAttemptKeepsTheLoginOpen();
    void wrongPassword();
    void unreachableServer();
    void userOutsideRole();
    void roleUserTypedInLowerCase();
    void sysdbaConnectsWithoutRole();
    void oldSchemaAsksForUpgrade_data();
    void oldSchemaAsksForUpgrade();
    void otherServerError();
};

// The settings file is written before the Tdm is built, because the dialog reads its fields from
// it. The leftover password and the settings tab are set before show(), to prove that showing
// clears the password and brings "Connessione" to the front.
void TestLogin::showingLoadsSettings()
{
    QTemporaryDir folder;
    {
        QFile f(folder.filePath(QStringLiteral("KORVALEN.INI")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The enclosing block closes the QFile, so its contents are flushed to disk before the
        // data module opens it.
        f.write("[DATABASE]\nUSER=MROSSI\nSERVER=srv\nDBPATH=/db/k.fdb\nDBCONNECTION=1\n");
    }
    ScriptedPrompter p;
    ScriptedDesktop d;
    Tdm dm(folder.path() + QLatin1Char('/'), &p, &d);
    TdlgLogin login;
    login.setDataModule(&dm);
    login.cPassword->setText(QStringLiteral("left over"));
    login.tabs->setCurrentWidget(login.tabImpostazioni);
    login.show();
    QCOMPARE(login.cUser->text(), QStringLiteral("MROSSI"));
    QCOMPARE(login.cServer->text(), QStringLiteral("srv"));
    QCOMPARE(login.cDBPath->text(), QStringLiteral("/db/k.fdb"));
    // DBCONNECTION=1 in the file shows up as "remote" ticked and "local" unticked.
    QVERIFY(!login.cDBConnectionLocal->isChecked());
    QVERIFY(login.cDBConnectionRemote->isChecked());
    QVERIFY(login.cPassword->text().isEmpty());
    QCOMPARE(login.tabs->currentWidget(), login.tabConnessione);
}

// Every click flips both boxes, so exactly one stays ticked: clicking the ticked "local" box
// unticks it and ticks "remote", and each click on "remote" swaps them again.
void TestLogin::connectionKindBoxesExclusive()
{
    Fixture f;
    f.login->cDBConnectionLocal->setChecked(true);
    f.login->cDBConnectionRemote->setChecked(false);
    f.login->cDBConnectionLocal->click();   // unticks it
    QVERIFY(!f.login->cDBConnectionLocal->isChecked());
    QVERIFY(f.login->cDBConnectionRemote->isChecked());
    f.login->cDBConnectionRemote->click();
    QVERIFY(f.login->cDBConnectionLocal->isChecked());
    QVERIFY(!f.login->cDBConnectionRemote->isChecked());
    f.login->cDBConnectionRemote->click();
    QVERIFY(!f.login->cDBConnectionLocal->isChecked());
    QVERIFY(f.login->cDBConnectionRemote->isChecked());
}

// The first-installation hint names SYSDBA and the Firebird server installation, but it must never
// spell out the default password.
void TestLogin::firstInstallationHintShowsNoPassword()
{
    Fixture f;
    const QString hint = f.login->hint->text();
    QVERIFY(hint.contains(QLatin1String("SYSDBA")));
    QVERIFY(hint.contains(QLatin1String("installazione del server Firebird")));
    QVERIFY(!hint.contains(QLatin1String("masterkey"), Qt::CaseInsensitive));
}

// An empty "chosen" stands for a cancelled browser and must empty the server field, even though it
// held "old". A blank path is replaced by DefaultRemotePath, while a non-blank path is left as it
// was.
void TestLogin::findComputer_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("pathBefore");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("path");
    QTest::newRow("cancel empties the server") << "" << "" << "" << "";
    QTest::newRow("chosen with a blank path") << "srv-comune" << "  " << "srv-comune" << TdlgLogin::DefaultRemotePath;
    QTest::newRow("chosen keeps a path") << "srv-comune" << "/db/k.fdb" << "srv-comune" << "/db/k.fdb";
}

void TestLogin::findComputer()
{
    QFETCH(QString, chosen);
    QFETCH(QString, pathBefore);
    QFETCH(QString, server);
    QFETCH(QString, path);
    Fixture f;
    f.login->cServer->setText(QStringLiteral("old"));
    f.login->cDBPath->setText(pathBefore);
    // The lambda captures "chosen" by reference. That is fine here because click() calls
    // browseComputer synchronously while "chosen" is still in scope.
    f.login->browseComputer = [&] { return chosen; };
    f.login->bFindServer->click();
    QCOMPARE(f.login->cServer->text(), server);
    // Both sides are trimmed, so whitespace left around the path does not fail the row.
    QCOMPARE(f.login->cDBPath->text().trimmed(), path.trimmed());
}

// The expected list shows how the file is read: addresses are dropped, whole-line and trailing "#"
// comments and blank lines are skipped, and a name seen twice ("localhost") is listed once, in
// order of first appearance. A file that does not exist yields an empty list.
void TestLogin::hostsFile()
{
    QTemporaryDir d;
    QFile f(d.filePath(QStringLiteral("hosts")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("127.0.0.1\tlocalhost\n# 10.0.0.9 commented\n192.168.1.20 srv-comune srv # the server\n"
            "::1 localhost ip6-localhost\n\n");
    f.close();
    QCOMPARE(ComputerBrowser::hostsFromFile(f.fileName()),
             (QStringList{"localhost", "srv-comune", "srv", "ip6-localhost"}));
    QVERIFY(ComputerBrowser::hostsFromFile(d.filePath(QStringLiteral("none"))).isEmpty());
}

// Each problem found adds its own line ending in "\r", all in a single prompt. Whitespace-only
// text counts as blank. A blank server is reported only when "remote" is ticked. Invalid kind,
// path or server brings "Impostazioni" to the front, while a bad user or password alone leaves
// "Connessione" in front.
void TestLogin::validation_data()
{
    QTest::addColumn<int>("kind");   // 0 none ticked, 1 local, 2 remote
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("settingsInFront");

    QTest::newRow("everything empty")
        << 0 << "" << "" << "" << ""
        << "Tipo di connessione non valida\rPath del DataBase non valido\rNome Utente non valido\rPassword non valida\r"
        << true;
    QTest::newRow("only the password") << 1 << "" << "/db/k.fdb" << "SYSDBA" << "  " << "Password non valida\r" << false;
    QTest::newRow("only the user") << 1 << "" << "/db/k.fdb" << " " << "x" << "Nome Utente non valido\r" << false;
    QTest::newRow("remote with a blank server")
        << 2 << "  " << "/db/k.fdb" << "SYSDBA" << "x" << "Nome Server non valido\r" << true;
    QTest::newRow("blank path and password")
        << 1 << "" << " " << "SYSDBA" << "" << "Path del DataBase non valido\rPassword non valida\r" << true;
}

void TestLogin::validation()
{
    QFETCH(int, kind);
    QFETCH(QString, server);
    QFETCH(QString, path);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(bool, settingsInFront);
    Fixture f;
    f.fill(kind == 1, server, path, user, password);
    // fill() always ticks one box, so the "none ticked" case clears both afterwards.
    if (kind == 0) {
        f.login->cDBConnectionLocal->setChecked(false);
        f.login->cDBConnectionRemote->setChecked(false);
    }
    f.login->bConnetti->click();
    // Validation shows exactly one prompt and never starts a connection, which the checks below
    // confirm.
    QCOMPARE(f.prompter.shown.size(), 1);
    QCOMPARE(f.prompter.shown[0].caption, QStringLiteral("CONNESSIONE..."));
    QCOMPARE(f.prompter.shown[0].text, message);
    QCOMPARE(f.prompter.shown[0].icon, PromptMessage::Icon::Information);
    QCOMPARE(f.settingsInFront(), settingsInFront);
    QVERIFY(!f.dm->isConnected());
    QVERIFY(f.login->isVisible());
}

// A clerk corrects the path on "Impostazioni" and presses Enter: the login runs, as "Connetti".
void TestLogin::enterOnTheSettingsTabConnects()
{
    // The path typed first does not exist and is corrected on the settings tab just before Return
    // is pressed. Reaching the main window with no prompt proves that the connection used the
    // field's value at the moment of the key press.
    testdb::FreshDatabase db;
    Fixture f;
    f.fill(true, QString(), QStringLiteral("/non/esiste.fdb"), QStringLiteral("SYSDBA"), QStringLiteral("x"));
    f.login->tabs->setCurrentWidget(f.login->tabImpostazioni);
    f.login->cDBPath->setText(db.path());
    f.login->cDBPath->setFocus();
    QTest::keyClick(f.login->cDBPath, Qt::Key_Return);
    QCOMPARE(f.mainShown, 1);
    QVERIFY2(f.prompter.shown.isEmpty(), qPrintable(f.messages().join(QLatin1Char('|'))));
}

// Embedded login with the user typed in lower case and an arbitrary password. The settings file
// must then hold the user in upper case and DBCONNECTION=0 for "local", and must not contain the
// password.
void TestLogin::sysdbaEmbeddedReachesMainWindow()
{
    testdb::FreshDatabase db;
    Fixture f;
    TSplashForm splash;
    f.login->setSplash(&splash);
    // a blank server is accepted with "Locale"
    f.fill(true, QString(), db.path(), QStringLiteral("sysdba"), QStringLiteral("qualsiasi"));
    bool splashHidden = false, working = false;
    // Captures state while the main window is up: the splash is already hidden, RUOLO is open,
    // Enti holds one record, and UserPwd reports the upper-case user.
    f.whileMainShown = [&] {
        splashHidden = !splash.isVisible();
        working = f.dm->IBttRUOLO->isOpen() && f.dm->IBttEnti->recordCount() == 1 &&
                  f.dm->IBttUserPwd->value(QStringLiteral("USER_NAME")).toString() == QLatin1String("SYSDBA");
    };
    f.login->bConnetti->click();
    QVERIFY2(f.prompter.shown.isEmpty(), qPrintable(f.messages().join(QLatin1Char('|'))));
    QCOMPARE(f.mainShown, 1);
    QVERIFY(splashHidden);
    QVERIFY(working);
    // after the main window: working data closed, settings written, connection closed, dialog closed
    QVERIFY(!f.dm->isConnected());
    QVERIFY(!f.dm->IBttRUOLO->isOpen());
    QCOMPARE(f.login->result(), int(QDialog::Accepted));
    // No wait cursor may be left behind once the login has finished.
    QVERIFY(!QGuiApplication::overrideCursor());
    QFile ini(f.dm->ini().fileName());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    QVERIFY(text.contains("USER=SYSDBA"));
    QVERIFY(text.contains("DBCONNECTION=0"));
    QVERIFY(!text.contains("qualsiasi"));
}

// The answer is given to the "check the name?" question. The remote row needs the private server,
// with its real SYSDBA password.
void TestLogin::missingDatabaseFile_data()
{
    QTest::addColumn<bool>("remote");
    QTest::addColumn<bool>("answerYes");
    QTest::newRow("embedded, check the name") << false << true;
    QTest::newRow("embedded, do not check") << false << false;
    QTest::newRow("through the server") << true << true;
}

void TestLogin::missingDatabaseFile()
{
    QFETCH(bool, remote);
    QFETCH(bool, answerYes);
    if (remote)
        REQUIRE_TEST_SERVER();
    QTemporaryDir d;
    const QString path = d.filePath(QStringLiteral("manca.fdb"));
    Fixture f;
    // The embedded rows still put "localhost" in the server field; the expected messages below
    // name only the path.
    f.fill(!remote, remote ? serverOf() : QStringLiteral("localhost"), path, QStringLiteral("SYSDBA"),
           remote ? testdb::sysdbaPassword() : QStringLiteral("x"));
    // Queues the reply to the question that follows the warning. "Yes" must bring "Impostazioni"
    // to the front and "No" must leave it behind.
    f.prompter.answerNext(answerYes ? Prompter::Answer::Yes : Prompter::Answer::No);
    f.login->bConnetti->click();
    // Two prompts, in this order: a warning naming the missing path, then the question with a Stop
    // icon.
    QCOMPARE(f.messages(), (QStringList{QStringLiteral("Impossibile stabilire una connessione con il Database %1.").arg(path),
                                        QStringLiteral("Si desidera controllare il nome del Database?")}));
    QCOMPARE(f.prompter.shown[0].caption, QStringLiteral("Attenzione"));
    QCOMPARE(f.prompter.shown[1].caption, QStringLiteral("CONNESSIONE..."));
    QCOMPARE(f.prompter.shown[1].icon, PromptMessage::Icon::Stop);
    QCOMPARE(f.settingsInFront(), answerYes);
    QCOMPARE(f.mainShown, 0);
    QVERIFY(f.login->isVisible());
    QVERIFY(!QGuiApplication::overrideCursor());

    // with "Impostazioni" already in front the question is not asked
    f.prompter.clear();
    f.login->tabs->setCurrentWidget(f.login->tabImpostazioni);
    f.login->connetti();
    QCOMPARE(f.prompter.shown.size(), 1);
}

void TestLogin::failedAttemptKeepsTheLoginOpen_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing file") << "missing";
    QTest::newRow("not a database") << "garbage";
    QTest::newRow("opened by another program") << "held";
}

// The real run: the splash shows while connecting, a failure brings the login back with what
// was typed, and a second attempt in the same run reaches the main window.
void TestLogin::failedAttemptKeepsTheLoginOpen()
{
    // Three ways for the first path to fail: a file that does not exist, a file of 20000 'x'
    // bytes, and a real database held open by an isql process.
    QFETCH(QString, kind);
    QTemporaryDir d;
    testdb::FreshDatabase good, other;
    QString bad = d.filePath(QStringLiteral("manca.fdb"));
    // Declared outside the branch so that the isql process keeps the file attached for the whole
    // login run, until it is shut down below.
    QProcess holder;   // another program with its own embedded engine on the file
    if (kind == QLatin1String("garbage")) {
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(20000, 'x'));
    } else if (kind == QLatin1String("held")) {
        bad = other.path();
        // isql attaches before it reads its first command, which then marks the file as held
        const QString marker = d.filePath(QStringLiteral("held"));
        holder.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), bad});
        QVERIFY(holder.waitForStarted());
        holder.write(QStringLiteral("shell touch '%1';\n").arg(marker).toUtf8());
        // Waits up to 20 seconds for isql to run the touch command. The marker file appears only
        // after isql has attached to the database.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 20000);
    }

    Fixture f;
    TSplashForm splash;
    f.login->setSplash(&splash);
    f.fill(true, QString(), bad, QStringLiteral("SYSDBA"), QStringLiteral("segreta"));
    QStringList firstMessages;
    bool keptTyped = false, visibleAfterFailure = false;
    // A zero-delay timer fires only once run() has started its event loop, so the first attempt
    // happens the way it would in the real run. The state is recorded straight after that attempt,
    // and the prompter is cleared so that the final check sees only the second attempt's prompts.
    QTimer::singleShot(0, [&] {
        f.login->connetti();
        firstMessages = f.messages();
        visibleAfterFailure = f.login->isVisible() && !splash.isVisible();
        keptTyped = f.login->cDBPath->text() == bad && f.login->cPassword->text() == QLatin1String("segreta") &&
                    f.login->cUser->text() == QLatin1String("SYSDBA");
        f.prompter.clear();
        // the next attempt, from the event loop, as a clerk would make it
        QTimer::singleShot(0, [&] {
            f.login->cDBPath->setText(good.path());
            f.login->bConnetti->click();
        });
    });
    // Answers "No" to the "check the name?" question asked in the missing and garbage cases; the
    // held case asks no question.
    f.prompter.answerNext(Prompter::Answer::No);
    // run() returns only when the dialog ends, here after the second attempt succeeds, with the
    // dialog's result code.
    const int result = f.login->run();
    // Closing isql's input lets it end and release the file; it is given up to 10 seconds to
    // finish.
    if (holder.state() != QProcess::NotRunning) {
        holder.closeWriteChannel();
        holder.waitForFinished(10000);
    }

    if (kind == QLatin1String("held")) {
        // A held file gives a single message built from AlreadyOpenText with the path, and no
        // question.
        QCOMPARE(firstMessages, QStringList{QString::fromUtf8(TdlgLogin::AlreadyOpenText).arg(bad)});
    } else {
        QCOMPARE(firstMessages, (QStringList{QStringLiteral("Impossibile stabilire una connessione con il Database %1.").arg(bad),
                                             QStringLiteral("Si desidera controllare il nome del Database?")}));
    }
    QVERIFY(visibleAfterFailure);
    QVERIFY(keptTyped);
    QCOMPARE(f.mainShown, 1);
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY2(f.prompter.shown.isEmpty(), qPrintable(f.messages().join(QLatin1Char('|'))));
}

void TestLogin::wrongPassword()
{
    REQUIRE_TEST_SERVER();
    testdb::FreshDatabase db;
    Fixture f;
    f.fill(false, serverOf(), db.path(), QStringLiteral("SYSDBA"), QStringLiteral("sbagliata"));
    f.login->bConnetti->click();
    QCOMPARE(f.messages(), QStringList{QStringLiteral("Nome Utente o/e Password errati!")});
    // The wrong password is left selected, so the next thing typed replaces it.
    QCOMPARE(f.login->cPassword->selectedText(), QStringLiteral("sbagliata"));
    QCOMPARE(f.login->tabs->currentWidget(), f.login->tabConnessione);
    QCOMPARE(f.mainShown, 0);
    // nothing was stored: the attempt failed before the settings were taken
    QCOMPARE(f.dm->ini().dbConnection, 0);
}

// Port 1 on the loopback address has no server listening, so this test needs no private server.
// Answering "Yes" to the question brings the server settings to the front.
void TestLogin::unreachableServer()
{
    testdb::FreshDatabase db;
    Fixture f;
    f.fill(false, QStringLiteral("127.0.0.1/1"), db.path(), QStringLiteral("SYSDBA"), QStringLiteral("x"));
    f.prompter.answerNext(Prompter::Answer::Yes);
    f.login->bConnetti->click();
    QCOMPARE(f.messages(), (QStringList{QStringLiteral("Impossibile stabilire una connessione con il server 127.0.0.1/1."),
                                        QStringLiteral("Si desidera controllare la configurazione del Server?")}));
    QVERIFY(f.settingsInFront());
    QCOMPARE(f.mainShown, 0);
}

// The user exists on the server but has no role granted, and is typed in lower case. The refusal
// names the user exactly as uniqueUserName returned it, not in the lower-case form typed.
void TestLogin::userOutsideRole()
{
    REQUIRE_TEST_SERVER();
    testdb::FreshDatabase db;
    const QString user = testdb::uniqueUserName(QStringLiteral("fuori"));
    fb::Services(serverOf(), QStringLiteral("SYSDBA"), testdb::sysdbaPassword())
        .addUser({user, QStringLiteral("pw"), QString(), QString(), QString()});
    Fixture f;
    f.fill(false, serverOf(), db.path(), user.toLower(), QStringLiteral("pw"));
    f.login->bConnetti->click();
    QCOMPARE(f.prompter.shown.size(), 1);
    QCOMPARE(f.prompter.shown[0].caption, QStringLiteral("Connessione Ormeda"));
    QCOMPARE(f.prompter.shown[0].text,
             QStringLiteral("L'utente %1 non è abilitato per l'accesso al programma Ormeda.").arg(user));
    QCOMPARE(f.mainShown, 0);
    QVERIFY(f.login->isVisible());
    QVERIFY(!QGuiApplication::overrideCursor());
    // the values were stored all the same
    QCOMPARE(f.dm->ini().user, user);
    QCOMPARE(f.dm->ini().dbConnection, 1);
}

// The user is granted KORVALEN_ROLE and typed in lower case. During the main window, the session's
// CURRENT_ROLE must be that role and the user must not count as an administrator. The service
// record must carry the last name given to addUser.
void TestLogin::roleUserTypedInLowerCase()
{
    REQUIRE_TEST_SERVER();
    testdb::FreshDatabase db;
    const QString user = testdb::uniqueUserName(QStringLiteral("dentro"));
    fb::Services(serverOf(), QStringLiteral("SYSDBA"), testdb::sysdbaPassword())
        .addUser({user, QStringLiteral("pw"), QStringLiteral("Mario"), QString(), QStringLiteral("Rossi")});
    testdb::execute(testdb::remote(db.remoteName(), QStringLiteral("SYSDBA"), testdb::sysdbaPassword()),
                    QStringLiteral("GRANT KORVALEN_ROLE TO %1").arg(user));
    Fixture f;
    f.fill(false, serverOf(), db.path(), user.toLower(), QStringLiteral("pw"));
    QString role;
    bool administrator = true;
    f.whileMainShown = [&] {
        role = f.dm->readValue(QStringLiteral("select CURRENT_ROLE from RDB$DATABASE")).toString().trimmed();
        administrator = f.dm->IsAdministrator();
    };
    f.login->bConnetti->click();
    QVERIFY2(f.prompter.shown.isEmpty(), qPrintable(f.messages().join(QLatin1Char('|'))));
    QCOMPARE(f.mainShown, 1);
    QCOMPARE(role, QStringLiteral("KORVALEN_ROLE"));
    QVERIFY(!administrator);
    QCOMPARE(f.dm->ini().user, user);   // upper case
    QVERIFY(f.dm->serviceUser().has_value());
    QCOMPARE(f.dm->serviceUser()->lastName, QStringLiteral("Rossi"));
    // shown upper case at the next start
    TdlgLogin again;
    again.setDataModule(f.dm.get());
    again.show();
    QCOMPARE(again.cUser->text(), user);
}

// SYSDBA typed in mixed case connects with no role, so CURRENT_ROLE reads NONE, and the user is
// stored in upper case.
void TestLogin::sysdbaConnectsWithoutRole()
{
    REQUIRE_TEST_SERVER();
    testdb::FreshDatabase db;
    Fixture f;
    f.fill(false, serverOf(), db.path(), QStringLiteral("SysDba"), testdb::sysdbaPassword());
    QString role;
    f.whileMainShown = [&] {
        role = f.dm->readValue(QStringLiteral("select CURRENT_ROLE from RDB$DATABASE")).toString().trimmed();
    };
    f.login->bConnetti->click();
    QVERIFY2(f.prompter.shown.isEmpty(), qPrintable(f.messages().join(QLatin1Char('|'))));
    QCOMPARE(f.mainShown, 1);
    QCOMPARE(role, QStringLiteral("NONE"));
    QCOMPARE(f.dm->ini().user, QStringLiteral("SYSDBA"));
}

void TestLogin::oldSchemaAsksForUpgrade_data()
{
    QTest::addColumn<bool>("upgradeOk");
    QTest::newRow("refused: the program ends") << false;
    QTest::newRow("done: the main window opens") << true;
}

// A database built with argument 1 makes the login call the upgrade hook once. A refused upgrade
// leaves the dialog terminated with no main window; an accepted one opens the main window. The
// dialog is hidden in both cases.
void TestLogin::oldSchemaAsksForUpgrade()
{
    QFETCH(bool, upgradeOk);
    testdb::FreshDatabase db(1);
    Fixture f;
    f.upgradeAnswer = upgradeOk;
    f.fill(true, QString(), db.path(), QStringLiteral("SYSDBA"), QStringLiteral("x"));
    f.login->bConnetti->click();
    QCOMPARE(f.upgradeAsked, 1);
    QCOMPARE(f.mainShown, upgradeOk ? 1 : 0);
    QCOMPARE(f.login->terminated(), !upgradeOk);
    QVERIFY(!f.login->isVisible());
}

void TestLogin::otherServerError()
{
    // a database shut down by its administrator: the server's own error, with its codes
    testdb::FreshDatabase db;
    // gfix shuts the database down with no grace period, and must exit with 0 within 30 seconds
    // before the login is tried.
    QProcess gfix;
    gfix.start(QStringLiteral("gfix"), {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-shut"),
                                        QStringLiteral("full"), QStringLiteral("-force"), QStringLiteral("0"), db.path()});
    QVERIFY(gfix.waitForFinished(30000));
    QCOMPARE(gfix.exitCode(), 0);
    Fixture f;
    f.fill(true, QString(), db.path(), QStringLiteral("SYSDBA"), QStringLiteral("x"));
    f.login->bConnetti->click();
    QCOMPARE(f.prompter.shown.size(), 1);
    // The default QLocale is used because the error codes in the message are formatted for the
    // locale; comparing against plain digits could fail where the locale adds group separators.
    const QLocale loc;
    // The message is "Interbase error" followed directly by the first code, a space, then the
    // second code, and it is the only prompt shown.
    QCOMPARE(f.messages().first(), QStringLiteral("Interbase error") + loc.toString(335544528LL) + QLatin1Char(' ') +
                                       loc.toString(-902LL));
    QCOMPARE(f.mainShown, 0);
}

// QTEST_MAIN provides main() and the application object. The .moc include is needed because
// TestLogin uses Q_OBJECT inside a .cpp file.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
