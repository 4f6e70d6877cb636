// korvalen-cli backup and restore, run as a scheduled job runs them: the round trip, a
// truncated backup that leaves the database as it was, the refusal while somebody else is
// attached, and wrong use.
#include "support/clirun.h"
#include "support/testdb.h"

#include "data/dbmaintenance.h"

#include <QtTest>

namespace {

// The user that every command line in this file passes with --user, and that the service-manager
// backup uses.
const QString Sysdba = QStringLiteral("SYSDBA");

// What the restore must bring back, and what changes it.
QStringList state(const QString &path)
{
    // Attaches a new embedded connection on each call, so it reads what the program under test has
    // committed. It returns entity 1's name, the number of years and the number of municipalities,
    // and callers compare the list as a whole.
    fb::Connection conn;
    conn.attach(testdb::embedded(path));
    return {testdb::scalar(conn, QStringLiteral("select ENTE_DENOMINAZIONE_1 from ENTI where ENTE_ID = 1")).toString(),
            testdb::scalar(conn, QStringLiteral("select count(*) from ANNUALITA")).toString(),
            testdb::scalar(conn, QStringLiteral("select count(*) from COMUNI")).toString()};
}

// Changes each of the three values that state() reads. The insert of year 2031 alone is enough to
// make the year count differ, whatever the database held before.
void change(const QString &path)
{
    const fb::ConnectParams p = testdb::embedded(path);
    testdb::execute(p, QStringLiteral("update ENTI set ENTE_DENOMINAZIONE_1 = 'Cambiato' where ENTE_ID = 1"));
    testdb::execute(p, QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (gen_id(GEN_ANNUALITA_ID, 1), 2031)"));
    testdb::execute(p, QStringLiteral("delete from COMUNI where CODICE = (select min(CODICE) from COMUNI)"));
}

// Turns each carriage return into a line feed, so a CR LF pair becomes two line feeds. The
// expected text then has the line breaks that the program's error stream has.
QString lines(QString text) { return text.replace(QLatin1Char('\r'), QLatin1Char('\n')); }

}  // namespace

class TestCliBackup : public QObject {
    Q_OBJECT

private slots:
    void wrongUse_data();
    void wrongUse();
    void roundTrip();
    void truncatedBackupLeavesDatabase();
    void refusedWhileOthersAttached();
};

void TestCliBackup::wrongUse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("told");
    // Each row gives the arguments and the message that must come first on the error stream.
    QTest::newRow("backup without file") << QStringList{"backup"} << "Manca l'opzione --out.";
    QTest::newRow("restore without file") << QStringList{"restore", "--database", "/x.fdb"} << "Manca l'opzione --from.";
    // Here --from is the last argument, so the option has no value, rather than missing
    // altogether.
    QTest::newRow("restore, file missing") << QStringList{"restore", "--from"} << "L'opzione --from richiede un valore.";
    QTest::newRow("backup takes no --from") << QStringList{"backup", "--from", "a.fbk"} << "Opzione sconosciuta: --from";
}

void TestCliBackup::wrongUse()
{
    QFETCH(QStringList, args);
    QFETCH(QString, told);
    // wrongUseProblem returns an empty text when the run went as this row expects, and otherwise a
    // description to print.
    const QString problem = wrongUseProblem(runCli(args), told, QStringLiteral("korvalen-cli restore --from FILE"));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestCliBackup::roundTrip()
{
    testdb::FreshDatabase db;
    const QStringList before = state(db.path());
    // The backup file sits next to the database file and so shares its temporary location.
    const QString file = db.path() + QStringLiteral(".fbk");
    // The connection options always come after the command and its own options.
    const QStringList connection{QStringLiteral("--database"), db.path(), QStringLiteral("--user"), Sysdba};

    Run r = runCli(QStringList{QStringLiteral("backup"), QStringLiteral("--out"), file} + connection);
    QVERIFY(r.finished);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // Requires the backup tool's own lines ("gbak:") to be passed through to standard output, and
    // the last line to end with the path of the written file.
    QVERIFY(r.out.contains(QLatin1String("gbak:")));
    QVERIFY2(r.out.contains(QLatin1String("Salvataggio terminato con successo in:\n")) &&
                 r.out.trimmed().endsWith(QLatin1Char(':') + file),
             qPrintable(r.out.right(300)));
    QVERIFY(QFileInfo(file).size() > 0);

    // Checks that the change really moved the state, so that the final comparison proves the
    // restore brought back the old data.
    change(db.path());
    QVERIFY(state(db.path()) != before);

    r = runCli(QStringList{QStringLiteral("restore"), QStringLiteral("--from"), file} + connection);
    QVERIFY(r.finished);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY(r.out.contains(QLatin1String("finishing, closing, and going home")));
    QVERIFY2(r.out.trimmed().endsWith(QStringLiteral("\na :") + db.path()), qPrintable(r.out.right(300)));
    // The restore replaced the changed database with the backup taken before the change.
    QCOMPARE(state(db.path()), before);
}

void TestCliBackup::truncatedBackupLeavesDatabase()
{
    testdb::FreshDatabase db;
    const QString file = db.path() + QStringLiteral(".fbk");
    const QStringList connection{QStringLiteral("--database"), db.path(), QStringLiteral("--user"), Sysdba};
    Run r = runCli(QStringList{QStringLiteral("backup"), QStringLiteral("--out"), file} + connection);
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.err));
    {
        // The block closes the file before the program reads it. Cutting it to half its size, for
        // example 1,000,000 bytes down to 500,000, leaves a backup that cannot be read to its end.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(f.size() / 2));
    }
    change(db.path());
    // The state is read after the change, so a failed restore must leave the changed data, not the
    // data in the backup.
    const QStringList before = state(db.path());

    r = runCli(QStringList{QStringLiteral("restore"), QStringLiteral("--from"), file} + connection);
    QVERIFY(r.finished);
    // Exit code 1 and both texts: the refusal itself, and the assurance that the database was left
    // as it was.
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QLatin1String("Ripristino non eseguito.\n")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QString::fromUtf8(maintenance::DatabaseUntouchedText)), qPrintable(r.err));
    QCOMPARE(state(db.path()), before);
}

void TestCliBackup::refusedWhileOthersAttached()
{
    REQUIRE_TEST_SERVER();
    testdb::FreshDatabase db;
    const QString file = db.path() + QStringLiteral(".fbk");
    // The backup here goes through the server's service manager, not through the program, because
    // this test is about the restore only.
    fb::Services(testdb::server(), Sysdba, testdb::sysdbaPassword()).backup(db.path(), file);
    change(db.path());
    const QStringList before = state(db.path());

    fb::Connection other;
    // A second attachment through the server, which is held open while the restore runs.
    other.attach(testdb::remote(db.remoteName(), Sysdba, testdb::sysdbaPassword()));
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password reaches the program through its environment, not on its command line.
    env.insert(QStringLiteral("KORVALEN_PASSWORD"), testdb::sysdbaPassword());
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(KORVALEN_CLI), {QStringLiteral("restore"), QStringLiteral("--from"), file,
                                             QStringLiteral("--server"), testdb::server(), QStringLiteral("--database"),
                                             db.path(), QStringLiteral("--user"), Sysdba});
    const Run r = finish(cli);
    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 1);
    // The refusal text is followed by a numbered list of the users attached. Here the list holds
    // two SYSDBA entries.
    QVERIFY2(r.err.startsWith(lines(QString::fromUtf8(maintenance::OthersConnectedRestoreText)) +
                              QStringLiteral("\n  1) SYSDBA\n  2) SYSDBA\n")),
             qPrintable(r.err));
    other.detach();
    // After the refusal the changed data must still be there.
    QCOMPARE(state(db.path()), before);
}

QTEST_GUILESS_MAIN(TestCliBackup)
#include "tst_clibackup.moc"
