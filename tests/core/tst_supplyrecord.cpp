// The supply file's records, checked position by position against values written out here.
#include "core/supplyrecord.h"

#include <QDate>
#include <QtTest>

using Values = QVariantMap;

namespace {

// A detail record with everything filled in, as a municipality's clerk would have it.
Values person()
{
    // CAT_COD_AMM and CAT_COD_COMUNE hold the same code, so the cadastral name stays blank; with
    // no TIPO_ASSENZA the cadastral identifiers are written.
    return {{"OCC_CODICE_FISCALE", "RSSMRA70A01D704K"},
            {"OCC_COGNOME", "ROSSI"},
            {"OCC_NOME", "MARIO"},
            {"TITOLO_OCCUPAZIONE", "1"},
            {"NATURA_OCCUPAZIONE", "2"},
            {"OCC_DATA_INIZIO", QDate(2009, 3, 5)},
            {"OCC_DATA_FINE", QDate(2009, 12, 31)},
            {"IMM_DEST_USO", "1"},
            {"CAT_COD_AMM", "D704"},
            {"CAT_COD_COMUNE", "D704"},
            {"CAT_TIPO_UNITA", "F"},
            {"CAT_SEZIONE", "A"},
            {"CAT_FOGLIO", "12"},
            {"CAT_PARTICELLA", "345"},
            {"CAT_EST_PARTICELLA", "7"},
            {"CAT_TIPO_PARTICELLA", "E"},
            {"CAT_SUBALTERNO", "3"},
            {"INDIRIZZO", "Via dei Mille"},
            {"NUM_CIVICO", "12/b"},
            {"INTERNO", "4"},
            {"SCALA", "B"}};
}

// Copies the record and overwrites or adds each changed key; a key set to QVariant() stays, giving
// a null value.
Values with(Values v, const Values &changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it)
        v[it.key()] = it.value();
    return v;
}

supply::MunicipalityLookup comuni()
{
    supply::MunicipalityLookup l;
    // in COMUNE order
    l.add(QStringLiteral("C573"), QStringLiteral("Cesena"), QStringLiteral("FC"));
    l.add(QStringLiteral("D704"), QStringLiteral("Forlì"), QStringLiteral("FC"));
    l.add(QStringLiteral("d704"), QStringLiteral("Doppione"), QStringLiteral("XX"));   // a second row loses
    // A name longer than the 20-character name field, to show the cut.
    l.add(QStringLiteral("H199"), QStringLiteral("Ravenna di Romagna e dintorni"), QStringLiteral("RA"));
    return l;
}

}  // namespace

class TestSupplyRecord : public QObject {
    Q_OBJECT

private slots:
    void detailFields_data();
    void detailFields();
    void detailOfAPerson();
    void headerAndFooter();
    void detailReadsOnlyItsColumns();
    void oneRecordPerLine_data();
    void oneRecordPerLine();
    void fieldRules_data();
    void fieldRules();
    void bytes();
};

void TestSupplyRecord::detailFields_data()
{
    QTest::addColumn<Values>("values");
    QTest::addColumn<int>("from");   // 1-based position
    QTest::addColumn<QString>("expected");

    // The surname occupies positions 18 to 43: thirty characters are cut to the first 26.
    QTest::newRow("surname of 30 cut to 26")
        << with(person(), {{"OCC_COGNOME", "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234"}}) << 18
        << "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Only a to z become capitals: "é" stays lower case, and the field is padded to 26.
    QTest::newRow("lower case to capitals, accent kept")
        << with(person(), {{"OCC_COGNOME", "dell'acqua né"}}) << 18 << "DELL'ACQUA Né             ";
    // Values are cut to the width first and trimmed after: "  ROSSI" in the 2-wide INTERNO is cut
    // to "  " and stays blank, while in the 5-wide CAT_FOGLIO it is cut to "  ROS", trimmed to
    // "ROS" and padded to "ROS  ".
    QTest::newRow("leading blanks in a short field: cut before trim")
        << with(person(), {{"INTERNO", "  ROSSI"}}) << 286 << "  ";
    QTest::newRow("two blanks and ROSSI in a field of 5")
        << with(person(), {{"CAT_FOGLIO", "  ROSSI"}}) << 231 << "ROS  ";
    // Dates are DDMMYYYY at 163 and 171; a null end date is eight blanks.
    QTest::newRow("start date") << person() << 163 << "05032009";
    QTest::newRow("end date") << person() << 171 << "31122009";
    QTest::newRow("no end date") << with(person(), {{"OCC_DATA_FINE", QVariant()}}) << 171 << "        ";
    // From 180: administrative name (20), its province (2), cadastral name (20), cadastral code
    // (5); equal codes leave the cadastral name blank.
    QTest::newRow("same codes: name of the administrative one, blanks, code")
        << person() << 180 << "FORLì               FC                    D704 ";
    QTest::newRow("different codes: the cadastral municipality's name")
        << with(person(), {{"CAT_COD_COMUNE", "C573"}}) << 180 << "FORLì               FCCESENA              C573 ";
    // Codes are compared as stored, so "d704" against "D704" counts as different and the cadastral
    // name is looked up; the lookup ignores case and finds Forlì, and the code is written in
    // capitals.
    QTest::newRow("codes compared as stored: case counts")
        << with(person(), {{"CAT_COD_COMUNE", "d704"}}) << 200 << "FCFORLì               D704 ";
    // The name is cut to 20, "RAVENNA DI ROMAGNA E", and the province RA follows.
    QTest::newRow("a long name cut to 20") << with(person(), {{"CAT_COD_AMM", "H199"}}) << 180 << "RAVENNA DI ROMAGNA ERA";
    // A missing administrative code blanks its name and province, and the cadastral name appears
    // because the codes differ.
    QTest::newRow("empty administrative code")
        << with(person(), {{"CAT_COD_AMM", QVariant()}}) << 180 << "                      FORLì               ";
    // An unknown code blanks both names and both provinces, but the code itself is still written
    // at 222.
    QTest::newRow("unknown code") << with(person(), {{"CAT_COD_AMM", "Z999"}, {"CAT_COD_COMUNE", "Z999"}}) << 180
                                  << QString(42, QLatin1Char(' ')) + "Z999 ";
    // From 227: CAT_TIPO_UNITA, CAT_SEZIONE (3), CAT_FOGLIO (5), CAT_PARTICELLA (5),
    // CAT_EST_PARTICELLA (4), CAT_TIPO_PARTICELLA, CAT_SUBALTERNO (4), then INDIRIZZO (30) in
    // capitals.
    QTest::newRow("identifiers") << person() << 227 << "FA  12   345  7   E3   VIA DEI MILLE";
    // With TIPO_ASSENZA set, positions 227 to 249 are blank whatever the identifier columns hold,
    // and the code goes to 289 after INTERNO and SCALA, followed by 78 blanks and the closing A.
    QTest::newRow("absent identifiers blank 227-249 whatever they hold")
        << with(person(), {{"TIPO_ASSENZA", "1"}}) << 227 << QString(23, QLatin1Char(' ')) + "VIA DEI MILLE";
    QTest::newRow("absence code at 289") << with(person(), {{"TIPO_ASSENZA", "1"}}) << 286 << "4 B1" + QString(78, QLatin1Char(' ')) + "A";
    // Company columns sit at 69 (50 wide), 119 (40) and 159 (2), uppercased like every other text.
    QTest::newRow("company columns written as stored")
        << with(person(), {{"OCC_RAGSOC", "acme s.r.l."}, {"OCC_COMUNE_SEDE", "Cesena"}, {"OCC_PROV_SEDE", "fc"}}) << 69
        << "ACME S.R.L." + QString(39, QLatin1Char(' ')) + "CESENA" + QString(34, QLatin1Char(' ')) + "FC";
    // Control characters at the edges are trimmed together with the blanks.
    QTest::newRow("control characters trimmed") << with(person(), {{"OCC_NOME", "\tMARIO\r\n"}}) << 44
                                                 << "MARIO                    ";
}

void TestSupplyRecord::detailFields()
{
    QFETCH(Values, values);
    QFETCH(int, from);
    QFETCH(QString, expected);
    const supply::MunicipalityLookup l = comuni();
    // detail() reads columns through a callback taking a column name; a column absent from the map
    // reads as a null variant.
    const QString r = supply::detail([&](const char *c) { return values.value(QString::fromLatin1(c)); }, l);
    // Every detail record is 368 characters, starting with 1 and ending with A, whatever the
    // values.
    QCOMPARE(r.size(), 368);
    QCOMPARE(r.at(0), QLatin1Char('1'));
    QCOMPARE(r.at(367), QLatin1Char('A'));
    // from is 1-based, so the slice starts at from - 1.
    QCOMPARE(r.mid(from - 1, expected.size()), expected);
}

void TestSupplyRecord::detailOfAPerson()
{
    const Values v = person();
    const QString r = supply::detail([&](const char *c) { return v.value(QString::fromLatin1(c)); }, comuni());
    // The whole record field by field; the widths must add up to 368, which the next check
    // confirms before the comparison.
    const QString expected = QStringLiteral("1") + "RSSMRA70A01D704K" + "ROSSI" + QString(21, ' ') + "MARIO" +
                             QString(20, ' ') + QString(50, ' ') + QString(40, ' ') + "  " + "1" + "2" + "05032009" +
                             "31122009" + "1" + "FORLì" + QString(15, ' ') + "FC" + QString(20, ' ') + "D704 " + "F" +
                             "A  " + "12   " + "345  " + "7   " + "E" + "3   " + "VIA DEI MILLE" + QString(17, ' ') +
                             "12/B  " + "4 " + "B" + " " + QString(78, ' ') + "A";
    QCOMPARE(expected.size(), 368);
    QCOMPARE(r, expected);
}

void TestSupplyRecord::headerAndFooter()
{
    // The province is given in lower case and must come out as FC.
    const supply::Ente e{QStringLiteral("00606620409"), QStringLiteral("Comune di Forlì"), QStringLiteral("Forlì"),
                         QStringLiteral("fc")};
    // Body shared by header and footer: the code padded to 16, 102 blanks, the denomination (60),
    // the city (40), the province (2), the year before the given one, 135 blanks and A.
    const QString body = QStringLiteral("00606620409     ") + QString(102, ' ') + "COMUNE DI FORLì" + QString(45, ' ') +
                         "FORLì" + QString(35, ' ') + "FC" + "2009" + QString(135, ' ') + "A";
    // Header and footer differ only in their first character, 0 or 9.
    QCOMPARE(supply::header(e, 2010), QStringLiteral("0SMRIF34") + body);
    QCOMPARE(supply::footer(e, 2010), QStringLiteral("9SMRIF34") + body);
    QCOMPARE(supply::header(e, 2010).size(), 368);
    // The year field starts at index 228 and holds the given year minus one in four digits: 1001
    // gives 1000 and 100 gives 0099.
    QCOMPARE(supply::header(e, 1001).mid(228, 4), QStringLiteral("1000"));
    QCOMPARE(supply::header(e, 100).mid(228, 4), QStringLiteral("0099"));
}

void TestSupplyRecord::fieldRules_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    // Each value is cut to the width, trimmed, uppercased from a to z and padded with blanks; a
    // null gives only blanks and a number its digits.
    QTest::newRow("null") << QVariant() << 3 << "   ";
    QTest::newRow("padded") << QVariant("ab") << 4 << "AB  ";
    QTest::newRow("cut then trimmed") << QVariant("  ROSSI") << 5 << "ROS  ";
    QTest::newRow("trailing blanks") << QVariant("AB   ") << 3 << "AB ";
    QTest::newRow("only a-z change") << QVariant("àèìòù ß ç") << 9 << "àèìòù ß ç";
    QTest::newRow("a number") << QVariant(42) << 3 << "42 ";
    // control characters inside a value become blanks; at its edges they go with the blanks
    QTest::newRow("CR LF inside") << QVariant("RO\r\nSSI") << 8 << "RO  SSI ";
    // The length is passed because the value holds a NUL; "\x1b" "D" is split so that D is not
    // read as part of the hex escape.
    QTest::newRow("tab, NUL, ESC, FF, VT inside") << QVariant(QString::fromUtf8("A\tB\0C\x1b" "D\fE\vF", 11)) << 11
                                                  << "A B C D E F";
    // DEL counts as a control character: inside it becomes a blank, at the edges it is trimmed,
    // and "AB CD" is padded to 6.
    QTest::newRow("DEL inside and at the edges") << QVariant("\x7f" "AB\x7f" "CD\x7f") << 6 << "AB CD ";
    QTest::newRow("only control characters") << QVariant("\r\n\t") << 3 << "   ";
}

void TestSupplyRecord::fieldRules()
{
    QFETCH(QVariant, value);
    QFETCH(int, width);
    QFETCH(QString, expected);
    QCOMPARE(supply::text(value, width), expected);
}

// Whatever a name, a street or the denomination holds, every record is one line of 368
// characters: a stored line break never splits it.
void TestSupplyRecord::oneRecordPerLine_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    // Sixteen bytes mixing CR, LF, tab, other control characters and DEL, placed inside and at the
    // end of the value.
    const QString nasty = QString::fromUtf8("ROSSI\r\nX\nY\rZ\t\x01\x1f\x7f", 16);
    QTest::newRow("surname") << "OCC_COGNOME" << nasty;
    QTest::newRow("street") << "INDIRIZZO" << nasty;
    QTest::newRow("company") << "OCC_RAGSOC" << nasty;
    QTest::newRow("denomination") << "ENTE" << nasty;
}

void TestSupplyRecord::oneRecordPerLine()
{
    QFETCH(QString, column);
    QFETCH(QString, value);
    // The denomination takes the row's value only for ENTE; the city always holds a CR LF, so
    // header and footer are tested with a line break too.
    const supply::Ente e{QStringLiteral("00606620409"), column == QLatin1String("ENTE") ? value : QStringLiteral("Comune"),
                         QStringLiteral("Forli\r\n"), QStringLiteral("FC")};
    const Values v = with(person(), {{column, value}});
    // line() ends each record with CR LF, so three records split at LF into four parts, the last
    // one empty.
    QByteArray file = supply::line(supply::header(e, 2010));
    file += supply::line(supply::detail([&](const char *c) { return v.value(QString::fromLatin1(c)); }, comuni()));
    file += supply::line(supply::footer(e, 2010));
    const QList<QByteArray> lines = file.split('\n');
    QCOMPARE(lines.size(), 4);   // three records and what follows the last line break
    QVERIFY(lines.last().isEmpty());
    for (int i = 0; i < 3; ++i) {
        // Each part is 368 characters plus the CR, and no byte below 0x20 and no DEL may remain.
        QCOMPARE(lines[i].size(), 369);   // 368 and the CR
        QVERIFY(lines[i].endsWith('\r'));
        for (char c : lines[i].chopped(1))
            QVERIFY2(uchar(c) >= 0x20 && uchar(c) != 0x7f, qPrintable(QStringLiteral("line %1").arg(i)));
    }
}

// A reader fetches only detailColumns(): they must be every column detail() asks for, with a
// value that reaches the record and without one, as an absence code changes which are read.
void TestSupplyRecord::detailReadsOnlyItsColumns()
{
    // Runs detail() on a record without and with an absence code, since the absence code changes
    // which columns are read, and collects every column name asked for.
    QSet<QString> asked;
    for (const Values &v : {person(), with(person(), {{"TIPO_ASSENZA", "1"}})})
        supply::detail(
            [&](const char *c) {
                asked << QString::fromLatin1(c);
                return v.value(QString::fromLatin1(c));
            },
            comuni());
    QSet<QString> listed;
    // The listed columns must equal the asked set, no more and no less.
    for (const char *c : supply::detailColumns())
        listed << QString::fromLatin1(c);
    QCOMPARE(listed, asked);
}

void TestSupplyRecord::bytes()
{
    // line() encodes to Windows-1252, one byte per character here, and appends CR LF.
    const QByteArray l = supply::line(QStringLiteral("FORLì €"));
    QCOMPARE(l, QByteArray("FORL\xEC \x80\r\n"));
    // The year is padded to four digits, 987 giving 0987; an invalid date gives eight blanks.
    QCOMPARE(supply::date(QDate(987, 1, 2)), QStringLiteral("02010987"));
    QCOMPARE(supply::date(QDate()), QStringLiteral("        "));
}

QTEST_GUILESS_MAIN(TestSupplyRecord)
#include "tst_supplyrecord.moc"
