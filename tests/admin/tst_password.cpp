// The change of the logged-in user's own password, on the private server: the dialog's three
// checks, the change with its reconnection, a change the server refuses, and the embedded
// connection, which has no password to change.
#include "support/showings.h"
#include "support/testdb.h"

#include "admin/dlguserchangepwd.h"
#include "data/passwordchange.h"
#include "data/session.h"
#include "data/tdm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Service manager as SYSDBA on the test server, used to add and delete accounts.
fb::Services sysdbaServices() { return fb::Services(testdb::server(), QStringLiteral("SYSDBA"), testdb::sysdbaPassword()); }

const QString OldPassword = QStringLiteral("vecchiaPw1");
// A fixed past day, so a change stamped with today's date is told apart.
const QDate OldDay(2020, 1, 31);

// An enabled user of a fresh database on the private server, logged in, whose password was
// last changed on OldDay.
struct Fixture {
    testdb::FreshDatabase db;
    QTemporaryDir folder;
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    // Declared after folder, prompter and desktop, so it is built after them and destroyed before
    // them.
    Tdm dm{folder.path() + QLatin1Char('/'), &prompter, &desktop};
    // A new name each time, so fixtures and runs do not collide on the server's accounts.
    QString user = testdb::uniqueUserName(QStringLiteral("pwd"));
    // Stays Failed when login fails; the constructor then returns early and each test checks this
    // first.
    Session::Outcome outcome = Session::Outcome::Failed;

    explicit Fixture(bool local = false)
    {
        dm.setWriteSettingsOnExit(false);
        if (local) {
            user = QStringLiteral("SYSDBA");
            // Embedded login as SYSDBA; the password stored for the "same password" checks is
            // OldPassword.
            outcome = Session(dm).open(ConnectionSettings::embedded(db.path()), {user, OldPassword});
        } else {
            // First and last name are set here; changeReconnects later checks the last name
            // survived.
            sysdbaServices().addUser({user, OldPassword, QStringLiteral("Mario"), QString(), QStringLiteral("Rossi")});
            testdb::execute(sysdba(), QStringLiteral("GRANT KORVALEN_ROLE TO %1").arg(user));
            outcome = Session(dm).open(ConnectionSettings::remote(testdb::server(), db.path()), {user, OldPassword});
        }
        if (outcome != Session::Outcome::Connected)
            return;
        // Backdates the stored change to OldDay and commits it.
        dm.execute(QStringLiteral("update SYS_PASSWORD set LAST_CHANGE = :d where USER_NAME = :u"),
                   {{QStringLiteral("d"), OldDay}, {QStringLiteral("u"), user}});
        dm.commit();
        dm.EnsurePasswordRow();
    }
    fb::ConnectParams sysdba() const
    {
        return testdb::remote(db.remoteName(), QStringLiteral("SYSDBA"), testdb::sysdbaPassword());
    }
    // The day stored, as another attachment sees it.
    QDate storedDay() const
    {
        fb::Connection c;
        // A separate attachment sees only what dm committed.
        c.attach(local() ? testdb::embedded(db.path()) : sysdba());
        return testdb::scalar(c, QStringLiteral("select LAST_CHANGE from SYS_PASSWORD where USER_NAME = '%1'").arg(user))
            .toDate();
    }
    bool local() const { return dm.isLocalConnection(); }
    // True when the attach succeeds; a refused login gives false quietly, any other error gives
    // false with a warning.
    bool logsIn(const QString &password) const
    {
        fb::Connection c;
        try {
            c.attach(testdb::remote(db.remoteName(), user, password, QStringLiteral("KORVALEN_ROLE")));
            return true;
        } catch (const fb::Error &e) {
            if (e.kind() != fb::Error::Kind::LoginRefused)
                qWarning() << e.message();
            return false;
        }
    }
    // The server's id for dm's attachment; an unchanged id means dm did not reconnect.
    qlonglong attachmentId() { return dm.readValue(QStringLiteral("select CURRENT_CONNECTION from RDB$DATABASE")).toLongLong(); }
};

}  // namespace

class TestPassword : public QObject {
    Q_OBJECT
private slots:
    void dialogChecks_data();
    void dialogChecks();
    void changeReconnectsWithTheNewPassword();
    void refusedChangeLeavesEverything();
    void cancelSendsNothing();
    void embeddedHasNoPasswordToChange();
};

void TestPassword::dialogChecks_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("message");   // empty: accepted
    const QString differ = QString::fromUtf8(passwordchange::DifferText);
    const QString shortText = QString::fromUtf8(passwordchange::TooShortText);
    const QString same = QString::fromUtf8(passwordchange::SameText);
    // Eight characters is the minimum: seven fails, eight passes.
    QTest::newRow("seven characters") << "abcdefg" << "abcdefg" << shortText;
    QTest::newRow("eight characters") << "abcdefgh" << "abcdefgh" << QString();
    QTest::newRow("confirmation differs by case") << "abcdefgh" << "abcdefgH" << differ;
    // With "abc" and "abd", the mismatch is reported rather than the length, so the checks run
    // confirmation first.
    QTest::newRow("short and different: the difference first") << "abc" << "abd" << differ;
    QTest::newRow("the same password") << OldPassword << OldPassword << same;
    // The old-password check is case sensitive: the upper-case version is accepted.
    QTest::newRow("the same password in other case") << OldPassword.toUpper() << OldPassword.toUpper() << QString();
}

void TestPassword::dialogChecks()
{
    QFETCH(QString, typed);
    QFETCH(QString, confirmation);
    QFETCH(QString, message);
    QTemporaryDir folder;
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    Tdm dm(folder.path() + QLatin1Char('/'), &prompter, &desktop);
    dm.setWriteSettingsOnExit(false);
    // The "same" check compares against the password in the settings.
    dm.ini().password = OldPassword;
    TdlgUserChangePwd d(&dm);
    Showings showing(&d);
    int result = -1;
    showing.then([&] {
        // Rejects on every exit from the lambda, including an early return from a failed QCOMPARE,
        // so exec comes back instead of waiting.
        const auto close = qScopeGuard([&] {
            if (d.isVisible())
                d.reject();
        });
        QCOMPARE(d.focusWidget(), d.eNuova);
        QTest::keyClicks(d.eNuova, typed);
        QTest::keyClicks(d.eConferma, confirmation);
        // On a failed check a warning is shown and the dialog stays open, hence the reject after.
        QTest::keyClick(d.eConferma, Qt::Key_Return);   // "&Salva" is the default button
        if (d.isVisible())
            d.reject();   // Esc would ask first, as something is typed
    });
    result = d.exec();
    QCOMPARE(showing.unexpected, 0);
    if (message.isEmpty()) {
        QVERIFY(prompter.shown.isEmpty());
        QCOMPARE(result, int(QDialog::Accepted));
        return;
    }
    // Rejected because the test closed the dialog after the warning.
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(prompter.shown.size(), 1);
    QCOMPARE(prompter.shown[0].caption, QStringLiteral("Cambio password"));
    QCOMPARE(prompter.shown[0].text, message);
    QCOMPARE(prompter.shown[0].icon, PromptMessage::Icon::Warning);
}

void TestPassword::changeReconnectsWithTheNewPassword()
{
    REQUIRE_TEST_SERVER();
    Fixture f;
    QCOMPARE(f.outcome, Session::Outcome::Connected);
    const QString newPassword = QStringLiteral("nuovaPw22");
    // True on success, with a single information prompt.
    QVERIFY(passwordchange::changePassword(f.dm, newPassword));
    QCOMPARE(f.prompter.shown.size(), 1);
    QCOMPARE(f.prompter.shown[0].caption, QStringLiteral("Cambio password"));
    QCOMPARE(f.prompter.shown[0].text, QString::fromUtf8(passwordchange::DoneText));
    QCOMPARE(f.prompter.shown[0].icon, PromptMessage::Icon::Information);
    // The stored day moves from OldDay to today.
    QCOMPARE(f.storedDay(), QDate::currentDate());
    QCOMPARE(f.dm.ini().password, newPassword);
    // on the new connection, with the role, the working data open again
    QVERIFY(f.dm.isConnected());
    // The live connection now uses the new password, and the settings hold it too.
    QCOMPARE(f.dm.credentials().password, newPassword);
    QCOMPARE(f.dm.readValue(QStringLiteral("select CURRENT_ROLE from RDB$DATABASE")).toString().trimmed(),
             QStringLiteral("KORVALEN_ROLE"));
    QVERIFY(f.dm.IBttANNUALITA->isOpen());
    QVERIFY(f.dm.IBttRUOLO->isOpen());
    QVERIFY(f.dm.IBttIMPORT->isOpen());
    QVERIFY(f.dm.serviceUser().has_value());
    QCOMPARE(f.dm.serviceUser()->lastName, QStringLiteral("Rossi"));   // only the password was sent
    QVERIFY(!f.logsIn(OldPassword));
    QVERIFY(f.logsIn(newPassword));
}

void TestPassword::refusedChangeLeavesEverything()
{
    REQUIRE_TEST_SERVER();
    Fixture f;
    QCOMPARE(f.outcome, Session::Outcome::Connected);
    // Recorded to show later that the refusal did not reconnect.
    const qlonglong attachment = f.attachmentId();
    // the account goes behind the program's back: the server refuses the change
    sysdbaServices().deleteUser(f.user);
    QVERIFY(!passwordchange::changePassword(f.dm, QStringLiteral("nuovaPw22")));
    QCOMPARE(f.prompter.shown.size(), 1);
    QCOMPARE(f.prompter.shown[0].caption, QStringLiteral("Cambio password"));
    QCOMPARE(f.prompter.shown[0].text, QString::fromUtf8(passwordchange::FailedText));
    QCOMPARE(f.prompter.shown[0].icon, PromptMessage::Icon::Error);
    QCOMPARE(f.storedDay(), OldDay);
    QCOMPARE(f.dm.ini().password, OldPassword);
    QVERIFY(f.dm.isConnected());
    // Same attachment id: no reconnection happened.
    QCOMPARE(f.attachmentId(), attachment);
    // the dataset shows the stored day again, and the next save does not carry the new one
    QCOMPARE(f.dm.IBttUserPwd->value(QStringLiteral("LAST_CHANGE")).toDate(), OldDay);
    f.dm.commit();
    QCOMPARE(f.storedDay(), OldDay);
}

void TestPassword::cancelSendsNothing()
{
    REQUIRE_TEST_SERVER();
    Fixture f;
    QCOMPARE(f.outcome, Session::Outcome::Connected);
    QWidget parent;
    bool shown = false;
    // the dialog is made inside the command: catch it when it shows
    QTimer::singleShot(0, &parent, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<TdlgUserChangePwd *>(w); d && d->isVisible()) {
                shown = true;
                QCOMPARE(d->lInfo->text(), QStringLiteral("Impostazione nuova password."));
                QTest::keyClicks(d->eNuova, QStringLiteral("nuovaPw22"));
                QTest::keyClicks(d->eConferma, QStringLiteral("nuovaPw22"));
                // Esc asks before it throws away what was typed: No keeps it, Yes leaves
                f.prompter.answerNext(Prompter::Answer::No);
                QTest::keyClick(d->eConferma, Qt::Key_Escape);
                QVERIFY(d->isVisible());
                QCOMPARE(d->eNuova->text(), QStringLiteral("nuovaPw22"));
                f.prompter.answerNext(Prompter::Answer::Yes);
                QTest::keyClick(d->eConferma, Qt::Key_Escape);
            }
        }
    });
    // False: the dialog was left without saving.
    QVERIFY(!runChangePassword(f.dm, &parent));
    QVERIFY(shown);
    // The question was asked once for each Esc.
    QCOMPARE(f.prompter.texts(), (QStringList{QStringLiteral("Si vuole uscire senza salvare?"),
                                              QStringLiteral("Si vuole uscire senza salvare?")}));
    // The question defaults to No.
    QVERIFY(f.prompter.shown.first().defaultNo);
    QCOMPARE(f.storedDay(), OldDay);
    // The old password still logs in: nothing reached the server.
    QVERIFY(f.logsIn(OldPassword));
}

void TestPassword::embeddedHasNoPasswordToChange()
{
    Fixture f(true);
    QCOMPARE(f.outcome, Session::Outcome::Connected);
    QWidget parent;
    bool dialogShown = false;
    // Would catch and close the dialog if it ever showed.
    QTimer::singleShot(0, &parent, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<TdlgUserChangePwd *>(w); d && d->isVisible()) {
                dialogShown = true;
                d->reject();
            }
    });
    QVERIFY(!runChangePassword(f.dm, &parent));
    // The embedded connection gets an information message instead of the dialog.
    QVERIFY(!dialogShown);
    QCOMPARE(f.prompter.shown.size(), 1);
    QCOMPARE(f.prompter.shown[0].caption, QStringLiteral("Cambio password"));
    QCOMPARE(f.prompter.shown[0].text, QString::fromUtf8(passwordchange::EmbeddedText));
    QCOMPARE(f.prompter.shown[0].icon, PromptMessage::Icon::Information);
    QCOMPARE(f.storedDay(), OldDay);
    QVERIFY(f.dm.isConnected());
    QCOMPARE(f.dm.ini().password, OldPassword);
}

QTEST_MAIN(TestPassword)
#include "tst_password.moc"
