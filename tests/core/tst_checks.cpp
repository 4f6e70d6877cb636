// The checks with no database: a roll record's completeness, the municipality data, the
// workspace's tab statements and search criteria.
#include "core/entecheck.h"
#include "core/recordcheck.h"
#include "core/rolltabs.h"

#include <QDate>
#include <QtTest>

using Values = QVariantMap;
// Declaring the enum as a metatype lets it be a column in addColumn and be read back with QFETCH.
Q_DECLARE_METATYPE(RecordCheck::Outcome)

namespace {

// A record that passes every check: a person with everything filled in.
Values complete()
{
    // Each call builds a fresh map, and rows that need a variant pass it through with() so that
    // they change only the fields they are about.
    return {{"OCC_CODICE_FISCALE", "RSSMRA70A01H501U"},
            {"OCC_COGNOME", "ROSSI"},
            {"OCC_NOME", "MARIO"},
            {"TITOLO_OCCUPAZIONE", "1"},
            {"NATURA_OCCUPAZIONE", "2"},
            {"OCC_DATA_INIZIO", QDate(2009, 3, 5)},
            {"IMM_DEST_USO", "1"},
            {"CAT_TIPO_UNITA", "F"},
            {"CAT_FOGLIO", "12"},
            {"CAT_PARTICELLA", "345"}};
}

// Takes the base map by value and overwrites or adds each changed key. A null QVariant is stored,
// not removed, but the getters in the slots read it the same as an absent key, because
// QVariantMap::value gives a null QVariant in both cases.
Values with(Values v, const Values &changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it)
        v[it.key()] = it.value();
    return v;
}

}  // namespace

class TestChecks : public QObject {
    Q_OBJECT

private slots:
    void record_data();
    void record();
    void recordMessages();
    void personKind();

    void ente_data();
    void ente();

    void tabStatements();
    void searchCriteria_data();
    void searchCriteria();
    void yearsBefore();
};

void TestChecks::record_data()
{
    QTest::addColumn<Values>("values");
    QTest::addColumn<RecordCheck::Outcome>("outcome");
    QTest::addColumn<QStringList>("lines");
    using O = RecordCheck::Outcome;

    // A complete record expects an empty list, because the slot compares the non-blocking lines
    // for every outcome except Blocked.
    QTest::newRow("complete person") << complete() << O::Complete << QStringList{};
    // A 15-character code blocks with a single line. The names are absent here too, yet they add
    // no line, because nothing else is checked once the code is wrong.
    QTest::newRow("15 characters: one line, names ignored")
        << Values{{"OCC_CODICE_FISCALE", "RSSMRA70A01H501"}} << O::Blocked
        << QStringList{"Codice fiscale dell'occupante. Campo errato"};
    // A missing code is treated just like a malformed one.
    QTest::newRow("no code at all") << Values{} << O::Blocked
                                    << QStringList{"Codice fiscale dell'occupante. Campo errato"};
    // With a 16-character code, the surname and first name are checked together. A surname made
    // only of blanks counts as empty, and both missing give one combined line, not two.
    QTest::newRow("16 characters, both names blank: one line")
        << with(complete(), {{"OCC_COGNOME", "  "}, {"OCC_NOME", QVariant()}}) << O::Blocked
        << QStringList{"Cognome e Nome della persona: campi obbligatori"};
    // An 11-character code asks instead for the company name and the town and province of its
    // seat, each on its own line and in this order.
    QTest::newRow("11 characters, three blanks, in order")
        << Values{{"OCC_CODICE_FISCALE", "01234567890"}} << O::Blocked
        << QStringList{"Ragione sociale del soggetto occupante: campo obbligatorio",
                       "Comune della sede del soggetto occupante: campo obbligatorio",
                       "Provincia della sede del soggetto occupante: campo obbligatorio"};
    // With those three filled in, an 11-character code is complete without any surname or first
    // name.
    QTest::newRow("complete company")
        << with(complete(), {{"OCC_CODICE_FISCALE", "01234567890"}, {"OCC_RAGSOC", "ACME SRL"},
                             {"OCC_COMUNE_SEDE", "FORLI'"}, {"OCC_PROV_SEDE", "FC"}})
        << O::Complete << QStringList{};
    // Once the identity fields pass, each of the seven other required fields that is missing adds
    // a non-blocking line, in this fixed order. The outcome is Incomplete, not Blocked.
    QTest::newRow("everything else missing")
        << Values{{"OCC_CODICE_FISCALE", "RSSMRA70A01H501U"}, {"OCC_COGNOME", "ROSSI"}, {"OCC_NOME", "MARIO"}}
        << O::Incomplete
        << QStringList{"Titolo dell'occupazione: campo obbligatorio", "Natura dell' occupazione: campo obbligatorio",
                       "Data inizio occupazione: campo obbligatorio",
                       "Destinazione d'uso dell'immobile: campo obbligatorio", "Tipo unità catastale: campo obbligatorio",
                       "Foglio catastale: campo obbligatorio", "Particella catastale: campo obbligatorio"};
    // With TIPO_ASSENZA set to "2", the three cadastral identifiers are not required, and a
    // particle type given without an extension raises no line either.
    QTest::newRow("absent identifiers skip their checks")
        << with(complete(), {{"TIPO_ASSENZA", "2"}, {"CAT_TIPO_UNITA", QVariant()}, {"CAT_FOGLIO", QVariant()},
                             {"CAT_PARTICELLA", QVariant()}, {"CAT_TIPO_PARTICELLA", "E"}})
        << O::Complete << QStringList{};
    // Particle type and extension go together: either one alone gives its own line, and both
    // together pass.
    QTest::newRow("particle type without extension")
        << with(complete(), {{"CAT_TIPO_PARTICELLA", "E"}}) << O::Incomplete
        << QStringList{"Va indicata l'estensione particella se indicato Tipo particella"};
    QTest::newRow("extension without particle type")
        << with(complete(), {{"CAT_EST_PARTICELLA", "12"}}) << O::Incomplete
        << QStringList{"Va indicata Tipo particella se indicata Estensione particella"};
    QTest::newRow("particle type and extension") << with(complete(), {{"CAT_TIPO_PARTICELLA", "F"}, {"CAT_EST_PARTICELLA", "1"}})
                                                 << O::Complete << QStringList{};
    QTest::newRow("start date removed") << with(complete(), {{"OCC_DATA_INIZIO", QVariant()}}) << O::Incomplete
                                        << QStringList{"Data inizio occupazione: campo obbligatorio"};
    // A title of one blank counts as missing, just as a removed start date does.
    QTest::newRow("blank title") << with(complete(), {{"TITOLO_OCCUPAZIONE", " "}}) << O::Incomplete
                                 << QStringList{"Titolo dell'occupazione: campo obbligatorio"};
}

void TestChecks::record()
{
    QFETCH(Values, values);
    QFETCH(RecordCheck::Outcome, outcome);
    QFETCH(QStringList, lines);
    // The check reads each field through a callback from column name to value. Here the lambda
    // looks the name up in the row's map.
    const RecordCheck r = RecordCheck::run([&](const QString &c) { return values.value(c); });
    QCOMPARE(r.outcome, outcome);
    // Blocked rows list the blocking lines, and every other row lists the non-blocking ones.
    QCOMPARE(outcome == RecordCheck::Outcome::Blocked ? r.blocking : r.nonBlocking, lines);
    if (outcome == RecordCheck::Outcome::Blocked)
        QVERIFY(r.nonBlocking.isEmpty());   // not run once something blocks
}

void TestChecks::recordMessages()
{
    // A one-character code is enough to block.
    const Values blocked{{"OCC_CODICE_FISCALE", "X"}};
    // The blocked message is a heading followed by each blocking line, with every line ending in a
    // CR.
    QCOMPARE(RecordCheck::run([&](const QString &c) { return blocked.value(c); }).message(),
             QStringLiteral("Sono stati rilevati i seguenti problemi bloccanti:\rCodice fiscale dell'occupante. Campo errato\r"));
    const Values draft = with(complete(), {{"IMM_DEST_USO", QVariant()}});
    // A draft message lists its lines and then adds a fixed paragraph saying the record will be
    // saved and marked as a draft. No CR follows its last line.
    QCOMPARE(RecordCheck::run([&](const QString &c) { return draft.value(c); }).message(),
             QStringLiteral("Sono stati rilevati i seguenti problemi:\r"
                            "Destinazione d'uso dell'immobile: campo obbligatorio\r"
                            "Scegliendo di continuare i dati saranno salvati ma il record\r"
                            "sarà marcato come \"Bozza\" permettendo successivamente il completamento"));
    const Values ok = complete();
    // A complete record produces an empty message, which lets callers skip the prompt.
    QVERIFY(RecordCheck::run([&](const QString &c) { return ok.value(c); }).message().isEmpty());
}

void TestChecks::personKind()
{
    // The kind is decided by the code alone: the 16-character code gives "1" and the 11-digit code
    // gives "2".
    QCOMPARE(RecordCheck::personKind(QStringLiteral("RSSMRA70A01H501U")), QStringLiteral("1"));
    QCOMPARE(RecordCheck::personKind(QStringLiteral("01234567890")), QStringLiteral("2"));
}

void TestChecks::ente_data()
{
    QTest::addColumn<Values>("values");
    QTest::addColumn<QString>("problems");
    // Five fields that pass every check. Each row changes or drops some of them.
    const Values good{{"ENTE_DENOMINAZIONE_1", "Comune di Forlì"},
                      {"ENTE_CODICE_FISCALE", "00606620409"},
                      {"ENTE_CITTA", "Forlì"},
                      {"ENTE_PROV", "FC"},
                      {"ENTE_CODICE", "D704"}};
    // Each problem starts with a CR and ends with a semicolon, so the problems can be joined end
    // to end into one string.
    const QString cf = QStringLiteral("\rCODICE FISCALE: deve essere un numerico di lunghezza 11;");
    // The code is compared as text, so leading zeros count toward its 11 digits.
    QTest::newRow("all good, leading zeros accepted") << good << "";
    QTest::newRow("10 characters") << with(good, {{"ENTE_CODICE_FISCALE", "0060662040"}}) << cf;
    QTest::newRow("12 characters") << with(good, {{"ENTE_CODICE_FISCALE", "006066204090"}}) << cf;
    QTest::newRow("a letter among 11") << with(good, {{"ENTE_CODICE_FISCALE", "0060662040A"}}) << cf;
    // A trailing blank is not trimmed away; it takes the place of a digit.
    QTest::newRow("blanks in the code") << with(good, {{"ENTE_CODICE_FISCALE", "0060662040 "}}) << cf;
    // The denomination and the town are checked differently: blanks alone pass for the
    // denomination but fail for the town.
    QTest::newRow("denomination of blanks passes") << with(good, {{"ENTE_DENOMINAZIONE_1", "   "}}) << "";
    QTest::newRow("town of blanks fails") << with(good, {{"ENTE_CITTA", "  "}}) << "\rCittà: campo obbligatorio;";
    // With only the province and comune code present, and both blank, all five problems appear in
    // a fixed order: denomination, code, town, province, comune code.
    QTest::newRow("all five")
        << Values{{"ENTE_PROV", " "}, {"ENTE_CODICE", " "}}
        << "\rDENOMINAZIONE campo obbligatorio;\rCODICE FISCALE: deve essere un numerico di lunghezza 11;"
           "\rCittà: campo obbligatorio;\rSigla della provincia: campo obbligatorio;\rCodice Comune: campo obbligatorio;";
}

void TestChecks::ente()
{
    QFETCH(Values, values);
    QFETCH(QString, problems);
    QCOMPARE(entecheck::problems([&](const QString &c) { return values.value(c); }), problems);
    // The warning heading is checked only when there is something to warn about.
    if (!problems.isEmpty()) {
        // the heading, then an empty line, then one message a line
        QVERIFY(entecheck::warning(problems).startsWith(QLatin1String("Sono state rilevate le seguenti segnalazioni: \r\r")));
    }
}

void TestChecks::tabStatements()
{
    // The ten captions in tab order. tabStatement takes a zero-based index into this list, so 2 is
    // E-H and 8 is Tutti.
    QCOMPARE(rolltabs::tabCaptions(), (QStringList{"Incompleti", "A-D", "E-H", "I-L", "M-P", "Q-T", "U-Z", "Ditte",
                                                  "Tutti", "Completi"}));
    QCOMPARE(rolltabs::tabStatement(2).split(QLatin1Char('\n')),
             (QStringList{"select * from RUOLO where (ANNUALITA_ID = :ANNUALITA_ID)",
                          "and (OCC_COGNOME >= 'E') and (OCC_COGNOME < 'I')", "order by OCC_COGNOME"}));
    // Tutti filters only on the year bound to :ANNUALITA_ID, with no surname range and no
    // ordering.
    QCOMPARE(rolltabs::tabStatement(8), QStringLiteral("select * from RUOLO where (ANNUALITA_ID = :ANNUALITA_ID)"));
}

void TestChecks::searchCriteria_data()
{
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("company");
    QTest::addColumn<QStringList>("expected");
    // Values are trimmed, blank boxes are dropped, and the pairs come in the order surname, first
    // name, code.
    QTest::newRow("all three") << " ros " << "ma" << "RSS" << false
                               << QStringList{"OCC_COGNOME=ros", "OCC_NOME=ma", "OCC_CODICE_FISCALE=RSS"};
    // For a company, the surname box searches OCC_RAGSOC and the first name is not used.
    QTest::newRow("company ignores the first name") << "acme" << "ma" << "" << true << QStringList{"OCC_RAGSOC=acme"};
    QTest::newRow("every box blank") << " " << "" << "  " << false << QStringList{};
}

void TestChecks::searchCriteria()
{
    QFETCH(QString, surname);
    QFETCH(QString, name);
    QFETCH(QString, code);
    QFETCH(bool, company);
    QFETCH(QStringList, expected);
    QStringList got;
    // Each criterion is a pair of column and value. Joining each pair with '=' gives a string list
    // that QCOMPARE can print on failure.
    for (const auto &c : rolltabs::searchCriteria(surname, name, code, company))
        got << c.first + QLatin1Char('=') + c.second;
    QCOMPARE(got, expected);
}

void TestChecks::yearsBefore()
{
    // The list starts at 2008 and stops before the given year, so 2008 gives no years and 2011
    // gives three.
    QVERIFY(rolltabs::yearsBefore(2008).isEmpty());
    QCOMPARE(rolltabs::yearsBefore(2011), (QStringList{"2008", "2009", "2010"}));
}

// QTEST_GUILESS_MAIN creates a QCoreApplication before the slots run.
QTEST_GUILESS_MAIN(TestChecks)
#include "tst_checks.moc"
