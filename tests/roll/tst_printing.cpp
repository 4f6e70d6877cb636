// The printed documents from the workspace, the record editor and the command line, on a real
// database, with the delivered templates (or a small one where the exact values matter): what
// each document receives, what the rendered text holds, the editor's row around "Stampa
// scheda", a missing template, and the PDF the command line writes.
#include "support/clirun.h"
#include "support/rollstation.h"
#include "support/showings.h"

#include "core/rolltabs.h"
#include "report/report.h"
#include "roll/printdocument.h"
#include "roll/rollprint.h"
#include "ui/reportpreview.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QtTest>

namespace {

// Year 2010: a complete person, a company and an incomplete record with a domicile.
const char *const kSetup[] = {
    "insert into ENTI (ENTE_ID, ENTE_CODICE, ENTE_DENOMINAZIONE_1) values (1, 'M999', 'COMUNE DI RIVALTA LIGURE')",
    "insert into ANNUALITA (ANNUALITA_ID, ANNO) values (2, 2010)",
    "insert into RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_PERSONA, OCC_CODICE_FISCALE, OCC_COGNOME, OCC_NOME, "
    "TITOLO_OCCUPAZIONE, NATURA_OCCUPAZIONE, OCC_DATA_INIZIO, OCC_DATA_FINE, IMM_DEST_USO, CAT_TIPO_UNITA, CAT_FOGLIO, "
    "CAT_PARTICELLA, INDIRIZZO, NUM_CIVICO) values (1, 2, 'C', 1, 'RSSMRA70A01H501U', 'ROSSI', 'MARIO', '1', '2', "
    "'2009-01-15', '2009-03-05', '1', 'F', '12', '345', 'VIA ROMA', '7')",
    "insert into RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_PERSONA, OCC_CODICE_FISCALE, OCC_RAGSOC, OCC_COMUNE_SEDE, "
    "OCC_PROV_SEDE) values (2, 2, 'C', 2, '09876543210', 'BETA SPA', 'FORLI', 'FC')",
    "insert into RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_PERSONA, OCC_CODICE_FISCALE, OCC_COGNOME, OCC_NOME, "
    "IMM_DEST_USO, DOM_INDIRIZZO, DOM_NUMCIV, DOM_KM, DOM_CITTA, DOM_CAP, DOM_PROV) values (3, 2, 'B', 1, "
    "'BNCLRA60A41H501X', 'BIANCHI', 'LAURA', '1', 'VIA APPIA NUOVA', '120', '12', 'h501', '00179', 'RM')",
    "CREATE EXCEPTION E_RIFIUTO 'valore rifiutato dal database'",
    "CREATE TRIGGER T_RUOLO_RIFIUTO FOR RUOLO BEFORE INSERT OR UPDATE AS BEGIN "
    "IF (NEW.OCC_COGNOME = 'RIFIUTATO') THEN EXCEPTION E_RIFIUTO; END",
};

// What a preview showed: its caption and the rendered document's text.
struct Shown {
    // The preview's windowTitle at the moment it would have been shown, e.g. "Elenco - Ditte" or
    // "Questionario".
    QString title;
    // Plain text of the document held by printdocument::programReport when the preview runs, or
    // "(nessun documento)" when the report has none.
    QString text;
};

// Extends RollStation with the 2010 rows of kSetup, the three delivered templates copied into the
// test's folder, and a replacement for printdocument::runPreview. Instead of showing a window,
// that replacement records each preview's caption and the program report's text in shown, so a
// test reads what was printed right after the action that printed it.
struct Fixture : RollStation {
    // The tab index is passed on to open(); tab 8 is also the one questionnaireWithoutDomicileAsks
    // reapplies with applyTab(8).
    explicit Fixture(int tab = 8)
    {
        QStringList setup;
        for (const char *s : kSetup)
            setup << QString::fromUtf8(s);
        open(setup, 2010, tab);
        // QFile::copy does not overwrite an existing file, so these delivered copies only land in
        // a fresh folder; writeTemplate later replaces one with Truncate where exact output
        // matters.
        for (const char *name : {rollprint::ListTemplate, rollprint::SheetTemplate, rollprint::QuestionnaireTemplate})
            QFile::copy(QStringLiteral(KORVALEN_DOCUMENTS_DIR "/") + QLatin1String(name), folder.filePath(QLatin1String(name)));
        // The lambda captures this and appends to shown, one entry per preview, in the order the
        // previews were requested.
        printdocument::runPreview = [this](ReportPreview &preview) {
            const QTextDocument *doc = printdocument::programReport(*dm).document();
            shown << Shown{preview.windowTitle(), doc ? doc->toPlainText() : QStringLiteral("(nessun documento)")};
        };
    }
    // The replacement captured this, so it is swapped for a no-op before the Fixture dies; a later
    // print would otherwise call into a destroyed object.
    ~Fixture() { printdocument::runPreview = [](ReportPreview &) {}; }

    // Overwrites one template in the folder. A failing QVERIFY here only returns from this helper,
    // not from the calling test.
    void writeTemplate(const char *name, const QByteArray &text)
    {
        QFile f(folder.filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // The workspace shown and active on the tab, as a clerk has it.
    void showTab(const QString &caption)
    {
        // Key sequences go to the focused widget of an active window, so the workspace is shown
        // and made active before any shortcut is pressed.
        ws->show();
        ws->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(ws.get()));
        // The caption is turned into the tab's index through rolltabs::tabCaptions(); an unknown
        // caption gives -1 and fails here.
        const int tab = rolltabs::tabCaptions().indexOf(caption);
        QVERIFY(tab >= 0);
        ws->tabs->setCurrentIndex(tab);
        // Focus on the grid, so a later press() lands where the clerk's keys would.
        ws->grid->setFocus();
    }
    // The keys typed into the window's focus, once it is active.
    static void press(QWidget *window, const QKeySequence &keys)
    {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // Falls back to the window itself when nothing in it has focus yet.
        QWidget *focus = window->focusWidget() ? window->focusWidget() : window;
        QTest::keySequence(focus, keys);
    }
    // The questionnaire of the record, through the editor as the clerk opens it.
    void questionnaire(int ruoloId)
    {
        // The callback given to s.then calls questionario and then reject, so the editor closes
        // without saving after the questionnaire is printed.
        Showings s(editor.get());
        s.then([this] {
            editor->questionario();
            editor->reject();
        });
        // The dataset must stand on the record before apri, since the editor opens on the current
        // row.
        QVERIFY(dm->IBttRUOLO->locate(QStringLiteral("RUOLO_ID"), ruoloId));
        ws->apri();
        QCOMPARE(s.unexpected, 0);
    }

    QList<Shown> shown;
};

// The text with its runs of blanks and line breaks as one blank.
QString simplified(const QString &text) { return QString(text).replace(QChar::LineSeparator, QLatin1Char(' ')).simplified(); }

}  // namespace

// Each slot builds its own Fixture, and so its own database and folder; the _data slots feed rows
// to the slot of the same name.
class TestPrinting : public QObject {
    Q_OBJECT

private slots:
    void listOfTheTab_data();
    void listOfTheTab();
    void eachDocumentSeesOnlyItsOwnVariables();
    void deliveredTemplates_data();
    void deliveredTemplates();
    void sheetOfAnEmptyTab();
    void sheetFromTheEditor();
    void sheetFromTheEditorRefused();
    void questionnaireFromTheEditor();
    void missingTemplate();
    void longListAsksFirst();
    void questionnaireWithoutDomicileAsks();
    void previewWindow();
    void commandLinePdf();
};

void TestPrinting::listOfTheTab_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("expected");
    // Expected text is the tab caption (FILTRO), a colon, then for each record its company name or
    // surname followed by the first name, after simplified().
    QTest::newRow("Ditte: only the company") << "Ditte" << "Ditte: BETA SPA";
    QTest::newRow("A-D") << "A-D" << "A-D: BIANCHI LAURA";
    QTest::newRow("Incompleti") << "Incompleti" << "Incompleti: BIANCHI LAURA";
    // the tab's order: no surname first
    QTest::newRow("Completi, in the tab's order") << "Completi" << "Completi: BETA SPA ROSSI MARIO";
    // No records means the section between {{#records}} and {{/records}} is never rendered,
    // leaving only "E-H:".
    QTest::newRow("an empty tab prints an empty list") << "E-H" << "E-H:";
}

void TestPrinting::listOfTheTab()
{
    QFETCH(QString, tab);
    QFETCH(QString, expected);
    Fixture f;
    // For the company the template gives "Ditte: BETA SPA " (empty surname, a blank, empty name);
    // simplified() trims that to "Ditte: BETA SPA".
    f.writeTemplate(rollprint::ListTemplate, "<p>{{FILTRO}}:{{#records}} {{OCC_RAGSOC}}{{OCC_COGNOME}} {{OCC_NOME}}{{/records}}</p>");
    f.showTab(tab);
    // The current row is moved to the last record before printing, so the check at the end shows
    // that printing the list leaves the position alone.
    f.dm->IBttRUOLO->last();
    const int current = f.dm->IBttRUOLO->currentIndex();
    // Ctrl+Shift+P prints the list of the tab; Ctrl+P, in sheetOfAnEmptyTab, prints the sheet.
    Fixture::press(f.ws.get(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    QCOMPARE(f.shown.size(), 1);
    QCOMPARE(f.shown[0].title, QStringLiteral("Elenco - ") + tab);
    QCOMPARE(simplified(f.shown[0].text), expected);
    // the list stays where it was
    QCOMPARE(f.dm->IBttRUOLO->currentIndex(), current);
    QVERIFY(f.messages().isEmpty());
}

void TestPrinting::eachDocumentSeesOnlyItsOwnVariables()
{
    Fixture f;
    // The same probe goes into all three templates, so each blank slot shows a variable the
    // document does not supply, while SISTEMA.ENTE is filled in every one.
    const QByteArray probe = "<p>[{{FILTRO}}|{{ENTE}}|{{DENOMINAZIONE}}|{{KM}}|{{SISTEMA.ENTE}}]{{#records}}{{/records}}"
                             "{{#questionario}}{{/questionario}}</p>";
    for (const char *name : {rollprint::ListTemplate, rollprint::SheetTemplate, rollprint::QuestionnaireTemplate})
        f.writeTemplate(name, probe);
    f.showTab(QStringLiteral("Tutti"));
    f.questionnaire(3);
    f.ws->stampaElenco();
    f.ws->stampa();
    // shown[0] is the questionnaire of record 3, shown[1] the list (stampaElenco), shown[2] the
    // sheet (stampa). Only the questionnaire fills ENTE, DENOMINAZIONE and KM, and only the list
    // fills FILTRO.
    QCOMPARE(f.shown.size(), 3);
    QCOMPARE(simplified(f.shown[0].text), QStringLiteral("[|COMUNE DI RIVALTA LIGURE|BIANCHI LAURA|Km 12|COMUNE DI RIVALTA LIGURE]"));
    QCOMPARE(simplified(f.shown[1].text), QStringLiteral("[Tutti||||COMUNE DI RIVALTA LIGURE]"));
    QCOMPARE(simplified(f.shown[2].text), QStringLiteral("[||||COMUNE DI RIVALTA LIGURE]"));
}

void TestPrinting::deliveredTemplates_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<int>("record");
    QTest::addColumn<QStringList>("expected");
    // The list is expected to show dates as dd/MM/yyyy, e.g. '2009-01-15' as 15/01/2009, and to
    // carry today's date in the same format.
    QTest::newRow("list") << "elenco" << 1
                          << QStringList{"COMUNE DI RIVALTA LIGURE", "Tutti", "ROSSI", "MARIO", "BETA SPA", "BIANCHI",
                                         "RSSMRA70A01H501U", "VIA ROMA", "15/01/2009", "05/03/2009",
                                         QDate::currentDate().toString("dd/MM/yyyy")};
    QTest::newRow("sheet") << "scheda" << 1
                           << QStringList{"COMUNE DI RIVALTA LIGURE", "ROSSI", "MARIO", "RSSMRA70A01H501U", "15/01/2009",
                                          "05/03/2009", "Proprietà", "Fabbricati", "VIA ROMA", "345"};
    // Record 3's domicile is expected with DOM_KM 12 as "Km 12", the lower-case city code 'h501'
    // as "Roma" and the province in brackets. The final line appears because the record has no
    // INDIRIZZO.
    QTest::newRow("questionnaire") << "quest" << 3
                                   << QStringList{"COMUNE DI RIVALTA LIGURE", "BIANCHI LAURA", "VIA APPIA NUOVA", "120",
                                                  "Km 12", "00179", "Roma", "(RM)", "Titolo occupazione",
                                                  "[ ] Proprietà", "Data inizio occupazione", "Scala",
                                                  "Immobile: ubicazione non indicata – codice fiscale / P.IVA "
                                                  "dell'occupante: BNCLRA60A41H501X."};
}

void TestPrinting::deliveredTemplates()
{
    QFETCH(QString, document);
    QFETCH(int, record);
    QFETCH(QStringList, expected);
    // No writeTemplate: these rows run against the delivered templates the Fixture copied.
    Fixture f;
    f.showTab(QStringLiteral("Tutti"));
    QVERIFY(f.dm->IBttRUOLO->locate(QStringLiteral("RUOLO_ID"), record));
    // The list and the sheet go through the workspace's actions on the located record; the
    // questionnaire goes through the editor.
    if (document == QLatin1String("elenco"))
        f.ws->aStampaElenco->trigger();
    else if (document == QLatin1String("scheda"))
        f.ws->aStampa->trigger();
    else
        f.questionnaire(record);
    QVERIFY2(f.messages().isEmpty(), qPrintable(f.messages().join('|')));
    QCOMPARE(f.shown.size(), 1);
    const QString text = simplified(f.shown[0].text);
    for (const QString &e : expected)
        QVERIFY2(text.contains(e), qPrintable(e + QStringLiteral(" not in: ") + text));
    if (document == QLatin1String("quest")) {
        // only what the record lacks: it has a use
        QVERIFY(!text.contains(QStringLiteral("Uso abitativo")));
    }
}

void TestPrinting::sheetOfAnEmptyTab()
{
    Fixture f;
    f.showTab(QStringLiteral("E-H"));
    // On a tab with no rows, the sheet shortcut prints nothing and shows no message.
    Fixture::press(f.ws.get(), QKeySequence(Qt::CTRL | Qt::Key_P));
    QCOMPARE(f.shown.size(), 0);
    QVERIFY(f.messages().isEmpty());
}

// "Stampa scheda" prints what is on screen, posted without checks, and gives the row back in
// edit: nothing is committed, and "Annulla" still discards everything.
void TestPrinting::sheetFromTheEditor()
{
    Fixture f;
    Showings s(f.editor.get());
    Dataset::State after = Dataset::State::Inactive;
    QString onScreen;
    s.then([&] {
        Fixture::type(f.edit("OCC_COGNOME"), QStringLiteral("ROSSINI"));
        // Clearing the fiscal code would fail the editor's checks, so a preview here shows
        // printing posts without them.
        f.edit("OCC_CODICE_FISCALE")->clear();   // would be refused by the checks
        // a button's key clicks it a moment later, as a click shows
        Fixture::press(f.editor.get(), QKeySequence(Qt::CTRL | Qt::Key_P));
        QTRY_COMPARE(f.shown.size(), 1);
        // The state and the edit text are read while the editor is still open, to show the row is
        // back in Edit with what was typed.
        after = f.dm->IBttRUOLO->state();
        onScreen = f.edit("OCC_COGNOME")->text();
        // Annulla on a modified record asks for confirmation; Yes discards the changes.
        f.prompter.answerNext(Prompter::Answer::Yes);
        f.editor->bAnnulla->click();
    });
    QVERIFY(f.dm->IBttRUOLO->locate(QStringLiteral("RUOLO_ID"), 1));
    f.ws->apri();
    QCOMPARE(s.unexpected, 0);
    QCOMPARE(f.shown.size(), 1);
    QVERIFY2(f.shown[0].text.contains(QStringLiteral("ROSSINI")), qPrintable(f.shown[0].text));
    QCOMPARE(after, Dataset::State::Edit);
    QCOMPARE(onScreen, QStringLiteral("ROSSINI"));
    // cancelled: the database has the record as it was
    QCOMPARE(f.stored(QStringLiteral("select OCC_COGNOME || '/' || OCC_CODICE_FISCALE from RUOLO where RUOLO_ID = 1")).toString(),
             QStringLiteral("ROSSI/RSSMRA70A01H501U"));
}

void TestPrinting::sheetFromTheEditorRefused()
{
    Fixture f;
    Showings s(f.editor.get());
    Dataset::State after = Dataset::State::Inactive;
    QString onScreen;
    s.then([&] {
        // T_RUOLO_RIFIUTO raises E_RIFIUTO for this surname on insert or update, so posting the
        // row before the sheet fails in the database.
        Fixture::type(f.edit("OCC_COGNOME"), QStringLiteral("RIFIUTATO"));
        // click() runs synchronously, so state and text can be read on the next lines without
        // waiting.
        f.editor->bStampaScheda->click();
        after = f.dm->IBttRUOLO->state();
        onScreen = f.edit("OCC_COGNOME")->text();
        f.editor->reject();
    });
    QVERIFY(f.dm->IBttRUOLO->locate(QStringLiteral("RUOLO_ID"), 1));
    f.ws->apri();
    // No preview is recorded, and the one message carries the exception text "valore rifiutato dal
    // database".
    QCOMPARE(f.shown.size(), 0);
    // the database's own message
    QCOMPARE(f.messages().size(), 1);
    QVERIFY2(f.messages()[0].contains(QStringLiteral("valore rifiutato dal database")), qPrintable(f.messages()[0]));
    QCOMPARE(after, Dataset::State::Edit);
    QCOMPARE(onScreen, QStringLiteral("RIFIUTATO"));
}

void TestPrinting::questionnaireFromTheEditor()
{
    Fixture f;
    // The first paragraph lays the address variables side by side; each questionario entry becomes
    // one paragraph with its Descr.
    f.writeTemplate(rollprint::QuestionnaireTemplate,
                    "<p>{{DENOMINAZIONE}}|{{INDIRIZZO}}|{{CIVICO}}|{{KM}}|{{CAP}}|{{CITTA}}|{{PROV}}</p>"
                    "{{#questionario}}<p>{{Descr}}</p>{{/questionario}}");
    Showings s(f.editor.get());
    s.then([&] {
        // what is typed counts, and nothing is posted
        Fixture::type(f.edit("SCALA"), QStringLiteral("B"));
        // 'd704' replaces the stored 'h501'; the expected first line shows "Forlì", so CITTA comes
        // from what is typed, not from the database.
        Fixture::type(f.edit("DOM_CITTA"), QStringLiteral("d704"));
        f.editor->bQuestionario->click();
        f.prompter.answerNext(Prompter::Answer::Yes);
        f.editor->bAnnulla->click();
    });
    QVERIFY(f.dm->IBttRUOLO->locate(QStringLiteral("RUOLO_ID"), 3));
    f.ws->apri();
    QCOMPARE(f.shown.size(), 1);
    QCOMPARE(f.shown[0].title, QStringLiteral("Questionario"));
    const QStringList lines = f.shown[0].text.split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("BIANCHI LAURA|VIA APPIA NUOVA|120|Km 12|00179|Forlì|(RM)"));
    // Unlike the delivered-template case for the same record, "Scala" is missing from the
    // questions because "B" was typed into SCALA.
    QCOMPARE(lines.mid(1), (QStringList{"Titolo occupazione", "Natura dell' occupazione", "Data inizio occupazione",
                                        "Data fine occupazione", "Tipo unità", "Sezione", "Foglio", "Particella o numero",
                                        "Subalterno", "Via/Piazza/Corso", "Numero civico", "Interno"}));
    // SCALA is still null (coalesce gives '-') and DOM_CITTA still 'h501', so neither typed value
    // was posted.
    QCOMPARE(f.stored(QStringLiteral("select coalesce(SCALA, '-') || DOM_CITTA from RUOLO where RUOLO_ID = 3")).toString(),
             QStringLiteral("-h501"));
}

// A template that is not there is named; the document is not printed, not even with the
// template of the document before.
void TestPrinting::missingTemplate()
{
    Fixture f;
    // The sheet is printed first, so the shared program report holds a document when the list
    // template goes missing.
    f.ws->stampa();
    QCOMPARE(f.shown.size(), 1);
    QVERIFY(QFile::remove(f.folder.filePath(QLatin1String(rollprint::ListTemplate))));
    f.ws->stampaElenco();
    QCOMPARE(f.shown.size(), 1);
    // The message names the missing file with native separators, and no second preview is
    // recorded.
    QCOMPARE(f.messages(), QStringList{QStringLiteral("Modello di stampa non trovato: ") +
                                       QDir::toNativeSeparators(f.folder.filePath(QLatin1String(rollprint::ListTemplate)))});
    // The report is left without a document rather than keeping the sheet printed before.
    QVERIFY(!printdocument::programReport(*f.dm).document());
}

// A list of thousands of records takes minutes: the clerk is asked first, and No prints nothing.
void TestPrinting::longListAsksFirst()
{
    Fixture f;
    // Inserts LargeList companies with keys 100 upwards, clear of keys 1 to 3, with the same
    // OCC_PERSONA as BETA SPA. With BETA SPA the Ditte tab then holds LargeList + 1 records.
    testdb::execute(testdb::embedded(f.db.path()),
                    QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                                   "insert into RUOLO (RUOLO_ID, ANNUALITA_ID, OCC_PERSONA, OCC_RAGSOC) "
                                   "values (100 + :i, 2, 2, 'DITTA ' || :i); i = i + 1; end end")
                        .arg(rollprint::LargeList));
    f.writeTemplate(rollprint::ListTemplate, "<p>{{#records}}{{OCC_RAGSOC}};{{/records}}</p>");
    f.showTab(QStringLiteral("Ditte"));
    f.prompter.answerNext(Prompter::Answer::No);
    f.ws->aStampaElenco->trigger();
    QCOMPARE(f.shown.size(), 0);
    QCOMPARE(f.prompter.shown.size(), 1);
    QCOMPARE(f.prompter.shown[0].caption, QStringLiteral("Stampa elenco"));
    // %L1 formats the count with the locale's digit grouping, matching the prompt's wording.
    QVERIFY2(f.prompter.shown[0].text.startsWith(QStringLiteral("L'elenco comprende %L1 record").arg(rollprint::LargeList + 1)),
             qPrintable(f.prompter.shown[0].text));
    // After No the report holds no document and the action is enabled again, so the clerk can
    // retry.
    QVERIFY(!printdocument::programReport(*f.dm).document());
    QVERIFY(f.ws->aStampaElenco->isEnabled());

    f.prompter.answerNext(Prompter::Answer::Yes);
    f.ws->aStampaElenco->trigger();
    QCOMPARE(f.shown.size(), 1);
    // Each record adds one ';' in this template, so the count equals the records printed:
    // LargeList plus BETA SPA.
    QCOMPARE(f.shown[0].text.count(QLatin1Char(';')), rollprint::LargeList + 1);
}

// A letter without the occupant's address cannot be posted: the clerk is asked first.
void TestPrinting::questionnaireWithoutDomicileAsks()
{
    Fixture f;
    Showings s(f.editor.get());
    s.then([&] {
        // The first click is answered No and prints nothing; the second is answered Yes and prints
        // one questionnaire.
        f.prompter.answerNext(Prompter::Answer::No);
        f.editor->bQuestionario->click();
        f.prompter.answerNext(Prompter::Answer::Yes);
        f.editor->bQuestionario->click();
        f.editor->reject();
    });
    // no domicile, and never saved as complete: no DENOMINAZIONE, the letter takes the record's names
    testdb::execute(testdb::embedded(f.db.path()), QStringLiteral("update RUOLO set OCC_PERSONA = null where RUOLO_ID = 1"));
    f.ws->applyTab(8);
    QVERIFY(f.dm->IBttRUOLO->locate(QStringLiteral("RUOLO_ID"), 1));
    f.ws->apri();
    // Two prompts, one per click, and one preview: only the Yes answer printed.
    QCOMPARE(f.prompter.shown.size(), 2);
    QCOMPARE(f.prompter.shown[0].caption, QStringLiteral("Questionario"));
    QVERIFY(f.prompter.shown[0].text.startsWith(QStringLiteral("Il domicilio dell'occupante non è indicato")));
    QCOMPARE(f.shown.size(), 1);
    // the property the letter is about
    QVERIFY2(simplified(f.shown[0].text).contains(QStringLiteral("Immobile: VIA ROMA, 7 – Fg. 12 Part. 345")),
             qPrintable(f.shown[0].text));
    QVERIFY2(simplified(f.shown[0].text).contains(QStringLiteral("ROSSI MARIO")), qPrintable(f.shown[0].text));
}

// The preview as the clerk gets it: the whole screen, a page number to go to, the PDF saved with
// a word that it is done, or a message saying why not.
void TestPrinting::previewWindow()
{
    Fixture f;
    report::Report &report = printdocument::programReport(*f.dm);
    // Fills the shared program report straight from prepareList for the Tutti tab of annuality 2,
    // year 2010, without going through the workspace's actions.
    QVERIFY(rollprint::prepareList(*f.dm, report, Annuality{2, 2010}, rolltabs::tabCaptions().indexOf("Tutti")).kind ==
            rollprint::Outcome::Kind::Ready);
    ReportPreview preview(report.document(), report.pageLayout(), QStringLiteral("Elenco - Tutti"), nullptr, &f.prompter);
    preview.show();
    QVERIFY(QTest::qWaitForWindowActive(&preview));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The window passes if its frame fits the available screen area or it is maximized; on failure
    // its position and size are printed.
    QVERIFY2(screen.contains(preview.frameGeometry()) || preview.isMaximized(), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(preview.x()).arg(preview.y()).arg(preview.width()).arg(preview.height())));
    QCOMPARE(preview.pageCount(), 1);
    // Ctrl+G in the preview is expected to move focus to the child named "pageBox".
    QTest::keySequence(preview.previewWidget(), QKeySequence(Qt::CTRL | Qt::Key_G));
    QCOMPARE(QApplication::focusWidget(), preview.findChild<QWidget *>(QStringLiteral("pageBox")));

    const QString pdf = f.folder.filePath(QStringLiteral("elenco.pdf"));
    QVERIFY(preview.saveAsPdf(pdf));
    QVERIFY(QFileInfo(pdf).size() > 0);
    QCOMPARE(f.prompter.shown.size(), 1);
    QCOMPARE(f.prompter.shown[0].icon, PromptMessage::Icon::Information);
    // The success message is information, with a carriage return between the sentence and the
    // path.
    QCOMPARE(f.prompter.shown[0].text, QStringLiteral("Il documento è stato salvato nel file:\r") + pdf);
    // Saving into folder "manca", which does not exist under the test folder, returns false and
    // adds a warning saying so.
    QVERIFY(!preview.saveAsPdf(f.folder.filePath(QStringLiteral("manca/elenco.pdf"))));
    QCOMPARE(f.prompter.shown.size(), 2);
    QCOMPARE(f.prompter.shown[1].icon, PromptMessage::Icon::Warning);
    QVERIFY2(f.prompter.shown[1].text.contains(QStringLiteral("non esiste")), qPrintable(f.prompter.shown[1].text));
    // The program report is shared through the dataset module, so it is emptied before the Fixture
    // goes away.
    report.clear();
}

void TestPrinting::commandLinePdf()
{
    // The PDF is read back with pdftotext; without it on the PATH the slot is skipped, not failed.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is missing: scripts/install-deps.sh test installs it");
    Fixture f;
    f.ws.reset();
    f.editor.reset();
    f.picker.reset();
    // The editor, picker and workspace go first, then dm, so the CLI process is the only user of
    // the database.
    f.dm.reset();   // the command line attaches on its own
    const QString pdf = f.folder.filePath(QStringLiteral("elenco ditte.pdf"));
    const QStringList connection = {QStringLiteral("--database"), f.db.path(), QStringLiteral("--user"), QStringLiteral("SYSDBA")};
    // The tab is given in lower case ("ditte"), while the expected caption in the PDF is "Ditte".
    Run r = runCli(QStringList{QStringLiteral("print"), QStringLiteral("--year"), QStringLiteral("2010"), QStringLiteral("--tab"),
                               QStringLiteral("ditte"), QStringLiteral("--pdf"), pdf} + connection);
    QVERIFY(r.finished);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // On success the command prints only the PDF path on standard output.
    QCOMPARE(r.out.trimmed(), pdf);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    const QString body = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(body.contains(QStringLiteral("BETA SPA")), qPrintable(body));
    QVERIFY2(body.contains(QStringLiteral("Ditte")), qPrintable(body));
    QVERIFY2(!body.contains(QStringLiteral("ROSSI")), qPrintable(body));
    // A footer of "Pagina 1 di 1" is expected for this one-company list.
    QVERIFY2(body.contains(QStringLiteral("Pagina 1 di 1")), qPrintable(body));

    // the whole year by default; a wrong tab is named
    r = runCli(QStringList{QStringLiteral("print"), QStringLiteral("--year"), QStringLiteral("2010"), QStringLiteral("--pdf"), pdf} +
               connection);
    QCOMPARE(r.exitCode, 0);
    // The same QProcess is restarted, this time without -layout, on the overwritten file.
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    const QString all = QString::fromUtf8(text.readAllStandardOutput());
    for (const char *name : {"ROSSI", "BIANCHI", "BETA SPA"})
        QVERIFY2(all.contains(QLatin1String(name)), qPrintable(all));
    r = runCli(QStringList{QStringLiteral("print"), QStringLiteral("--year"), QStringLiteral("2010"), QStringLiteral("--tab"),
                           QStringLiteral("Nessuna"), QStringLiteral("--pdf"), pdf} + connection);
    // An unknown tab ends with exit code 2 and names the tab on standard error.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(QStringLiteral("Scheda sconosciuta: Nessuna")), qPrintable(r.err));
}

QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
