// The date function of the printed documents and the questionnaire of a roll record.
#include "core/questionnaire.h"

#include <QDate>
#include <QDateTime>
#include <QtTest>

using namespace documents;

namespace {

// The authority name is passed to questionario() as given and comes back unchanged as the ENTE
// variable, even for an empty record, so every expected variable map carries it.
const QString Ente = QStringLiteral("Comune di Fiumara");

// A person whose record lacks nothing the questionnaire asks for, with a domicile in Rome.
QVariantMap filled()
{
    // OCC_PERSONA "1" makes the denomination surname, blank, first name; DOM_CITTA is a code that
    // comuni() resolves to Roma, and a null DOM_KM leaves the KM variable empty.
    return {{"OCC_PERSONA", "1"},
            {"OCC_CODICE_FISCALE", "RSSMRA70A01H501U"},
            {"OCC_COGNOME", "ROSSI"},
            {"OCC_NOME", "MARIO"},
            {"OCC_RAGSOC", QVariant()},
            {"TITOLO_OCCUPAZIONE", "1"},
            {"NATURA_OCCUPAZIONE", "2"},
            {"OCC_DATA_INIZIO", QDate(2009, 3, 5)},
            {"OCC_DATA_FINE", QDate(2010, 12, 31)},
            {"IMM_DEST_USO", "1"},
            {"CAT_TIPO_UNITA", "F"},
            {"CAT_SEZIONE", "A"},
            {"CAT_FOGLIO", "12"},
            {"CAT_PARTICELLA", "345"},
            {"CAT_SUBALTERNO", "7"},
            {"INDIRIZZO", "VIA ROMA"},
            {"NUM_CIVICO", "10"},
            {"INTERNO", "3"},
            {"SCALA", "B"},
            {"DOM_INDIRIZZO", "VIA APPIA NUOVA"},
            {"DOM_NUMCIV", "250"},
            {"DOM_CITTA", "H501"},
            {"DOM_PROV", "RM"},
            {"DOM_CAP", "00183"},
            {"DOM_KM", QVariant()}};
}

// Variables expected from filled(): DENOMINAZIONE built from OCC_COGNOME and OCC_NOME, CITTA
// looked up from DOM_CITTA, PROV wrapped in parentheses, the rest copied from the DOM_ columns.
QVariantMap filledVariables()
{
    return {{"ENTE", Ente},
            {"DENOMINAZIONE", "ROSSI MARIO"},
            {"INDIRIZZO", "VIA APPIA NUOVA"},
            {"CIVICO", "250"},
            {"KM", ""},
            {"CITTA", "Roma"},
            {"CAP", "00183"},
            {"PROV", "(RM)"}};
}

// Takes the map by value and overwrites or adds each key of changes; a key set to QVariant() stays
// in the map, so a row tests a null value rather than a missing column.
QVariantMap with(QVariantMap v, const QVariantMap &changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it)
        v[it.key()] = it.value();
    return v;
}

// Only H501 and L219 are reached by the domicile rows; any other code must find nothing.
MunicipalityList comuni()
{
    MunicipalityList l;
    l.add("F205", "Milano", "MI");
    l.add("H501", "Roma", "RM");
    l.add("L219", "Torino", "TO");
    return l;
}

// Expected masks of the items with options: each option starts with "[ ] ", options are separated
// by a lone CR, and no CR follows the last one.
const QString Opt = QStringLiteral("[ ] ");
const QString Titolo = Opt + "Proprietà\r" + Opt + "Usufrutto\r" + Opt + "Locatario\r" + Opt +
                       "Altro diritto reale di godimento";
const QString Natura = Opt + "Singolo\r" + Opt + "Nucleo familiare\r" + Opt +
                       "Presenza di attività commerciale\r" + Opt + "Altra tipologia di occupante";
const QString Uso = Opt + "Uso abitativo\r" + Opt + "Immobile tenuto a disposizione\r" + Opt +
                    "Uso commerciale\r" + Opt + "Locali adibiti a box\r" + Opt + "Altri usi";
const QString Unita = Opt + "Fabbricati\r" + Opt + "Terreni";

// Rows as "Descr" = "mask", so that a failure shows the row.
QStringList rowTexts(const QVector<QuestionarioRow> &rows)
{
    QStringList out;
    for (const QuestionarioRow &r : rows)
        out << r.Descr + " = " + r.mask;
    return out;
}

// Items without options have a null mask, so their expected text ends in "= " with nothing after
// it.
QString row(const QString &descr, const QString &mask = QString()) { return descr + " = " + mask; }

}  // namespace

class TestQuestionnaire : public QObject {
    Q_OBJECT

private slots:
    void miaData_data();
    void miaData();
    void userFunction();

    void questionario_data();
    void questionario();
    void longestMaskWhole();
    void municipalityFirstRowWins();
};

void TestQuestionnaire::miaData_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");

    // A QDateTime loses its time: only the day and month, two digits each, and the four-digit year
    // are printed.
    QTest::newRow("date") << QVariant(QDate(2009, 3, 5)) << "05/03/2009";
    QTest::newRow("date and time") << QVariant(QDateTime(QDate(2009, 3, 5), QTime(17, 30))) << "05/03/2009";
    QTest::newRow("two-digit day and month") << QVariant(QDate(2010, 12, 31)) << "31/12/2010";
    // Dates count from 1899-12-30 as day zero: that day and anything earlier print as empty, while
    // 1899-12-31, day one, is the first date printed.
    QTest::newRow("date before day zero") << QVariant(QDate(1850, 1, 2)) << "";
    // QVariant(QMetaType) holds a default QDate, so this row and the next both carry an invalid
    // date, one built from the type alone.
    QTest::newRow("null date") << QVariant(QMetaType(QMetaType::QDate)) << "";
    QTest::newRow("invalid date") << QVariant(QDate()) << "";
    QTest::newRow("null") << QVariant() << "";
    QTest::newRow("empty text") << QVariant(QString()) << "";
    QTest::newRow("day zero is no date") << QVariant(QDate(1899, 12, 30)) << "";
    QTest::newRow("day one") << QVariant(QDate(1899, 12, 31)) << "31/12/1899";
    // An integer is read as a day number: 39877 days after 1899-12-30 is 2009-03-05, while a
    // negative count prints nothing.
    QTest::newRow("day number") << QVariant(39877) << "05/03/2009";
    QTest::newRow("negative day number") << QVariant(-5) << "";
    // Text is accepted only as an ISO date; any other text prints as empty.
    QTest::newRow("ISO text") << QVariant(QStringLiteral("2009-03-05")) << "05/03/2009";
    QTest::newRow("other text") << QVariant(QStringLiteral("ROSSI")) << "";
}

void TestQuestionnaire::miaData()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    // hasDate() must agree with MIADATA: true exactly when the value prints as a non-empty date.
    QCOMPARE(MIADATA(value), text);
    QCOMPARE(hasDate(value), !text.isEmpty());
}

void TestQuestionnaire::userFunction()
{
    // userFunction() dispatches on the function name; MIADATA returns the printed date as a string
    // variant.
    QCOMPARE(documents::userFunction("MIADATA", QDate(2009, 3, 5)), QVariant("05/03/2009"));
    // A null value still gives a string variant, compared as QVariant(QString()), whereas an
    // unknown name gives a null variant.
    QCOMPARE(documents::userFunction("MIADATA", QVariant()), QVariant(QString()));
    QVERIFY(documents::userFunction("ALTRA", QDate(2009, 3, 5)).isNull());
}

void TestQuestionnaire::questionario_data()
{
    QTest::addColumn<QVariantMap>("record");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QVariantMap>("variables");

    const QVariantMap vars = filledVariables();

    // Rows list only what is missing, so a complete record gives an empty table while the
    // variables stay filled.
    QTest::newRow("every item filled, no rows") << filled() << QStringList() << vars;
    QTest::newRow("no dates")
        << with(filled(), {{"OCC_DATA_INIZIO", QVariant(QMetaType(QMetaType::QDate))},
                           {"OCC_DATA_FINE", QVariant()}})
        << QStringList{row("Data inizio occupazione"), row("Data fine occupazione")} << vars;
    // A date counts as present only when MIADATA would print it, so an invalid date and day zero
    // both produce rows.
    QTest::newRow("invalid date and date before day one")
        << with(filled(), {{"OCC_DATA_INIZIO", QDate()}, {"OCC_DATA_FINE", QDate(1899, 12, 30)}})
        << QStringList{row("Data inizio occupazione"), row("Data fine occupazione")} << vars;
    // Text is not trimmed before the check: a value made of blanks counts as filled.
    QTest::newRow("blanks are characters")
        << with(filled(), {{"SCALA", " "}, {"INTERNO", "  "}, {"TITOLO_OCCUPAZIONE", " "}}) << QStringList()
        << vars;
    // An empty string and a null value both count as missing, and each row keeps the item's
    // options as its mask.
    QTest::newRow("empty and null texts")
        << with(filled(), {{"TITOLO_OCCUPAZIONE", ""}, {"CAT_TIPO_UNITA", QVariant()}, {"SCALA", ""}})
        << QStringList{row("Titolo occupazione", Titolo), row("Tipo unità", Unita), row("Scala")} << vars;
    // An empty record yields all fourteen rows in the template's fixed order, and every variable
    // but ENTE comes back as an empty string.
    QTest::newRow("nothing at all, every row in order")
        << QVariantMap()
        << QStringList{row("Titolo occupazione", Titolo),
                       row("Natura dell' occupazione", Natura),
                       row("Data inizio occupazione"),
                       row("Data fine occupazione"),
                       row("Destinazione d'uso dell'immobile", Uso),
                       row("Tipo unità", Unita),
                       row("Sezione"),
                       row("Foglio"),
                       row("Particella o numero"),
                       row("Subalterno"),
                       row("Via/Piazza/Corso"),
                       row("Numero civico"),
                       row("Interno"),
                       row("Scala")}
        << QVariantMap{{"ENTE", Ente}, {"DENOMINAZIONE", ""}, {"INDIRIZZO", ""}, {"CIVICO", ""},
                       {"KM", ""},     {"CITTA", ""},         {"CAP", ""},       {"PROV", ""}};
    // Rows follow the template order, not the order of the changed keys: the destination of use
    // comes before the cadastral identifiers.
    QTest::newRow("cadastral identifiers and address missing")
        << with(filled(), {{"CAT_SEZIONE", ""}, {"CAT_FOGLIO", ""}, {"CAT_PARTICELLA", ""},
                           {"CAT_SUBALTERNO", ""}, {"INDIRIZZO", ""}, {"NUM_CIVICO", ""},
                           {"IMM_DEST_USO", ""}})
        << QStringList{row("Destinazione d'uso dell'immobile", Uso), row("Sezione"), row("Foglio"),
                       row("Particella o numero"), row("Subalterno"), row("Via/Piazza/Corso"),
                       row("Numero civico")}
        << vars;

    // OCC_PERSONA "1", as text or number, gives surname, blank, first name; "2" gives OCC_RAGSOC;
    // empty, null or any other value gives an empty denomination even when OCC_RAGSOC is set.
    QTest::newRow("OCC_PERSONA empty")
        << with(filled(), {{"OCC_PERSONA", ""}, {"OCC_RAGSOC", "ACME SRL"}}) << QStringList()
        << with(vars, {{"DENOMINAZIONE", ""}});
    QTest::newRow("OCC_PERSONA null")
        << with(filled(), {{"OCC_PERSONA", QVariant()}}) << QStringList() << with(vars, {{"DENOMINAZIONE", ""}});
    QTest::newRow("OCC_PERSONA 1") << filled() << QStringList() << vars;
    QTest::newRow("OCC_PERSONA 1 as a number")
        << with(filled(), {{"OCC_PERSONA", 1}}) << QStringList() << vars;
    // A null first name still leaves the blank after the surname: "ROSSI ".
    QTest::newRow("OCC_PERSONA 1 without a first name")
        << with(filled(), {{"OCC_NOME", QVariant()}}) << QStringList()
        << with(vars, {{"DENOMINAZIONE", "ROSSI "}});
    QTest::newRow("OCC_PERSONA 2")
        << with(filled(), {{"OCC_PERSONA", "2"}, {"OCC_RAGSOC", "ACME SRL"}}) << QStringList()
        << with(vars, {{"DENOMINAZIONE", "ACME SRL"}});
    QTest::newRow("OCC_PERSONA other")
        << with(filled(), {{"OCC_PERSONA", "3"}, {"OCC_RAGSOC", "ACME SRL"}}) << QStringList()
        << with(vars, {{"DENOMINAZIONE", ""}});

    // KM is DOM_KM behind "Km " and PROV is DOM_PROV in parentheses; each is empty when its column
    // is empty or null.
    QTest::newRow("DOM_KM 12 and DOM_PROV RM")
        << with(filled(), {{"DOM_KM", "12"}, {"DOM_PROV", "RM"}}) << QStringList()
        << with(vars, {{"KM", "Km 12"}, {"PROV", "(RM)"}});
    QTest::newRow("no DOM_KM and no DOM_PROV")
        << with(filled(), {{"DOM_KM", ""}, {"DOM_PROV", QVariant()}}) << QStringList()
        << with(vars, {{"KM", ""}, {"PROV", ""}});
    // PROV is taken from the record even when the municipality list gives another province for the
    // code.
    QTest::newRow("PROV from the record, not from the municipality")
        << with(filled(), {{"DOM_PROV", "MI"}}) << QStringList() << with(vars, {{"PROV", "(MI)"}});
    // The domicile code is looked up regardless of case but not trimmed: "h501" and "l219"
    // resolve, while "H501 " with a trailing blank, an unknown code or a null give an empty CITTA.
    QTest::newRow("domicile code in lower case")
        << with(filled(), {{"DOM_CITTA", "h501"}}) << QStringList() << vars;
    QTest::newRow("domicile code in mixed case")
        << with(filled(), {{"DOM_CITTA", "l219"}}) << QStringList() << with(vars, {{"CITTA", "Torino"}});
    QTest::newRow("unknown domicile code")
        << with(filled(), {{"DOM_CITTA", "Z999"}}) << QStringList() << with(vars, {{"CITTA", ""}});
    QTest::newRow("domicile code with a blank is not trimmed")
        << with(filled(), {{"DOM_CITTA", "H501 "}}) << QStringList() << with(vars, {{"CITTA", ""}});
    QTest::newRow("no domicile code")
        << with(filled(), {{"DOM_CITTA", QVariant()}}) << QStringList() << with(vars, {{"CITTA", ""}});
}

void TestQuestionnaire::questionario()
{
    QFETCH(QVariantMap, record);
    QFETCH(QStringList, rows);
    QFETCH(QVariantMap, variables);

    // Builds the table and the variables from the record, the municipality list and the authority
    // name in one call.
    const Questionario q = documents::questionario(record, comuni(), Ente);
    QCOMPARE(rowTexts(q.mtQuestionario), rows);

    // QVariantMap::keys() come back sorted, so the sorted questionarioVariables() must match them
    // exactly: no extra variable and none missing.
    QStringList names = questionarioVariables();
    names.sort();
    QCOMPARE(q.variables.keys(), names);
    for (const QString &name : questionarioVariables()) {
        const QVariant got = q.variables.value(name);
        // Every variable must be a QString-typed variant, even when empty; QVERIFY2 names the
        // variable that fails.
        QVERIFY2(got.typeId() == QMetaType::QString, qPrintable(name));
        QCOMPARE(got.toString(), variables.value(name).toString());
    }
}

// The options of an item reach the template whole, the last one included.
void TestQuestionnaire::longestMaskWhole()
{
    // An empty record yields every row, so every mask is measured.
    const Questionario q = documents::questionario({}, comuni(), Ente);
    int longest = 0;
    for (const QuestionarioRow &r : q.mtQuestionario) {
        QVERIFY(r.Descr.size() <= 200);
        longest = qMax(longest, int(r.mask.size()));
    }
    // The longest mask is the destination of use: five "[ ] " prefixes (20), option texts of
    // 13+30+15+20+9 (87) and four CR separators give 111.
    QCOMPARE(longest, 111);
    // Index 4 is the fifth row of the fixed order; its mask must end with the last option and
    // split at CR into exactly five options.
    const QuestionarioRow uso = q.mtQuestionario.at(4);
    QCOMPARE(uso.Descr, "Destinazione d'uso dell'immobile");
    QVERIFY(uso.mask.endsWith("\r[ ] Altri usi"));
    QCOMPARE(uso.mask.split('\r').size(), 5);
}

void TestQuestionnaire::municipalityFirstRowWins()
{
    // Codes match regardless of case and the first row for a code wins: the second add leaves one
    // entry holding Roma and RM.
    MunicipalityList l;
    l.add("h501", "Roma", "RM");
    l.add("H501", "Roma bis", "XX");
    QCOMPARE(l.size(), 1);
    const auto m = l.find("H501");
    QVERIFY(m);
    QCOMPARE(m->name, "Roma");
    QCOMPARE(m->province, "RM");
    // An empty code finds nothing.
    QVERIFY(!l.find(""));
}

QTEST_GUILESS_MAIN(TestQuestionnaire)
#include "tst_questionnaire.moc"
