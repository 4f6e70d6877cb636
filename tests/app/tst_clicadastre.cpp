// korvalen-cli import-cadastre, run as a script runs it: the four checks and a failed load as
// their exit codes with the program's own texts, a stop signal that rolls the emptying back, and
// the sample supply (its counts, and the tax files' records finding their units).
#include "support/clirun.h"
#include "support/heldstream.h"
#include "support/testdb.h"

#include "app/cli.h"
#include "import/cadastreload.h"
#include "roll/supplyfile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>

namespace {

QString sample(const char *name)
{
    // The sample name is taken as Latin-1 and joined to the samples folder given at build time.
    return QDir(QStringLiteral(KORVALEN_SAMPLES)).filePath(QString::fromLatin1(name));
}

// A fresh database whose municipality has the given code, and an archive of one unit.
struct Fixture {
    testdb::FreshDatabase db;
    // A temporary folder for the files of a case; it is removed together with the fixture.
    QTemporaryDir folder;

    // The default code M999 is the one that supplyOf writes by default. Unit 1 and a generator set
    // to 1 are the marks that tell a test whether an emptying took place and whether it was
    // undone.
    explicit Fixture(const QString &enteCode = QStringLiteral("M999"))
    {
        sql(QStringLiteral("insert into ENTI (ENTE_ID, ENTE_CODICE) values (1, '%1')").arg(enteCode));
        sql(QStringLiteral("insert into UIU (ID_UIU, CATEGORIA) values (1, 'A02')"));
        sql(QStringLiteral("SET GENERATOR GEN_UIU_ID TO 1"));
    }
    // Each statement runs on its own embedded connection, so it is committed before the program is
    // started.
    void sql(const QString &s) const { testdb::execute(testdb::embedded(db.path()), s); }
    // Returns the first value of a select as an integer, read on a new connection.
    int count(const QString &select) const
    {
        fb::Connection c;
        c.attach(testdb::embedded(db.path()));
        return testdb::scalar(c, select).toInt();
    }
    int units() const { return count(QStringLiteral("select count(*) from UIU")); }
    // The file is written into the fixture's folder. If it cannot be opened, the path is still
    // returned and no file is there.
    QString file(const QByteArray &content, const QString &name = QStringLiteral("catasto.txt")) const
    {
        const QString path = folder.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(content);
        return path;
    }
    // Appends the database and user options after the command, as every run in this file needs.
    QStringList args(const QStringList &command) const
    {
        return command + QStringList{QStringLiteral("--database"), db.path(), QStringLiteral("--user"),
                                     QStringLiteral("SYSDBA")};
    }
    // With --empty the load first empties what is already stored; without it the load adds to it.
    QStringList load(const QString &file, bool empty = false) const
    {
        QStringList a = {QStringLiteral("import-cadastre"), QStringLiteral("--file"), file};
        if (empty)
            a << QStringLiteral("--empty");
        return args(a);
    }
};

// `units` units of two lines each: the unit and its holder.
QByteArray supplyOf(int units, const QByteArray &code = "M999")
{
    // For each unit u the unit line gets identifier 5000000+u and the holder line gets 7000000+u.
    // For example, units = 2 gives 5000001 and 5000002. Only the unit lines carry the given code;
    // the holder lines always start with M999. Every line ends with CR LF.
    QByteArray out;
    for (int u = 1; u <= units; ++u) {
        const QByteArray id = QByteArray::number(5000000 + u);
        out += code + "||" + id + "|F|1|A03|2|80|5,0||512,30|||||A|1||T||||\r\n";
        out += "M999||" + id + "|F|5|" + QByteArray::number(7000000 + u) + "|DELL'ACQUA|GIORGIO|M|17091950|M999|X|\r\n";
    }
    return out;
}

}  // namespace

class TestCliCadastre : public QObject {
    Q_OBJECT

private slots:
    void refusedAndFailed_data();
    void refusedAndFailed();
    void stopSignalRollsBack();
    void sampleSupply();
};

void TestCliCadastre::refusedAndFailed_data()
{
    QTest::addColumn<QString>("enteCode");
    // Content that is empty means that no file is written for that row.
    QTest::addColumn<QByteArray>("content");   // empty: no such file
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");         // the first line on stderr
    // Three units make six lines, enough for the checks that count data.
    const QByteArray good = supplyOf(3);
    QTest::newRow("a municipality code of 3 characters") << "M99" << good << int(cli::CheckFailed)
                                                         << cadastre::EnteCodeText;
    QTest::newRow("no such file") << "M999" << QByteArray() << int(cli::CheckFailed) << cadastre::NoFileText;
    // good.left(indexOf('\n') + 1) keeps only the first unit line and its CR LF, so there is no
    // holder line.
    QTest::newRow("a single valid line") << "M999" << good.left(good.indexOf('\n') + 1) << int(cli::CheckFailed)
                                         << cadastre::NoDataText;
    // Only the unit lines get the lower-case code "m999"; the database keeps "M999".
    QTest::newRow("the code in another letter case") << "M999" << supplyOf(3, "m999") << int(cli::CheckFailed)
                                                     << cadastre::OtherEnteText;
    // A blank line at the end passes the checks but makes the load itself fail, so the exit code
    // is Failed rather than CheckFailed.
    QTest::newRow("a blank last line") << "M999" << good + "\r\n" << int(cli::Failed) << cadastre::FailedText;
}

void TestCliCadastre::refusedAndFailed()
{
    QFETCH(QString, enteCode);
    QFETCH(QByteArray, content);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    Fixture f(enteCode);
    // For the "no such file" row, the path points into the folder at a file that is never written.
    const QString file = content.isEmpty() ? f.folder.filePath(QStringLiteral("nessuno.txt")) : f.file(content);
    const Run r = runCli(f.load(file, true));   // nothing emptied either
    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, exitCode);
    // the message on a line of its own, after the progress line when there was one
    QStringList lines;
    // Keeps the pieces that are not empty and that do not start with a carriage return. This drops
    // the progress line, which is rewritten in place, so the first piece kept is the message.
    for (const QString &l : r.err.split(u'\n'))
        if (!l.isEmpty() && !l.startsWith(u'\r'))
            lines << l;
    QVERIFY2(!lines.isEmpty() && lines.first() == said, qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    // Unit 1 and a generator still at 1 show that the --empty given in every row took no effect.
    QCOMPARE(f.units(), 1);
    QCOMPARE(f.count(QStringLiteral("select gen_id(GEN_UIU_ID, 0) from RDB$DATABASE")), 1);
}

void TestCliCadastre::stopSignalRollsBack()
{
    // Reading its own syscall entry tells whether this system offers the per-process entry. The
    // check on the child's waiting state needs that entry.
    QFile syscalls(QStringLiteral("/proc/self/syscall"));
    if (!syscalls.open(QIODevice::ReadOnly) || syscalls.readAll().isEmpty())
        QSKIP("no /proc/PID/syscall: which step the program waits in cannot be seen");
    Fixture f;
    // 10,000 units make 20,000 lines, a load long enough to be stopped in the middle.
    const QString file = f.file(supplyOf(10000));
    // room for the reading of the file: the program waits at its first count of the written lines
    const QByteArray reading = "\r" + QByteArray(cadastre::ReadingText);
    // The second argument is the length in bytes of the carriage return followed by the reading
    // text.
    HeldErrorStream held(f.folder.filePath(QStringLiteral("stderr")), int(reading.size()));
    QVERIFY(held.isValid());
    QProcess cli;
    // The program writes its error stream into the held file.
    cli.setStandardErrorFile(held.path());
    startCli(cli, f.load(file, true));
    QVERIFY(cli.waitForStarted());
    // The stream is let go only after the process has started.
    held.letGo();
    // Waits up to 120 s until the program is blocked while writing its error stream, and then
    // sends SIGTERM while it is inside the load.
    QTRY_VERIFY_WITH_TIMEOUT(waitsOnItsErrorStream(cli.processId()), 120000);
    ::kill(pid_t(cli.processId()), SIGTERM);
    // Reads the rest of the error stream until the process has ended.
    const QString err = QString::fromUtf8(held.readUntilTheEnd(cli));
    QCOMPARE(cli.state(), QProcess::NotRunning);
    // The next progress line ("Lettura") follows the reading text, so the program was still
    // reading when it was stopped.
    QVERIFY2(err.startsWith(QString::fromUtf8(reading) + QStringLiteral("\rLettura ")), qPrintable(err));
    // A normal exit with the Stopped code: the program handled SIGTERM and ended by itself, rather
    // than being ended by the signal.
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), cli::Stopped);
    QVERIFY2(err.split(u'\n').contains(QString::fromUtf8(supply::StoppedText)), qPrintable(err));
    // the emptying undone, the numbering too
    QCOMPARE(f.units(), 1);
    QCOMPARE(f.count(QStringLiteral("select gen_id(GEN_UIU_ID, 0) from RDB$DATABASE")), 1);
}

void TestCliCadastre::sampleSupply()
{
    // what samples/make_catasto.py writes; a change of the samples shows here
    constexpr int Lines = 298, Units = 59, Identifiers = 77, Addresses = 69, Holders = 72;
    // The five numbers fill the success message in this order.
    const QString loaded =
        QString::fromUtf8(cli::CadastreLoadedText).arg(Lines).arg(Units).arg(Identifiers).arg(Addresses).arg(Holders);
    Fixture f;
    const QString file = sample("catasto_M999.txt");
    const Run first = runCli(f.load(file, true));
    QVERIFY(first.finished);
    QVERIFY2(first.exitCode == cli::Ok, qPrintable(first.err));
    QCOMPARE(first.out.trimmed(), loaded);
    // After --empty the load starts numbering again at 1. Units 1 to 59 are therefore the first
    // load, and the queries below rely on that.
    QCOMPARE(f.count(QStringLiteral("select min(ID_UIU) from UIU")), 1);
    // loaded again, added to what is there
    const Run again = runCli(f.load(file));
    QVERIFY(again.finished);
    QVERIFY2(again.exitCode == cli::Ok, qPrintable(again.err));
    // The second load, run without --empty, has doubled the units.
    QCOMPARE(f.units(), 2 * Units);
    // table[2] picks the expected count: 'E' in IDENTIF gives Identifiers, 'D' in INDIRIZZI gives
    // Addresses, and 'T' in INTESTATI falls through to Holders. Units above 59 belong to the
    // second load.
    for (const char *table : {"IDENTIF", "INDIRIZZI", "INTESTATI"})
        QCOMPARE(f.count(QStringLiteral("select count(*) from %1 where ID_UIU > %2").arg(QLatin1String(table)).arg(Units)),
                 table[2] == 'E' ? Identifiers : table[2] == 'D' ? Addresses : Holders);

    // what a newcomer tries the lookup on: several identifiers and addresses, persons with and
    // without a first name, companies, apostrophes, a holder of several units
    struct Has {
        const char *what, *select;
        int count;
    };
    // Each entry is a kind of case, the query that counts it within the first load's units, and
    // the number the sample must give.
    const Has has[] = {
        {"units on three parcels", "select count(*) from (select ID_UIU from IDENTIF where ID_UIU <= 59 group by ID_UIU "
                                   "having count(*) = 3)", 4},
        {"units on two streets", "select count(*) from (select ID_UIU from INDIRIZZI where ID_UIU <= 59 group by ID_UIU "
                                 "having count(*) = 2)", 11},
        {"persons without a first name", "select count(*) from INTESTATI where ID_UIU <= 59 and COD_FISCALE is null "
                                         "and NOME is null and COGNOME is not null", 3},
        {"companies", "select count(*) from INTESTATI where ID_UIU <= 59 and DENOMINAZIONE > '' and COGNOME is null", 21},
        {"apostrophes", "select count(*) from INTESTATI where ID_UIU <= 59 and (COGNOME like '%''%' "
                        "or DENOMINAZIONE like '%''%')", 15},
        {"a unit without address", "select count(*) from UIU u where ID_UIU <= 59 and not exists "
                                   "(select 1 from INDIRIZZI a where a.ID_UIU = u.ID_UIU)", 1},
    };
    // When the count is wrong, the message runs the query a second time to show the value found.
    for (const Has &h : has)
        QVERIFY2(f.count(QString::fromUtf8(h.select)) == h.count,
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(h.what)).arg(f.count(QString::fromUtf8(h.select)))));

    // the tax files' records in the 2010 roll find their units by fiscal code and by address
    for (const char *name : {"tarsu2009_delimitato", "tarsu2009_campifissi"}) {
        const QString base = sample(name);
        // Each tax sample brings its own schema, which is imported first.
        const Run schema = runCli(f.args({QStringLiteral("schema"), QStringLiteral("import"), base + QStringLiteral(".isch")}));
        QVERIFY2(schema.exitCode == cli::Ok, qPrintable(schema.err));
        // The schema name is the text after the first ": " and before " (ID_SPEC". For example,
        // "…: Nome (ID_SPEC…" gives "Nome".
        const QString schemaName = schema.out.section(QStringLiteral(": "), 1).section(QStringLiteral(" (ID_SPEC"), 0, 0);
        const Run roll = runCli(f.args({QStringLiteral("import"), QStringLiteral("--year"), QStringLiteral("2010"),
                                        QStringLiteral("--schema"), schemaName, QStringLiteral("--file"),
                                        base + QStringLiteral(".txt")}));
        QVERIFY2(roll.exitCode == cli::Ok, qPrintable(roll.err));
    }
    // 34 roll records of 2010 find a holder of the first load's units by fiscal code.
    QCOMPARE(f.count(QStringLiteral("select count(*) from RUOLO r where exists (select 1 from INTESTATI i "
                                    "where i.COD_FISCALE = r.OCC_CODICE_FISCALE and i.ID_UIU <= 59)")),
             34);
    // 52 roll records find an address of those units by street and number, after both roll values
    // are trimmed.
    QCOMPARE(f.count(QStringLiteral("select count(*) from RUOLO r where exists (select 1 from INDIRIZZI a "
                                    "where a.DENOMINAZIONE = trim(r.INDIRIZZO) and a.CIVICO1 = trim(r.NUM_CIVICO) "
                                    "and a.ID_UIU <= 59)")),
             52);
}

QTEST_MAIN(TestCliCadastre)
#include "tst_clicadastre.moc"
