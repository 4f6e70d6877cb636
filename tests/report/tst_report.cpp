// The report layer: a template filled with variables and a dataset, laid out and written as PDF.

#include "report/report.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

using report::Range;
using report::Report;

// Each slot renders a template from dir_ through Report and checks the plain text, the layout or
// the PDF that it produces.
class TestReport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void recordsAndVariables();
    void range_data();
    void range();
    void escaping_data();
    void escaping();
    void miadata_data();
    void miadata();
    void variablesClearedBetweenDocuments();
    void missingTemplate();
    void invalidTemplateSaysWhereAndWhat_data();
    void invalidTemplateSaysWhereAndWhat();
    void pageTurnedByTheTemplate();
    void windows1252Template();
    void pdf();

private:
    // Writes the file in dir_ with truncation, so a name reused across cases holds only the latest
    // text. On failure, QVERIFY returns from this helper only.
    void writeTemplate(const QString &name, const QByteArray &text);
    QString render(const QByteArray &templ, const QVariantMap &variables, const QVector<QVariantMap> &rows = {});

    QTemporaryDir dir_;
};

void TestReport::writeTemplate(const QString &name, const QByteArray &text)
{
    QFile f(dir_.filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// The plain text of a template rendered with the values given.
QString TestReport::render(const QByteArray &templ, const QVariantMap &variables, const QVector<QVariantMap> &rows)
{
    // Every call reuses t.frf. Variables and the dataset are set on a fresh Report before the
    // load.
    writeTemplate(QStringLiteral("t.frf"), templ);
    Report r(dir_.path());
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        r.setVariable(it.key(), it.value());
    r.setDataset(rows);
    // A failed load or render returns the error behind an ERROR: prefix, so any comparison with
    // the expected text fails and prints the reason.
    if (!r.load(QStringLiteral("t.frf")) || !r.render())
        return QStringLiteral("ERROR: ") + r.errorString();
    return r.document()->toPlainText();
}

// Three rows in the order ROSSI, BIANCHI, VERDI; BIANCHI's start date is null.
static QVector<QVariantMap> threeRecords()
{
    return {
        {{"OCC_COGNOME", "ROSSI"}, {"OCC_NOME", "MARIO"}, {"OCC_DATA_INIZIO", QDate(2009, 3, 5)}},
        {{"OCC_COGNOME", "BIANCHI"}, {"OCC_NOME", "ANNA"}, {"OCC_DATA_INIZIO", QVariant()}},
        {{"OCC_COGNOME", "VERDI"}, {"OCC_NOME", "LUCA"}, {"OCC_DATA_INIZIO", QDate(2010, 12, 31)}},
    };
}

// The records section repeats once per row, and its ^ form prints only when there are no rows.
// FILTRO inside the loop still resolves to the variable, and MIADATA formats a date.
static const QByteArray ListTemplate =
    "<html><body><h1>Elenco {{FILTRO}}</h1><p>{{ENTE}}</p><table>"
    "{{#records}}<tr><td>{{OCC_COGNOME}} {{OCC_NOME}}</td><td>[{{MIADATA.OCC_DATA_INIZIO}}]</td>"
    "<td>{{FILTRO}}</td></tr>{{/records}}"
    "{{^records}}<tr><td>Nessun record</td></tr>{{/records}}</table></body></html>";

void TestReport::initTestCase() { QVERIFY(dir_.isValid()); }

void TestReport::recordsAndVariables()
{
    const QString text = render(ListTemplate, {{"FILTRO", "Ditte"}, {"ENTE", "COMUNE DI PROVA"}}, threeRecords());
    QVERIFY2(text.contains("Elenco Ditte"), qPrintable(text));
    QVERIFY(text.contains("COMUNE DI PROVA"));
    const int rossi = text.indexOf("ROSSI MARIO"), bianchi = text.indexOf("BIANCHI ANNA"), verdi = text.indexOf("VERDI LUCA");
    QVERIFY(rossi > 0 && bianchi > rossi && verdi > bianchi);
    // MIADATA writes day, month and year with two-digit day and month, so 5 March 2009 becomes
    // 05/03/2009.
    QVERIFY(text.contains("[05/03/2009]"));
    QVERIFY(text.contains("[31/12/2010]"));
    QCOMPARE(text.count("Ditte"), 4);   // the heading, and each row sees the variables
    QVERIFY(!text.contains("Nessun record"));
    QVERIFY(!text.contains("{{"));

    // With an empty dataset the inverted section prints instead of the rows.
    const QString empty = render(ListTemplate, {{"FILTRO", "Ditte"}}, {});
    QVERIFY2(empty.contains("Nessun record"), qPrintable(empty));
}

void TestReport::range_data()
{
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("fromSource");
    QTest::addColumn<QString>("expected");

    // current is a zero-based index into the rows: 1 selects BIANCHI.
    QTest::newRow("all") << int(Range::All) << 1 << false << "ROSSI,BIANCHI,VERDI,";
    QTest::newRow("current") << int(Range::Current) << 1 << false << "BIANCHI,";
    // With three rows, index 3 selects nothing, so the inverted section prints -.
    QTest::newRow("current past the end") << int(Range::Current) << 3 << false << "-";
    // A source has no index; Current takes its first row.
    QTest::newRow("all from a source") << int(Range::All) << 0 << true << "ROSSI,BIANCHI,VERDI,";
    QTest::newRow("current from a source") << int(Range::Current) << 0 << true << "ROSSI,";
}

void TestReport::range()
{
    QFETCH(int, range);
    QFETCH(int, current);
    QFETCH(bool, fromSource);
    QFETCH(QString, expected);

    writeTemplate("r.frf", "<p>{{#records}}{{OCC_COGNOME}},{{/records}}{{^records}}-{{/records}}</p>");
    Report r(dir_.path());
    const QVector<QVariantMap> rows = threeRecords();
    int asked = 0;
    if (fromSource) {
        // The source hands out rows one at a time and ends with nullopt; asked counts how many
        // rows were read.
        r.setDataset([&]() -> std::optional<QVariantMap> {
            if (asked >= rows.size())
                return std::nullopt;
            return rows.at(asked++);
        }, Range(range));
    } else {
        // Only the row form takes the index of the current row.
        r.setDataset(rows, Range(range), current);
    }
    QVERIFY(r.load("r.frf"));
    QVERIFY2(r.render(), qPrintable(r.errorString()));
    QCOMPARE(r.document()->toPlainText(), expected);
    if (fromSource && Range(range) == Range::Current)
        QCOMPARE(asked, 1);   // the current row only is read
}

void TestReport::escaping_data()
{
    QTest::addColumn<QByteArray>("templ");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("plain");

    // Values are escaped as text, so the plain text shows the markup characters themselves.
    QTest::newRow("markup") << QByteArray("<p>{{V}}</p>") << "<b>Rossi</b> & figli" << "<b>Rossi</b> & figli";
    // Triple braces escape as well, unlike their usual Mustache meaning.
    QTest::newRow("triple braces escape too") << QByteArray("<p>{{{V}}}</p>") << "<i>x</i>" << "<i>x</i>";
    // A value is not expanded a second time: {{W}} stays literal even though W is set.
    QTest::newRow("a tag in a value stays text") << QByteArray("<p>{{V}}</p>") << "{{W}}" << "{{W}}";
    // The escaped quote keeps the value inside the title attribute, so only t reaches the text.
    QTest::newRow("quotes in an attribute") << QByteArray("<p title=\"{{V}}\">t</p>") << "a\"><b>x</b>" << "t";
    // A lone carriage return in a value becomes a line break, which plain text shows as \n.
    QTest::newRow("carriage returns are lines")
        << QByteArray("<p>{{V}}</p>") << "[ ] Fabbricati\r[ ] Terreni" << "[ ] Fabbricati\n[ ] Terreni";
    QTest::newRow("accents and euro") << QByteArray("<p>{{V}}</p>") << QString::fromUtf8("Proprietà €") << QString::fromUtf8("Proprietà €");
}

void TestReport::escaping()
{
    QFETCH(QByteArray, templ);
    QFETCH(QString, value);
    QFETCH(QString, plain);
    // W is set to NO, so a value expanded a second time would show that word.
    QCOMPARE(render(templ, {{"V", value}, {"W", "NO"}}), plain);
}

void TestReport::miadata_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("5 March 2009") << QVariant(QDate(2009, 3, 5)) << "05/03/2009";
    // A date with a time prints only its date part.
    QTest::newRow("date and time") << QVariant(QDateTime(QDate(2009, 3, 5), QTime(10, 30))) << "05/03/2009";
    // A null date and a missing value both print as empty.
    QTest::newRow("null date") << QVariant(QMetaType(QMetaType::QDate)) << "";
    QTest::newRow("no value") << QVariant() << "";
}

void TestReport::miadata()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    const QString bracketed = "[" + expected + "]";
    // A variable, and a column of the dataset.
    QCOMPARE(render("<p>[{{MIADATA.D}}]</p>", {{"D", value}}), bracketed);
    // The same value given as a column of the single dataset row.
    QCOMPARE(render("<p>{{#records}}[{{MIADATA.D}}]{{/records}}</p>", {}, {{{"D", value}}}), bracketed);
    // The section shows only where there is a date.
    QCOMPARE(render("<p>{{#MIADATA.D}}dal {{MIADATA.D}}{{/MIADATA.D}}</p>", {{"D", value}}),
             expected.isEmpty() ? QString() : "dal " + expected);
}

void TestReport::variablesClearedBetweenDocuments()
{
    writeTemplate("a.frf", "<p>[{{FILTRO}}]{{#records}}{{OCC_COGNOME}}{{/records}}</p>");
    Report r(dir_.path());
    r.setVariable("FILTRO", "Ditte");
    r.setDataset(threeRecords());
    QVERIFY(r.load("a.frf"));
    QVERIFY(r.render());
    // The first render sees both the variable and all three rows.
    QCOMPARE(r.document()->toPlainText(), "[Ditte]ROSSIBIANCHIVERDI");

    // The next document, given nothing: no variable, no record of the one before.
    QVERIFY(r.load("a.frf"));
    QVERIFY(r.render());
    QCOMPARE(r.document()->toPlainText(), "[]");

    // clear() also drops a variable that was set before it.
    r.setVariable("FILTRO", "A-D");
    r.clear();
    QVERIFY(r.load("a.frf"));
    QVERIFY(r.render());
    QCOMPARE(r.document()->toPlainText(), "[]");
}

void TestReport::missingTemplate()
{
    writeTemplate("elenco.frf", "<p>ELENCO {{FILTRO}}</p>");
    Report r(dir_.path());
    r.setVariable("FILTRO", "Tutti");
    QVERIFY(r.load("elenco.frf"));
    QVERIFY(r.render());

    r.setVariable("FILTRO", "Tutti");
    // A failed load leaves no document. A render after it then fails too, instead of using
    // elenco.frf.
    QVERIFY(!r.load("scheda.frf"));
    QVERIFY2(r.errorString().contains("scheda.frf"), qPrintable(r.errorString()));
    QVERIFY(r.document() == nullptr);
    // Never the template of the document before.
    QVERIFY(!r.render());
    QVERIFY(r.document() == nullptr);
    QVERIFY(r.errorString().contains("scheda.frf"));

    // A template that is not valid is refused with its name too.
    writeTemplate("quest.frf", "<p>{{#questionario}}{{Descr}}</p>");
    // The questionario section is opened and never closed, so the load fails and the message names
    // quest.frf.
    QVERIFY(!r.load("quest.frf"));
    QVERIFY2(r.errorString().contains("quest.frf"), qPrintable(r.errorString()));
    QVERIFY(!r.render());
}

// An office edits templates by hand: a mistake is told in Italian with its line.
void TestReport::invalidTemplateSaysWhereAndWhat_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected");
    // Lines count from 1, and \r separates the place from the text. Here the section opens on the
    // second line.
    QTest::newRow("section left open") << QByteArray("<p>\n{{#records}}\n{{OCC_COGNOME}}\n</p>")
                                       << "t.frf, riga 2:\rla sezione \"records\" aperta qui non è chiusa (manca {{/records}})";
    QTest::newRow("closed without opening") << QByteArray("<p>\n\n{{/records}}</p>")
                                            << "t.frf, riga 3:\r{{/records}} chiude una sezione che non è stata aperta";
    QTest::newRow("tag left open") << QByteArray("<p>{{FILTRO</p>") << "t.frf, riga 1:\run tag non è chiuso (manca }})";
}

void TestReport::invalidTemplateSaysWhereAndWhat()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);
    writeTemplate(QStringLiteral("t.frf"), text);
    Report r(dir_.path());
    QVERIFY(!r.load(QStringLiteral("t.frf")));
    // Every such message starts with the same Italian heading, before the location.
    QVERIFY2(r.errorString().startsWith(QStringLiteral("Modello di stampa non valido: ")), qPrintable(r.errorString()));
    QVERIFY2(r.errorString().contains(expected), qPrintable(r.errorString()));
}

void TestReport::pageTurnedByTheTemplate()
{
    // A meta named pagina with the content orizzontale turns the page to landscape.
    writeTemplate(QStringLiteral("largo.frf"), "<html><head><meta name=\"pagina\" content=\"orizzontale\"/></head><p>x</p></html>");
    writeTemplate(QStringLiteral("alto.frf"), "<p>x</p>");
    Report r(dir_.path());
    QVERIFY(r.load(QStringLiteral("largo.frf")));
    QCOMPARE(r.pageLayout().orientation(), QPageLayout::Landscape);
    // the next document has its own page
    QVERIFY(r.load(QStringLiteral("alto.frf")));
    // Without that meta the next template's page is portrait again.
    QCOMPARE(r.pageLayout().orientation(), QPageLayout::Portrait);
}

void TestReport::windows1252Template()
{
    // Notepad's ANSI: "Proprietà" with à as 0xE0.
    QCOMPARE(render("<p>Propriet\xe0 {{V}}</p>", {{"V", "x"}}), QString::fromUtf8("Proprietà x"));
    // A UTF-8 byte order mark makes the same word decode as UTF-8.
    QCOMPARE(render("\xef\xbb\xbf<p>Propriet\xc3\xa0</p>", {}), QString::fromUtf8("Proprietà"));
}

void TestReport::pdf()
{
    writeTemplate("lungo.frf",
                  "<html><body><h1>{{FILTRO}}</h1><table>{{#records}}<tr><td>{{OCC_COGNOME}}</td></tr>{{/records}}"
                  "</table></body></html>");
    QVector<QVariantMap> rows;
    // 150 rows numbered with three zero-padded digits (i = 7 gives COGNOME007), enough for more
    // than one page.
    for (int i = 0; i < 150; ++i)
        rows << QVariantMap{{"OCC_COGNOME", QStringLiteral("COGNOME%1").arg(i, 3, 10, QLatin1Char('0'))}};
    Report r(dir_.path());
    r.setVariable("FILTRO", "Ditte");
    r.setDataset(rows);
    QVERIFY(r.load("lungo.frf"));
    QVERIFY(r.render());
    QVERIFY(r.document()->pageCount() > 1);

    const QString path = dir_.filePath("out.pdf");
    QVERIFY2(r.writePdf(path), qPrintable(r.errorString()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.size() > 0);
    // A PDF file begins with the bytes %PDF-.
    QVERIFY(f.read(5) == "%PDF-");

    // A missing folder fails with a message that names both the file and the folder.
    QVERIFY(!r.writePdf(dir_.filePath("no/such/folder/out.pdf")));
    QVERIFY2(r.errorString().contains("out.pdf"), qPrintable(r.errorString()));
    QVERIFY2(r.errorString().contains("la cartella " + dir_.filePath("no/such/folder") + " non esiste."), qPrintable(r.errorString()));
    // A folder given as the path is refused too.
    QVERIFY(!r.writePdf(dir_.path()));
    QVERIFY2(r.errorString().endsWith("è una cartella: indicare il nome di un file."), qPrintable(r.errorString()));

    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    // Without pdftotext the test ends as skipped, after the checks above have already passed.
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QProcess p;
    // -layout keeps the page's arrangement, and - sends the text to standard output.
    p.start(pdftotext, {"-layout", path, "-"});
    QVERIFY(p.waitForFinished(-1));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(text.contains("Ditte"), qPrintable(text.left(500)));
    QVERIFY(text.contains("COGNOME000"));
    QVERIFY(text.contains("COGNOME149"));
    // pdftotext ends every page with a form feed.
    const int pages = text.count(QChar('\f'));
    QVERIFY(pages >= 2);
    // section() with the same start and end index takes the text of one page; page 1 is the text
    // before the first form feed. Each page must hold the footer for its own number and for the
    // total.
    for (int page = 1; page <= pages; ++page)
        QVERIFY2(text.section(QChar('\f'), page - 1, page - 1).contains(report::pageFooter(page, pages)),
                 qPrintable(QString::number(page)));
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
