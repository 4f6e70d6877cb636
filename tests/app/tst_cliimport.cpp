// korvalen-cli import and schema, run as a script runs them: the rows an import leaves against
// the engine run as the window runs it, the check's list of bad lines, all or nothing (with
// --replace too, and under a stop signal), the schema file round trip, wrong use, and the
// sample files.
#include "support/clirun.h"
#include "support/heldstream.h"
#include "support/testdb.h"

#include "app/cli.h"
#include "core/progress.h"
#include "data/annuality.h"
#include "data/desktop.h"
#include "data/tdm.h"
#include "import/importer.h"
#include "roll/supplyfile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The user name passed with --user on each command line.
const QString Sysdba = QStringLiteral("SYSDBA");

// Lines of a file: Windows-1252, CR LF after each.
void writeLines(const QString &path, const QStringList &lines)
{
    // If the file cannot be opened nothing is written, and the import later finds no file.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    for (const QString &l : lines) {
        QByteArray bytes;
        // Each character is written as its low byte. For example, Ò (U+00D2) becomes byte 0xD2.
        // That byte stands for the same letter in Windows-1252 as long as the texts stay within
        // Latin-1 letters.
        for (const QChar c : l)   // the texts here hold Latin-1 letters only
            bytes.append(char(c.unicode()));
        f.write(bytes + "\r\n");
    }
}

// A fresh database, with the statements of the case.
struct Fixture {
    testdb::FreshDatabase db;
    QTemporaryDir folder;

    void sql(const QString &s) const { testdb::execute(testdb::embedded(db.path()), s); }
    // Only the path is given; the file is not created.
    QString file(const QString &name) const { return folder.filePath(name); }
    // the command and its options, then this database's
    QStringList args(const QStringList &command) const
    {
        return command + QStringList{QStringLiteral("--database"), db.path(), QStringLiteral("--user"), Sysdba};
    }
    // fields as "ORDINE|INIZIO|LUNGHEZZA|NOME_CAMPO|FORMATO"
    void schema(const QString &name, const QString &tipo, const QString &sep, const QString &filter,
                const QStringList &fields) const
    {
        // Quotes a value as an SQL text and doubles any apostrophe in it. For example, O'NEIL
        // becomes 'O''NEIL'.
        auto text = [](const QString &v) { return QStringLiteral("'%1'").arg(QString(v).replace(u'\'', QStringLiteral("''"))); };
        // The schema row advances the schema generator. The item rows then read its current value
        // with gen_id(…, 0), so the items belong to the schema just inserted, as long as no other
        // schema row is added in between.
        sql(QStringLiteral("insert into SPEC_IMPORT (ID_SPEC_IMPORT, NOME, TIPO, SEPCHAR, FILTRO) values "
                           "(gen_id(GEN_SPEC_IMPORT_ID, 1), %1, %2, %3, %4)")
                .arg(text(name), text(tipo), text(sep), text(filter)));
        for (const QString &f : fields) {
            // Empty order, start or length become null. For example, "1|||OCC_CODICE_FISCALE|"
            // stores ORDINE 1, INIZIO null and LUNGHEZZA null.
            const QStringList p = f.split(u'|');
            sql(QStringLiteral("insert into SPEC_IMPORT_ITEM (ID_SPEC_IMPORT_ITEM, ID_SPEC_IMPORT, ORDINE, INIZIO, "
                               "LUNGHEZZA, NOME_CAMPO, FORMATO) values (gen_id(GEN_SPEC_IMPORT_ITEM_ID, 1), "
                               "gen_id(GEN_SPEC_IMPORT_ID, 0), %1, %2, %3, %4, %5)")
                    .arg(p[0].isEmpty() ? QStringLiteral("null") : p[0], p[1].isEmpty() ? QStringLiteral("null") : p[1],
                         p[2].isEmpty() ? QStringLiteral("null") : p[2], text(p[3]), text(p[4])));
        }
    }
    // Years 2009 and 2010 with a few records each, some of them a person's with a company name
    // that the normalisation after an import would empty.
    void earlierRecords() const
    {
        // In a fresh database 2009 gets id 1 and 2010 gets id 2, and the tests refer to them as
        // ANNUALITA_ID 1 and 2.
        sql(QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (gen_id(GEN_ANNUALITA_ID, 1), 2009)"));
        sql(QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (gen_id(GEN_ANNUALITA_ID, 1), 2010)"));
        // IIF(:I < 3, 2, 1) puts I = 0, 1 and 2 into 2010 and I = 3 and 4 into 2009: three records
        // and two. Every record is a person's (OCC_PERSONA 1) and still carries a company name.
        sql(QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 5) DO BEGIN "
            "INSERT INTO RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_PERSONA, OCC_CODICE_FISCALE, OCC_COGNOME, OCC_RAGSOC, "
            "OCC_DATA_INIZIO) VALUES (gen_id(GEN_RUOLO_ID, 1), IIF(:I < 3, 2, 1), 'C', 1, 'PRVVCC80A01M999X', "
            "'PROVA ' || :I, 'DITTA ' || :I, DATE '2001-01-01'); I = I + 1; END END"));
    }
    QStringList rows(const QString &select) const;
    int count(const QString &where = QString()) const
    {
        // A select with no rows would give an empty list; value(0) then turns into 0.
        return rows(QStringLiteral("select count(*) from RUOLO ") + where).value(0).toInt();
    }
};

// Every row of a select, its values joined.
QStringList Fixture::rows(const QString &select) const
{
    // Reads inside its own transaction on a new embedded connection. Each row becomes its values
    // joined by '|', with null shown as "<null>", so two databases can be compared as plain lists.
    fb::Connection conn;
    conn.attach(testdb::embedded(db.path()));
    fb::Transaction tr(conn);
    tr.start();
    fb::Statement q(conn, tr);
    q.prepare(select);
    q.execute();
    QStringList out;
    while (q.fetch()) {
        QStringList values;
        for (int i = 0; i < q.columnCount(); ++i) {
            const QVariant v = q.value(i);
            values << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        }
        out << values.join(u'|');
    }
    tr.commit();
    return out;
}

// Ordered by id, so two lists compare row by row.
const char *const AllRoll = "select * from RUOLO order by RUOLO_ID";

// Ignores all progress and never asks to stop, so the in-process import always runs to its end.
class NoProgress : public Progress {
public:
    void setMaximum(int) override {}
    void setValue(int) override {}
    void reset() override {}
    bool stopRequested() override { return false; }
};

// The import as the window runs it: the year opened, the engine on the data module.
importing::Outcome importInProcess(const Fixture &f, int year, const QString &schema, const QString &file, bool replace)
{
    // The data module gets a temporary program folder, and its settings are not written on exit.
    QTemporaryDir programDir;
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    Tdm dm(programDir.path() + QLatin1Char('/'), &prompter, &desktop);
    dm.setWriteSettingsOnExit(false);
    dm.connectDatabase(ConnectionSettings::embedded(f.db.path()), {Sysdba, QStringLiteral("x")});
    dm.OpenWorkingData();
    // An unknown schema name gives a default outcome instead of running the import.
    const std::optional<int> id = importing::schemaIdByName(dm, schema);
    if (!id)
        return {};
    NoProgress progress;
    const importing::Outcome outcome = importing::runImport(dm, {openAnnuality(dm, year), *id, file, replace}, &progress);
    // The working data is closed before the database is disconnected.
    dm.CloseWorkingData();
    dm.disconnectDatabase();
    return outcome;
}

// The line numbers of the check's list ("Riga N, ...").
QList<int> listedLines(const QString &out)
{
    QList<int> lines;
    // Matches "Riga N" at the start of each line of the output. For example, "Riga 3, …" gives 3.
    // The order of the list follows the output.
    static const QRegularExpression riga(QStringLiteral("^Riga (\\d+)\\b"), QRegularExpression::MultilineOption);
    for (auto it = riga.globalMatch(out); it.hasNext();)
        lines << it.next().captured(1).toInt();
    return lines;
}

// The three columns of the small delimited fixture, after a heading line the filter leaves out.
const QStringList SmallSchema = {QStringLiteral("2|0|0|OCC_CODICE_FISCALE|"), QStringLiteral("3|0|0|OCC_DATA_INIZIO|"),
                                 QStringLiteral("4|0|0|OCC_PERSONA|")};


}  // namespace

class TestCliImport : public QObject {
    Q_OBJECT

private slots:
    void sameRowsAsTheWindow_data();
    void sameRowsAsTheWindow();
    void checkListsTheLinesThatFail_data();
    void checkListsTheLinesThatFail();
    void allOrNothing_data();
    void allOrNothing();
    void stopSignalRollsBack_data();
    void stopSignalRollsBack();
    void schemaFileRoundTrip();
    void wrongUse_data();
    void wrongUse();
    void samplesLoad();
};

void TestCliImport::sameRowsAsTheWindow_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("sep");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<int>("records");

    // a heading filtered out, dates, an empty end date, a value wider than its column, a
    // company whose surname the normalisation empties, a letter of Windows-1252, a short line
    const QStringList delimitedFields = {
        QStringLiteral("2|0|0|OCC_CODICE_FISCALE|"), QStringLiteral("3|0|0|OCC_COGNOME|"),
        QStringLiteral("4|0|0|OCC_PERSONA|"),        QStringLiteral("5|0|0|OCC_DATA_INIZIO|GG/MM/AAAA"),
        QStringLiteral("6|0|0|OCC_DATA_FINE|GG/MM/AA"), QStringLiteral("7|0|0|OCC_PROV_SEDE|"),
        QStringLiteral("8|0|0|INDIRIZZO|")};
    const QStringList delimited = {
        QStringLiteral("T;INTESTAZIONE"),
        QStringLiteral("D;RSSMRA70A01M999X;ROSSI;1;01/02/2003;;GE;VIA NICCOL\u00d2 DA RIVALTA"),
        QStringLiteral("d;00047140009;DITTA;2;31.12.1999;15-06-09;PROVINCIA;PIAZZA DEL MOLO"),
        QStringLiteral("D;BNCLCU80A41M999Y;BIANCHI;1;99/99/9999"),
        QStringLiteral("D;")};
    // Four of the five lines become records; only the heading is left out.
    QTest::newRow("delimited") << "1" << ";" << "d;" << delimitedFields << delimited << false << 4;

    const QStringList fixedFields = {QStringLiteral("0|1|16|OCC_CODICE_FISCALE|"), QStringLiteral("0|17|10|OCC_NOME|"),
                                     QStringLiteral("0|27|8|OCC_DATA_INIZIO|GGMMAAAA"),
                                     QStringLiteral("0|35|6|OCC_DATA_FINE|GGMMAA"), QStringLiteral("0|41|3|CAT_FOGLIO|")};
    const QStringList fixed = {QStringLiteral("RSSMRA70A01M999XMARIO     01022003311209 12"),
                               QStringLiteral("BNCLCU80A41M999YLUC\u00cdA     31022005"),
                               QStringLiteral("VRDGNN60A01M999Z"), QString(), QStringLiteral("NRIPLA55C10M999WPAOLO")};
    // Five lines, one of them empty, and five records expected.
    QTest::newRow("fixed width") << "2" << "" << "" << fixedFields << fixed << false << 5;
    QTest::newRow("fixed width, the year's roll replaced") << "2" << "" << "" << fixedFields << fixed << true << 5;
}

void TestCliImport::sameRowsAsTheWindow()
{
    QFETCH(QString, tipo);
    QFETCH(QString, sep);
    QFETCH(QString, filter);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, lines);
    QFETCH(bool, replace);
    QFETCH(int, records);

    // Two databases prepared alike. The program imports into one, and the in-process engine
    // imports into the other from the same file.
    Fixture byCli, byWindow;
    for (const Fixture *f : {&byCli, &byWindow}) {
        f->earlierRecords();
        f->schema(QStringLiteral("Comune"), tipo, sep, filter, fields);
    }
    const QString file = byCli.file(QStringLiteral("ruolo.txt"));
    writeLines(file, lines);

    QStringList command = {QStringLiteral("import"), QStringLiteral("--year"), QStringLiteral("2010"),
                           QStringLiteral("--schema"), QStringLiteral("Comune"), QStringLiteral("--file"), file};
    if (replace)
        command << QStringLiteral("--replace");
    const Run r = runCli(byCli.args(command));
    QVERIFY(r.finished);
    QVERIFY2(r.exitCode == cli::Ok, qPrintable(r.err));
    // The program's output is the same progress text that the engine gives for that number of
    // records.
    QCOMPARE(r.out.trimmed(), importing::progressText(records));

    const importing::Outcome window = importInProcess(byWindow, 2010, QStringLiteral("Comune"), file, replace);
    QCOMPARE(window.kind, importing::Outcome::Kind::Imported);
    QCOMPARE(window.imported, qint64(records));

    // Without --replace the three records that 2010 already had remain alongside the new ones.
    QCOMPARE(byCli.count(QStringLiteral("where ANNUALITA_ID = 2")), records + (replace ? 0 : 3));
    // Whole rows, ids included, must be equal in both databases.
    QCOMPARE(byCli.rows(QString::fromUtf8(AllRoll)), byWindow.rows(QString::fromUtf8(AllRoll)));
}

void TestCliImport::checkListsTheLinesThatFail_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<int>>("bad");
    QTest::addColumn<int>("wouldImport");

    // Five data lines that all pass, among them a line without the fourth field and one whose
    // value is -1.
    const QStringList good = {QStringLiteral("T;CODICE;INIZIO;PERSONA"), QStringLiteral("D;A1;01/01/2001;1"),
                              QStringLiteral("D;A2;2002-02-02;2"),       QStringLiteral("D;A3;3.3.2003;1"),
                              QStringLiteral("D;A4;4/4/2004"),            QStringLiteral("D;A5;05/05/2005;-1")};
    QTest::newRow("a good file") << good << QList<int>{} << 5;
    // line 1 is filtered out and still counted: the bad lines are 3, 6 and 8
    const QStringList bad = {QStringLiteral("T;CODICE;INIZIO;PERSONA"), QStringLiteral("D;A1;01/01/2001;1"),
                             QStringLiteral("D;A2;31/02/2009;1"),       QStringLiteral("D;A3;03/03/2003;2"),
                             QStringLiteral("D;A4;04/04/2004;1"),       QStringLiteral("D;A5;05/05/2005;X"),
                             QStringLiteral("D;A6;06/06/2006;1"),       QStringLiteral("D;A7; ;1"),
                             QStringLiteral("D;A8;08/08/2008;1"),       QStringLiteral("D;A9;09/09/2009;2")};
    QTest::newRow("three bad lines among good ones") << bad << QList<int>{3, 6, 8} << 6;
}

void TestCliImport::checkListsTheLinesThatFail()
{
    QFETCH(QStringList, lines);
    QFETCH(QList<int>, bad);
    QFETCH(int, wouldImport);
    Fixture f;
    f.schema(QStringLiteral("Piccolo"), QStringLiteral("1"), QStringLiteral(";"), QStringLiteral("D;"), SmallSchema);
    const QString file = f.file(QStringLiteral("ruolo.txt"));
    writeLines(file, lines);

    // no year: a check needs none and creates none
    const Run check = runCli(f.args({QStringLiteral("import"), QStringLiteral("--schema"), QStringLiteral("Piccolo"),
                                     QStringLiteral("--file"), file, QStringLiteral("--check")}));
    QVERIFY(check.finished);
    // A check fails as soon as it lists any line.
    QCOMPARE(check.exitCode, bad.isEmpty() ? cli::Ok : cli::CheckFailed);
    // The listed lines must be exactly the bad ones, in order.
    QCOMPARE(listedLines(check.out), bad);
    QVERIFY2(check.out.contains(QString::fromUtf8(cli::WouldImportText).arg(wouldImport)), qPrintable(check.out));
    // After a check there is still no year and no record.
    QCOMPARE(f.rows(QStringLiteral("select count(*) from ANNUALITA")), QStringList{QStringLiteral("0")});
    QCOMPARE(f.count(), 0);

    // the import agrees: it fails at the first line listed, or stores the lines counted
    const Run import = runCli(f.args({QStringLiteral("import"), QStringLiteral("--year"), QStringLiteral("2010"),
                                      QStringLiteral("--schema"), QStringLiteral("Piccolo"), QStringLiteral("--file"),
                                      file}));
    QVERIFY(import.finished);
    if (bad.isEmpty()) {
        QCOMPARE(import.exitCode, cli::Ok);
        QCOMPARE(f.count(), wouldImport);
    } else {
        QCOMPARE(import.exitCode, cli::Failed);
        // The real import stops at the first line the check listed, and stores nothing.
        QVERIFY2(import.err.contains(QStringLiteral("Riga %1,").arg(bad.first())), qPrintable(import.err));
        QCOMPARE(f.count(), 0);
    }
}

void TestCliImport::allOrNothing_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<int>("failingLine");   // 0: the import succeeds; -1: no file
    QTest::addColumn<QString>("value");     // of the failing line, as the message shows it

    const QStringList good = {QStringLiteral("T"), QStringLiteral("D;B1;01/01/2001;1"), QStringLiteral("D;B2;02/02/2002;2"),
                              QStringLiteral("D;B3;03/03/2003;1"), QStringLiteral("D;B4;04/04/2004;2")};
    QStringList badDate = good;
    badDate[2] = QStringLiteral("D;B2;;2");
    QStringList badNumber = good;
    badNumber[4] = QStringLiteral("D;B4;04/04/2004;due");
    QTest::newRow("appended") << good << false << 0 << QString();
    QTest::newRow("the year's roll replaced") << good << true << 0 << QString();
    QTest::newRow("a blank date, appended") << badDate << false << 3 << QString();
    QTest::newRow("a blank date, the year's roll replaced") << badDate << true << 3 << QString();
    // The value the message must quote. In the other rows it is empty, and every text contains
    // that.
    QTest::newRow("letters for a number on the last line, replaced") << badNumber << true << 5 << "due";
    // a mistyped name costs nothing, whatever the engine would keep of the deletion
    QTest::newRow("no such file, replaced") << QStringList{} << true << -1 << QString();
}

void TestCliImport::allOrNothing()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, replace);
    QFETCH(int, failingLine);
    QFETCH(QString, value);
    Fixture f;
    f.earlierRecords();
    f.schema(QStringLiteral("Piccolo"), QStringLiteral("1"), QStringLiteral(";"), QStringLiteral("D;"), SmallSchema);
    const QString file = f.file(QStringLiteral("ruolo.txt"));
    // For the missing-file row no file is written at that path.
    if (failingLine >= 0)
        writeLines(file, lines);
    // The whole roll, both years, taken before the run.
    const QStringList before = f.rows(QString::fromUtf8(AllRoll));

    QStringList command = {QStringLiteral("import"), QStringLiteral("--year"), QStringLiteral("2010"),
                           QStringLiteral("--schema"), QStringLiteral("Piccolo"), QStringLiteral("--file"), file};
    if (replace)
        command << QStringLiteral("--replace");
    const Run r = runCli(f.args(command));
    QVERIFY(r.finished);

    if (failingLine == 0) {
        QVERIFY2(r.exitCode == cli::Ok, qPrintable(r.err));
        // The four new records, plus the three earlier ones of 2010 unless they were replaced.
        QCOMPARE(f.count(QStringLiteral("where ANNUALITA_ID = 2")), 4 + (replace ? 0 : 3));
        QCOMPARE(f.count(QStringLiteral("where ANNUALITA_ID = 2 and OCC_CODICE_FISCALE starting with 'B'")), 4);
        // the other year is the deletion's to leave alone, the normalisation's to reach
        QCOMPARE(f.count(QStringLiteral("where ANNUALITA_ID = 1")), 2);
        // Every earlier record, of either year, had a company name. None is left, so the
        // normalisation ran on both years.
        QCOMPARE(f.count(QStringLiteral("where OCC_RAGSOC is not null")), 0);
    } else {
        QCOMPARE(r.exitCode, cli::Failed);
        // A missing file is named in the message; otherwise the message names the failing line.
        QVERIFY2(r.err.contains(failingLine < 0 ? QStringLiteral("File %1 not trovato").arg(file)
                                                : QStringLiteral("Riga %1,").arg(failingLine)),
                 qPrintable(r.err));
        // The message names the column of the failing value: the start date or the person field.
        QVERIFY2(failingLine < 0 || r.err.contains(importing::columnCaption(QStringLiteral("OCC_DATA_INIZIO"))) ||
                     r.err.contains(importing::columnCaption(QStringLiteral("OCC_PERSONA"))),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains(value), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        // the deletion and the normalisation went with the records
        QCOMPARE(f.rows(QString::fromUtf8(AllRoll)), before);
    }
}

void TestCliImport::stopSignalRollsBack_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
}

void TestCliImport::stopSignalRollsBack()
{
    QFETCH(int, signal);
    QFile syscalls(QStringLiteral("/proc/self/syscall"));
    if (!syscalls.open(QIODevice::ReadOnly) || syscalls.readAll().isEmpty())
        QSKIP("no /proc/PID/syscall: which step the program waits in cannot be seen");
    Fixture f;
    f.earlierRecords();
    f.schema(QStringLiteral("Piccolo"), QStringLiteral("1"), QStringLiteral(";"), QStringLiteral("D;"), SmallSchema);
    const QString file = f.file(QStringLiteral("ruolo.txt"));
    QStringList lines;
    // 20,000 lines make an import long enough to be stopped in the middle.
    for (int i = 0; i < 20000; ++i)
        lines << QStringLiteral("D;C%1;01/01/2001;1").arg(i);
    writeLines(file, lines);
    const QStringList before = f.rows(QString::fromUtf8(AllRoll));

    HeldErrorStream held(f.file(QStringLiteral("stderr")));
    QVERIFY(held.isValid());
    QProcess cli;
    cli.setStandardErrorFile(held.path());
    startCli(cli, f.args({QStringLiteral("import"), QStringLiteral("--year"), QStringLiteral("2010"),
                          QStringLiteral("--schema"), QStringLiteral("Piccolo"), QStringLiteral("--file"), file,
                          QStringLiteral("--replace")}));
    QVERIFY(cli.waitForStarted());
    held.letGo();
    // held at its first word on the error stream: the progress of the running import
    QTRY_VERIFY_WITH_TIMEOUT(waitsOnItsErrorStream(cli.processId()), 120000);
    ::kill(pid_t(cli.processId()), signal);
    const QString err = QString::fromUtf8(held.readUntilTheEnd(cli));
    QCOMPARE(cli.state(), QProcess::NotRunning);
    // The first thing written is the progress line, so the import had started when the signal
    // came.
    QVERIFY2(err.startsWith(QLatin1Char('\r') + QString::fromUtf8(importing::ProgressText)), qPrintable(err));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    // The signal was handled: a normal exit with the Stopped code.
    QCOMPARE(cli.exitCode(), cli::Stopped);
    QVERIFY2(err.split(u'\n').contains(QString::fromUtf8(supply::StoppedText)), qPrintable(err));
    // The earlier records are back exactly as they were.
    QCOMPARE(f.rows(QString::fromUtf8(AllRoll)), before);
}

void TestCliImport::schemaFileRoundTrip()
{
    Fixture f;
    // A name with quotes, angle brackets and an ampersand, which must come back from the file
    // unchanged.
    const QString name = QStringLiteral("Tributi \"2009\" <A & B>");
    // One field has no start or length, one has a format, and one has no order, so empty numbers
    // are covered too.
    const QStringList fields = {QStringLiteral("1|||OCC_CODICE_FISCALE|"), QStringLiteral("2|0|0|OCC_DATA_INIZIO|GGMMAA"),
                                QStringLiteral("|5|7|OCC_COGNOME|")};
    // A space as separator and a filter with an angle bracket.
    f.schema(name, QStringLiteral("1"), QStringLiteral(" "), QStringLiteral("x<y"), fields);
    const QString isch = f.file(QStringLiteral("tributi.isch"));

    const Run exported = runCli(f.args({QStringLiteral("schema"), QStringLiteral("export"), name, QStringLiteral("--out"), isch}));
    QVERIFY(exported.finished);
    QVERIFY2(exported.exitCode == cli::Ok, qPrintable(exported.err));
    // On success the export prints the path of the file it wrote.
    QCOMPARE(exported.out.trimmed(), isch);

    const Run imported = runCli(f.args({QStringLiteral("schema"), QStringLiteral("import"), isch}));
    QVERIFY(imported.finished);
    QVERIFY2(imported.exitCode == cli::Ok, qPrintable(imported.err));
    // In a fresh database the imported copy gets schema id 2.
    QCOMPARE(imported.out.trimmed(), QString::fromUtf8(cli::SchemaImportedText).arg(name).arg(2));
    // the name is now there twice, and the command line says it can no longer choose
    QVERIFY2(imported.err.contains(QString::fromUtf8(cli::SeveralSchemasText).arg(name)), qPrintable(imported.err));

    // an empty number comes back as 0, an empty text as it is stored: empty or null alike
    const QString schemaRow = QStringLiteral("select NOME, TIPO, SEPCHAR, coalesce(FILTRO, '') from SPEC_IMPORT "
                                             "where ID_SPEC_IMPORT = %1");
    // The imported schema must equal the first one, with an empty filter and a null filter counted
    // alike.
    QCOMPARE(f.rows(schemaRow.arg(2)), f.rows(schemaRow.arg(1)));
    const QString itemRows = QStringLiteral("select coalesce(ORDINE, 0), coalesce(INIZIO, 0), coalesce(LUNGHEZZA, 0), "
                                            "NOME_CAMPO, coalesce(FORMATO, '') from SPEC_IMPORT_ITEM "
                                            "where ID_SPEC_IMPORT = %1 order by ID_SPEC_IMPORT_ITEM");
    QCOMPARE(f.rows(itemRows.arg(2)).size(), 3);
    QCOMPARE(f.rows(itemRows.arg(2)), f.rows(itemRows.arg(1)));

    const QString file = f.file(QStringLiteral("ruolo.txt"));
    writeLines(file, {QStringLiteral("A 010101")});
    const Run ambiguous = runCli(f.args({QStringLiteral("import"), QStringLiteral("--year"), QStringLiteral("2010"),
                                         QStringLiteral("--schema"), name, QStringLiteral("--file"), file}));
    QVERIFY(ambiguous.finished);
    QCOMPARE(ambiguous.exitCode, cli::Failed);
    // With two schemas of the same name the import refuses, and creates no year.
    QCOMPARE(ambiguous.err.trimmed(), QString::fromUtf8(cli::SeveralSchemasText).arg(name));
    QCOMPARE(f.rows(QStringLiteral("select count(*) from ANNUALITA")), QStringList{QStringLiteral("0")});

    const Run missing = runCli(f.args({QStringLiteral("schema"), QStringLiteral("export"), QStringLiteral("Nessuno"),
                                       QStringLiteral("--out"), f.file(QStringLiteral("nessuno.isch"))}));
    QVERIFY(missing.finished);
    QCOMPARE(missing.exitCode, cli::Failed);
    QCOMPARE(missing.err.trimmed(), QString::fromUtf8(cli::SchemaNotFoundText).arg(QStringLiteral("Nessuno")));
    // An export of an unknown schema leaves no file behind.
    QVERIFY(!QFile::exists(f.file(QStringLiteral("nessuno.isch"))));
}

void TestCliImport::wrongUse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("said");   // besides the usage
    // Splits the words on single spaces into the argument list.
    auto list = [](const char *words) { return QString::fromLatin1(words).split(u' '); };
    QTest::newRow("unknown command") << list("esporta --year 2010") << QStringLiteral("Comando sconosciuto: esporta");
    QTest::newRow("unknown schema command") << list("schema copy A --out B") << QStringLiteral("Comando sconosciuto: schema copy");
    QTest::newRow("import without a schema") << list("import --year 2010 --file f.txt")
                                            << QString::fromUtf8(cli::MissingOptionText).arg(QStringLiteral("--schema"));
    QTest::newRow("import without a file") << list("import --year 2010 --schema S")
                                          << QString::fromUtf8(cli::MissingOptionText).arg(QStringLiteral("--file"));
    QTest::newRow("import without a year") << list("import --schema S --file f.txt")
                                          << QString::fromUtf8(cli::MissingOptionText).arg(QStringLiteral("--year"));
    QTest::newRow("a year the window refuses") << list("import --year 1899 --schema S --file f.txt")
                                              << QString::fromUtf8(cli::BadYearText).arg(QStringLiteral("1899"));
    QTest::newRow("--schema without its value") << list("import --year 2010 --file f.txt --schema")
                                                << QString::fromUtf8(cli::MissingValueText).arg(QStringLiteral("--schema"));
    QTest::newRow("a flag of import given to supply") << list("supply --year 2010 --check")
                                                      << QStringLiteral("Opzione sconosciuta: --check");
    QTest::newRow("schema export without --out") << list("schema export S")
                                                << QString::fromUtf8(cli::MissingOptionText).arg(QStringLiteral("--out"));
    QTest::newRow("export without --out") << list("export --year 2010")
                                          << QString::fromUtf8(cli::MissingOptionText).arg(QStringLiteral("--out"));
    QTest::newRow("export of a year that is no number") << list("export --year 20x0 --out .")
                                                        << QString::fromUtf8(cli::BadYearText).arg(QStringLiteral("20x0"));
    QTest::newRow("import-cadastre without a file") << list("import-cadastre --empty")
                                                    << QString::fromUtf8(cli::MissingOptionText).arg(QStringLiteral("--file"));
    QTest::newRow("schema import of two files") << list("schema import a.isch b.isch")
                                                << QStringLiteral("Opzione sconosciuta: b.isch");
    QTest::newRow("schema import without a file") << list("schema import") << QStringLiteral("Manca il file dello schema.");
}

void TestCliImport::wrongUse()
{
    QFETCH(QStringList, args);
    QFETCH(QString, said);
    const Run r = runCli(args);
    QVERIFY(r.finished);
    // Every wrong use ends with the Usage exit code and prints the usage, which includes the
    // supply and import lines.
    QCOMPARE(r.exitCode, cli::Usage);
    QVERIFY2(r.err.contains(QLatin1String("uso: korvalen-cli supply")) &&
                 r.err.contains(QLatin1String("korvalen-cli import --year ANNO --schema NOME --file FILE")),
             qPrintable(r.err));
    // The specific message comes first, on its own line, before the usage.
    if (!said.isEmpty())
        QVERIFY2(r.err.startsWith(said + QLatin1Char('\n')), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}

void TestCliImport::samplesLoad()
{
    struct Sample {
        const char *name;
        const char *schema;
        int records, companies;
    };
    // Each sample gives its files' base name, the schema name written in its .isch file, and the
    // records it holds.
    const Sample samples[] = {{"tarsu2009_delimitato", "Rivalta Ligure TARSU delimitato", 40, 5},
                              {"tarsu2009_campifissi", "Rivalta Ligure TARSU campi fissi", 40, 6}};
    Fixture f;
    int total = 0;
    for (const Sample &s : samples) {
        const QString base = QDir(QStringLiteral(KORVALEN_SAMPLES)).filePath(QString::fromLatin1(s.name));
        const QString schema = QString::fromUtf8(s.schema);
        const Run loaded = runCli(f.args({QStringLiteral("schema"), QStringLiteral("import"), base + QStringLiteral(".isch")}));
        QVERIFY(loaded.finished);
        QVERIFY2(loaded.exitCode == cli::Ok, qPrintable(loaded.err));
        QVERIFY2(loaded.out.contains(schema), qPrintable(loaded.out));

        const QStringList import = {QStringLiteral("import"), QStringLiteral("--year"), QStringLiteral("2010"),
                                    QStringLiteral("--schema"), schema, QStringLiteral("--file"), base + QStringLiteral(".txt")};
        // The check runs first and must expect every record of the file.
        const Run check = runCli(f.args(import + QStringList{QStringLiteral("--check")}));
        QVERIFY(check.finished);
        QVERIFY2(check.exitCode == cli::Ok, qPrintable(check.out + check.err));
        QVERIFY2(check.out.contains(QString::fromUtf8(cli::WouldImportText).arg(s.records)), qPrintable(check.out));

        const Run run = runCli(f.args(import));
        QVERIFY(run.finished);
        QVERIFY2(run.exitCode == cli::Ok, qPrintable(run.err));
        total += s.records;
        // The running total: 40 after the first file, 80 after the second.
        QCOMPARE(f.count(), total);
    }
    // records a clerk can complete: a fiscal code of either length, a subject, a start, the
    // codes, the parcel; and two files of different people
    QCOMPARE(f.count(QStringLiteral("where char_length(OCC_CODICE_FISCALE) = 16 and OCC_COGNOME > '' and OCC_NOME > '' "
                                    "and OCC_RAGSOC is null")),
             total - 11);
    QCOMPARE(f.count(QStringLiteral("where char_length(OCC_CODICE_FISCALE) = 11 and OCC_RAGSOC > '' "
                                    "and OCC_COMUNE_SEDE > '' and OCC_PROV_SEDE > '' and OCC_COGNOME is null")),
             11);
    QCOMPARE(f.count(QStringLiteral("where OCC_DATA_INIZIO is not null and TITOLO_OCCUPAZIONE in ('1','2','3','4') "
                                    "and NATURA_OCCUPAZIONE in ('1','2','3','4') "
                                    "and IMM_DEST_USO in ('1','2','3','4','5') and CAT_COD_COMUNE = 'M999' "
                                    "and CAT_TIPO_UNITA = 'F' and CAT_FOGLIO > '' and CAT_PARTICELLA > '' "
                                    "and INDIRIZZO > '' and STATO is null")),
             total);
    // Each record has its own fiscal code, so the two files share no one.
    QCOMPARE(f.rows(QStringLiteral("select count(distinct OCC_CODICE_FISCALE) from RUOLO")),
             QStringList{QString::number(total)});
    // a letter of Windows-1252 read as such
    QCOMPARE(f.rows(QStringLiteral("select first 1 INDIRIZZO from RUOLO where INDIRIZZO starting with 'VIA NICCOL'")),
             QStringList{QStringLiteral("VIA NICCOL\u00d2 DA RIVALTA")});
}

QTEST_MAIN(TestCliImport)
#include "tst_cliimport.moc"
