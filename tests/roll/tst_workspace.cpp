// The annuality workspace, the record editor and the municipality windows on a real database.
#include "support/rollstation.h"
#include "support/testdb.h"

#include "admin/dlgenti.h"
#include "admin/dlgsellocalita.h"
#include "ui/captionbar.h"
#include "data/tdm.h"
#include "roll/dlgannualita.h"
#include "roll/dlgconfronto.h"
#include "roll/dlgcontrollo.h"
#include "roll/dlgruolo.h"
#include "core/rolltabs.h"

#include <QCheckBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabBar>
#include <QTimer>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QToolBar>
#include <QToolButton>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// One row for RUOLO; ANNUALITA_ID 1 is the 2009 year and 2 is 2010, as the fixture inserts them.
// Every text field, not only the two marked, goes through the fixture's empty-to-null rule, so ""
// in nome, ragsoc or cf is stored as null too.
struct Roll {
    int id;
    int annualita;
    QString stato;     // "" for null
    QString cognome;   // "" for null
    QString nome;
    QString ragsoc;
    QString cf;
};

// Builds the test database from SQL text and then opens it for the given year. The municipality
// D704 and the years 2009 and 2010 are always there; the rows passed in are added to RUOLO. With
// no rows, the year has an empty roll.
struct Fixture : RollStation {
    explicit Fixture(const QList<Roll> &rows = {}, int year = 2010)
    {
        QStringList sql{"insert into ENTI (ENTE_ID, ENTE_CODICE) values (1, 'D704')",
                        "insert into ANNUALITA (ANNUALITA_ID, ANNO) values (1, 2009)",
                        "insert into ANNUALITA (ANNUALITA_ID, ANNO) values (2, 2010)"};
        // An empty string becomes the bare word null; anything else is wrapped in single quotes as
        // it stands, so a Roll field must not hold a quote of its own.
        auto lit = [](const QString &s) { return s.isEmpty() ? QStringLiteral("null") : QLatin1Char('\'') + s + QLatin1Char('\''); };
        for (const Roll &r : rows)
            sql << QStringLiteral("insert into RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_COGNOME, OCC_NOME, OCC_RAGSOC, "
                                  "OCC_CODICE_FISCALE) values (%1, %2, %3, %4, %5, %6, %7)")
                       .arg(r.id).arg(r.annualita)
                       .arg(lit(r.stato), lit(r.cognome), lit(r.nome), lit(r.ragsoc), lit(r.cf));
        // Moves the id generators past the ids the fixture writes by hand, so records made by the
        // code under test get fresh ids (the next RUOLO id is 1001) instead of clashing with rows
        // 1 to 9 or 50.
        sql << QStringLiteral("SET GENERATOR GEN_RUOLO_ID TO 1000") << QStringLiteral("SET GENERATOR GEN_ANNUALITA_ID TO 2");
        open(sql, year, 0);
    }

    // Reads one column of every row of the RUOLO dataset in the order the dataset holds them, so a
    // test can compare a tab's list, and its order, in one QCOMPARE.
    QStringList listed(const char *column = "OCC_COGNOME") const
    {
        QStringList out;
        Dataset *r = dm->IBttRUOLO;
        for (int i = 0; i < r->recordCount(); ++i)
            out << r->value(i, r->fieldIndex(QString::fromLatin1(column))).toString();
        return out;
    }
    // The value of the column on the dataset's current row only; the tests use it to see which
    // record a command moved to or opened.
    QString current(const char *column = "OCC_COGNOME") const
    {
        return dm->IBttRUOLO->value(QString::fromLatin1(column)).toString();
    }
};

// Six rows in 2010 and one in 2009. The 2010 rows give three with state C (1, 4, 5), one draft B
// (2) and two with no state (3, 6), a surname that starts with a digit (4) and a company with no
// surname (5), so each tab rule has a case.
const QList<Roll> sample = {
    {1, 2, "C", "ROSSI", "MARIO", "", "RSSMRA70A01H501U"},
    {2, 2, "B", "ESPOSITO", "ANNA", "", "SPSNNA80A41F839X"},
    {3, 2, "", "DAVOLI", "LUCA", "", "DVLLCU75B02D704K"},
    {4, 2, "C", "1BIS", "X", "", ""},
    {5, 2, "C", "", "", "ACME SRL", "01234567890"},
    {6, 2, "", "ROSSETTI", "ANNA", "", ""},
    {7, 1, "C", "ROSSINI", "GINO", "", "RSSGNI60C03D704Z"},   // the year before
};

// What the year chooser of "Importa" showed, and what it holds after typing.
struct SeenChooser {
    // Set by the test once the copy has returned, so a timer still waiting does not type into a
    // dialog of a later test.
    bool over = false;   // the test has moved on: stop looking
    bool shown = false;
    QStringList items;
    bool editable = false;
    bool textBox = false;   // a box that takes any text
    QString chosen;
};

// Waits for the chooser, types into it, notes what it then holds and presses Enter.
void typeIntoChooser(const QString &typed, std::shared_ptr<SeenChooser> seen, int triesLeft = 500)
{
    // Polls every 10 ms, at most 500 more times (about five seconds), for a modal dialog. The
    // lambda captures by value and the shared_ptr keeps the findings alive even after the calling
    // test's stack frame is gone.
    QTimer::singleShot(10, qApp, [=] {
        if (seen->over)
            return;
        // No modal dialog yet: the chooser may not have opened, so another poll is scheduled with
        // one try fewer.
        auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dlg) {
            if (triesLeft > 0)
                typeIntoChooser(typed, seen, triesLeft - 1);
            return;
        }
        seen->shown = true;
        // Only visible combo boxes count, and their items are appended in box order; with one box
        // this is the list the clerk was offered.
        for (QComboBox *box : dlg->findChildren<QComboBox *>()) {
            if (!box->isVisible())
                continue;
            seen->editable = box->isEditable();
            for (int i = 0; i < box->count(); ++i)
                seen->items << box->itemText(i);
        }
        // An editable QComboBox carries a QLineEdit child of its own, so a year box that takes any
        // text sets textBox as well as editable.
        for (QLineEdit *e : dlg->findChildren<QLineEdit *>())
            seen->textBox = seen->textBox || (e->isVisible() && !e->isReadOnly());
        // Keys go where the dialog's focus is, as a clerk's typing would; with no focus widget
        // they go to the dialog itself.
        QWidget *target = dlg->focusWidget() ? dlg->focusWidget() : dlg;
        // On a non-editable combo box, typed letters only move to an offered item that matches
        // them, so typing a year that is not offered cannot put it in the box.
        QTest::keyClicks(target, typed);
        // Reads the first combo box found after typing; chosen is what Enter will confirm, and the
        // test compares it with the year actually copied.
        if (auto *box = dlg->findChild<QComboBox *>(); box && box->isVisible())
            seen->chosen = box->currentText();
        QTest::keyClick(target, Qt::Key_Return);
        // If Enter did not close the dialog it is rejected here, so the copy's call to the chooser
        // returns instead of waiting forever.
        if (dlg->isVisible())
            dlg->reject();
    });
}

// The message a copy that ends without error and without a stop shows; the tests compare the
// recorded prompts with it.
const char *const CopiedText = "Operazione terminata correttamente.";

void doubleClickFirstRow(QTableView *grid)
{
    // Column 1 of the first row: the point is inside a cell, not on the vertical header or the
    // grid's edge.
    const QPoint at = grid->visualRect(grid->model()->index(0, 1)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);   // a double-click opens what was pressed
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

}  // namespace

// Runs the year list window (TdlgAnnualita), the record editor, the municipality picker and
// TdlgEnti against a database built by Fixture for each test, with dialogs and prompts answered
// through replaceable hooks instead of by a person.
class TestWorkspace : public QObject {
    Q_OBJECT

private slots:
    void keyboardCommands();
    void yearAtAGlance();
    void yearCheckWindow();
    void cadastreComparisonWindow();
    void tabs_data();
    void tabs();
    void search_data();
    void search();
    void searchWithBlankBoxesDoesNothing();
    void searchLongerThanItsColumn();
    void everyWayOutRestoresTheBaseStatement_data();
    void everyWayOutRestoresTheBaseStatement();

    // Making, deleting and opening records from the list.
    void newRecordCancelledLeavesNothing();
    void newRecordSaved();
    void deleteAsks_data();
    void deleteAsks();
    void enterSkipsHeldRows();

    // Copying a previous year's records into the open year, and what may and may not act while the
    // copy runs.
    void copyYear();
    void copyYearTwiceDoubles();
    void yearChooser_data();
    void yearChooser();
    void copyErrorRollsBack();
    void onlyStopActsDuringACopy_data();
    void onlyStopActsDuringACopy();
    void rowNumbersFollowTheSorting();
    void searchPanelTakesTheFocus();

    // The record editor: saving, cancelling, filling from earlier years and picking
    // municipalities.
    void editorSave_data();
    void editorSave();
    void editorCancelAnsweredNo();
    void archiveFill_data();
    void archiveFill();
    void editorPickers();

    // The municipality picker's starting row and its typing search, then the municipality window.
    void pickerPositioning_data();
    void pickerPositioning();
    void pickerIncrementalSearch();
    void enteDialog();
};

// Each row is a tab index and the surnames its list must show, in the list's order, for the sample
// rows of 2010. A company has "" as its surname.
void TestWorkspace::tabs_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("surnames");
    // Tab 0 takes the draft ESPOSITO (B) and the two rows with no state, DAVOLI and ROSSETTI,
    // sorted by surname.
    QTest::newRow("Incompleti: drafts and no state") << 0 << QStringList{"DAVOLI", "ESPOSITO", "ROSSETTI"};
    QTest::newRow("A-D") << 1 << QStringList{"DAVOLI"};
    QTest::newRow("E-H") << 2 << QStringList{"ESPOSITO"};
    // Letter tabs take every state: ROSSETTI has none, yet it is listed next to ROSSI (C).
    QTest::newRow("Q-T") << 5 << QStringList{"ROSSETTI", "ROSSI"};
    QTest::newRow("Ditte: companies only") << 7 << QStringList{""};
    // Tab 9 holds the three C rows; the company's empty surname sorts first and "1BIS" before
    // "ROSSI".
    QTest::newRow("Completi") << 9 << QStringList{"", "1BIS", "ROSSI"};
}

void TestWorkspace::tabs()
{
    QFETCH(int, tab);
    QFETCH(QStringList, surnames);
    Fixture f(sample);
    f.ws->tabs->setCurrentIndex(tab);
    f.ws->applyTab(tab);
    // The comparison covers order as well as content, since listed keeps the dataset's row order.
    QCOMPARE(f.listed(), surnames);
    // the digit and the company appear under no letter tab
    if (tab >= 1 && tab <= 6) {
        // The check is repeated for every letter tab, so a rule change that puts a digit or a
        // company under a letter fails here even if the surname list still matches.
        QVERIFY(!f.listed().contains(QStringLiteral("1BIS")));
        QVERIFY(!f.listed("OCC_RAGSOC").contains(QStringLiteral("ACME SRL")));
    }
}

// Each row sets the tab, the search boxes and the company box, and gives the value the current row
// must hold afterwards, or "" when the search must say it found nothing.
void TestWorkspace::search_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("company");
    QTest::addColumn<QString>("found");   // empty: not found
    // Tab 8 lists rows in the database's order, where ROSSI (id 1) comes before ROSSETTI (id 6),
    // so the first match is ROSSI; lower-case "ros" still matches.
    QTest::newRow("ros in any case, in the tab's order") << 8 << "ros" << "" << false << "ROSSI";
    // Tab 5 sorts by surname, so ROSSETTI is met before ROSSI.
    QTest::newRow("first in the tab's order") << 5 << "ROS" << "" << false << "ROSSETTI";
    QTest::newRow("nothing outside the tab") << 1 << "ros" << "" << false << "";
    // Both boxes must match: "an" rules out ROSSI MARIO and leaves ROSSETTI ANNA.
    QTest::newRow("surname and name") << 8 << "ross" << "an" << false << "ROSSETTI";
    // With the company box checked the surname box is looked up in OCC_RAGSOC and the name box
    // plays no part.
    QTest::newRow("company, name ignored") << 8 << "acm" << "zzz" << true << "ACME SRL";
}

void TestWorkspace::search()
{
    QFETCH(int, tab);
    QFETCH(QString, surname);
    QFETCH(QString, name);
    QFETCH(bool, company);
    QFETCH(QString, found);
    Fixture f(sample);
    f.ws->applyTab(tab);
    f.ws->cCognome->setText(surname);
    f.ws->cNome->setText(name);
    f.ws->cPersonaNonFisica->setChecked(company);
    // Checking the company box disables the name box, and unchecking enables it.
    QVERIFY(f.ws->cNome->isEnabled() == !company);
    // Kept so a failed search can be shown to leave the current row where it was.
    const QVariant before = f.dm->IBttRUOLO->value(QStringLiteral("RUOLO_ID"));
    f.ws->cerca();
    if (found.isEmpty()) {
        QCOMPARE(f.messages(), QStringList{QStringLiteral("Nessuna corrispondenza trovata")});
        QCOMPARE(f.dm->IBttRUOLO->value(QStringLiteral("RUOLO_ID")), before);
    } else {
        // A successful search shows no prompt at all.
        QVERIFY(f.prompter.shown.isEmpty());
        QCOMPARE(f.current(company ? "OCC_RAGSOC" : "OCC_COGNOME"), found);
    }
}

// The two ways of leaving the window, by the Uscita action and by Esc, each run the same checks.
void TestWorkspace::everyWayOutRestoresTheBaseStatement_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("Uscita") << 0;
    QTest::newRow("Esc") << 1;
}

void TestWorkspace::everyWayOutRestoresTheBaseStatement()
{
    QFETCH(int, way);
    Fixture f(sample);
    f.ws->show();
    // Tab 2 changes the list's statement first, so the check below proves that leaving puts the
    // base statement back.
    f.ws->applyTab(2);
    if (way == 0)
        f.ws->aUscita->trigger();
    else
        QTest::keyClick(f.ws.get(), Qt::Key_Escape);
    QVERIFY(!f.ws->isVisible());
    // The statement is compared as text with rolltabs::BaseStatement, and the six rows are all the
    // 2010 rows of the sample.
    QCOMPARE(f.dm->IBttRUOLO->definition().selectSql, QString::fromLatin1(rolltabs::BaseStatement));
    QCOMPARE(f.dm->IBttRUOLO->recordCount(), 6);
}

void TestWorkspace::searchWithBlankBoxesDoesNothing()
{
    Fixture f(sample);
    f.ws->applyTab(8);
    // Row 2 is set by hand so that an unchanged index after the search is proof it did not move.
    f.dm->IBttRUOLO->moveTo(2);
    // Spaces alone count as blank: no prompt appears and the row stays put.
    f.ws->cCognome->setText(QStringLiteral("   "));
    f.ws->cerca();
    QVERIFY(f.prompter.shown.isEmpty());
    QCOMPARE(f.dm->IBttRUOLO->currentIndex(), 2);
}

// The search boxes take no more than the widest column they search; a surname as long as a
// company's name, longer than a surname can be, finds nothing, and says so.
void TestWorkspace::searchLongerThanItsColumn()
{
    Fixture f(sample);
    f.ws->applyTab(8);
    // 100 for the surname box, which also searches company names, 60 for the name and 20 for the
    // fiscal code.
    QCOMPARE(f.ws->cCognome->maxLength(), 100);
    QCOMPARE(f.ws->cNome->maxLength(), 60);
    QCOMPARE(f.ws->cCodiceFiscale->maxLength(), 20);
    // 120 keys are pressed; the box keeps 100 of them, and that text matches no surname of the
    // sample.
    QTest::keyClicks(f.ws->cCognome, QString(120, QLatin1Char('R')));
    QCOMPARE(f.ws->cCognome->text().size(), 100);
    f.ws->cerca();
    QCOMPARE(f.prompter.shown.size(), 1);
    QVERIFY(f.prompter.shown.last().text.contains(QStringLiteral("Nessuna corrispondenza trovata")));
}

// Every command from the keyboard: Ins makes a new record, Del asks before deleting, F3 shows the
// search; a click beside the rows leaves the highlight on the row the commands act on.
void TestWorkspace::keyboardCommands()
{
    // Every command is sent as a key press to the focused grid, so the window must be active for
    // the shortcuts to reach it.
    Fixture f(sample);
    f.ws->show();
    f.ws->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.ws.get()));
    auto *grid = f.ws->findChild<QTableView *>();
    QVERIFY(grid);
    grid->setFocus();
    int editors = 0;
    // Replaces the editor with a counter that answers Rejected, so a command that opens a record
    // can be counted without a dialog.
    f.ws->runEditor = [&] {
        ++editors;
        return int(QDialog::Rejected);
    };
    QTest::keyClick(grid, Qt::Key_Insert);
    QCOMPARE(editors, 1);
    // Ctrl+N opens a new record as Ins does: two commands, two editors.
    QTest::keyClick(grid, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(editors, 2);

    // The next prompt is answered No, so the delete must ask and then keep every row: the count
    // stays 7, the six 2010 rows plus the 2009 one.
    f.prompter.answerNext(Prompter::Answer::No);
    QTest::keyClick(grid, Qt::Key_Delete);
    QCOMPARE(f.prompter.texts(), QStringList{QStringLiteral("Eliminare ir record selezionato?")});
    QCOMPARE(f.stored(QStringLiteral("select count(*) from RUOLO")).toInt(), 7);

    QVERIFY(!f.ws->aRicerca->isChecked());
    QTest::keyClick(grid, Qt::Key_F3);
    QVERIFY(f.ws->aRicerca->isChecked());
    // The Ins key is named in the New action's tooltip.
    QVERIFY(f.ws->aNuovo->toolTip().contains(QLatin1String("Ins")));

    // the tabs: Ctrl+PgDown the next, round from the last to the first, Ctrl+PgUp back
    f.ws->tabs->setCurrentIndex(f.ws->tabs->count() - 1);
    grid->setFocus();
    // From the last tab Ctrl+PgDown goes round to tab 0, then to 1; two Ctrl+PgUp go back through
    // 0 to the last tab.
    QTest::keyClick(grid, Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(f.ws->tabs->currentIndex(), 0);
    QTest::keyClick(grid, Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(f.ws->tabs->currentIndex(), 1);
    QTest::keyClick(grid, Qt::Key_PageUp, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(f.ws->tabs->currentIndex(), f.ws->tabs->count() - 1);

    // a click beside the rows: the highlight comes back to the current row
    const int current = f.dm->IBttRUOLO->currentIndex();
    QVERIFY(current >= 0);
    // After the selection is cleared, QTRY_VERIFY waits for the window to select the current row
    // again, and the dataset's current row must not change meanwhile.
    grid->clearSelection();
    QTRY_VERIFY(grid->selectionModel()->hasSelection());
    QCOMPARE(f.dm->IBttRUOLO->currentIndex(), current);
    f.ws->hide();
}

// The year's figures in the status bar, and its last supply files (the newest run only, of this
// municipality and year).
void TestWorkspace::yearAtAGlance()
{
    // Checks the status bar text against the sample's figures, then after a change made outside
    // the window, after a record added in the window, and with a long list of supply files.
    Fixture f(sample);
    auto *glance = f.ws->findChild<QLabel *>(QStringLiteral("yearGlance"));
    QVERIFY(glance);
    f.ws->refreshGlance();
    // 2010 has 6 rows: 3 with state C, 1 draft B and 2 with none; no file is yet in DaInviare.
    QCOMPARE(glance->text(), QStringLiteral("Annualità 2010: 6 record, 3 completi, 1 bozza, 2 senza stato, "
                                            "problemi bloccanti non controllati - nessuna fornitura"));

    // The supply files are looked for in the DaInviare folder inside the test's folder.
    const QDir out(f.folder.filePath(QStringLiteral("DaInviare")));
    QVERIFY(QDir().mkpath(out.path()));
    auto write = [&](const QString &name, const QDateTime &when) {
        QFile file(out.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.flush();   // the write first: it would set the time again when the file closes
        QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
    };
    const QDateTime now = QDateTime::currentDateTime().addSecs(-5);
    // Files _2 (now) and _1 (ten seconds before) form the newest run; _3, two hours older, is left
    // out, and the 2009 and F839 files are newer but of another year or municipality.
    write(QStringLiteral("D704_2010_2.TXT"), now);
    write(QStringLiteral("D704_2010_1.TXT"), now.addSecs(-10));
    write(QStringLiteral("D704_2010_3.TXT"), now.addSecs(-7200));   // an older, longer run
    write(QStringLiteral("D704_2009_1.TXT"), now.addSecs(60));      // another year
    write(QStringLiteral("F839_2010_1.TXT"), now.addSecs(60));      // another municipality
    // a record saved elsewhere: the figures follow the list when it is read again
    testdb::execute(testdb::embedded(f.db.path()), QStringLiteral("update RUOLO set STATO = 'C' where RUOLO_ID = 3"));
    f.ws->applyTab(0);
    // The expected time is the newest run's, at minute precision, with both its files named in
    // name order.
    QTRY_COMPARE(glance->text(), QStringLiteral("Annualità 2010: 6 record, 4 completi, 1 bozza, 1 senza stato, "
                                            "problemi bloccanti non controllati - ultima fornitura %1 "
                                            "(D704_2010_1.TXT, D704_2010_2.TXT)")
                                 .arg(now.toString(QStringLiteral("dd/MM/yyyy HH:mm"))));

    // a record saved here: the list is not read again, the figures follow all the same
    f.ws->runEditor = [] { return int(QDialog::Accepted); };
    f.ws->nuovo();
    QVERIFY2(glance->text().startsWith(QStringLiteral("Annualità 2010: 7 record, 4 completi, 2 bozze, 1 senza stato, ")),
             qPrintable(glance->text()));

    // a city's supply of 125 files: the figures do not widen the window past the screen, and
    // the whole text is there to read
    f.ws->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.ws.get()));
    // The width the window asks for before 125 more files exist; it must not grow with them.
    const int narrow = f.ws->minimumSizeHint().width();
    for (int n = 1; n <= 125; ++n)
        write(QStringLiteral("D704_2010_%1.TXT").arg(n), now.addSecs(120));
    f.ws->refreshGlance();
    QApplication::processEvents();
    QVERIFY(glance->text().contains(QStringLiteral("D704_2010_125.TXT")));
    QCOMPARE(f.ws->minimumSizeHint().width(), narrow);
    // The label's tooltip holds the same full text, so it can be read even when the label is cut
    // short.
    QCOMPARE(glance->toolTip(), glance->text());
}

void TestWorkspace::yearCheckWindow()
{
    // ROSSI has a fiscal code that fails its check; on tab 2 ROSSI is not listed, so opening it
    // from the results must move the list to a tab that shows it.
    Fixture f(sample);
    f.ws->tabs->setCurrentIndex(2);   // "E-H": ROSSI is not on it
    qint64 opened = 0;
    // Records which row is current when the editor is asked for, instead of opening it; 0 means
    // nothing was opened.
    f.ws->runEditor = [&] {
        opened = f.current("RUOLO_ID").toLongLong();
        return int(QDialog::Rejected);
    };
    QStringList groups;
    int blocking = -1;
    bool groupEnterOpens = false;
    // Receives the results dialog before it is shown; for TdlgControllo it runs the check, reads
    // the result tree and drives it with Enter, then answers Rejected.
    f.ws->runResults = [&](QDialog *d) {
        auto *w = qobject_cast<TdlgControllo *>(d);
        if (!w)
            return int(QDialog::Rejected);
        w->run();
        blocking = w->outcome().blockingRecords();
        QAbstractItemModel *m = w->list->model();
        QModelIndex rossi;
        for (int g = 0; g < m->rowCount(); ++g) {
            const QModelIndex group = m->index(g, 0);
            // Each group is noted as its first column and second column joined by "|", in the
            // tree's order.
            groups << group.data().toString() + QLatin1Char('|') + m->index(g, 1).data().toString();
            for (int r = 0; r < m->rowCount(group); ++r)
                if (m->index(r, 0, group).data().toString() == QLatin1String("RSSMRA70A01H501U") && !rossi.isValid())
                    rossi = m->index(r, 0, group);
        }
        // Enter on a group opens or closes it, and opens no record
        w->list->setCurrentIndex(m->index(0, 0));
        const bool wasOpen = w->list->isExpanded(m->index(0, 0));
        QTest::keyClick(w->list, Qt::Key_Return);
        // Fails if Enter on the group opened a record or did not switch the group between open and
        // closed.
        groupEnterOpens = opened != 0 || w->list->isExpanded(m->index(0, 0)) == wasOpen;
        // Enter on a record's row opens it in the editor
        w->list->setCurrentIndex(rossi);
        QTest::keyClick(w->list, Qt::Key_Return);
        return int(QDialog::Rejected);
    };
    f.ws->controlla();
    QVERIFY(!groupEnterOpens);
    QCOMPARE(opened, qint64(1));
    // Tab 8 is the one that lists every row of the year, so ROSSI is on it.
    QCOMPARE(f.ws->tabs->currentIndex(), 8);   // "Tutti": the tab that lists it
    // the blocking problems first, each group with its count
    QVERIFY2(groups.size() > 1 && groups.first().contains(QLatin1String(" record, bloccante - ")), qPrintable(groups.join('\n')));
    // Three sample rows of 2010 have fiscal codes that fail the check digit, and the group carries
    // that count.
    QVERIFY2(groups.contains(QStringLiteral("3 record - Carattere di controllo del codice fiscale errato|")),
             qPrintable(groups.join(QLatin1Char('/'))));
    QVERIFY(blocking > 0);
    auto *glance = f.ws->findChild<QLabel *>(QStringLiteral("yearGlance"));
    // After the check the status bar counts the blocking records the check found.
    QVERIFY2(glance->text().contains(QStringLiteral(", %1 con problemi bloccanti (controllo del ").arg(blocking)),
             qPrintable(glance->text()));
}

void TestWorkspace::cadastreComparisonWindow()
{
    // ROSSI's parcel 12/345 matches the archive's 012/345 despite the zero; ESPOSITO's 5/55/2 is
    // not in the archive; unit 2, at 9/90/4, is declared by no record.
    Fixture f(sample);
    // ROSSI on a unit of the archive (written with a leading zero there), ESPOSITO on a parcel the
    // archive does not know; a second unit that nobody declares
    for (const char *sql : {"update RUOLO set CAT_FOGLIO = '12', CAT_PARTICELLA = '345' where RUOLO_ID = 1",
                            "update RUOLO set CAT_FOGLIO = '5', CAT_PARTICELLA = '55', CAT_SUBALTERNO = '2' where RUOLO_ID = 2",
                            "insert into UIU (ID_UIU) values (1)",
                            "insert into IDENTIF (ID_IDENTIF, ID_UIU, FOGLIO, PARTICELLA) values (1, 1, '012', '345')",
                            "insert into UIU (ID_UIU) values (2)",
                            "insert into IDENTIF (ID_IDENTIF, ID_UIU, FOGLIO, PARTICELLA, SUBALTERNO) values (2, 2, '9', '90', '4')",
                            "insert into INDIRIZZI (ID_INDIRIZZO, ID_UIU, TOPONIMO, DENOMINAZIONE, CIVICO1) "
                            "values (1, 2, 'VIA', 'DEI MULINI', '7')",
                            "insert into INTESTATI (ID_INTESTATI, ID_UIU, COGNOME, NOME, COD_FISCALE) "
                            "values (1, 2, 'BRUZZONE', 'ANSELMO', 'BRZNLM60A01M999X')"})
        testdb::execute(testdb::embedded(f.db.path()), QString::fromLatin1(sql));
    qint64 opened = 0;
    f.ws->runEditor = [&] {
        opened = f.current("RUOLO_ID").toLongLong();
        return int(QDialog::Rejected);
    };
    QStringList units, records;
    QString summary;
    bool unitPageOpens = true;
    // For TdlgConfronto, runs the comparison and copies each cell of both result tables as text
    // joined with "|", then tries Enter on each page.
    f.ws->runResults = [&](QDialog *d) {
        auto *w = qobject_cast<TdlgConfronto *>(d);
        if (!w)
            return int(QDialog::Rejected);
        w->run();
        summary = w->summary->text();
        for (QTableView *v : {w->units, w->records}) {
            QStringList &into = v == w->units ? units : records;
            for (int r = 0; r < v->model()->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < v->model()->columnCount(); ++c)
                    cells << v->model()->index(r, c).data().toString();
                into << cells.join(QLatin1Char('|'));
            }
        }
        // a unit is no record: nothing opens from its page
        w->pages->setCurrentIndex(0);
        QTest::keyClick(w->units, Qt::Key_Return);
        // Fails if Enter on the units page opened a record or if the Open action is enabled there.
        unitPageOpens = opened != 0 || w->aApri->isEnabled();
        w->pages->setCurrentIndex(1);
        w->records->setCurrentIndex(w->records->model()->index(0, 0));
        QTest::keyClick(w->records, Qt::Key_Return);
        return int(QDialog::Rejected);
    };
    f.ws->confronto();
    // Only unit 2 is undeclared, listed with its identifiers, its holder with the fiscal code in
    // brackets and its address.
    QCOMPARE(units, QStringList{"9|90|4||BRUZZONE ANSELMO (BRZNLM60A01M999X)|VIA DEI MULINI 7|"});
    QCOMPARE(records, QStringList{"SPSNNA80A41F839X|ESPOSITO ANNA||5|55|2|"});
    // One undeclared unit, one record (ESPOSITO) with no unit, and four 2010 records (3 to 6) with
    // no cadastral identifiers at all; ROSSI is matched and appears in neither table.
    QVERIFY2(summary.startsWith(QStringLiteral("Unità non dichiarate: 1; record senza unità: 1; record senza identificativi catastali: 4")),
             qPrintable(summary));
    QVERIFY(!unitPageOpens);
    // Enter on the records page opens ESPOSITO, id 2.
    QCOMPARE(opened, qint64(2));
}

void TestWorkspace::newRecordCancelledLeavesNothing()
{
    Fixture f(sample);
    QString code, state;
    f.ws->runEditor = [&] {
        // Read inside the hook: while the editor is up, the new record already holds the
        // municipality code of ENTI and state B.
        code = f.current("CAT_COD_COMUNE");
        state = f.current("STATO");
        return int(QDialog::Rejected);
    };
    f.ws->nuovo();
    QCOMPARE(code, QStringLiteral("D704"));
    QCOMPARE(state, QStringLiteral("B"));
    // Rejecting the editor adds nothing (still 7 rows) and leaves the dataset open and browsing,
    // not in insert.
    QCOMPARE(f.stored(QStringLiteral("select count(*) from RUOLO")).toInt(), 7);
    QVERIFY(f.dm->IBttRUOLO->isOpen());
    QCOMPARE(f.dm->IBttRUOLO->state(), Dataset::State::Browse);
}

void TestWorkspace::newRecordSaved()
{
    Fixture f(sample);
    f.ws->runEditor = [&] {
        f.dm->IBttRUOLO->setValue(QStringLiteral("OCC_COGNOME"), QStringLiteral("NERI"));
        return int(QDialog::Accepted);
    };
    f.ws->nuovo();
    // Concatenating STATO, ANNUALITA_ID and CAT_COD_COMUNE gives "B", "2", "D704": a new record is
    // a draft of the open year with the municipality's code.
    QCOMPARE(f.stored(QStringLiteral("select STATO || ANNUALITA_ID || CAT_COD_COMUNE from RUOLO where OCC_COGNOME = 'NERI'"))
                 .toString(),
             QStringLiteral("B2D704"));
}

void TestWorkspace::deleteAsks_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes deletes") << true;
    QTest::newRow("no keeps") << false;
}

void TestWorkspace::deleteAsks()
{
    QFETCH(bool, yes);
    Fixture f(sample);
    // Tab 8 lists all 2010 rows, so there is a current row to delete.
    f.ws->applyTab(8);
    f.prompter.answerNext(yes ? Prompter::Answer::Yes : Prompter::Answer::No);
    f.ws->elimina();
    QCOMPARE(f.prompter.shown.size(), 1);
    QCOMPARE(f.prompter.shown[0].text, QStringLiteral("Eliminare ir record selezionato?"));
    QCOMPARE(f.prompter.shown[0].caption, QStringLiteral("Avviso"));
    // The prompt's default button is No, so Enter alone does not delete.
    QVERIFY(f.prompter.shown[0].defaultNo);
    // Yes removes one of the 7 rows; No keeps all 7.
    QCOMPARE(f.stored(QStringLiteral("select count(*) from RUOLO")).toInt(), yes ? 6 : 7);
}

void TestWorkspace::enterSkipsHeldRows()
{
    Fixture f(sample);
    // Rows 0 and 1 of the list are ROSSI and ESPOSITO, ids 1 and 2.
    f.ws->applyTab(8);   // rows 1..6 of 2010, in the database's order
    // a second workstation holds the first two rows
    fb::Connection other;
    other.attach(testdb::embedded(f.db.path()));
    fb::Transaction tr(other);
    tr.start();
    const QVariant first = f.dm->IBttRUOLO->value(0, 0);
    const QVariant second = f.dm->IBttRUOLO->value(1, 0);
    for (const QVariant &id : {first, second}) {
        fb::Statement q(other, tr);
        q.prepare(QStringLiteral("update RUOLO set STATO = STATO where RUOLO_ID = :ID"));
        q.setParam(QStringLiteral("ID"), id);
        q.execute();
    }
    f.dm->IBttRUOLO->moveTo(0);
    f.ws->autoNext->setChecked(true);
    QVariant opened;
    f.ws->runEditor = [&] {
        opened = f.dm->IBttRUOLO->value(QStringLiteral("RUOLO_ID"));
        return int(QDialog::Rejected);
    };
    f.ws->enterPressed();
    // With autoNext on, Enter on a held row shows the in-use message and tries the next row: two
    // messages for two held rows, then row 2 opens.
    QCOMPARE(f.messages(), (QStringList{QString::fromUtf8(Tdm::RecordInUseText), QString::fromUtf8(Tdm::RecordInUseText)}));
    QCOMPARE(opened, f.dm->IBttRUOLO->value(2, 0));

    // without the option, Enter on a held row opens nothing
    f.prompter.clear();
    opened = QVariant();
    f.ws->autoNext->setChecked(false);
    f.dm->IBttRUOLO->moveTo(0);
    f.ws->enterPressed();
    QVERIFY(opened.isNull());
    QCOMPARE(f.prompter.shown.size(), 1);
    // Unchecking autoNext is also kept in the settings read back from ini().
    QVERIFY(!f.dm->ini().autoNext);
}

void TestWorkspace::copyYear()
{
    // Three 2009 rows only, with states C, B and none; 2010 starts empty.
    Fixture f({{1, 1, "C", "ROSSI", "MARIO", "", ""}, {2, 1, "B", "BIANCHI", "", "", ""}, {3, 1, "", "VERDI", "", "", ""}});
    // Answers 2009 only when the offered list is exactly 2008 and 2009; any other list gets an
    // empty answer.
    f.ws->chooseYear = [](const QStringList &years) {
        return years == QStringList{QStringLiteral("2008"), QStringLiteral("2009")} ? QStringLiteral("2009") : QString();
    };
    f.ws->importa();
    QCOMPARE(f.messages(), QStringList{QStringLiteral("Operazione terminata correttamente.")});
    QCOMPARE(f.prompter.shown[0].caption, QStringLiteral("Importazione"));
    // All three rows reach 2010 with their states, a missing one shown as "-" by coalesce; the
    // 2009 rows stay.
    QCOMPARE(f.stored(QStringLiteral("select list(OCC_COGNOME || ':' || coalesce(STATO, '-'), ',') from "
                                     "(select OCC_COGNOME, STATO from RUOLO where ANNUALITA_ID = 2 order by OCC_COGNOME)"))
                 .toString(),
             QStringLiteral("BIANCHI:B,ROSSI:C,VERDI:-"));
    QCOMPARE(f.stored(QStringLiteral("select count(*) from RUOLO where ANNUALITA_ID = 1")).toInt(), 3);
    // QProgressBar::reset puts the value at minimum() - 1, so this shows the bar was reset after
    // the copy.
    QCOMPARE(f.ws->progress->value(), f.ws->progress->minimum() - 1);   // reset
}

void TestWorkspace::copyYearTwiceDoubles()
{
    Fixture f({{1, 1, "C", "ROSSI", "MARIO", "", ""}});
    f.ws->chooseYear = [](const QStringList &) { return QStringLiteral("2009"); };
    f.ws->importa();
    f.ws->importa();
    // A second copy of the same year is not refused: the single 2009 row is in 2010 twice.
    QCOMPARE(f.stored(QStringLiteral("select count(*) from RUOLO where ANNUALITA_ID = 2")).toInt(), 2);
}

void TestWorkspace::yearChooser_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<QStringList>("offered");
    QTest::newRow("2008: no earlier year") << 2008 << QStringList{};
    QTest::newRow("2010") << 2010 << QStringList{"2008", "2009"};
    QTest::newRow("2011") << 2011 << QStringList{"2008", "2009", "2010"};
}

void TestWorkspace::yearChooser()
{
    QFETCH(int, year);
    QFETCH(QStringList, offered);
    Fixture f(sample);
    // Adds 2008 and 2011 so that each data row has a different set of earlier years.
    for (const char *sql : {"insert into ANNUALITA (ANNUALITA_ID, ANNO) values (3, 2008)",
                            "insert into ANNUALITA (ANNUALITA_ID, ANNO) values (4, 2011)"})
        testdb::execute(testdb::embedded(f.db.path()), QString::fromLatin1(sql));
    Dataset *years = f.dm->IBttANNUALITA;
    // Reopening the years dataset makes the rows just inserted visible to locate.
    years->close();
    years->open();
    QVERIFY(years->locate(QStringLiteral("ANNO"), year));
    const QVariant target = years->value(QStringLiteral("ANNUALITA_ID"));
    // RUOLO rows of the chosen year before the copy, so the count afterwards shows exactly how
    // many were added.
    const int before = f.stored(QStringLiteral("select count(*) from RUOLO where ANNUALITA_ID = %1").arg(target.toInt())).toInt();

    // the real chooser; a clerk types a year that is not offered
    TdlgAnnualita ws(f.dm.get(), f.editor.get(), year);
    ws.applyTab(0);
    auto seen = std::make_shared<SeenChooser>();
    // Started before the copy because the copy waits inside the modal chooser; the timer is what
    // types and answers.
    typeIntoChooser(QStringLiteral("2010"), seen);
    ws.importa();
    // Set as soon as the copy returns, so a poll still pending does nothing.
    seen->over = true;

    const int after = f.stored(QStringLiteral("select count(*) from RUOLO where ANNUALITA_ID = %1").arg(target.toInt())).toInt();
    if (offered.isEmpty()) {
        QVERIFY(!seen->shown);
        QCOMPARE(f.messages(), QStringList{QStringLiteral("Non vi sono annualità precedenti da cui importare i dati.")});
        QCOMPARE(after, before);
        return;
    }
    QVERIFY(seen->shown);
    QCOMPARE(seen->items, offered);
    QVERIFY(!seen->editable);
    QVERIFY(!seen->textBox);
    QVERIFY2(offered.contains(seen->chosen), qPrintable(seen->chosen));
    QCOMPARE(f.messages(), QStringList{QString::fromLatin1(CopiedText)});
    // the copy came from the year the box held: 2009 has one record, 2008 none
    QCOMPARE(after - before, seen->chosen == QLatin1String("2009") ? 1 : seen->chosen == QLatin1String("2010") ? 6 : 0);
}

void TestWorkspace::copyErrorRollsBack()
{
    // ERRORE lies between two rows that the database does accept.
    Fixture f({{1, 1, "C", "ROSSI", "", "", ""}, {2, 1, "C", "ERRORE", "", "", ""}, {3, 1, "C", "VERDI", "", "", ""}});
    // the database refuses one of the copies
    testdb::execute(testdb::embedded(f.db.path()),
                    QStringLiteral("CREATE EXCEPTION E_NO 'rifiutato'"));
    // The trigger rejects ERRORE only when it is inserted into year 2, so the fixture's 2009 row
    // can still be written.
    testdb::execute(testdb::embedded(f.db.path()),
                    QStringLiteral("CREATE TRIGGER T_NO FOR RUOLO BEFORE INSERT AS BEGIN "
                                   "IF (NEW.OCC_COGNOME = 'ERRORE' AND NEW.ANNUALITA_ID = 2) THEN EXCEPTION E_NO; END"));
    f.ws->chooseYear = [](const QStringList &) { return QStringLiteral("2009"); };
    f.ws->importa();
    QCOMPARE(f.messages(), QStringList{QStringLiteral("Operazione annullata. Si è verificato un errore durante l'importazione.")});
    QCOMPARE(f.prompter.shown[0].icon, PromptMessage::Icon::Error);
    // Nothing reaches 2010, not even ROSSI: the copy is undone as a whole, not stopped halfway.
    QCOMPARE(f.stored(QStringLiteral("select count(*) from RUOLO where ANNUALITA_ID = 2")).toInt(), 0);
    QVERIFY(f.dm->IBttRUOLO->isOpen());
}

// Every command is expected to be ignored during the copy except the three that stop it.
void TestWorkspace::onlyStopActsDuringACopy_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("stops");
    for (const char *c : {"Nuovo", "Apri", "Elimina", "Importa", "Enter on the list", "double-click on the list",
                          "a tab", "search", "close box", "close"})
        QTest::newRow(c) << QString::fromLatin1(c) << false;
    QTest::newRow("Esc stops") << QStringLiteral("Esc") << true;
    QTest::newRow("Stop") << QStringLiteral("Stop") << true;
    QTest::newRow("Stop button") << QStringLiteral("Stop button") << true;
}

void TestWorkspace::onlyStopActsDuringACopy()
{
    QFETCH(QString, command);
    QFETCH(bool, stops);
    QList<Roll> rows = sample;
    // Adding two 2009 rows gives three in 2009, so the copy has more than one row to work through.
    rows << Roll{8, 1, "C", "BIANCHI", "", "", ""} << Roll{9, 1, "", "VERDI", "", "", ""};   // three in 2009
    Fixture f(rows);
    TdlgAnnualita *ws = f.ws.get();
    ws->resize(1000, 700);
    ws->show();
    QVERIFY(QTest::qWaitForWindowExposed(ws));
    ws->grid->setFocus();
    int editorRuns = 0;
    ws->runEditor = [&] {
        ++editorRuns;
        return int(QDialog::Rejected);
    };
    int asked = 0;
    bool copying = false, actedDuringCopy = false;
    auto act = [&] {
        // Records whether the command was sent while importa was still running, which is what the
        // test is about.
        actedDuringCopy = copying;
        if (command == QLatin1String("Nuovo"))
            ws->aNuovo->trigger();
        else if (command == QLatin1String("Apri"))
            ws->aApri->trigger();
        else if (command == QLatin1String("Elimina"))
            ws->aElimina->trigger();
        else if (command == QLatin1String("Importa"))
            ws->aImporta->trigger();
        else if (command == QLatin1String("Enter on the list"))
            QTest::keyClick(ws->grid, Qt::Key_Return);
        else if (command == QLatin1String("double-click on the list"))
            doubleClickFirstRow(ws->grid);
        else if (command == QLatin1String("a tab"))
            QTest::mouseClick(ws->tabs, Qt::LeftButton, {}, ws->tabs->tabRect(2).center());
        else if (command == QLatin1String("search")) {
            ws->aRicerca->setChecked(true);
            QTest::keyClicks(ws->cCognome, QStringLiteral("zzz"));
            QTest::keyClick(ws->cCognome, Qt::Key_Return);
        } else if (command == QLatin1String("close box"))
            QTest::mouseClick(ws->findChild<CaptionBar *>()->closeButton, Qt::LeftButton);
        else if (command == QLatin1String("close"))
            ws->close();
        else if (command == QLatin1String("Esc"))
            QTest::keyClick(ws->grid, Qt::Key_Escape);
        else if (command == QLatin1String("Stop"))
            ws->aStop->trigger();
        else if (command == QLatin1String("Stop button"))
            QTest::mouseClick(ws->findChild<QToolBar *>(QStringLiteral("secondToolBar"))->widgetForAction(ws->aStop),
                              Qt::LeftButton);
    };
    ws->chooseYear = [&](const QStringList &) {
        // Only the first chooseYear call schedules the command, so a command that starts a second
        // copy shows as asked being 2.
        if (++asked == 1)
            QTimer::singleShot(0, ws, act);   // runs while the copy lets events through
        return QStringLiteral("2009");
    };
    // Set around importa so the command's lambda can tell whether it ran inside the copy.
    copying = true;
    ws->importa();
    copying = false;

    QVERIFY(actedDuringCopy);
    // No command opened an editor during the copy, the copy was started once, and the window, its
    // tab and tab 0's statement are unchanged.
    QCOMPARE(editorRuns, 0);
    QCOMPARE(asked, 1);
    QVERIFY(ws->isVisible());
    QCOMPARE(ws->tabs->currentIndex(), 0);
    QCOMPARE(f.dm->IBttRUOLO->definition().selectSql, rolltabs::tabStatement(0));
    QVERIFY(f.dm->IBttRUOLO->isOpen());
    QCOMPARE(f.messages(), QStringList{stops ? QStringLiteral("Operazione interrotta dall'Utente: nessun record è stato copiato.")
                                             : QString::fromLatin1(CopiedText)});
    // a stopped copy leaves nothing behind; nothing else was added or deleted
    QCOMPARE(f.stored(QStringLiteral("select count(*) from RUOLO where ANNUALITA_ID = 2")).toInt(), stops ? 6 : 9);
    QCOMPARE(f.stored(QStringLiteral("select count(*) from RUOLO")).toInt(), stops ? 9 : 12);

    // and afterwards the window is as it was
    QVERIFY(!ws->aStop->isEnabled());
    QVERIFY(ws->aNuovo->isEnabled() && ws->aImporta->isEnabled() && ws->aUscita->isEnabled());
    QVERIFY(!QGuiApplication::overrideCursor());
    // Enter, a double-click and Esc all work again once the copy is over.
    QTest::keyClick(ws->grid, Qt::Key_Return);
    QCOMPARE(editorRuns, 1);
    doubleClickFirstRow(ws->grid);
    QCOMPARE(editorRuns, 2);
    QTest::keyClick(ws->grid, Qt::Key_Escape);
    QVERIFY(!ws->isVisible());
}

void TestWorkspace::rowNumbersFollowTheSorting()
{
    Fixture f(sample);
    f.ws->applyTab(8);
    // Sorting descending by column 1 puts ROSSI first, since it sorts after every other surname of
    // 2010.
    f.ws->grid->sortByColumn(1, Qt::DescendingOrder);
    const QAbstractItemModel *m = f.ws->grid->model();
    QCOMPARE(m->index(0, 1).data().toString(), QStringLiteral("ROSSI"));
    // The row numbers are counted down the view, 1, 2, 3..., not kept with the rows as they move.
    for (int row = 0; row < m->rowCount(); ++row)
        QCOMPARE(m->headerData(row, Qt::Vertical).toInt(), row + 1);
}

void TestWorkspace::searchPanelTakesTheFocus()
{
    Fixture f(sample);
    f.ws->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.ws.get()));
    f.ws->grid->setFocus();
    // Showing the search puts the focus in the surname box; hiding it puts it back on the grid.
    f.ws->aRicerca->trigger();
    QVERIFY(f.ws->searchPanel->isVisible());
    QCOMPARE(f.ws->focusWidget(), f.ws->cCognome);
    f.ws->aRicerca->trigger();   // hidden again: back to the list
    QVERIFY(!f.ws->searchPanel->isVisible());
    QCOMPARE(f.ws->focusWidget(), f.ws->grid);
    // Esc in a search box leaves the search, not the workspace; what was typed stays
    f.ws->aRicerca->trigger();
    QTest::keyClicks(f.ws->cCognome, QStringLiteral("rossi"));
    // Esc in a search box closes the panel and unchecks the search action, but the window stays,
    // and the text is still there when the panel is shown again.
    QTest::keyClick(f.ws->cCognome, Qt::Key_Escape);
    QVERIFY(f.ws->isVisible());
    QVERIFY(!f.ws->searchPanel->isVisible());
    QVERIFY(!f.ws->aRicerca->isChecked());
    QCOMPARE(f.ws->focusWidget(), f.ws->grid);
    f.ws->aRicerca->trigger();
    QCOMPARE(f.ws->cCognome->text(), QStringLiteral("rossi"));
}

// Each row fills the editor with a fiscal code, with or without IMM_DEST_USO and with an answer
// for the prompt, and gives the dialog result and the stored STATO and OCC_PERSONA.
void TestWorkspace::editorSave_data()
{
    QTest::addColumn<QString>("cf");
    QTest::addColumn<bool>("withUse");
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("stato");
    QTest::addColumn<QString>("persona");
    // A 16-character code is stored as a person (1) and an 11-digit code as a company (2).
    QTest::newRow("complete person") << "RSSMRA70A01H501U" << true << true << int(QDialog::Accepted) << "C" << "1";
    QTest::newRow("complete company") << "01234567890" << true << true << int(QDialog::Accepted) << "C" << "2";
    // Without IMM_DEST_USO the record is incomplete: Yes saves it as a draft, B, with no
    // OCC_PERSONA.
    QTest::newRow("draft accepted") << "RSSMRA70A01H501U" << false << true << int(QDialog::Accepted) << "B" << "";
    QTest::newRow("draft refused: stays open") << "RSSMRA70A01H501U" << false << false << -1 << "" << "";
    // A 14-character code is not accepted: the editor stays open whatever the answer.
    QTest::newRow("blocked: stays open") << "RSSMRA70A01H50" << true << true << -1 << "" << "";
}

void TestWorkspace::editorSave()
{
    QFETCH(QString, cf);
    QFETCH(bool, withUse);
    QFETCH(bool, answerYes);
    QFETCH(int, result);
    QFETCH(QString, stato);
    QFETCH(QString, persona);
    Fixture f;
    Dataset *roll = f.dm->IBttRUOLO;
    // A fresh record is appended before load, as a new record would be.
    roll->append();
    f.editor->load();
    auto set = [&](const char *column, const QString &text) {
        auto *e = qobject_cast<QLineEdit *>(f.editor->editors.value(QString::fromLatin1(column)));
        e->setText(text);
    };
    auto choose = [&](const char *column, const QString &code) {
        auto *c = qobject_cast<QComboBox *>(f.editor->editors.value(QString::fromLatin1(column)));
        c->setCurrentIndex(c->findData(code));
    };
    set("OCC_CODICE_FISCALE", cf);
    set("OCC_COGNOME", QStringLiteral("ROSSI"));
    set("OCC_NOME", QStringLiteral("MARIO"));
    set("OCC_RAGSOC", QStringLiteral("ACME SRL"));
    set("OCC_COMUNE_SEDE", QStringLiteral("FORLI'"));
    set("OCC_PROV_SEDE", QStringLiteral("FC"));
    choose("TITOLO_OCCUPAZIONE", QStringLiteral("1"));
    choose("NATURA_OCCUPAZIONE", QStringLiteral("2"));
    set("OCC_DATA_INIZIO", QStringLiteral("05/03/2009"));
    if (withUse)
        choose("IMM_DEST_USO", QStringLiteral("1"));
    choose("TIPO_ASSENZA", QStringLiteral("1"));
    f.prompter.answerNext(answerYes ? Prompter::Answer::Yes : Prompter::Answer::No);
    // The result is set to -1 first, so a result still at -1 after saving means the editor did not
    // close.
    f.editor->setResult(-1);
    f.editor->salvaEdEsci();
    QCOMPARE(f.editor->result(), result);
    if (result == QDialog::Accepted) {
        QCOMPARE(roll->value(QStringLiteral("STATO")).toString(), stato);
        QCOMPARE(roll->value(QStringLiteral("OCC_PERSONA")).toString(), persona);
        QCOMPARE(roll->value(QStringLiteral("OCC_DATA_INIZIO")).toDate(), QDate(2009, 3, 5));
    }
    if (!withUse) {
        // An incomplete record adds a second prompt, "Continuare?", which defaults to No.
        QCOMPARE(f.prompter.shown.size(), 2);
        QCOMPARE(f.prompter.shown[1].caption, QStringLiteral("Dati incompleti"));
        QCOMPARE(f.prompter.shown[1].text, QStringLiteral("Continuare?"));
        QVERIFY(f.prompter.shown[1].defaultNo);
    }
}

void TestWorkspace::editorCancelAnsweredNo()
{
    Fixture f;
    f.dm->IBttRUOLO->append();
    f.editor->load();
    auto *e = qobject_cast<QLineEdit *>(f.editor->editors.value(QStringLiteral("OCC_COGNOME")));
    e->setText(QStringLiteral("ROSSI"));
    // -1 again marks "still open"; answering No to "leave without saving?" must keep the editor
    // and its text.
    f.editor->setResult(-1);
    f.prompter.answerNext(Prompter::Answer::No);
    f.editor->annulla();
    QCOMPARE(f.editor->result(), -1);
    QCOMPARE(e->text(), QStringLiteral("ROSSI"));
    QCOMPARE(f.prompter.shown[0].text, QStringLiteral("Si vuole uscire senza salvare?"));
    f.prompter.answerNext(Prompter::Answer::Yes);
    f.editor->annulla();
    QCOMPARE(f.editor->result(), int(QDialog::Rejected));
}

void TestWorkspace::archiveFill_data()
{
    QTest::addColumn<QString>("cf");
    QTest::addColumn<QStringList>("expected");   // COGNOME|NOME|RAGSOC|SEDE|SEDE_COD|PROV|PERSONA, or a message
    // Each row is a fiscal code and either the seven values the new record must hold after
    // filling, in the order of the comment, or a one-item message list.
    QTest::newRow("a person of an earlier year")
        << "RSSGNI60C03D704Z" << QStringList{"ROSSINI", "GINO", "", "", "", "", "1"};
    QTest::newRow("a company of an earlier year")
        << "09876543210" << QStringList{"", "", "BETA SPA", "FORLÌ", "D704", "FC", "2"};
    QTest::newRow("unknown code") << "XXXXXXXXXXXXXXXX" << QStringList{"Codice non presente in archivio"};
    QTest::newRow("a length that is no code") << "123" << QStringList{"Codice non presente in archivio"};
}

void TestWorkspace::archiveFill()
{
    QFETCH(QString, cf);
    QFETCH(QStringList, expected);
    Fixture f(sample);
    // A 2009 company row so the archive has an earlier company; sample row 7 gives the earlier
    // person.
    testdb::execute(testdb::embedded(f.db.path()),
                    QStringLiteral("insert into RUOLO (RUOLO_ID, ANNUALITA_ID, OCC_PERSONA, OCC_CODICE_FISCALE, OCC_RAGSOC, "
                                   "OCC_COMUNE_SEDE, OCC_COMUNE_SEDE_COD, OCC_PROV_SEDE) values "
                                   "(50, 1, 2, '09876543210', 'BETA SPA', 'FORLÌ', 'D704', 'FC')"));
    Dataset *roll = f.dm->IBttRUOLO;
    roll->append();
    // Both a surname and a company name are set first, so filling is shown to clear the fields of
    // the other kind: a person ends with no company name and a company with no surname.
    roll->setValue(QStringLiteral("OCC_COGNOME"), QStringLiteral("DA CANCELLARE"));
    roll->setValue(QStringLiteral("OCC_RAGSOC"), QStringLiteral("DA CANCELLARE"));
    f.editor->load();
    qobject_cast<QLineEdit *>(f.editor->editors.value(QStringLiteral("OCC_CODICE_FISCALE")))->setText(cf);
    f.editor->fillFromArchive();
    if (expected.size() == 1) {
        QCOMPARE(f.messages(), expected);
        // On an unknown code the record is left as it was.
        QCOMPARE(roll->value(QStringLiteral("OCC_COGNOME")).toString(), QStringLiteral("DA CANCELLARE"));
        return;
    }
    QVERIFY(f.prompter.shown.isEmpty());
    const char *cols[] = {"OCC_COGNOME", "OCC_NOME", "OCC_RAGSOC", "OCC_COMUNE_SEDE", "OCC_COMUNE_SEDE_COD",
                          "OCC_PROV_SEDE", "OCC_PERSONA"};
    // Seven columns, seven expected values, compared in pairs.
    for (int i = 0; i < 7; ++i)
        QCOMPARE(roll->value(QString::fromLatin1(cols[i])).toString(), expected[i]);
    // and the grid shows it
    QCOMPARE(qobject_cast<QLineEdit *>(f.editor->editors.value(QStringLiteral("OCC_RAGSOC")))->text(), expected[2]);
}

void TestWorkspace::editorPickers()
{
    Fixture f;
    Dataset *roll = f.dm->IBttRUOLO;
    roll->append();
    f.editor->load();
    f.dm->IBqrComuni->open();
    QString positionedOn;
    // Replaces the picker with a hook that notes where the municipality list stands when it opens,
    // moves it to H501 and answers as if a row were chosen.
    f.editor->runPicker = [&] {
        positionedOn = f.dm->IBqrComuni->value(QStringLiteral("CODICE")).toString();
        f.dm->IBqrComuni->locate(QStringLiteral("CODICE"), QStringLiteral("H501"));
        return true;
    };
    // The lower-case "d704" typed in the field still puts the list on D704 when the picker opens.
    qobject_cast<QLineEdit *>(f.editor->editors.value(QStringLiteral("CAT_COD_AMM")))->setText(QStringLiteral("d704"));
    f.editor->pickMunicipality(QStringLiteral("CAT_COD_AMM"));
    QCOMPARE(positionedOn, QStringLiteral("D704"));
    QCOMPARE(roll->value(QStringLiteral("CAT_COD_AMM")).toString(), QStringLiteral("H501"));
    // For the seat the municipality's name goes into the field and its code into the matching _COD
    // column.
    f.editor->pickMunicipality(QStringLiteral("OCC_COMUNE_SEDE"));
    QCOMPARE(roll->value(QStringLiteral("OCC_COMUNE_SEDE")).toString(), QStringLiteral("Roma"));
    QCOMPARE(roll->value(QStringLiteral("OCC_COMUNE_SEDE_COD")).toString(), QStringLiteral("H501"));
    // Cancel copies nothing
    const QVariant before = roll->value(QStringLiteral("CAT_COD_COMUNE"));
    // A picker that answers false leaves the field as it was.
    f.editor->runPicker = [] { return false; };
    f.editor->pickMunicipality(QStringLiteral("CAT_COD_COMUNE"));
    QCOMPARE(roll->value(QStringLiteral("CAT_COD_COMUNE")), before);
}

void TestWorkspace::pickerPositioning_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("onFirst");
    QTest::addColumn<QString>("code");
    QTest::newRow("lower-case code") << "CODICE" << "h501" << false << "H501";
    QTest::newRow("no match") << "CODICE" << "ZZ" << true << "";
    QTest::newRow("empty field") << "CODICE" << "" << true << "";
    // in the list's order (by name, the database's binary order) Forlimpopoli comes before Forlì
    QTest::newRow("a seat's name") << "COMUNE" << "forl" << false << "D705";
    QTest::newRow("a seat's full name") << "COMUNE" << "FORLÌ" << false << "D704";
}

void TestWorkspace::pickerPositioning()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, onFirst);
    QFETCH(QString, code);
    Fixture f;
    // Positions the municipality list from the field name and typed value alone, without a dialog,
    // so only the current row is checked.
    TdlgSelLocalita::position(f.dm.get(), field, value);
    if (onFirst)
        QCOMPARE(f.dm->IBqrComuni->currentIndex(), 0);
    else
        QCOMPARE(f.dm->IBqrComuni->value(QStringLiteral("CODICE")).toString(), code);
}

void TestWorkspace::pickerIncrementalSearch()
{
    Fixture f;
    // An empty value starts the list on its first row before any typing.
    TdlgSelLocalita::position(f.dm.get(), QStringLiteral("CODICE"), QString());
    f.picker->show();
    f.picker->grid->setFocus();
    // Letters typed on the grid move to the first municipality whose name starts with them, and
    // the selection follows the current row.
    QTest::keyClicks(f.picker->grid, QStringLiteral("forl"));
    QVERIFY(f.dm->IBqrComuni->value(QStringLiteral("COMUNE")).toString().startsWith(QLatin1String("Forl")));
    QVERIFY(f.picker->grid->selectionModel()->isRowSelected(f.dm->IBqrComuni->currentIndex(), QModelIndex()));
    // Return accepts the picker; shown again, Esc rejects it.
    QTest::keyClick(f.picker->grid, Qt::Key_Return);
    QCOMPARE(f.picker->result(), int(QDialog::Accepted));
    f.picker->show();
    QTest::keyClick(f.picker->grid, Qt::Key_Escape);
    QCOMPARE(f.picker->result(), int(QDialog::Rejected));
}

void TestWorkspace::enteDialog()
{
    Fixture f;
    TdlgEnti dlg;
    dlg.setDataModule(f.dm.get());
    // The municipality record is put in edit before load, so the dialog shows the stored code
    // D704.
    f.dm->IBttEnti->edit();
    dlg.load();
    QCOMPARE(dlg.fields.value(QStringLiteral("ENTE_CODICE"))->text(), QStringLiteral("D704"));
    dlg.setResult(-1);
    // With the other required fields empty the save stays open (result still -1) and lists what it
    // found.
    dlg.salvaEdEsci();
    QCOMPARE(dlg.result(), -1);
    QVERIFY(f.messages().first().startsWith(QLatin1String("Sono state rilevate le seguenti segnalazioni:")));
    // Once the name, fiscal code, city and province are filled the save closes with Accepted and
    // the city reaches the dataset.
    dlg.fields.value(QStringLiteral("ENTE_DENOMINAZIONE_1"))->setText(QStringLiteral("Comune di Forlì"));
    dlg.fields.value(QStringLiteral("ENTE_CODICE_FISCALE"))->setText(QStringLiteral("00606620409"));
    dlg.fields.value(QStringLiteral("ENTE_CITTA"))->setText(QStringLiteral("Forlì"));
    dlg.fields.value(QStringLiteral("ENTE_PROV"))->setText(QStringLiteral("FC"));
    dlg.salvaEdEsci();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(f.dm->IBttEnti->value(QStringLiteral("ENTE_CITTA")).toString(), QStringLiteral("Forlì"));
}

// QTEST_MAIN supplies main, which builds the application object and runs every private slot in
// declaration order, each _data slot first for its test.
QTEST_MAIN(TestWorkspace)
#include "tst_workspace.moc"
