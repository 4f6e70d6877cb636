// The delivered templates (elenco.frf, scheda.frf, quest.frf), filled as the program fills them:
// what each document must show, and where the questionnaire puts the address for the window of
// the envelope. With KORVALEN_SHOTS set to a folder, each case also leaves its PDF there.

#include "report/report.h"

#include "core/questionnaire.h"
#include "core/rollcodes.h"

#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

using report::Report;

namespace {

// The municipality name that every document in these cases must show.
const QString Ente = QStringLiteral("COMUNE DI RIVALTA LIGURE");

QVariantMap sistema()
{
    // Passed as the single variable SISTEMA, which holds a map of date, time and municipality.
    return {{"DATA", "13/12/2026"}, {"ORA", "10:30"}, {"ENTE", Ente}};
}

// A roll record as the program reads it: every column of RUOLO (null when not given), and the
// descriptions of the coded columns under DESCR.
QVariantMap record(const QVariantMap &given)
{
    // Every column is first inserted as null, so a template reading a column that was not given
    // finds it empty. The given values then replace those nulls.
    static const char *const columns[] = {
        "RUOLO_ID", "ANNUALITA_ID", "STATO", "OCC_PERSONA", "OCC_CODICE_FISCALE", "OCC_COGNOME", "OCC_NOME",
        "OCC_RAGSOC", "OCC_COMUNE_SEDE", "OCC_PROV_SEDE", "TITOLO_OCCUPAZIONE", "NATURA_OCCUPAZIONE",
        "OCC_DATA_INIZIO", "OCC_DATA_FINE", "IMM_DEST_USO", "CAT_COD_COMUNE", "CAT_TIPO_UNITA", "CAT_SEZIONE",
        "CAT_FOGLIO", "CAT_PARTICELLA", "CAT_EST_PARTICELLA", "CAT_TIPO_PARTICELLA", "CAT_SUBALTERNO",
        "INDIRIZZO", "NUM_CIVICO", "INTERNO", "SCALA", "COD_PARTITA", "OCC_COMUNE_SEDE_COD", "DOM_INDIRIZZO",
        "DOM_CITTA", "DOM_PROV", "DOM_NUMCIV", "DOM_NUMCIVL", "DOM_CAP", "DOM_FRAZIONE", "DOM_KM",
        "CAT_COD_AMM", "TIPO_ASSENZA"};
    QVariantMap r;
    for (const char *c : columns)
        r.insert(QLatin1String(c), QVariant());
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        r.insert(it.key(), it.value());
    QVariantMap descr;
    // For each coded column, the description of its value; a null value is passed as an empty
    // string.
    for (const QString &c : rollcodes::codedColumns())
        descr.insert(c, rollcodes::description(c, r.value(c).toString()));
    r.insert(QStringLiteral("DESCR"), descr);
    return r;
}

QVariantMap fullPerson()
{
    // A complete person: every coded column is set, with dates, land register data and a domicile
    // in H501, which comuni() resolves to ROMA (RM).
    return record({{"RUOLO_ID", 1017}, {"ANNUALITA_ID", 3}, {"STATO", "C"}, {"OCC_PERSONA", 1},
                   {"OCC_CODICE_FISCALE", "RSSMRA62C05H501W"}, {"OCC_COGNOME", "ROSSI"}, {"OCC_NOME", "MARIO"},
                   {"TITOLO_OCCUPAZIONE", "1"}, {"NATURA_OCCUPAZIONE", "2"},
                   {"OCC_DATA_INIZIO", QDate(2009, 3, 5)}, {"OCC_DATA_FINE", QDate(2010, 12, 31)},
                   {"IMM_DEST_USO", "1"}, {"CAT_COD_AMM", "H501"}, {"CAT_COD_COMUNE", "H501"},
                   {"CAT_TIPO_UNITA", "F"}, {"CAT_SEZIONE", "A"}, {"CAT_FOGLIO", "12"},
                   {"CAT_PARTICELLA", "345"}, {"CAT_TIPO_PARTICELLA", "E"}, {"CAT_SUBALTERNO", "6"},
                   {"INDIRIZZO", "VIA GIUSEPPE GARIBALDI"}, {"NUM_CIVICO", "14"}, {"INTERNO", "3"},
                   {"SCALA", "B"}, {"DOM_INDIRIZZO", "VIA DEI CASTAGNI"}, {"DOM_NUMCIV", "27"},
                   {"DOM_CITTA", "H501"}, {"DOM_PROV", "RM"}, {"DOM_CAP", "00184"}, {"DOM_KM", "12"}});
}

// A record saved as a draft: a name and an address for the letter, nothing else.
QVariantMap draft()
{
    // STATO B and OCC_PERSONA 2 with a company name and no surname; DOM_CITTA D969 resolves
    // through comuni() to GENOVA (GE).
    return record({{"RUOLO_ID", 2001}, {"STATO", "B"}, {"OCC_PERSONA", 2},
                   {"OCC_RAGSOC", "FERRAMENTA BIANCHI & FIGLI S.N.C."}, {"DOM_INDIRIZZO", "CORSO ITALIA"},
                   {"DOM_NUMCIV", "5"}, {"DOM_CITTA", "D969"}, {"DOM_PROV", "GE"}, {"DOM_CAP", "16145"}});
}

// The list of a tab: persons and companies, complete records and drafts, long names.
QVariantList listRecords()
{
    // 22 surnames, including an apostrophe, a space and a long name, each used three times for 66
    // rows.
    static const char *const surnames[] = {
        "ABATE", "AGOSTINI", "ALBERTI", "AMATO", "ANGELINI", "BARBIERI", "BASSI", "BELLINI", "BENEDETTI",
        "BERNARDI", "BIANCHI", "BONETTI", "BRUNO", "CAPRA", "CARUSO", "CASTELLANI", "COLOMBO", "CONTI",
        "COSTA", "D'ANGELO", "DE LUCA", "DELLA VALLE SANSEVERINO"};
    QVariantList rows;
    const int count = int(std::size(surnames));
    for (int i = 0; i < 3 * count; ++i) {   // about three pages
        // For example, i = 0 gives LUCA ABATE at PIAZZA DELLA REPUBBLICA 1: complete, starting
        // 2005-01-01, with an end date and section B.
        const char *s = surnames[i % count];
        // Every seventh row from i = 3 is a company, and the rows with i = 1, 5, 9 and so on are
        // drafts.
        const bool company = i % 7 == 3;
        const bool complete = i % 4 != 1;
        QVariantMap r{{"RUOLO_ID", 1000 + i}, {"STATO", complete ? "C" : "B"}, {"OCC_PERSONA", company ? 2 : 1},
                      {"INDIRIZZO", i % 3 ? "VIA ROMA" : "PIAZZA DELLA REPUBBLICA"},
                      {"NUM_CIVICO", QString::number(2 * i + 1)}, {"CAT_FOGLIO", QString::number(10 + i)},
                      {"CAT_PARTICELLA", QString::number(100 + 7 * i)}};
        if (company) {
            r.insert("OCC_RAGSOC", QStringLiteral("%1 COSTRUZIONI S.R.L.").arg(QLatin1String(s)));
            r.insert("OCC_CODICE_FISCALE", QStringLiteral("0123456789%1").arg(i % 10));
        } else {
            r.insert("OCC_COGNOME", QLatin1String(s));
            r.insert("OCC_NOME", i % 2 ? "ANNA MARIA" : "LUCA");
            r.insert("OCC_CODICE_FISCALE", "RSSMRA62C05H501W");
        }
        // Only complete rows get dates and the optional land register data.
        if (complete) {
            r.insert("OCC_DATA_INIZIO", QDate(2005 + i % 6, 1 + i % 12, 1 + i));
            if (i % 5 == 0)
                r.insert("OCC_DATA_FINE", QDate(2010, 6, 30));
            r.insert("CAT_SUBALTERNO", QString::number(i % 9 + 1));
            if (i % 2)
                r.insert("INTERNO", QString::number(i));
            if (i % 3 == 1)
                r.insert("SCALA", "A");
            if (i % 6 == 0)
                r.insert("CAT_SEZIONE", "B");
        }
        rows << record(r);
    }
    return rows;
}

const documents::MunicipalityList &comuni()
{
    // Built once, on the first call; the two codes that the records use resolve to their names and
    // provinces.
    static const documents::MunicipalityList list = [] {
        documents::MunicipalityList l;
        l.add("H501", "ROMA", "RM");
        l.add("D969", "GENOVA", "GE");
        return l;
    }();
    return list;
}

QVariantList questionarioRows(const documents::Questionario &q)
{
    QVariantList rows;
    // Each questionnaire row becomes a dataset row of Descr and mask.
    for (const documents::QuestionarioRow &row : q.mtQuestionario)
        rows << QVariantMap{{"Descr", row.Descr}, {"mask", row.mask}};
    return rows;
}

QStringList descrs(const documents::Questionario &q)
{
    QStringList out;
    // The Descr of each row; the rendered questionnaire must show every one of them.
    for (const documents::QuestionarioRow &row : q.mtQuestionario)
        out << row.Descr;
    return out;
}

}  // namespace

class TestTemplates : public QObject {
    Q_OBJECT

private slots:
    void documents_data();
    void documents();
    void addressInEnvelopeWindow();

private:
    bool fill(Report &r, const QString &file, const QVariantMap &variables, const QVariantList &rows,
              const QString &section);
};

bool TestTemplates::fill(Report &r, const QString &file, const QVariantMap &variables, const QVariantList &rows,
                         const QString &section)
{
    // Sets SISTEMA and then the case's variables, and gives all rows under the section's name with
    // current row 0. It then loads and renders; a false result leaves the reason in errorString().
    r.setVariable(QStringLiteral("SISTEMA"), sistema());
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        r.setVariable(it.key(), it.value());
    QVector<QVariantMap> dataset;
    for (const QVariant &row : rows)
        dataset << row.toMap();
    r.setDataset(dataset, report::Range::All, 0, section);
    return r.load(file) && r.render();
}

void TestTemplates::documents_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QVariantMap>("variables");
    QTest::addColumn<QVariantList>("rows");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    const QVariantList list = listRecords();
    // The texts expected in the list: the filter, the heading texts and the date of SISTEMA, then
    // each row's name and start date.
    QStringList names{"A-D", Ente, "Ufficio Tributi", "13/12/2026"};
    for (const QVariant &row : list) {
        const QVariantMap r = row.toMap();
        // A company shows its OCC_RAGSOC; a person shows surname and name joined by a space.
        names << (r.value("OCC_RAGSOC").isNull() ? r.value("OCC_COGNOME").toString() + " " + r.value("OCC_NOME").toString()
                                                 : r.value("OCC_RAGSOC").toString());
        names << documents::MIADATA(r.value("OCC_DATA_INIZIO"));
    }
    // A null start date formats as an empty string, which would test nothing, so those entries are
    // removed.
    names.removeAll(QString());
    QTest::newRow("elenco") << "elenco.frf" << QVariantMap{{"FILTRO", "A-D"}} << list << report::RecordsSection
                            << names << QStringList();
    // With no rows, the filter and the municipality still print, and no record's name does.
    QTest::newRow("elenco, no record") << "elenco.frf" << QVariantMap{{"FILTRO", "Completi"}} << QVariantList()
                                       << report::RecordsSection << QStringList{"Completi", Ente}
                                       << QStringList{"ROSSI"};

    QTest::newRow("scheda")
        << "scheda.frf" << QVariantMap() << QVariantList{fullPerson()} << report::RecordsSection
        << QStringList{Ente, "Scheda occupazione", "RSSMRA62C05H501W", "ROSSI", "MARIO", "05/03/2009", "31/12/2010",
                       QString::fromUtf8("Proprietà"), "Per nucleo familiare", "Per uso abitativo", "Fabbricati",
                       "Edificiale", "VIA GIUSEPPE GARIBALDI", "VIA DEI CASTAGNI", "00184",
                       "Identificativo dell'immobile", "Periodo di occupazione / detenzione", "Domicilio"}
        << QStringList{"Immobile non accatastato"};
    // A draft lacks the values that these texts would surround, so none of them may print.
    QTest::newRow("scheda of a draft")
        << "scheda.frf" << QVariantMap() << QVariantList{draft()} << report::RecordsSection
        << QStringList{"FERRAMENTA BIANCHI & FIGLI S.N.C.", "CORSO ITALIA", "Domicilio"}
        << QStringList{"(cod. )", "Km", "<Scegliere>"};

    // The questionnaire built from the draft asks for every missing item: each row's Descr must
    // print, and the all-clear text must not.
    const documents::Questionario all = documents::questionario(draft(), comuni(), Ente);
    QTest::newRow("questionario")
        << "quest.frf" << all.variables << questionarioRows(all) << report::QuestionnaireSection
        << (QStringList{Ente, "Ufficio Tributi", "FERRAMENTA BIANCHI & FIGLI S.N.C.", "CORSO ITALIA 5", "16145 GENOVA (GE)",
                        "[ ] Altri usi", "[ ] Terreni", "Gentile contribuente", "Firma"}
            << descrs(all))
        << QStringList{"nessun dato mancante"};
    // From the complete person nothing is missing, so no unticked box and no Titolo occupazione
    // row appear. The domicile prints with its Km and with ROMA (RM), found from H501.
    const documents::Questionario none = documents::questionario(fullPerson(), comuni(), Ente);
    QTest::newRow("questionario, nothing missing")
        << "quest.frf" << none.variables << questionarioRows(none) << report::QuestionnaireSection
        << QStringList{"ROSSI MARIO", "VIA DEI CASTAGNI 27 Km 12", "00184 ROMA (RM)", "nessun dato mancante"}
        << QStringList{"[ ]", "Titolo occupazione"};
}

void TestTemplates::documents()
{
    QFETCH(QString, file);
    QFETCH(QVariantMap, variables);
    QFETCH(QVariantList, rows);
    QFETCH(QString, section);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);

    // KORVALEN_DOCUMENTS_DIR is the folder of the delivered templates, fixed at build time as a
    // string literal.
    Report r(QStringLiteral(KORVALEN_DOCUMENTS_DIR));
    QVERIFY2(fill(r, file, variables, rows, section), qPrintable(r.errorString()));
    const QString text = r.document()->toPlainText();
    for (const QString &s : present)
        QVERIFY2(text.contains(s), qPrintable(s + "\n---\n" + text));
    for (const QString &s : absent)
        QVERIFY2(!text.contains(s), qPrintable(s + "\n---\n" + text));
    // No opening or closing braces may be left in the produced HTML.
    QVERIFY2(!r.html().contains("{{") && !r.html().contains("}}"), qPrintable(r.html()));

    const QString shots = qEnvironmentVariable("KORVALEN_SHOTS");
    if (!shots.isEmpty()) {
        // Each run of characters outside a–z becomes -, so the case "elenco, no record" writes
        // elenco-no-record.pdf.
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("[^a-z]+"), "-");
        QVERIFY2(r.writePdf(QDir(shots).filePath(name + ".pdf")), qPrintable(r.errorString()));
    }
}

// A DL envelope with its window on the right shows the sheet, folded in three, from about 100 mm
// from the left and 45 mm from the top: the address block must start there and end before the
// right margin.
void TestTemplates::addressInEnvelopeWindow()
{
    const documents::Questionario q = documents::questionario(draft(), comuni(), Ente);
    Report r(QStringLiteral(KORVALEN_DOCUMENTS_DIR));
    QVERIFY2(fill(r, "quest.frf", q.variables, questionarioRows(q), report::QuestionnaireSection),
             qPrintable(r.errorString()));
    const QTextDocument *doc = r.document();
    // Layout positions are turned into millimetres with the screen's logical dpi: at 96 dpi that
    // is 96 / 25.4 ≈ 3.78 pixels per mm.
    const qreal pxPerMm = QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 25.4;
    // Layout positions start inside the page margins, so the margins are added to get distances
    // from the edge of the sheet.
    const QMarginsF margins = r.pageLayout().margins(QPageLayout::Millimeter);

    const QStringList lines{"FERRAMENTA BIANCHI & FIGLI S.N.C.", "CORSO ITALIA 5", "16145 GENOVA (GE)"};
    QRectF block;
    for (const QString &line : lines) {
        // find() locates the line's text, and the block holding that text must exist.
        const QTextBlock b = doc->find(line).block();
        QVERIFY2(b.isValid(), qPrintable(line));
        const QRectF rect = doc->documentLayout()->blockBoundingRect(b);
        // The rectangle grows until it spans all three lines.
        block = block.isNull() ? rect : block.united(rect);
    }
    // For example, a 20 mm margin and a block 302 pixels in, at 3.78 pixels per mm, put the
    // address at 20 + 80 = 100 mm.
    const qreal left = margins.left() + block.left() / pxPerMm;
    const qreal top = margins.top() + block.top() / pxPerMm;
    const qreal bottom = margins.top() + block.bottom() / pxPerMm;
    const QString where = QStringLiteral("left %1 mm, top %2 mm, bottom %3 mm").arg(left).arg(top).arg(bottom);
    // The block must start 100 to 110 mm from the left and 45 to 55 mm from the top, and must end
    // no lower than 90 mm.
    QVERIFY2(left >= 100 && left <= 110, qPrintable(where));
    QVERIFY2(top >= 45 && top <= 55, qPrintable(where));
    QVERIFY2(bottom <= 90, qPrintable(where));
}

QTEST_MAIN(TestTemplates)
#include "tst_templates.moc"
