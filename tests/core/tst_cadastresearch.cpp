// The cadastral lookup's patterns and the conditions of its four searches.
#include "core/cadastresearch.h"

#include <QtTest>

using namespace cadastresearch;

// Lets addColumn and QFETCH carry Match and Choice.
Q_DECLARE_METATYPE(cadastresearch::Match)
Q_DECLARE_METATYPE(cadastresearch::Choice)

class TestCadastreSearch : public QObject {
    Q_OBJECT

private slots:
    void patterns_data();
    void patterns();
    void typedWildcardsAreLiteral_data();
    void typedWildcardsAreLiteral();
    void searches_data();
    void searches();
};

// Each row gives a typed value, the column width, the match kind and the pattern expected.
void TestCadastreSearch::patterns_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<Match>("kind");
    QTest::addColumn<QString>("expected");

    // Lengths just around the width of 50, where the Contains rule changes.
    const QString x49(49, QLatin1Char('X')), x50(50, QLatin1Char('X')), x48(48, QLatin1Char('X'));
    // The value is upper-cased and cut to the width, and BeginsWith adds a trailing %.
    QTest::newRow("fiscal code in lower case, width 16")
        << "rssmra70a01h501u" << 16 << Match::BeginsWith << "RSSMRA70A01H501U%";
    QTest::newRow("fiscal code longer than 16 is cut") << "RSSMRA70A01H501UZZ" << 16 << Match::BeginsWith
                                                       << "RSSMRA70A01H501U%";
    // Two blanks plus 14 characters fill the 16 kept, and the leading blanks are trimmed
    // afterwards. What follows the cut never reaches the pattern.
    QTest::newRow("cut before trimming: the blank past 16 never counts")
        << "  RSSMRA70A01H50 1U" << 16 << Match::BeginsWith << "RSSMRA70A01H50%";
    QTest::newRow("surname of 50 characters") << x50 << 50 << Match::BeginsWith << x50 + "%";
    QTest::newRow("surname of 60 characters is its first 50") << x50 + "YYYYYYYYYY" << 50 << Match::BeginsWith
                                                              << x50 + "%";
    // Blanks trim to nothing, which leaves the bare %.
    QTest::newRow("surname of blanks") << "     " << 50 << Match::BeginsWith << "%";
    // Only ASCII letters change case, so the accented letters stay as typed.
    QTest::newRow("only a-z become capitals") << "d'angelo àè" << 50 << Match::BeginsWith << "D'ANGELO àè%";
    QTest::newRow("trimmed both sides, inner blanks kept") << "  de  luca  " << 50 << Match::BeginsWith
                                                           << "DE  LUCA%";
    // Contains adds a % on each side only while the total fits the width: 48+2=50 fits, 49 gets
    // one leading %, 50 gets none.
    QTest::newRow("first name of 48: both sides") << x48 << 50 << Match::Contains << "%" + x48 + "%";
    QTest::newRow("first name of 49: in front only") << x49 << 50 << Match::Contains << "%" + x49;
    QTest::newRow("first name of 50: none") << x50 << 50 << Match::Contains << x50;
    // The length counted is the trimmed one: 50 characters trim to 49.
    QTest::newRow("49 after trimming counts as 49") << " " + x49 << 50 << Match::Contains << "%" + x49;
    QTest::newRow("short first name") << "mario" << 50 << Match::Contains << "%MARIO%";
    // Trimmed to nothing, Contains gives two wildcards with nothing between them.
    QTest::newRow("contains of blanks") << "   " << 50 << Match::Contains << "%%";
    QTest::newRow("house number, width 6") << "12/bis" << 6 << Match::BeginsWith << "12/BIS%";
    QTest::newRow("house number cut to 6") << "1234567" << 6 << Match::BeginsWith << "123456%";
    // "via " plus 44 letters is 48 characters, so both wildcards fit in 50.
    QTest::newRow("street of 48 in 50") << "via " + QString(44, QLatin1Char('a')) << 50 << Match::Contains
                                        << "%VIA " + QString(44, QLatin1Char('A')) + "%";
}

// Each plain value is checked through both functions, which must agree.
void TestCadastreSearch::patterns()
{
    QFETCH(QString, value);
    QFETCH(int, width);
    QFETCH(Match, kind);
    QFETCH(QString, expected);
    QCOMPARE(pattern(value, width, kind), expected);
    // without wildcards typed, the escaped form is the same pattern
    QCOMPARE(literalPattern(value, width, kind), expected);
}

void TestCadastreSearch::typedWildcardsAreLiteral_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<Match>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("percent") << "50%" << 50 << Match::Contains << "%50\\%%";
    QTest::newRow("underscore") << "a_b" << 50 << Match::BeginsWith << "A\\_B%";
    QTest::newRow("backslash") << "a\\b" << 50 << Match::Contains << "%A\\\\B%";
    // the rules count the value's characters, not the escapes
    QTest::newRow("49 characters with a percent") << QString(48, QLatin1Char('X')) + "%" << 50 << Match::Contains
                                                  << "%" + QString(48, QLatin1Char('X')) + "\\%";
    // A single quote is left as it is.
    QTest::newRow("a quote needs nothing") << "d'angelo" << 50 << Match::Contains << "%D'ANGELO%";
}

void TestCadastreSearch::typedWildcardsAreLiteral()
{
    QFETCH(QString, value);
    QFETCH(int, width);
    QFETCH(Match, kind);
    QFETCH(QString, expected);
    QCOMPARE(literalPattern(value, width, kind), expected);
}

// Each row gives a choice, the six typed values, the first-name flag, the missing-value message or
// empty, the table, the SQL condition and the bound parameters in order.
void TestCadastreSearch::searches_data()
{
    QTest::addColumn<Choice>("choice");
    QTest::addColumn<QStringList>("values");   // fiscal code, surname, first name, company, street, number
    QTest::addColumn<bool>("firstNames");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QStringList>("params");   // NAME=value

    // The clause used for contains searches: the parameter cast to varchar(220), with backslash as
    // the escape, matching the escapes of literalPattern. It ends with the closing parenthesis of
    // its term.
    const QString like = QStringLiteral(" like cast(:%1 as varchar(220)) escape '\\')");
    // The starting-with parameter carries no %: only like parameters get wildcards.
    QTest::newRow("fiscal code") << Choice::FiscalCode << QStringList{"rssmra70a01h501u", "", "", "", "", ""} << false
                                 << "" << "INTESTATI" << "(UPPER(COD_FISCALE) starting with :CF)"
                                 << QStringList{"CF=RSSMRA70A01H501U"};
    // An empty fiscal code gives the message, and the other values are not used; table, condition
    // and parameters stay empty.
    QTest::newRow("fiscal code missing") << Choice::FiscalCode << QStringList{"", "ROSSI", "", "", "", ""} << false
                                         << "Codice fiscale non presente" << "" << "" << QStringList{};
    QTest::newRow("surname alone") << Choice::Name << QStringList{"", "rossi", "", "", "", ""} << true << ""
                                   << "INTESTATI" << "(UPPER(COGNOME) starting with :COGNOME)"
                                   << QStringList{"COGNOME=ROSSI"};
    // With the flag set, NOME is matched with starting with, and its parameter is the upper-cased
    // value.
    QTest::newRow("surname and first name, flag set")
        << Choice::Name << QStringList{"", "rossi", "mario", "", "", ""} << true << "" << "INTESTATI"
        << "(UPPER(COGNOME) starting with :COGNOME)and(UPPER(NOME) || '' starting with :NOME)"
        << QStringList{"COGNOME=ROSSI", "NOME=MARIO"};
    // With the flag clear, the first name is looked for inside COGNOME by like with %MARIO%, so
    // the NOME column is not searched.
    QTest::newRow("surname and first name, flag clear")
        << Choice::Name << QStringList{"", "ROSSI", "MARIO", "", "", ""} << false << "" << "INTESTATI"
        << "(UPPER(COGNOME) starting with :COGNOME)and(UPPER(COGNOME)" + like.arg("NOME")
        << QStringList{"COGNOME=ROSSI", "NOME=%MARIO%"};
    // Only an empty surname counts as missing. Blanks pass and bind an empty parameter.
    QTest::newRow("surname of blanks is not missing") << Choice::Name << QStringList{"", "   ", "", "", "", ""} << false
                                                      << "" << "INTESTATI" << "(UPPER(COGNOME) starting with :COGNOME)"
                                                      << QStringList{"COGNOME="};
    // Other fields filled in do not stand in for the surname.
    QTest::newRow("surname missing") << Choice::Name << QStringList{"X", "", "MARIO", "", "", ""} << false
                                     << "Cognome non presente" << "" << "" << QStringList{};
    QTest::newRow("company") << Choice::Company << QStringList{"", "", "", "beta spa", "", ""} << false << ""
                             << "INTESTATI" << "(UPPER(DENOMINAZIONE) starting with :RAGSOC)"
                             << QStringList{"RAGSOC=BETA SPA"};
    QTest::newRow("company missing") << Choice::Company << QStringList{"", "", "", "", "", ""} << false
                                     << "Ragione sociale non presente" << "" << "" << QStringList{};
    // The street is a contains search: "via roma" binds as %VIA ROMA%.
    QTest::newRow("street without number") << Choice::Address << QStringList{"", "", "", "", "via roma", ""} << false
                                           << "" << "INDIRIZZI" << "(UPPER(DENOMINAZIONE)" + like.arg("VIA")
                                           << QStringList{"VIA=%VIA ROMA%"};
    // The number adds a starting-with term on CIVICO1, joined with "and" straight after the
    // closing parenthesis.
    QTest::newRow("street and number") << Choice::Address << QStringList{"", "", "", "", "roma", "12a"} << false << ""
                                       << "INDIRIZZI"
                                       << "(UPPER(DENOMINAZIONE)" + like.arg("VIA") +
                                              "and(UPPER(CIVICO1) starting with :CIVICO)"
                                       << QStringList{"VIA=%ROMA%", "CIVICO=12A"};
    // A number alone is not enough: the street is required.
    QTest::newRow("street missing") << Choice::Address << QStringList{"", "", "", "", "", "12"} << false
                                    << "Indirizzo non presente" << "" << "" << QStringList{};
}

// Builds Values from the six columns in their order and compares every part of the Search.
void TestCadastreSearch::searches()
{
    QFETCH(Choice, choice);
    QFETCH(QStringList, values);
    QFETCH(bool, firstNames);
    QFETCH(QString, missing);
    QFETCH(QString, table);
    QFETCH(QString, condition);
    QFETCH(QStringList, params);
    Values v{values[0], values[1], values[2], values[3], values[4], values[5]};
    const Search s = build(choice, v, firstNames);
    QCOMPARE(s.missing, missing);
    // A search is valid exactly when no message is set.
    QCOMPARE(s.isValid(), missing.isEmpty());
    QCOMPARE(s.table, table);
    QCOMPARE(s.condition, condition);
    QStringList got;
    // Parameters are compared in order as NAME=value, so both their names and their order count.
    for (const auto &p : s.params)
        got << p.first + QLatin1Char('=') + p.second.toString();
    QCOMPARE(got, params);
}

// Runs without creating an application object.
QTEST_APPLESS_MAIN(TestCadastreSearch)
#include "tst_cadastresearch.moc"
