// The spreadsheet export of a tab, from a real database, read back by xlrd as another program
// would read it: the layout, the columns by kind of occupant, a long tab over several sheets,
// stopping, the workspace's button and the command line.
#include "support/clirun.h"
#include "support/rollstation.h"

#include "core/progress.h"
#include "core/rolltabs.h"
#include "roll/xlsexport.h"

#include <QAction>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTabBar>
#include <QTableView>
#include "support/xlsread.h"

#include <QtTest>

namespace {

// Every read-back in this file goes through here, so each test passes xlsread the same second
// argument.
QJsonArray readBack(const QString &path) { return xlsread::readBack(path, 50); }
using xlsread::describe;

// The expected opening rows in describe's form: the eight headings, then a row of eight empty
// cells before the first record. The row counts in overSeveralSheets and commandLine include both
// rows (2 + records). A tab with no records is compared against headingsOnly instead, which has no
// empty row.
const QString Headings = QStringLiteral("Codice Fiscale,Cognome,Nome,Ragione Sociale,Indirizzo,N. civico,Interno,Scala | ,,,,,,,");

// Year 2010 (ANNUALITA_ID 2): a person who also has a company name, a company, a record whose
// kind was never set, and a person of 2009 that no tab of 2010 shows.
struct Fixture : RollStation {
    // The extra statements run after the base rows, so they can rely on ENTI and both ANNUALITA
    // rows existing. overSeveralSheets uses this to add its generated records.
    explicit Fixture(const QStringList &more = {})
    {
        // OCC_PERSONA sets each occupant's kind, and the expected rows show what each kind keeps.
        // Record 1 (kind 1) keeps surname and name but not its company name. Record 2 (kind 2) has
        // only the company name. Record 3 (kind null) comes out like a company, with its company
        // name and no surname or name. Record 4 belongs to year 1 (2009).
        QStringList sql{
            "insert into ENTI (ENTE_ID, ENTE_CODICE) values (1, 'D704')",
            "insert into ANNUALITA (ANNUALITA_ID, ANNO) values (1, 2009)",
            "insert into ANNUALITA (ANNUALITA_ID, ANNO) values (2, 2010)",
            "insert into RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_PERSONA, OCC_CODICE_FISCALE, OCC_COGNOME, OCC_NOME, "
            "OCC_RAGSOC, INDIRIZZO, NUM_CIVICO, INTERNO, SCALA) values (1, 2, 'C', 1, 'RSSNCC70A01D704K', 'Rossi', "
            "'Niccolò', 'Rossi impianti', 'Via Forlì', '007', '01', 'B')",
            "insert into RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_PERSONA, OCC_CODICE_FISCALE, OCC_COGNOME, OCC_NOME, "
            "OCC_RAGSOC, INDIRIZZO, NUM_CIVICO) values (2, 2, 'C', 2, '00606620409', null, null, 'Caffè Àncora srl', "
            "'Piazza Aurelio Saffi', '1')",
            "insert into RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_PERSONA, OCC_CODICE_FISCALE, OCC_COGNOME, OCC_NOME, "
            "OCC_RAGSOC, INDIRIZZO) values (3, 2, 'C', null, 'VRDGPP80A01H501Z', 'Verdi', 'Giuseppe', 'Verdi & figli', "
            "'Corso della Repubblica')",
            "insert into RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_PERSONA, OCC_CODICE_FISCALE, OCC_COGNOME, OCC_NOME) "
            "values (4, 1, 'C', 1, 'BNCLRA60A41D704X', 'Bianchi', 'Laura')"};
        open(sql + more, 2010, 0);
    }
    // Creates the folder on each call; mkpath also succeeds when the folder already exists. Tests
    // list this folder and expect only export files in it.
    QString out() const
    {
        const QString dir = folder.filePath(QStringLiteral("out"));
        QDir().mkpath(dir);
        return dir;
    }
    // Every export is for year id 2 (2010), and the tab is looked up by its visible name. With no
    // progress object, nothing is reported and nothing can stop the run.
    xlsexport::Outcome exportTab(const QString &tab, Progress *progress = nullptr)
    {
        return xlsexport::exportTab(*dm, Annuality{2, 2010}, xlsexport::tabNamed(tab), out(), progress);
    }
};

// Records what the export reports; stops when asked after a number of records.
class Recorder : public Progress {
public:
    // A negative stopAfter never asks to stop.
    explicit Recorder(int stopAfter = -1) : stopAfter_(stopAfter) {}
    void setMaximum(int max) override { maximum = max; }
    void setValue(int value) override { values << value; }
    void reset() override { ++resets; }
    // Counts each question and answers true from question stopAfter + 1 on. With stopAfter 1, the
    // first call compares 0 >= 1 (false) and the second 1 >= 1 (true). With -1 the &&
    // short-circuits, so asked_ never grows.
    bool stopRequested() override { return stopAfter_ >= 0 && asked_++ >= stopAfter_; }

    // Stays -1 unless the export calls setMaximum.
    int maximum = -1;
    // Every value reported, in call order, so tests can check that they rise and where they end.
    QList<int> values;
    int resets = 0;

private:
    int stopAfter_;
    int asked_ = 0;
};

}  // namespace

class TestXlsExport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fileName_data();
    void fileName();
    void tabs_data();
    void tabs();
    void overSeveralSheets();
    void stopLeavesNoFile();
    void workspaceButton();
    void workspaceCancelled();
    void commandLine();
};

// Skips the whole class when xlrd is missing, including fileName, which does not read a file back.
void TestXlsExport::initTestCase()
{
    if (!xlsread::hasXlrd())
        QSKIP(XLRD_MISSING_TEXT);
}

void TestXlsExport::fileName_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    // The name is the folder plus export_ and the time as ddMMyyyy-HHmmss. The second row shows
    // that a trailing separator is not doubled.
    QTest::newRow("folder") << "/home/ufficio/export" << "/home/ufficio/export/export_05032009-143012.xls";
    QTest::newRow("folder ending with a separator") << "/home/ufficio/" << "/home/ufficio/export_05032009-143012.xls";
    QTest::newRow("root") << "/" << "/export_05032009-143012.xls";
}

void TestXlsExport::fileName()
{
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    // The second check uses an evening time with single-digit minutes and seconds, which must come
    // out on the 24-hour clock and padded to two digits.
    QCOMPARE(xlsexport::fileName(folder, QDateTime(QDate(2009, 3, 5), QTime(14, 30, 12))), expected);
    // hours 00-23, every part two digits
    QCOMPARE(QFileInfo(xlsexport::fileName(folder, QDateTime(QDate(2010, 12, 31), QTime(23, 5, 9)))).fileName(),
             QStringLiteral("export_31122010-230509.xls"));
}

// For Rossi, the Ragione Sociale column is empty although the record has a company name. For the
// company and for Verdi, Cognome and Nome are empty.
void TestXlsExport::tabs_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("expected");
    // nulls first in the tab's order: the company, then Rossi, then Verdi
    QTest::newRow("Completi: each kind of occupant")
        << "Completi"
        << "Korvalen export: " + Headings +
               " | 00606620409,,,Caffè Àncora srl,Piazza Aurelio Saffi,1,,"
               " | RSSNCC70A01D704K,Rossi,Niccolò,,Via Forlì,007,01,B"
               " | VRDGPP80A01H501Z,,,Verdi & figli,Corso della Repubblica,,,";
    // the kind decides the columns, not the tab: the person with a company name is a person
    QTest::newRow("Ditte: the records with a company name")
        << "Ditte"
        << "Korvalen export: " + Headings +
               " | 00606620409,,,Caffè Àncora srl,Piazza Aurelio Saffi,1,,"
               " | RSSNCC70A01D704K,Rossi,Niccolò,,Via Forlì,007,01,B"
               " | VRDGPP80A01H501Z,,,Verdi & figli,Corso della Repubblica,,,";
    // No empty row follows the headings when the tab has no records.
    const QString headingsOnly = QStringLiteral("Korvalen export: Codice Fiscale,Cognome,Nome,Ragione Sociale,"
                                                "Indirizzo,N. civico,Interno,Scala");
    // None of the 2010 records falls in this tab.
    QTest::newRow("an empty tab: the headings") << "E-H" << headingsOnly;
    // Bianchi is a record of 2009
    QTest::newRow("A-D: the year's own records only") << "A-D" << headingsOnly;
}

// Checks four things: the export reports Written, the file lands directly in the out folder, its
// name follows the timestamp pattern, and its content matches the expected rows.
void TestXlsExport::tabs()
{
    QFETCH(QString, tab);
    QFETCH(QString, expected);
    Fixture f;
    const xlsexport::Outcome out = f.exportTab(tab);
    QCOMPARE(int(out.kind), int(xlsexport::Outcome::Kind::Written));
    // Compares absolute forms, so a relative path or a trailing separator on either side does not
    // cause a false mismatch.
    QCOMPARE(QFileInfo(out.file).absolutePath(), QFileInfo(f.out()).absoluteFilePath());
    QVERIFY2(QRegularExpression(QStringLiteral("^export_\\d{8}-\\d{6}\\.xls$")).match(QFileInfo(out.file).fileName()).hasMatch(),
             qPrintable(out.file));
    QCOMPARE(describe(readBack(out.file)), expected);
}

// Ids start at 100 to stay clear of the fixture's ids 1 to 4. LPAD to five digits makes the
// surnames sort in numeric order. NUM_CIVICO is '0' followed by the counter, so record 0 gives
// "00" and record 65533 gives "065533".
void TestXlsExport::overSeveralSheets()
{
    // 70,000 people A00000..A69999 in the "A-D" tab's order, generated by the server
    Fixture f({QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 70000) DO BEGIN "
                              "INSERT INTO RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_PERSONA, OCC_CODICE_FISCALE, "
                              "OCC_COGNOME, OCC_NOME, NUM_CIVICO) VALUES (:I + 100, 2, 'B', 1, 'CF' || :I, "
                              "'A' || LPAD(CAST(:I AS VARCHAR(5)), 5, '0'), 'Nome', '0' || :I); I = I + 1; END END")});
    Recorder progress;
    const xlsexport::Outcome out = f.exportTab(QStringLiteral("A-D"), &progress);
    QCOMPARE(int(out.kind), int(xlsexport::Outcome::Kind::Written));
    QCOMPARE(out.records, 70000);
    QCOMPARE(progress.maximum, 70000);
    QVERIFY(!progress.values.isEmpty());
    // The last value equals the maximum, so the bar ends full, and the values never go back.
    QCOMPARE(progress.values.last(), 70000);
    QVERIFY(std::is_sorted(progress.values.begin(), progress.values.end()));
    QVERIFY2(progress.values.size() < 70000, "the bar moves at a steady pace, not at every record");

    const QJsonArray sheets = readBack(out.file);
    // 70,000 records overflow one sheet. 65,534 records plus the 2 opening rows fill the first
    // sheet's 65,536 rows, and the remaining 4,466 records plus 2 repeated opening rows give the
    // second sheet 4,468 rows.
    QCOMPARE(sheets.size(), 2);
    // 65,534 records under the headings of the first sheet, the other 4,466 on the second
    QCOMPARE(sheets[0][QLatin1String("nrows")].toInt(), 65536);
    QCOMPARE(sheets[1][QLatin1String("nrows")].toInt(), 4466 + 2);
    // The second sheet's name gains " (2)" and repeats the headings; each sheet is checked by its
    // first and last record.
    QCOMPARE(describe(sheets[0]), "Korvalen export: " + Headings + " | CF0,A00000,Nome,,,00,, | CF65533,A65533,Nome,,,065533,,");
    QCOMPARE(describe(sheets[1]),
             "Korvalen export (2): " + Headings + " | CF65534,A65534,Nome,,,065534,, | CF69999,A69999,Nome,,,069999,,");
}

// Recorder(1) lets the first question pass and asks to stop at the second. The export must then
// report Stopped, leave no file (hidden ones included), and reset the progress exactly once.
void TestXlsExport::stopLeavesNoFile()
{
    Fixture f;
    Recorder progress(1);
    const xlsexport::Outcome out = f.exportTab(QStringLiteral("Completi"), &progress);
    QCOMPARE(int(out.kind), int(xlsexport::Outcome::Kind::Stopped));
    QCOMPARE(QDir(f.out()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(progress.resets, 1);
}

// "Esporta in Excel" (Ctrl+E) on the "Ditte" tab: the folder chosen from the program folder,
// the tab's records, the closing message, the folder shown, the list back on its first record.
void TestXlsExport::workspaceButton()
{
    Fixture f;
    f.ws->show();
    f.ws->tabs->setCurrentIndex(xlsexport::tabNamed(QStringLiteral("Ditte")));
    // Leaves the list off its first record, so the later check that it is back at index 0 proves
    // the export moved it.
    f.dm->IBttRUOLO->moveTo(1);
    QVERIFY(f.ws->aEsporta->isEnabled());
    // Queues the answer that the folder dialog will get.
    f.desktop.answerNext(f.out());
    // from the keyboard
    f.ws->activateWindow();
    // The window must be active before the key click, or Ctrl+E never reaches the grid and the
    // shortcut does not fire.
    QVERIFY(QTest::qWaitForWindowActive(f.ws.get()));
    f.ws->grid->setFocus();
    QTest::keyClick(f.ws->grid, Qt::Key_E, Qt::ControlModifier);

    // Expects exactly two desktop requests in order: the folder dialog, with its caption and the
    // program folder as starting point, then opening the chosen folder.
    QCOMPARE(f.desktop.requests.size(), 2);
    QCOMPARE(f.desktop.requests[0].kind, QStringLiteral("folder"));
    QCOMPARE(f.desktop.requests[0].args, (QStringList{QStringLiteral("Cartella di destinazione"), f.dm->programDir()}));
    QCOMPARE(f.desktop.requests[1].kind, QStringLiteral("explore"));
    QCOMPARE(f.desktop.requests[1].args, QStringList{f.out()});

    const QStringList files = QDir(f.out()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    const QString file = QDir(f.out()).filePath(files.first());
    QCOMPARE(f.prompter.shown.size(), 1);
    QCOMPARE(f.prompter.shown[0].caption, QStringLiteral("Esportazione in Excel"));
    QCOMPARE(f.prompter.shown[0].icon, PromptMessage::Icon::Information);
    // The message shows the path with the platform's native separators, built from the single file
    // found in the folder.
    QCOMPARE(f.prompter.shown[0].text,
             QStringLiteral("Il file ") + QDir::toNativeSeparators(file) + QStringLiteral(" è stato creato nella posizione indicata."));
    QCOMPARE(describe(readBack(file)), "Korvalen export: " + Headings +
                                           " | 00606620409,,,Caffè Àncora srl,Piazza Aurelio Saffi,1,,"
                                           " | RSSNCC70A01D704K,Rossi,Niccolò,,Via Forlì,007,01,B"
                                           " | VRDGPP80A01H501Z,,,Verdi & figli,Corso della Repubblica,,,");
    // back on the tab's first record, the window's commands back
    QCOMPARE(f.dm->IBttRUOLO->currentIndex(), 0);
    QVERIFY(f.ws->aEsporta->isEnabled());
    QVERIFY(!f.ws->aStop->isEnabled());
}

// An empty folder answer means the dialog was cancelled: the export stops after that one request,
// with no message and no file.
void TestXlsExport::workspaceCancelled()
{
    Fixture f;
    f.ws->show();
    f.desktop.answerNext(QString());
    f.ws->aEsporta->trigger();
    QCOMPARE(f.desktop.requests.size(), 1);
    QVERIFY(f.prompter.shown.isEmpty());
    QCOMPARE(QDir(f.out()).entryList(QDir::Files), QStringList());
}

void TestXlsExport::commandLine()
{
    Fixture f;
    // Only the separate CLI process touches the database from here on.
    f.ws.reset();
    f.editor.reset();
    f.picker.reset();
    f.dm.reset();   // the command line attaches on its own
    const QStringList connection = {QStringLiteral("--database"), f.db.path(), QStringLiteral("--user"), QStringLiteral("SYSDBA")};
    // The tab is given in lower case and still matches "Ditte", as the expected rows show.
    const Run run = runCli(QStringList{QStringLiteral("export"), QStringLiteral("--year"), QStringLiteral("2010"),
                                       QStringLiteral("--tab"), QStringLiteral("ditte"), QStringLiteral("--out"), f.out()} +
                           connection);
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Standard output holds one path per written file; here there must be exactly one, and it must
    // be the only file in the folder.
    const QStringList listed = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(listed.size(), 1);
    QCOMPARE(QDir(f.out()).entryList(QDir::Files), QStringList{QFileInfo(listed[0]).fileName()});
    QCOMPARE(describe(readBack(listed[0])), "Korvalen export: " + Headings +
                                                " | 00606620409,,,Caffè Àncora srl,Piazza Aurelio Saffi,1,,"
                                                " | RSSNCC70A01D704K,Rossi,Niccolò,,Via Forlì,007,01,B"
                                                " | VRDGPP80A01H501Z,,,Verdi & figli,Corso della Repubblica,,,");

    // "Tutti" when no tab is named: every record of the year
    const Run all = runCli(QStringList{QStringLiteral("export"), QStringLiteral("--year"), QStringLiteral("2010"),
                                       QStringLiteral("--out"), f.folder.path()} +
                           connection);
    QVERIFY2(all.finished && all.exitCode == 0, qPrintable(all.err));
    // 2 opening rows plus the three 2010 records; Bianchi of 2009 is left out.
    QCOMPARE(readBack(all.out.trimmed())[0][QLatin1String("nrows")].toInt(), 2 + 3);

    const Run unknown = runCli(QStringList{QStringLiteral("export"), QStringLiteral("--year"), QStringLiteral("2010"),
                                           QStringLiteral("--tab"), QStringLiteral("Nessuna"), QStringLiteral("--out"), f.out()} +
                               connection);
    // An unknown tab name ends with exit code 2 and names the tab on standard error.
    QCOMPARE(unknown.exitCode, 2);
    QVERIFY2(unknown.err.contains(QStringLiteral("Scheda sconosciuta: Nessuna")), qPrintable(unknown.err));
}

QTEST_MAIN(TestXlsExport)
#include "tst_xlsexport.moc"
