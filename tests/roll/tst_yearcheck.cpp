// The check of a whole year on a real database: the editor's checks and the check characters
// over every record, those without a state included; fiscal codes repeated with overlapping
// periods on the same property; the command line's lines and exit code.
#include "support/clirun.h"
#include "support/datastation.h"
#include "support/xlsread.h"

#include "core/progress.h"
#include "roll/yearcheck.h"

#include <QDir>
#include <QtTest>

namespace {

// A record of the year as the editor would save it complete, but for the columns given.
QString record(int id, int yearId, const QString &state, const QString &code, const QString &surname,
               const QString &sheet, const QString &parcel, const QString &sub, const QString &start,
               const QString &end = QString())
{
    // A null QString becomes SQL null, and any other value, even an empty one, is quoted. So
    // record 4's "" stores an empty CAT_SUBALTERNO, while record 5's {} stores null.
    auto quoted = [](const QString &v) { return v.isNull() ? QStringLiteral("null") : QLatin1Char('\'') + v + QLatin1Char('\''); };
    // %1 and %2 are filled one at a time. The multi-argument arg then fills the lowest remaining
    // placeholders, %3 to %9, in order: state, code, surname, start, end, sheet, parcel. The last
    // arg fills %10 with the subaltern.
    return QStringLiteral("insert into RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_PERSONA, OCC_CODICE_FISCALE, OCC_COGNOME, "
                          "OCC_NOME, TITOLO_OCCUPAZIONE, NATURA_OCCUPAZIONE, OCC_DATA_INIZIO, OCC_DATA_FINE, IMM_DEST_USO, "
                          "CAT_TIPO_UNITA, CAT_FOGLIO, CAT_PARTICELLA, CAT_SUBALTERNO) values "
                          "(%1, %2, %3, 1, %4, %5, 'Anna', '1', '1', %6, %7, '1', 'F', %8, %9, %10)")
        .arg(id)
        .arg(yearId)
        .arg(quoted(state), quoted(code), quoted(surname), quoted(start), quoted(end), quoted(sheet), quoted(parcel))
        .arg(quoted(sub));
}

// Year 2010 (ANNUALITA_ID 2): a complete record with no problem, two never opened with a wrong
// code, a code on one property twice with overlapping periods (its identifiers written with and
// without leading zeros), one twice with consecutive periods and once more on another parcel.
// Year 2009 holds a wrong code that 2010's check does not see; 2011 only a sound record.
struct Fixture : DataStation {
    // Records 4 and 5 give the sheet as " 7" and "07" and the parcel as "0021" and "21 ", yet they
    // count as one property, Fg. 7 Part. 21. Their periods share a day, because the first ends on
    // the day the open one starts. Records 6 and 7 differ only in subaltern "1" and "01", and
    // their periods follow each other without overlap, so neither has a finding. 2010 holds
    // records 1 to 8.
    Fixture()
    {
        openDatabase({
            "insert into ENTI (ENTE_ID, ENTE_CODICE) values (1, 'D704')",
            "insert into ANNUALITA (ANNUALITA_ID, ANNO) values (1, 2009)",
            "insert into ANNUALITA (ANNUALITA_ID, ANNO) values (2, 2010)",
            "insert into ANNUALITA (ANNUALITA_ID, ANNO) values (3, 2011)",
            record(1, 2, "C", "RSSMRA80A01H501U", "Rossi", "12", "345", "3", "2010-01-01"),
            record(2, 2, {}, "VRDGPP80A01H501Z", "Verdi", "13", "1", {}, "2010-01-01"),
            record(3, 2, {}, "VRDGPP80A0", "Neri", "14", "1", {}, "2010-01-01"),
            record(4, 2, "C", "BNCLRA60A41D704I", "Bianchi", " 7", "0021", "", "2010-01-01", "2010-06-30"),
            record(5, 2, "C", "BNCLRA60A41D704I", "Bianchi", "07", "21 ", {}, "2010-06-30"),
            record(6, 2, "C", "NRIPLA75B12D704C", "Neri", "9", "9", "1", "2010-01-01", "2010-03-31"),
            record(7, 2, "C", "NRIPLA75B12D704C", "Neri", "9", "9", "01", "2010-04-01"),
            record(8, 2, "C", "NRIPLA75B12D704C", "Neri", "9", "10", "1", "2010-01-01"),
            record(9, 1, {}, "GLLFNC82C03D704A", "Galli", "1", "1", {}, "2009-01-01"),
            record(10, 3, "C", "GLLFNC82C03D704P", "Galli", "1", "1", {}, "2011-01-01"),
        });
    }
    // Arguments that point the CLI at this fixture's database.
    QStringList connection() const
    {
        return {QStringLiteral("--database"), db.path(), QStringLiteral("--user"), QStringLiteral("SYSDBA")};
    }
};

// A stop asked at the given question (1: the first).
class Stopping : public Progress {
public:
    explicit Stopping(int at) : at_(at) {}
    void setMaximum(int max) override { maximum = max; }
    void setValue(int) override {}
    void reset() override { ++resets; }
    // Counts before comparing, so at 1 stops at the first question and at 2 at the second.
    bool stopRequested() override { return ++asked >= at_; }
    int maximum = -1;
    int resets = 0;
    int asked = 0;

private:
    int at_;
};

// Taken from yearcheck itself, so the expected lines follow its wording.
const QString Duplicate = QString::fromUtf8(yearcheck::DuplicateText);

}  // namespace

class TestYearCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void records_data();
    void records();
    void groupedByProblem();
    void stop_data();
    void stop();
    void spreadsheet();
    void commandLine();
    void samplePlantedProblems();

private:
    // Shared by every slot and checked once in initTestCase. commandLine resets fixture->dm, so
    // slots declared after it must not use the data module; samplePlantedProblems builds its own
    // station.
    std::unique_ptr<Fixture> fixture;
    yearcheck::Outcome checked;
};

void TestYearCheck::initTestCase()
{
    fixture = std::make_unique<Fixture>();
    // Checked with no progress object, so nothing can stop it.
    checked = yearcheck::checkYear(*fixture->dm, Annuality{2, 2010}, nullptr);
    QCOMPARE(int(checked.kind), int(yearcheck::Outcome::Kind::Done));
    // Only the eight records of ANNUALITA_ID 2 are counted.
    QCOMPARE(checked.records, 8);
}

void TestYearCheck::records_data()
{
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QStringList>("problems");   // "problem|blocking"
    QTest::newRow("a complete record with no problem") << qint64(1) << QStringList{};
    // Record 2 has no state but is still checked; a wrong check letter is reported as not
    // blocking.
    QTest::newRow("without state, wrong check letter")
        << qint64(2) << QStringList{"Carattere di controllo errato: atteso U|0"};
    // A code of the wrong length is the only blocking problem in the year.
    QTest::newRow("without state, a code of the wrong length")
        << qint64(3) << QStringList{"Codice fiscale dell'occupante. Campo errato|1"};
    // The detail gives the identifiers with blanks and leading zeros dropped, plus the record's
    // own period.
    QTest::newRow("overlapping periods, identifiers with leading zeros and blanks")
        << qint64(4) << QStringList{Duplicate + ": Fg. 7 Part. 21, dal 01/01/2010 al 30/06/2010|0"};
    // An open period shows only its start.
    QTest::newRow("overlapping periods: the open one") << qint64(5) << QStringList{Duplicate + ": Fg. 7 Part. 21, dal 30/06/2010|0"};
    QTest::newRow("consecutive periods: the first") << qint64(6) << QStringList{};
    QTest::newRow("consecutive periods: the second") << qint64(7) << QStringList{};
    QTest::newRow("the same code on another parcel") << qint64(8) << QStringList{};
    // Record 9's code is wrong too, but it belongs to 2009, so 2010's check finds nothing for it.
    QTest::newRow("a record of another year") << qint64(9) << QStringList{};
}

// Formats each finding of the given record in the order checkYear produced them, so the order is
// checked too.
void TestYearCheck::records()
{
    QFETCH(qint64, id);
    QFETCH(QStringList, problems);
    QStringList found;
    for (const yearcheck::Finding &f : checked.findings)
        if (f.recordId == id)
            found << f.problem + QLatin1Char('|') + QString::number(int(f.blocking));
    QCOMPARE(found, problems);
}

void TestYearCheck::groupedByProblem()
{
    QStringList listed;
    for (const yearcheck::Finding &f : checked.findings)
        listed << f.fiscalCode + " | " + f.name + " | " + f.problem;
    // the blocking problems first
    QCOMPARE(listed, (QStringList{"VRDGPP80A0 | Neri Anna | Codice fiscale dell'occupante. Campo errato",
                                  "VRDGPP80A01H501Z | Verdi Anna | Carattere di controllo errato: atteso U",
                                  "BNCLRA60A41D704I | Bianchi Anna | " + Duplicate + ": Fg. 7 Part. 21, dal 01/01/2010 al 30/06/2010",
                                  "BNCLRA60A41D704I | Bianchi Anna | " + Duplicate + ": Fg. 7 Part. 21, dal 30/06/2010"}));
    // Only record 3 has a blocking problem.
    QCOMPARE(checked.blockingRecords(), 1);
}

void TestYearCheck::stop_data()
{
    QTest::addColumn<int>("at");
    QTest::newRow("at once") << 1;
    // every record read, the comparison of periods still to come: a stop pressed then must not
    // wait for the end and give a result the window would then close over
    QTest::newRow("after the reading") << 2;
}

// Both rows expect a maximum of 8, so the total is reported before the first question. A stop
// yields no findings and a single reset.
void TestYearCheck::stop()
{
    QFETCH(int, at);
    Stopping progress(at);
    const yearcheck::Outcome out = yearcheck::checkYear(*fixture->dm, Annuality{2, 2010}, &progress);
    QCOMPARE(int(out.kind), int(yearcheck::Outcome::Kind::Stopped));
    QVERIFY(out.findings.isEmpty());
    QCOMPARE(progress.maximum, 8);
    QCOMPARE(progress.resets, 1);
}

void TestYearCheck::spreadsheet()
{
    // Unlike the export tests, a missing xlrd fails this slot instead of skipping it.
    if (!xlsread::hasXlrd())
        QFAIL(XLRD_MISSING_TEXT);
    // the check letter's group heading, with what the letter should be beside it
    const QTemporaryDir dir;
    // The name is controllo_, the year checked, then the time as ddMMyyyy-HHmmss with every part
    // two digits.
    const QString path = yearcheck::xlsFileName(dir.path(), 2010, QDateTime(QDate(2026, 12, 13), QTime(4, 5, 6)));
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("controllo_2010_13122026-040506.xls"));
    // An empty string means the file was written.
    QCOMPARE(yearcheck::writeXls(checked, 2010, path), QString());
    // Columns: group heading, blocking as Sì or No, code, name, detail. For the check letter, the
    // heading is a general title and the finding's own text moves to the detail. For a wrong
    // length the detail is empty. For a duplicate, the detail holds the property and the period.
    QCOMPARE(xlsread::describe(xlsread::readBack(path)),
             "Controllo 2010: Problema,Bloccante,Codice fiscale,Nominativo,Dettaglio"
             " | Codice fiscale dell'occupante. Campo errato,Sì,VRDGPP80A0,Neri Anna,"
             " | Carattere di controllo del codice fiscale errato,No,VRDGPP80A01H501Z,Verdi Anna,"
             "Carattere di controllo errato: atteso U"
             " | " + Duplicate + ",No,BNCLRA60A41D704I,Bianchi Anna,Fg. 7 Part. 21, dal 01/01/2010 al 30/06/2010"
             " | " + Duplicate + ",No,BNCLRA60A41D704I,Bianchi Anna,Fg. 7 Part. 21, dal 30/06/2010");

    // a year with nothing to tell still gives its headings
    const QString empty = dir.filePath(QStringLiteral("empty.xls"));
    // A default Outcome has no findings but still gets its headings.
    QCOMPARE(yearcheck::writeXls(yearcheck::Outcome{}, 2011, empty), QString());
    QCOMPARE(xlsread::describe(xlsread::readBack(empty)), "Controllo 2011: Problema,Bloccante,Codice fiscale,Nominativo,Dettaglio");
}

void TestYearCheck::commandLine()
{
    const QStringList connection = fixture->connection();
    fixture->dm.reset();   // the command line attaches on its own
    const Run run = runCli(QStringList{QStringLiteral("check"), QStringLiteral("--year"), QStringLiteral("2010")} + connection);
    QVERIFY(run.finished);
    // Exit code 3 for this year, which has problems, against 0 for 2011, which has none. The last
    // line sums up: 8 records, 4 problems, 1 record with a blocking one.
    QVERIFY2(run.exitCode == 3, qPrintable(run.err));
    QCOMPARE(run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{"VRDGPP80A0 | Neri Anna | Codice fiscale dell'occupante. Campo errato",
                          "VRDGPP80A01H501Z | Verdi Anna | Carattere di controllo errato: atteso U",
                          "BNCLRA60A41D704I | Bianchi Anna | " + Duplicate + ": Fg. 7 Part. 21, dal 01/01/2010 al 30/06/2010",
                          "BNCLRA60A41D704I | Bianchi Anna | " + Duplicate + ": Fg. 7 Part. 21, dal 30/06/2010",
                          "Record controllati: 8; problemi: 4; record con problemi bloccanti: 1"}));

    const Run sound = runCli(QStringList{QStringLiteral("check"), QStringLiteral("--year"), QStringLiteral("2011")} + connection);
    QVERIFY2(sound.finished && sound.exitCode == 0, qPrintable(sound.err));
    QCOMPARE(sound.out.trimmed(), QStringLiteral("Record controllati: 1; problemi: 0; record con problemi bloccanti: 0"));

    // Without --year the CLI ends with exit code 2 and names the missing option on standard error.
    const Run noYear = runCli(QStringList{QStringLiteral("check")} + connection);
    QCOMPARE(noYear.exitCode, 2);
    QVERIFY2(noYear.err.contains(QStringLiteral("Manca l'opzione --year.")), qPrintable(noYear.err));
}

void TestYearCheck::samplePlantedProblems()
{
    // the sample municipality's extra records, read with its delimited schema, each with the
    // problem planted in it
    DataStation s;
    // The database starts with only the ENTI row; the schema and the records come in through the
    // CLI.
    s.openDatabase({"insert into ENTI (ENTE_ID, ENTE_CODICE) values (1, 'M999')"});
    s.dm.reset();
    const QStringList connection = {QStringLiteral("--database"), s.db.path(), QStringLiteral("--user"), QStringLiteral("SYSDBA")};
    // The folder of sample files given at build time.
    const QDir samples(QStringLiteral(KORVALEN_SAMPLES));
    const Run schema = runCli(QStringList{QStringLiteral("schema"), QStringLiteral("import"),
                                          samples.filePath(QStringLiteral("tarsu2009_delimitato.isch"))} + connection);
    QVERIFY2(schema.exitCode == 0, qPrintable(schema.err));
    const Run import = runCli(QStringList{QStringLiteral("import"), QStringLiteral("--year"), QStringLiteral("2010"),
                                          QStringLiteral("--schema"), QStringLiteral("Rivalta Ligure TARSU delimitato"),
                                          QStringLiteral("--file"), samples.filePath(QStringLiteral("tarsu2009_controllo.txt"))} +
                              connection);
    QVERIFY2(import.exitCode == 0, qPrintable(import.err));
    const Run check = runCli(QStringList{QStringLiteral("check"), QStringLiteral("--year"), QStringLiteral("2010")} + connection);
    QVERIFY2(check.exitCode == 3, qPrintable(check.err));
    // Expects 8 records, 10 problems and 2 blocking records. The company's empty name shows as
    // nothing between the separators.
    QCOMPARE(check.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{"XXXGVS66S09M999Q | GERVASIO | Cognome e Nome della persona: campi obbligatori",
                          "00062000005 |  | Comune della sede del soggetto occupante: campo obbligatorio",
                          "00062000005 |  | Provincia della sede del soggetto occupante: campo obbligatorio",
                          "00062000005 |  | Ragione sociale del soggetto occupante: campo obbligatorio",
                          "MRCRZO61D12M999F | MARCHESE ORAZIO | Carattere di controllo errato: atteso E",
                          "00061000009 | LAVANDERIA LA CONCHIGLIA SNC | Cifra di controllo errata: attesa 6",
                          "QRTBRN5OE45M999T | QUARTINO BRUNA | " + QString::fromUtf8(yearcheck::FiscalShapeText),
                          "PSTVLR72P43M999R | PASTENE VALERIA | " + Duplicate + ": Fg. 31 Part. 1207 Sub. 1, dal 01/01/2001",
                          "PSTVLR72P43M999R | PASTENE VALERIA | " + Duplicate + ": Fg. 31 Part. 1207 Sub. 1, dal 01/06/2009",
                          "RCCLEI44H30M999K | ROCCATAGLIATA ELIO | Data inizio occupazione: campo obbligatorio",
                          "Record controllati: 8; problemi: 10; record con problemi bloccanti: 2"}));
}

QTEST_MAIN(TestYearCheck)
#include "tst_yearcheck.moc"
