// The users page on a local (embedded) connection: the engine inside the program administers
// the users of its own security database, which it can open only while no server on the
// machine holds it. The test gives the engine a configuration and a security database of its
// own, so that the machine's users are never touched.
#include "support/showings.h"
#include "support/testdb.h"

#include "admin/dlgnovemuser.h"
#include "admin/userspage.h"
#include "data/session.h"
#include "data/tdm.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

namespace {
// Where the system engine's files are copied from; if they are not there the test is skipped.
const QString EngineDir = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0");

// Runs isql-fb quietly with the given arguments and environment, feeds input on stdin and closes
// it so the tool ends.
bool isql(const QString &input, const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("isql-fb"), QStringList{QStringLiteral("-q")} + args);
    if (!p.waitForStarted())
        return false;
    p.write(input.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(60000);
    // Success means a normal exit, exit code 0 and nothing on stderr; it is false too if the
    // process never started.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && p.readAllStandardError().isEmpty();
}
}  // namespace

class TestUsersEmbedded : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void addEnableRemove();

private:
    // Lives as long as the test object, so the engine's private root and security database last
    // through initTestCase and every test.
    QTemporaryDir engine_;
};

void TestUsersEmbedded::initTestCase()
{
    // the engine reads its configuration once, at its first use: before any attachment
    const QString root = engine_.path() + QStringLiteral("/root");
    // The root takes the configuration and the character-set library; the lock folder is kept
    // beside it.
    QDir().mkpath(root + QStringLiteral("/intl"));
    QDir().mkpath(engine_.path() + QStringLiteral("/lock"));
    const QString security = engine_.path() + QStringLiteral("/security3.fdb");
    QFile conf(root + QStringLiteral("/firebird.conf"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(QStringLiteral("SecurityDatabase = %1\n").arg(security).toUtf8());
    conf.close();
    // An empty databases.conf, created by opening the file for writing.
    QFile(root + QStringLiteral("/databases.conf")).open(QIODevice::WriteOnly);
    if (!QFile::copy(EngineDir + QStringLiteral("/plugins.conf"), root + QStringLiteral("/plugins.conf")) ||
        !QFile::copy(EngineDir + QStringLiteral("/intl/libfbintl.so"), root + QStringLiteral("/intl/libfbintl.so")))
        QSKIP("the embedded engine's files are not where Debian puts them");
    // Set before any attachment in this process, so the embedded engine reads this root and lock
    // folder.
    qputenv("FIREBIRD", root.toLocal8Bit());
    qputenv("FIREBIRD_LOCK", (engine_.path() + QStringLiteral("/lock")).toLocal8Bit());
    // Taken after the variables are set, so isql uses the same private configuration.
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The private security database is created first, then SYSDBA is added to it.
    QVERIFY(isql(QStringLiteral("create database '%1';\n").arg(security), {}, env));
    QVERIFY(isql(QStringLiteral("create user SYSDBA password 'unused';\ncommit;\n"),
                 {QStringLiteral("-user"), QStringLiteral("SYSDBA"), security}, env));
}

void TestUsersEmbedded::addEnableRemove()
{
    testdb::FreshDatabase db;
    QTemporaryDir folder;
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    Tdm dm(folder.path() + QLatin1Char('/'), &prompter, &desktop);
    dm.setWriteSettingsOnExit(false);
    // SYSDBA logs in with an empty password on the embedded connection.
    QCOMPARE(Session(dm).open(ConnectionSettings::embedded(db.path()), {QStringLiteral("SYSDBA"), QString()}),
             Session::Outcome::Connected);
    TUsersPage page(&dm);
    QVERIFY2(prompter.shown.isEmpty(), qPrintable(prompter.texts().join('|')));
    QVERIFY(page.selectUser(QStringLiteral("SYSDBA")));

    Showings dialog(page.dlgUser);
    dialog.then([&] {
        QTest::keyClicks(page.dlgUser->eUtente, QStringLiteral("locale1"));
        QTest::keyClicks(page.dlgUser->ePassword, QStringLiteral("pw"));
        QTest::keyClicks(page.dlgUser->eConferma, QStringLiteral("pw"));
        page.dlgUser->bSalva->click();
    });
    // Called directly; the queued lambda fills the dialog and saves.
    page.aggiungiUtente();
    QVERIFY2(prompter.shown.isEmpty(), qPrintable(prompter.texts().join('|')));
    // The new user is listed in upper case and starts without the role; one click enables it.
    QCOMPARE(page.currentUser(), QStringLiteral("LOCALE1"));
    QVERIFY(!page.cb_Enable->isChecked());
    page.cb_Enable->click();
    QVERIFY(page.isEnabled(QStringLiteral("LOCALE1")));
    {
        // the engine checks no password, but the role is the database's
        Tdm other(folder.path() + QLatin1Char('/'), &prompter, &desktop);
        other.setWriteSettingsOnExit(false);
        QCOMPARE(Session(other).open(ConnectionSettings::embedded(db.path()), {QStringLiteral("locale1"), QString()}),
                 Session::Outcome::Connected);
        // Trimmed because the role comes back padded; it must be the database's role.
        QCOMPARE(other.readValue(QStringLiteral("select CURRENT_ROLE from RDB$DATABASE")).toString().trimmed(),
                 QStringLiteral("KORVALEN_ROLE"));
    }
    page.loadUsers(QStringLiteral("LOCALE1"));
    page.rimuoviUtente();
    QCOMPARE(prompter.texts(), QStringList{QString::fromUtf8(TUsersPage::RemoveQuestion)});
    // After the removal question the user is gone from the list and no longer enabled.
    QVERIFY(!page.selectUser(QStringLiteral("LOCALE1")));
    QVERIFY(!page.isEnabled(QStringLiteral("LOCALE1")));
}

QTEST_MAIN(TestUsersEmbedded)
#include "tst_usersembedded.moc"
