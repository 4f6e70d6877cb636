// The session the login and the command line open, on real databases: what each way it can end
// tells the user, what it stores and what it leaves open; and the user's message for each kind
// of Firebird error.
#include "support/testdb.h"

#include "data/schemaupgrade.h"
#include "data/session.h"
#include "data/tdm.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

// Tests the login session on real databases: the message Session::connectionFailureText gives for
// each Firebird status vector, then Session::open on embedded files and through the test server,
// checking the outcome, the message, which callbacks ran, what settings were stored and which
// datasets are open. Station bundles one simulated workstation, a temporary program folder, a
// scripted prompter and desktop, the data module and the session over it, declared in that order
// because each member is built from the ones above it. Holder keeps a second embedded engine
// attached to a file, and valueOf reads one value back directly once the data module has let go of
// the file.
struct Station {
    QTemporaryDir folder;
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    Tdm dm{folder.path() + QLatin1Char('/'), &prompter, &desktop};
    Session session{dm};
    // Counted by the upgrade callback in embedded.
    int upgradeAsked = 0;

    Station() { dm.setWriteSettingsOnExit(false); }
};

// Opens its own embedded attachment, so the data module must have released the file first, as
// embedded does with disconnectDatabase.
QVariant valueOf(const QString &path, const QString &query)
{
    fb::Connection c;
    c.attach(testdb::embedded(path));
    return testdb::scalar(c, query);
}

// Another program with its own embedded engine on the file, until the object goes.
class Holder {
public:
    bool start(const QString &path)
    {
        // isql attaches before it reads its first command, which then marks the file as held
        const QString marker = dir_.filePath(QStringLiteral("held"));
        // Quiet isql as SYSDBA; its input stays open, so it keeps the attachment until the write
        // channel closes.
        isql_.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), path});
        if (!isql_.waitForStarted())
            return false;
        // The marker is touched only once isql has run this command, which it reads after
        // attaching.
        isql_.write(QStringLiteral("shell touch '%1';\n").arg(marker).toUtf8());
        // Polls every 50 ms while processing events, for up to 20 s; start returns false if the
        // marker never appears.
        QDeadlineTimer deadline(20000);
        while (!QFile::exists(marker) && !deadline.hasExpired())
            QTest::qWait(50);
        return QFile::exists(marker);
    }
    // Closing isql's input ends it and releases the file; waits up to 10 s.
    ~Holder()
    {
        if (isql_.state() != QProcess::NotRunning) {
            isql_.closeWriteChannel();
            isql_.waitForFinished(10000);
        }
    }

private:
    // Holds the marker file and is removed with the object.
    QTemporaryDir dir_;
    QProcess isql_;
};

// Which upgrade callback a row installs: none, one that declines, or one that runs SchemaUpgrade;
// stored in the test data as int.
enum Upgrade { NoUpgrade, UpgradeRefused, UpgradeRuns };

}  // namespace

class TestSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void failureText_data();
    void failureText();

    void embedded_data();
    void embedded();
    void throughTheServer_data();
    void throughTheServer();
};

// Set for the whole run, so every failureText row sees it: 335544528 then prints as 335.544.528.
void TestSession::initTestCase()
{
    // the codes of a server error are written with the locale's grouping
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
}

// The status vectors are those Firebird 3 reports for each case.
void TestSession::failureText_data()
{
    QTest::addColumn<std::vector<long>>("codes");
    QTest::addColumn<int>("sqlCode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    // The messages quote the server and path that failureText passes to connectionFailureText
    // below.
    QTest::newRow("missing file") << std::vector<long>{335544344, 335544734} << -902 << "I/O error"
                                  << "Impossibile stabilire una connessione con il Database C:\\db\\k.fdb.";
    QTest::newRow("not a database") << std::vector<long>{335544323} << -902 << "file is not a valid database"
                                    << "Impossibile stabilire una connessione con il Database C:\\db\\k.fdb.";
    // This case gets its own advice, paragraphs separated by a carriage return.
    QTest::newRow("held by another engine")
        << std::vector<long>{335544344, 335545107} << -902 << "Database already opened with engine instance"
        << "Il Database C:\\db\\k.fdb è già aperto da un altro programma su questo computer.\r"
           "Con la connessione Locale un solo programma alla volta può usarlo: chiudere l'altro programma "
           "e riprovare, oppure condividere il Database tramite un server Firebird (connessione Remota).";
    QTest::newRow("login refused") << std::vector<long>{335544472} << -902 << "Your user name and password are not defined"
                                   << "Nome Utente o/e Password errati!";
    QTest::newRow("no server on the port") << std::vector<long>{335544721, 335544722} << -902 << "Unable to complete"
                                           << "Impossibile stabilire una connessione con il server srv-comune/3051.";
    QTest::newRow("host unknown") << std::vector<long>{335544721, 335544704, 335544706} << -902 << "Unable to complete"
                                  << "Impossibile stabilire una connessione con il server srv-comune/3051.";
    // With no specific message the raw form is used: the fixed prefix, the first code with
    // grouping, a space and the SQLCODE, so 335544528 and -902 give the text shown.
    QTest::newRow("database shut down") << std::vector<long>{335544528} << -902 << "database shutdown"
                                        << "Interbase error335.544.528 -902";
    QTest::newRow("lock conflict") << std::vector<long>{335544345} << -901 << "lock conflict"
                                   << "Interbase error335.544.345 -901";
    // With no status codes the error's own text is shown unchanged.
    QTest::newRow("fault on the client side") << std::vector<long>{} << 0 << "Nessuna connessione al database"
                                              << "Nessuna connessione al database";
}

void TestSession::failureText()
{
    QFETCH(std::vector<long>, codes);
    QFETCH(int, sqlCode);
    QFETCH(QString, text);
    QFETCH(QString, message);
    // Remote settings supply the server and path the expected messages quote.
    const fb::Error error(codes, sqlCode, QString(), text);
    QCOMPARE(Session::connectionFailureText(error, ConnectionSettings::remote(QStringLiteral("srv-comune/3051"),
                                                                              QStringLiteral("C:\\db\\k.fdb"))),
             message);
}

void TestSession::embedded_data()
{
    QTest::addColumn<QString>("database");   // how the database is made
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("inRole");
    QTest::addColumn<int>("upgrade");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("message");   // %1: the database path; a failure's text ends as the server's

    // Outcomes are compared as ints, so the enum values are converted once here.
    const int connected = int(Session::Outcome::Connected), failedToConnect = int(Session::Outcome::ConnectionFailed),
              notInRole = int(Session::Outcome::NotInRole), upgradeNeeded = int(Session::Outcome::UpgradeNeeded),
              needsAdministrator = int(Session::Outcome::UpgradeNeedsAdministrator), failed = int(Session::Outcome::Failed);
    const QString notEnabled = QStringLiteral("L'utente MROSSI non è abilitato per l'accesso al programma Ormeda.");
    const QString toUpgrade = QStringLiteral("Il database va aggiornato alla versione 3: aprire Korvalen per l'aggiornamento.");
    const QString cannotOpen = QStringLiteral("Impossibile stabilire una connessione con il Database %1.");

    // The administrator is typed in lower case here and in upper case in other rows, and the
    // stored user must come out upper-cased either way.
    QTest::newRow("administrator") << "fresh" << "sysdba" << false << int(NoUpgrade) << connected << "";
    QTest::newRow("role member") << "fresh" << "mrossi" << true << int(NoUpgrade) << connected << "";
    QTest::newRow("outside the role") << "fresh" << "mrossi" << false << int(NoUpgrade) << notInRole << notEnabled;
    QTest::newRow("missing file") << "missing" << "SYSDBA" << false << int(NoUpgrade) << failedToConnect << cannotOpen;
    QTest::newRow("not a database") << "garbage" << "SYSDBA" << false << int(NoUpgrade) << failedToConnect << cannotOpen;
    // The expected text is the session's own constant rather than a literal.
    QTest::newRow("held by another program")
        << "held" << "SYSDBA" << false << int(NoUpgrade) << failedToConnect
        << QString::fromUtf8(Session::AlreadyOpenText);
    QTest::newRow("shut down") << "shutdown" << "SYSDBA" << false << int(NoUpgrade) << failedToConnect
                               << "Interbase error335.544.528 -902";
    // A version 1 schema counts as needing the upgrade unless the callback runs it and it
    // succeeds.
    QTest::newRow("older schema, no upgrade offered")
        << "version1" << "SYSDBA" << false << int(NoUpgrade) << upgradeNeeded << toUpgrade;
    QTest::newRow("older schema, upgrade refused")
        << "version1" << "SYSDBA" << false << int(UpgradeRefused) << upgradeNeeded << toUpgrade;
    QTest::newRow("older schema, upgraded") << "version1" << "SYSDBA" << false << int(UpgradeRuns) << connected << "";
    // A role member who is not the administrator is told only the administrator can upgrade, and
    // the upgrade is not offered.
    QTest::newRow("older schema, not the administrator")
        << "version1" << "mrossi" << true << int(UpgradeRuns) << needsAdministrator
        << QStringLiteral("Il Database deve essere aggiornato alla versione 3 prima di poter essere usato.\r"
                          "L'aggiornamento può essere eseguito solo dall'amministratore: accedere una volta con "
                          "l'utente SYSDBA per aggiornare il Database, poi riprovare con il proprio utente.\r"
                          "Il programma verrà chiuso; il Database non è stato modificato.");
    // A non-member gets NotInRole even on an older schema, and no upgrade is offered.
    QTest::newRow("older schema, outside the role")
        << "version1" << "mrossi" << false << int(UpgradeRuns) << notInRole << notEnabled;
    // Only the prefix is fixed; embedded also checks that the rest names VERSIONI.
    QTest::newRow("versions not readable") << "noVersionRights" << "mrossi" << true << int(NoUpgrade) << failed
                                           << "Si è verificato un errore imprevisto.\rErrore: ";
}

void TestSession::embedded()
{
    QFETCH(QString, database);
    QFETCH(QString, user);
    QFETCH(bool, inRole);
    QFETCH(int, upgrade);
    QFETCH(int, outcome);
    QFETCH(QString, message);

    // A version 1 schema only for the older-schema rows; every other row starts at version 3.
    testdb::FreshDatabase db(database == QLatin1String("version1") ? 1 : 3);
    QTemporaryDir dir;
    QString path = db.path();
    Holder holder;
    if (database == QLatin1String("missing")) {
        // A path inside an empty temporary folder, never created.
        path = dir.filePath(QStringLiteral("manca.fdb"));
    } else if (database == QLatin1String("garbage")) {
        path = dir.filePath(QStringLiteral("non_un_database.fdb"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 20000 bytes of 'x' make a file that is not a database.
        f.write(QByteArray(20000, 'x'));
    } else if (database == QLatin1String("held")) {
        // holder lives to the end of the case, so the file stays held while the session opens.
        QVERIFY(holder.start(path));
    } else if (database == QLatin1String("shutdown")) {
        QProcess gfix;
        // A full forced shutdown after 0 seconds takes the database offline; gfix must exit with 0
        // within 30 s.
        gfix.start(QStringLiteral("gfix"), {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-shut"),
                                            QStringLiteral("full"), QStringLiteral("-force"), QStringLiteral("0"), path});
        QVERIFY(gfix.waitForFinished(30000));
        QCOMPARE(gfix.exitCode(), 0);
    } else if (database == QLatin1String("noVersionRights")) {
        // Revoking the role's rights on VERSIONI makes the schema version unreadable for a member.
        testdb::execute(testdb::embedded(path), QStringLiteral("REVOKE ALL ON VERSIONI FROM KORVALEN_ROLE"));
    }
    if (inRole)
        testdb::execute(testdb::embedded(path), QStringLiteral("GRANT KORVALEN_ROLE TO %1").arg(user));

    Station s;
    bool connectedCalled = false;
    s.session.connected = [&] { connectedCalled = true; };
    if (upgrade != NoUpgrade) {
        // Left unset for NoUpgrade; returns true only for UpgradeRuns when SchemaUpgrade::run
        // returns 0.
        s.session.upgrade = [&] {
            ++s.upgradeAsked;
            const bool done = upgrade == UpgradeRuns && SchemaUpgrade(&s.dm, [](const QString &) {}).run() == 0;
            s.prompter.clear();   // the upgrade's own report
            return done;
        };
    }
    // The password given here must be stored in ini() once connected.
    const Session::Outcome got = s.session.open(ConnectionSettings::embedded(path), {user, QStringLiteral("segreta")});

    QCOMPARE(int(got), outcome);
    QCOMPARE(int(s.session.outcome()), outcome);
    const QString text = s.session.message();
    // A Failed message ends with the server's text, so only its start and the table name are
    // checked; otherwise the whole message is compared, with %1 filled with the path.
    if (got == Session::Outcome::Failed)
        QVERIFY2(text.startsWith(message) && text.contains(QLatin1String("VERSIONI")), qPrintable(text));
    else
        QCOMPARE(text, message.contains(QLatin1String("%1")) ? message.arg(path) : message);
    QVERIFY(s.prompter.shown.isEmpty());   // the session tells nothing itself

    // the upgrade is offered only to the administrator of a role member, only on an older schema
    const bool offered = upgrade != NoUpgrade && database == QLatin1String("version1") &&
                         user.toUpper() == QLatin1String("SYSDBA");
    // Example: version1 with SYSDBA and UpgradeRefused expects one call; version1 with a role
    // member expects none, even with UpgradeRuns.
    QCOMPARE(s.upgradeAsked, offered ? 1 : 0);
    // On an older schema that did not end connected, the attachment is dropped so valueOf can open
    // the file, and VERSIONE_ID must still be 1: nothing was upgraded.
    if (database == QLatin1String("version1") && got != Session::Outcome::Connected) {
        s.dm.disconnectDatabase();
        QCOMPARE(valueOf(path, QStringLiteral("select max(VERSIONE_ID) from VERSIONI")).toInt(), 1);
    }

    if (got == Session::Outcome::ConnectionFailed) {
        // nothing stored, nothing open
        QVERIFY(!connectedCalled);
        QVERIFY(!s.dm.isConnected());
        // ini() still holds its defaults: the default database path under the program folder and
        // an empty password.
        QCOMPARE(s.dm.ini().dbPath, s.dm.programDir() + QStringLiteral("database/korvalen.fdb"));
        QVERIFY(s.dm.ini().password.isEmpty());
        return;
    }
    QVERIFY(connectedCalled);
    // stored once connected, whatever followed: the user in upper case
    QCOMPARE(s.dm.ini().dbPath, path);
    // 0 marks an embedded connection, 1 a remote one, as throughTheServer checks.
    QCOMPARE(s.dm.ini().dbConnection, 0);
    QCOMPARE(s.dm.ini().user, user.toUpper());
    QCOMPARE(s.dm.ini().password, QStringLiteral("segreta"));
    QVERIFY(s.dm.isLocalConnection());
    QCOMPARE(s.dm.connectionSettings().path, path);
    // Connected but turned away: the settings are kept and the working tables stay closed.
    if (got != Session::Outcome::Connected) {
        QVERIFY(!s.dm.IBttANNUALITA->isOpen());
        return;
    }
    // the working data, the service user and the password row
    QVERIFY(s.dm.isConnected());
    QVERIFY(s.dm.IBttANNUALITA->isOpen() && s.dm.IBttRUOLO->isOpen() && s.dm.IBttIMPORT->isOpen());
    // The fresh database holds exactly one ENTI row.
    QCOMPARE(s.dm.IBttEnti->recordCount(), 1);
    QVERIFY(s.dm.serviceUser().has_value());
    QCOMPARE(s.dm.serviceUser()->userName, user.toUpper());
    QCOMPARE(s.dm.IBttUserPwd->value(QStringLiteral("USER_NAME")).toString(), user.toUpper());
    QVERIFY(s.dm.passwordDue());
    // Version 3 also after a successful upgrade from version 1.
    QCOMPARE(s.dm.GetSchemaVersion(), 3);
}

void TestSession::throughTheServer_data()
{
    QTest::addColumn<QString>("server");   // empty: the private test server
    QTest::addColumn<QString>("user");     // empty: SYSDBA; otherwise a new user of that prefix
    QTest::addColumn<bool>("inRole");
    QTest::addColumn<QString>("password"); // empty: the right one
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("message");  // %1: the user in upper case
    QTest::addColumn<QString>("role");     // CURRENT_ROLE once connected

    // SYSDBA connects without a role, so CURRENT_ROLE reads NONE.
    QTest::newRow("SYSDBA without role")
        << "" << "" << false << "" << int(Session::Outcome::Connected) << "" << "NONE";
    // The user name is lower-cased before opening, so membership must be found regardless of case.
    QTest::newRow("role member typed in lower case")
        << "" << "dentro" << true << "" << int(Session::Outcome::Connected) << "" << "KORVALEN_ROLE";
    QTest::newRow("outside the role") << "" << "fuori" << false << "" << int(Session::Outcome::NotInRole)
                                      << "L'utente %1 non è abilitato per l'accesso al programma Ormeda." << "";
    // This row uses SYSDBA; only rows with an empty password get the right one.
    QTest::newRow("wrong password") << "" << "" << false << "sbagliata" << int(Session::Outcome::ConnectionFailed)
                                    << "Nome Utente o/e Password errati!" << "";
    // Port 1 on loopback, not the test server, so this row runs without it.
    QTest::newRow("nobody on the port") << "127.0.0.1/1" << "" << false << "x" << int(Session::Outcome::ConnectionFailed)
                                        << "Impossibile stabilire una connessione con il server 127.0.0.1/1." << "";
}

void TestSession::throughTheServer()
{
    QFETCH(QString, server);
    QFETCH(QString, user);
    QFETCH(bool, inRole);
    QFETCH(QString, password);
    QFETCH(int, outcome);
    QFETCH(QString, message);
    QFETCH(QString, role);
    // Only rows aimed at the test server require it.
    const bool onTestServer = server.isEmpty();
    if (onTestServer)
        REQUIRE_TEST_SERVER();
    testdb::FreshDatabase db;
    if (onTestServer)
        server = testdb::server();
    if (user.isEmpty()) {
        user = QStringLiteral("SYSDBA");
        if (password.isEmpty())
            password = testdb::sysdbaPassword();
    } else {
        // New users are made on the chosen server with password pw and the default names; the role
        // is granted as SYSDBA in this database only.
        const QString name = testdb::uniqueUserName(user);
        fb::Services(server, QStringLiteral("SYSDBA"), testdb::sysdbaPassword())
            .addUser({name, QStringLiteral("pw"), QStringLiteral("Mario"), QString(), QStringLiteral("Rossi")});
        if (inRole)
            testdb::execute(testdb::remote(db.remoteName(), QStringLiteral("SYSDBA"), testdb::sysdbaPassword()),
                            QStringLiteral("GRANT KORVALEN_ROLE TO %1").arg(name));
        // Lower-cased so the stored name matches only through the session's upper-casing.
        user = name.toLower();
        password = QStringLiteral("pw");
    }

    Station s;
    const Session::Outcome got = s.session.open(ConnectionSettings::remote(server, db.path()), {user, password});
    QCOMPARE(int(got), outcome);
    // %1 is filled with the upper-cased user, the form NotInRole reports.
    QCOMPARE(s.session.message(), message.contains(QLatin1String("%1")) ? message.arg(user.toUpper()) : message);
    if (got == Session::Outcome::ConnectionFailed) {
        QVERIFY(s.session.error().has_value());
        QVERIFY(!s.dm.isConnected());
        QCOMPARE(s.dm.ini().dbConnection, 0);   // nothing stored
        return;
    }
    // 1 marks a remote connection; the stored server is exactly the one given.
    QCOMPARE(s.dm.ini().dbConnection, 1);
    QCOMPARE(s.dm.ini().server, server);
    QCOMPARE(s.dm.ini().user, user.toUpper());
    QVERIFY(!s.dm.isLocalConnection());
    // NotInRole stops here, after the stored settings were checked.
    if (got != Session::Outcome::Connected)
        return;
    // CURRENT_ROLE is trimmed before comparing with the row's role.
    QCOMPARE(s.dm.readValue(QStringLiteral("select CURRENT_ROLE from RDB$DATABASE")).toString().trimmed(), role);
    // the server's own entry for the user: the services went to the server, as the logged-in user
    QVERIFY(s.dm.serviceUser().has_value());
    QCOMPARE(s.dm.serviceUser()->userName, user.toUpper());
    // Checked only for new users, created with the default last name.
    if (user.toUpper() != QLatin1String("SYSDBA"))
        QCOMPARE(s.dm.serviceUser()->lastName, QStringLiteral("Rossi"));
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
