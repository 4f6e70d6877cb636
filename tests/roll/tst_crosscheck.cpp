// The roll of a year against the cadastral archive on a real database: the units no record
// names, with their addresses and holders; the records whose identifiers the archive lacks;
// identifiers compared without blanks and leading zeros; the workbook; the command line.
#include "support/clirun.h"
#include "support/datastation.h"
#include "support/xlsread.h"

#include "core/progress.h"
#include "roll/crosscheck.h"
#include "roll/yearcheck.h"

#include <QtTest>

namespace {

QString quoted(const QString &v) { return v.isNull() ? QStringLiteral("null") : QLatin1Char('\'') + v + QLatin1Char('\''); }

QString identifier(int id, int unit, const QString &sez, const QString &fog, const QString &par, const QString &sub)
{
    return QStringLiteral("insert into IDENTIF (ID_IDENTIF, ID_UIU, SEZIONE, FOGLIO, PARTICELLA, SUBALTERNO) values "
                          "(%1, %2, %3, %4, %5, %6)")
        .arg(id)
        .arg(unit)
        .arg(quoted(sez), quoted(fog), quoted(par), quoted(sub));
}

// A record of the year: a person (kind 1), a company (2) or a record never saved by the editor (0).
QString record(int id, int yearId, int kind, const QString &code, const QString &name, const QString &sez,
               const QString &fog, const QString &par, const QString &sub, const QString &street = QString(),
               const QString &number = QString())
{
    const QString surname = kind == 2 ? QString() : name.section(QLatin1Char(' '), 0, 0);
    const QString first = kind == 2 ? QString() : name.section(QLatin1Char(' '), 1);
    return QStringLiteral("insert into RUOLO (RUOLO_ID, ANNUALITA_ID, OCC_PERSONA, OCC_CODICE_FISCALE, OCC_COGNOME, OCC_NOME, "
                          "OCC_RAGSOC, CAT_SEZIONE, CAT_FOGLIO, CAT_PARTICELLA, CAT_SUBALTERNO, INDIRIZZO, NUM_CIVICO) values "
                          "(%1, %2, %3, %4, %5, %6, %7, %8, %9, %10, %11, %12, %13)")
        .arg(id)
        .arg(yearId)
        .arg(kind == 0 ? QStringLiteral("null") : QString::number(kind))
        .arg(quoted(code), quoted(surname), quoted(first), quoted(kind == 2 ? name : QString()), quoted(sez), quoted(fog))
        .arg(quoted(par), quoted(sub), quoted(street), quoted(number));
}

// The archive: unit 1 named by 2010's record 1 (its identifiers with leading zeros and blanks);
// unit 2, with two addresses (the street's kind apart, and within its name) and two holders, named
// only by 2009's record 9; unit 3 with two
// identifiers, the second named by 2010's record 3; unit 4 with two identifiers that no record
// names and an empty one, no address and no holder; unit 5 with empty identifiers.
// 2010 (ANNUALITA_ID 2) also holds a record with identifiers the archive lacks for each kind of
// occupant, one whose subalterno differs from unit 1's, and one without identifiers.
struct Fixture : DataStation {
    Fixture()
    {
        openDatabase({
            "insert into ANNUALITA (ANNUALITA_ID, ANNO) values (1, 2009)",
            "insert into ANNUALITA (ANNUALITA_ID, ANNO) values (2, 2010)",
            "insert into UIU (ID_UIU, CATEGORIA) values (1, 'A02')",
            "insert into UIU (ID_UIU, CATEGORIA) values (2, 'A03')",
            "insert into UIU (ID_UIU, CATEGORIA) values (3, 'C06')",
            "insert into UIU (ID_UIU, CATEGORIA) values (4, 'A02')",
            "insert into UIU (ID_UIU, CATEGORIA) values (5, 'A02')",
            identifier(1, 1, {}, "12", "345", "3"),
            identifier(2, 2, {}, "7", "21", {}),
            identifier(3, 3, "", "9", "9", "1"),
            identifier(4, 3, "", "9", "10", {}),
            identifier(6, 4, "A", "5", "5", "2"),
            identifier(5, 4, "A", "5", "6", {}),
            identifier(8, 4, {}, "", {}, "0"),
            identifier(7, 5, {}, {}, "", " 0"),
            "insert into INDIRIZZI (ID_INDIRIZZO, ID_UIU, TOPONIMO, DENOMINAZIONE, CIVICO1) values (1, 1, 'VIA', 'ROMA', '1')",
            "insert into INDIRIZZI (ID_INDIRIZZO, ID_UIU, TOPONIMO, DENOMINAZIONE, CIVICO1) values (2, 2, 'VIA', 'VERDI', '3')",
            "insert into INDIRIZZI (ID_INDIRIZZO, ID_UIU, TOPONIMO, DENOMINAZIONE, CIVICO1, CIVICO2) values "
            "(3, 2, 'PIAZZA', 'PIAZZA GARIBALDI ', '5', '7')",
            "insert into INTESTATI (ID_INTESTATI, ID_UIU, COGNOME, NOME, COD_FISCALE) values "
            "(1, 1, 'ROSSI', 'MARIO', 'RSSMRA80A01H501U')",
            "insert into INTESTATI (ID_INTESTATI, ID_UIU, COGNOME, NOME, COD_FISCALE) values "
            "(2, 2, 'BIANCHI', 'LAURA', 'BNCLRA60A41D704I')",
            "insert into INTESTATI (ID_INTESTATI, ID_UIU, DENOMINAZIONE, COD_FISCALE) values (3, 2, 'EDILIZIA SRL', '01234567890')",
            record(1, 2, 1, "RSSMRA80A01H501U", "ROSSI MARIO", "", "012", "0345", " 3"),
            record(2, 2, 1, "VRDGPP80A01H501Z", "VERDI GIUSEPPE", {}, "99", "1", {}, "VIA DANTE", "4"),
            record(3, 2, 1, "BNCLRA60A41D704I", "BIANCHI LAURA", {}, "09", "010", {}),
            record(4, 2, 1, "GLLFNC82C03D704A", "GALLI FRANCO", {}, {}, {}, {}, "VIA ROMA", "9"),
            record(5, 2, 2, "01234567890", "ACME SRL", "B", "50", "1", "2"),
            record(6, 2, 0, "NRIPLA75B12D704C", "NERI PAOLO", {}, "12", "345", "4"),
            record(9, 1, 1, "BNCLRA60A41D704I", "BIANCHI LAURA", {}, "07", "21", ""),
            record(10, 1, 1, "BNCLRA60A41D704I", "BIANCHI LAURA", {}, "77", "1", {}),
        });
    }
    QStringList connection() const
    {
        return {QStringLiteral("--database"), db.path(), QStringLiteral("--user"), QStringLiteral("SYSDBA")};
    }
};

QStringList units(const crosscheck::Outcome &o)
{
    QStringList out;
    for (const crosscheck::Unit &u : o.undeclaredUnits)
        out << QStringList{QString::number(u.uiuId), u.sezione, u.foglio, u.particella, u.subalterno,
                           u.otherIdentifiers.join(QStringLiteral("; ")), u.address, u.holders}
                   .join(QLatin1Char('|'));
    return out;
}

QStringList records(const crosscheck::Outcome &o)
{
    QStringList out;
    for (const crosscheck::Record &r : o.unknownRecords)
        out << QStringList{QString::number(r.recordId), r.fiscalCode, r.name, r.sezione, r.foglio, r.particella,
                           r.subalterno, r.address}
                   .join(QLatin1Char('|'));
    return out;
}

QList<qint64> unitIds(const crosscheck::Outcome &o)
{
    QList<qint64> ids;
    for (const crosscheck::Unit &u : o.undeclaredUnits)
        ids << u.uiuId;
    return ids;
}

QList<qint64> recordIds(const crosscheck::Outcome &o)
{
    QList<qint64> ids;
    for (const crosscheck::Record &r : o.unknownRecords)
        ids << r.recordId;
    return ids;
}

const QStringList Units2010 = {
    "4|A|5|6||Sez. A Fg. 5 Part. 5 Sub. 2||",
    "2||7|21|||VIA VERDI 3; PIAZZA GARIBALDI 5/7|BIANCHI LAURA (BNCLRA60A41D704I); EDILIZIA SRL (01234567890)",
};
const QStringList Records2010 = {
    "6|NRIPLA75B12D704C|NERI PAOLO||12|345|4|",
    "5|01234567890|ACME SRL|B|50|1|2|",
    "2|VRDGPP80A01H501Z|VERDI GIUSEPPE||99|1||VIA DANTE 4",
};

// The plan the server chooses for a statement, read by isql.
QString planOf(const QString &dbPath, const QString &namedSql)
{
    QProcess isql;
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-nodbtriggers"), QStringLiteral("-user"),
                                          QStringLiteral("SYSDBA"), dbPath});
    if (!isql.waitForStarted())
        return QStringLiteral("error: isql-fb not started");
    isql.write("SET PLANONLY ON;\n");
    isql.write(fb::mapNamedParams(namedSql, nullptr).toUtf8() + ";\n");
    isql.closeWriteChannel();
    isql.waitForFinished(60000);
    return QString::fromUtf8(isql.readAllStandardOutput() + isql.readAllStandardError()).simplified();
}

// A stop asked at once.
class Stopping : public Progress {
public:
    void setMaximum(int) override {}
    void setValue(int) override {}
    void reset() override { ++resets; }
    bool stopRequested() override { return true; }
    int resets = 0;
};

}  // namespace

class TestCrossCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void undeclaredUnits();
    void unknownRecords();
    void otherYear();
    void identifiersCompared_data();
    void identifiersCompared();
    void stop();
    void plansUseTheKeys();
    void workbook();
    void commandLine();

private:
    std::unique_ptr<Fixture> fixture;
    std::unique_ptr<DataStation> pairs;
    crosscheck::Outcome checked;
};

void TestCrossCheck::initTestCase()
{
    fixture = std::make_unique<Fixture>();
    checked = crosscheck::crossCheck(*fixture->dm, Annuality{2, 2010}, nullptr);
    QCOMPARE(int(checked.kind), int(crosscheck::Outcome::Kind::Done));
}

// Units 1 and 3 are named (3 by its second identifier), unit 5 has nothing to name it by; unit 2
// is named only in 2009.
void TestCrossCheck::undeclaredUnits()
{
    QCOMPARE(units(checked), Units2010);
}

// Record 1 and 3 name units, record 4 names none and is only counted; 2009's record 10 is not 2010's.
void TestCrossCheck::unknownRecords()
{
    QCOMPARE(records(checked), Records2010);
    QCOMPARE(checked.recordsWithoutIdentifiers, 1);
}

void TestCrossCheck::otherYear()
{
    const crosscheck::Outcome o = crosscheck::crossCheck(*fixture->dm, Annuality{1, 2009}, nullptr);
    QCOMPARE(unitIds(o), (QList<qint64>{4, 3, 1}));
    QCOMPARE(recordIds(o), QList<qint64>{10});
    QCOMPARE(o.recordsWithoutIdentifiers, 0);
}

void TestCrossCheck::identifiersCompared_data()
{
    QTest::addColumn<QStringList>("unit");     // section, sheet, parcel, subalterno; "~" for null
    QTest::addColumn<QStringList>("record");
    QTest::addColumn<bool>("same");
    const QString null = QStringLiteral("~");
    QTest::newRow("alike") << QStringList{null, "12", "345", "3"} << QStringList{null, "12", "345", "3"} << true;
    QTest::newRow("leading zeros") << QStringList{"", "012", "0345", "03"} << QStringList{null, "12", "345", "3"} << true;
    QTest::newRow("leading zeros in the record") << QStringList{"A", "1", "2", null} << QStringList{"A", "001", "0002", ""}
                                                 << true;
    QTest::newRow("surrounding blanks") << QStringList{" A", " 12 ", "345 ", "3"} << QStringList{"A", "12", "345", " 3 "}
                                        << true;
    QTest::newRow("blanks and zeros") << QStringList{null, " 0012", "345", null} << QStringList{null, "12 ", "00345 ", null}
                                      << true;
    QTest::newRow("letter case") << QStringList{"a", "12", "345", "b"} << QStringList{"A", "12", "345", "B"} << true;
    QTest::newRow("zero subalterno, none") << QStringList{null, "12", "345", "0"} << QStringList{null, "12", "345", null}
                                           << true;
    QTest::newRow("empty section, null") << QStringList{"", "12", "345", "1"} << QStringList{null, "12", "345", "1"} << true;
    QTest::newRow("another subalterno") << QStringList{null, "12", "345", "3"} << QStringList{null, "12", "345", "4"} << false;
    QTest::newRow("a subalterno missing") << QStringList{null, "12", "345", "3"} << QStringList{null, "12", "345", null}
                                          << false;
    QTest::newRow("zeros inside count") << QStringList{null, "102", "345", null} << QStringList{null, "12", "345", null}
                                        << false;
    QTest::newRow("trailing zeros count") << QStringList{null, "120", "345", null} << QStringList{null, "12", "345", null}
                                          << false;
    QTest::newRow("another section") << QStringList{"B", "12", "345", "3"} << QStringList{"A", "12", "345", "3"} << false;
    QTest::newRow("sheet and parcel swapped") << QStringList{null, "345", "12", null} << QStringList{null, "12", "345", null}
                                              << false;
}

// Each case a unit alone in the archive and a record in a year of its own: both listed, or neither.
void TestCrossCheck::identifiersCompared()
{
    QFETCH(QStringList, unit);
    QFETCH(QStringList, record);
    QFETCH(bool, same);
    bool keysEqual = true;   // the rule of the year check, compared letter case aside
    for (int i = 0; i < 4; ++i)
        keysEqual = keysEqual && yearcheck::identifierKey(unit[i] == "~" ? QString() : unit[i]).toUpper() ==
                                     yearcheck::identifierKey(record[i] == "~" ? QString() : record[i]).toUpper();
    QCOMPARE(keysEqual, same);

    if (!pairs) {   // a database of their own
        pairs = std::make_unique<DataStation>();
        pairs->openDatabase();
    }
    static int n = 0;
    const int id = ++n;
    auto v = [](const QStringList &l, int i) { return l[i] == "~" ? QString() : l[i]; };
    for (const QString &s :
         {QStringLiteral("delete from IDENTIF"),   // the archive of this case alone
          QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (%1, %2)").arg(id).arg(2000 + id),
          QStringLiteral("insert into UIU (ID_UIU) values (%1)").arg(id),
          identifier(id, id, v(unit, 0), v(unit, 1), v(unit, 2), v(unit, 3)),
          ::record(id, id, 1, "RSSMRA80A01H501U", "ROSSI MARIO", v(record, 0), v(record, 1), v(record, 2), v(record, 3))})
        testdb::execute(testdb::embedded(pairs->db.path()), s);
    const crosscheck::Outcome o = crosscheck::crossCheck(*pairs->dm, Annuality{id, 2000 + id}, nullptr);
    QCOMPARE(unitIds(o).contains(id), !same);
    QCOMPARE(recordIds(o), same ? QList<qint64>{} : QList<qint64>{id});
}

void TestCrossCheck::stop()
{
    Stopping progress;
    const crosscheck::Outcome o = crosscheck::crossCheck(*fixture->dm, Annuality{2, 2010}, &progress);
    QCOMPARE(int(o.kind), int(crosscheck::Outcome::Kind::Stopped));
    QVERIFY(o.undeclaredUnits.isEmpty() && o.unknownRecords.isEmpty());
    QCOMPARE(progress.resets, 1);
}

// Each side is looked up in the other by the key's index, never read whole for each row; the
// year's records of one key are few, so the index of years stays out of the lookup; a unit's
// addresses and holders are found by the unit.
void TestCrossCheck::plansUseTheKeys()
{
    testdb::FreshDatabase db;
    const QString units = planOf(db.path(), crosscheck::unitsStatement());
    const QString records = planOf(db.path(), crosscheck::recordsStatement());
    qInfo().noquote() << "units:  " << units;
    qInfo().noquote() << "records:" << records;
    QVERIFY2(units.contains(QLatin1String("R INDEX (IDX_RUOLO_CHIAVE)")), qPrintable(units));
    QVERIFY2(units.contains(QLatin1String("J INDEX (IDX_IDENTIF_UIU)")), qPrintable(units));
    QVERIFY2(units.contains(QLatin1String("S INDEX (IDX_RUOLO_CHIAVE)")), qPrintable(units));
    QVERIFY2(!units.contains(QLatin1String("IDX_RUOLO_ANNUALITA")), qPrintable(units));
    QVERIFY2(units.contains(QLatin1String("A INDEX (IDX_INDIRIZZI_UIU)")), qPrintable(units));
    QVERIFY2(units.contains(QLatin1String("H INDEX (IDX_INTESTATI_UIU)")), qPrintable(units));
    QVERIFY2(records.contains(QLatin1String("I INDEX (IDX_IDENTIF_CHIAVE)")), qPrintable(records));
    QVERIFY2(records.contains(QLatin1String("R INDEX (IDX_RUOLO_ANNUALITA)")), qPrintable(records));
    QVERIFY2(!records.contains(QLatin1String("I NATURAL")) && !records.contains(QLatin1String("R NATURAL")),
             qPrintable(records));
}

namespace {
// A sheet as xlsread::describe writes it: the title, the headings and the rows, eight cells each.
QString sheet(const QString &name, const QString &title, const QStringList &headings, const QStringList &rows)
{
    QStringList lines{title + QStringLiteral(",,,,,,,"), headings.join(QLatin1Char(','))};
    for (const QString &r : rows)
        lines << QString(r).replace(QLatin1Char('|'), QLatin1Char(','));
    return name + QStringLiteral(": ") + lines.join(QStringLiteral(" | "));
}
}  // namespace

void TestCrossCheck::workbook()
{
    if (!xlsread::hasXlrd())
        QSKIP(XLRD_MISSING_TEXT);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("verifica.xls"));
    QCOMPARE(crosscheck::exportXls(checked, 2010, path), QString());
    const QJsonArray sheets = xlsread::readBack(path);
    QCOMPARE(sheets.size(), 2);
    QCOMPARE(xlsread::describe(sheets[0]),
             sheet(QString::fromUtf8(crosscheck::UnitsSheetName),
                   QStringLiteral("Annualità 2010 (dati 2009): unità dell'archivio catastale senza record (2)"),
                   crosscheck::unitHeadings(), Units2010));
    QCOMPARE(xlsread::describe(sheets[1]),
             sheet(QString::fromUtf8(crosscheck::RecordsSheetName),
                   QStringLiteral("Annualità 2010 (dati 2009): record con identificativi catastali assenti dall'archivio (3)"),
                   crosscheck::recordHeadings(), Records2010));
}

void TestCrossCheck::commandLine()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("verifica.xls"));
    const QStringList connection = fixture->connection();
    fixture->dm.reset();   // the command line attaches on its own
    const Run run = runCli(QStringList{QStringLiteral("crosscheck"), QStringLiteral("--year"), QStringLiteral("2010"),
                                       QStringLiteral("--out"), path} +
                           connection);
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 3, qPrintable(run.err));
    QCOMPARE(run.out.trimmed(),
             QStringLiteral("Unità non dichiarate: 2; record senza unità: 3; record senza identificativi catastali: 1"));
    QVERIFY(QFileInfo::exists(path));

    const Run noOut = runCli(QStringList{QStringLiteral("crosscheck"), QStringLiteral("--year"), QStringLiteral("2010")} +
                             connection);
    QCOMPARE(noOut.exitCode, 2);
    QVERIFY2(noOut.err.contains(QStringLiteral("--out")), qPrintable(noOut.err));
}

QTEST_MAIN(TestCrossCheck)
#include "tst_crosscheck.moc"
