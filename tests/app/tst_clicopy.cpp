// korvalen-cli copy-year, run as a scheduled job runs it: the year copied into missing, empty,
// holding records (refused, or added to with --append), the year copied from missing; a stop
// signal in the middle; wrong use.
#include "support/clirun.h"
#include "support/heldstream.h"
#include "support/testdb.h"

#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/types.h>

namespace {

// The user name passed with --user on each command line.
const QString Sysdba = QStringLiteral("SYSDBA");

struct Fixture {
    testdb::FreshDatabase db;

    void sql(const QString &s) const { testdb::execute(testdb::embedded(db.path()), s); }
    // Adds a year row, taking the next value of the year generator as its id.
    void year(int anno) const
    {
        sql(QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (gen_id(GEN_ANNUALITA_ID, 1), %1)").arg(anno));
    }
    // n records of the year, with the given surname and a number
    void records(int anno, int n, const QString &surname) const
    {
        // Inserts n records in one statement, each with state 'C' and the surname followed by a
        // space and its index from 0. For example, n = 3 and "GIA" give GIA 0, GIA 1 and GIA 2.
        // The year must be added first, because the subselect finds its id. With n = 0, nothing is
        // inserted.
        sql(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                           "INSERT INTO RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_COGNOME) VALUES (gen_id(GEN_RUOLO_ID, 1), "
                           "(select ANNUALITA_ID from ANNUALITA where ANNO = %2), 'C', '%3 ' || :I); I = I + 1; END END")
                .arg(n)
                .arg(anno)
                .arg(surname));
    }
    QVariant value(const QString &select) const
    {
        fb::Connection c;
        c.attach(testdb::embedded(db.path()));
        return testdb::scalar(c, select);
    }
    // the year's records, "-1" when the year is not there
    int count(int anno) const
    {
        // Two queries, each on a new connection. The first tells a missing year (-1) from an empty
        // one (0).
        if (value(QStringLiteral("select count(*) from ANNUALITA where ANNO = %1").arg(anno)).toInt() == 0)
            return -1;
        return value(QStringLiteral("select count(*) from RUOLO R join ANNUALITA A on R.ANNUALITA_ID = A.ANNUALITA_ID "
                                    "where A.ANNO = %1")
                         .arg(anno))
            .toInt();
    }
    int countLike(int anno, const QString &surname) const
    {
        // Counts the records whose surname starts with the given word and a space, and whose state
        // is still 'C'. This tells copied records from those that were there before.
        return value(QStringLiteral("select count(*) from RUOLO R join ANNUALITA A on R.ANNUALITA_ID = A.ANNUALITA_ID "
                                    "where A.ANNO = %1 and R.OCC_COGNOME starting with '%2 ' and R.STATO = 'C'")
                         .arg(anno)
                         .arg(surname))
            .toInt();
    }
    QStringList args(const QStringList &command) const
    {
        // The database and user options follow the command.
        return command + QStringList{QStringLiteral("--database"), db.path(), QStringLiteral("--user"), Sysdba};
    }
};

}  // namespace

class TestCliCopy : public QObject {
    Q_OBJECT

private slots:
    void wrongUse_data();
    void wrongUse();
    void copy_data();
    void copy();
    void stopSignal();
};

void TestCliCopy::wrongUse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("told");
    QTest::newRow("no --from") << QStringList{"copy-year", "--to", "2010"} << "Manca l'opzione --from.";
    QTest::newRow("no --to") << QStringList{"copy-year", "--from", "2009"} << "Manca l'opzione --to.";
    // The source year must lie between 2008 and the year before the target, so a source equal to
    // the target is refused.
    QTest::newRow("a year not before") << QStringList{"copy-year", "--from", "2010", "--to", "2010"}
                                       << "Annualità di origine non valida: 2010 (dal 2008 fino all'annualità precedente a 2010).";
    QTest::newRow("before 2008") << QStringList{"copy-year", "--from", "2007", "--to", "2010"}
                                 << "Annualità di origine non valida: 2007 (dal 2008 fino all'annualità precedente a 2010).";
    QTest::newRow("no year") << QStringList{"copy-year", "--from", "2009", "--to", "duemila"} << "Anno non valido: duemila.";
}

void TestCliCopy::wrongUse()
{
    QFETCH(QStringList, args);
    QFETCH(QString, told);
    // The third argument is the usage line expected for copy-year.
    const QString problem = wrongUseProblem(runCli(args), told, QStringLiteral("korvalen-cli copy-year --from ANNO1 --to ANNO2 [--append]"));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestCliCopy::copy_data()
{
    QTest::addColumn<bool>("sourceThere");
    QTest::addColumn<int>("target");   // -1: no year 2010; otherwise its records
    QTest::addColumn<bool>("append");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("targetAfter");
    // Each row has: source year there, target records (-1 for no year), --append, expected exit
    // code, and target records afterwards.
    QTest::newRow("into a year not there yet") << true << -1 << false << 0 << 5;
    QTest::newRow("into an empty year") << true << 0 << false << 0 << 5;
    QTest::newRow("into a year with records: refused") << true << 3 << false << 1 << 3;
    // With --append the 3 records already there and the 5 copied ones give 8.
    QTest::newRow("into a year with records, --append") << true << 3 << true << 0 << 8;
    // When the source is missing, the program fails and no year 2010 is created, so the count
    // stays -1.
    QTest::newRow("from a year not there") << false << -1 << false << 1 << -1;
}

// The earlier year's records arrive whole (complete ones complete) in the later year; whatever
// is refused leaves everything as it was, and no year is created for it.
void TestCliCopy::copy()
{
    QFETCH(bool, sourceThere);
    QFETCH(int, target);
    QFETCH(bool, append);
    QFETCH(int, exitCode);
    QFETCH(int, targetAfter);

    Fixture f;
    if (sourceThere) {
        f.year(2009);
        f.records(2009, 5, QStringLiteral("PRIMA"));
    }
    // A target of 0 creates year 2010 with no records.
    if (target >= 0) {
        f.year(2010);
        f.records(2010, target, QStringLiteral("GIA"));
    }
    QStringList command{QStringLiteral("copy-year"), QStringLiteral("--from"), QStringLiteral("2009"), QStringLiteral("--to"),
                        QStringLiteral("2010")};
    if (append)
        command << QStringLiteral("--append");
    const Run r = runCli(f.args(command));
    QVERIFY(r.finished);
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
    QCOMPARE(f.count(2010), targetAfter);
    // The source year is always left as it was.
    QCOMPARE(f.count(2009), sourceThere ? 5 : -1);
    if (exitCode == 0) {
        QCOMPARE(r.out, QStringLiteral("Record copiati dall'annualità 2009 all'annualità 2010: 5\n"));
        QCOMPARE(f.countLike(2010, QStringLiteral("PRIMA")), 5);
        // qMax turns -1 (no target year) into 0 records already there.
        QCOMPARE(f.countLike(2010, QStringLiteral("GIA")), qMax(target, 0));
    } else if (sourceThere) {
        // The only row that is refused while the source exists is the target with 3 records and no
        // --append.
        QVERIFY2(r.err.startsWith(QStringLiteral("L'annualità 2010 contiene già 3 record: la copia li raddoppierebbe. "
                                                 "Usare --append")),
                 qPrintable(r.err));
    } else {
        QCOMPARE(r.err, QStringLiteral("Annualità 2009 non presente nel database.\n"));
    }
}

// A stop signal during the copy: exit code 4, nothing copied.
void TestCliCopy::stopSignal()
{
    // The child's waiting state can only be seen through the per-process syscall entry. Without it
    // the test is skipped.
    QFile syscalls(QStringLiteral("/proc/self/syscall"));
    if (!syscalls.open(QIODevice::ReadOnly) || syscalls.readAll().isEmpty())
        QSKIP("no /proc/PID/syscall: which step the program waits in cannot be seen");
    Fixture f;
    f.year(2009);
    // 3000 records keep the copy running long enough to be stopped in the middle. Year 2010 exists
    // but is empty.
    f.records(2009, 3000, QStringLiteral("PRIMA"));
    f.year(2010);
    QTemporaryDir folder;
    HeldErrorStream held(folder.filePath(QStringLiteral("stderr")));
    QVERIFY(held.isValid());
    QProcess cli;
    cli.setStandardErrorFile(held.path());
    startCli(cli, f.args({QStringLiteral("copy-year"), QStringLiteral("--from"), QStringLiteral("2009"), QStringLiteral("--to"),
                          QStringLiteral("2010")}));
    QVERIFY(cli.waitForStarted());
    held.letGo();
    // held at its first word on the error stream: the progress of the running copy
    QTRY_VERIFY_WITH_TIMEOUT(waitsOnItsErrorStream(cli.processId()), 120000);
    ::kill(pid_t(cli.processId()), SIGINT);
    const QString err = QString::fromUtf8(held.readUntilTheEnd(cli));
    QCOMPARE(cli.state(), QProcess::NotRunning);
    // The first progress line written is the one at record 1000 of 3000.
    QVERIFY2(err.startsWith(QStringLiteral("\rrecord 1000 di 3000")), qPrintable(err));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    // A normal exit with code 4: the program handled the signal and ended by itself.
    QCOMPARE(cli.exitCode(), 4);
    QVERIFY2(err.endsWith(QStringLiteral("\nOperazione interrotta dall'Utente\n")), qPrintable(err));
    // The target year was there before the copy, so it still counts 0 records, not -1.
    QCOMPARE(f.count(2010), 0);
}

QTEST_MAIN(TestCliCopy)
#include "tst_clicopy.moc"
