// The main window on a real database: its entries, the first showing, opening a year, closing.
#include "support/testdb.h"

#include "app/frmmain.h"
#include "app/splashform.h"
#include "admin/dlgenti.h"
#include "admin/dlgsellocalita.h"
#include "roll/dlgannualita.h"
#include "roll/dlgruolo.h"
#include "core/conventions.h"
#include "data/tdm.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QtTest>

namespace {

// A data module in a throwaway folder, with scripted prompts and desktop, connected to the given
// database with its working data open, plus a main window over it. The members are declared so
// that the folder exists before the data module is given its path. Destruction runs in reverse
// order, so the window is freed before the data module it uses, and the data module before the
// prompter and desktop it was handed.
struct Fixture {
    QTemporaryDir folder;
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    std::unique_ptr<Tdm> dm;
    std::unique_ptr<TfrmMain> frm;

    // A lastUpdateCheck below zero stores today's day number, so the first showing offers no
    // update check. updateOffer passes its own day numbers to make the question come or not.
    explicit Fixture(const QString &db, const QString &user = QStringLiteral("SYSDBA"), int lastUpdateCheck = -1)
    {
        // The program folder ends with a slash: folderThatCannotBeMade expects programDir()
        // followed directly by the folder name.
        dm = std::make_unique<Tdm>(folder.path() + QLatin1Char('/'), &prompter, &desktop);
        dm->ini().user = user;
        dm->ini().lastUpdateCheck =
            lastUpdateCheck >= 0 ? lastUpdateCheck : conventions::dayNumber(QDate::currentDate());
        dm->connectDatabase(ConnectionSettings::embedded(db), {user, QStringLiteral("x")});
        dm->OpenWorkingData();
        frm = std::make_unique<TfrmMain>(dm.get());
    }
    // Tests that check the first showing's effects (folders, splash, update offer, user panel)
    // call this before checking them.
    void showAndSettle()
    {
        frm->show();
        QTest::qWait(30);   // the first showing's work runs once the window has painted
    }
    QStringList captions() const
    {
        QStringList out;
        for (const PromptMessage &m : prompter.shown)
            out << m.caption;
        return out;
    }
};

// Finds the first visible top-level window of type T, or null. Dialogs opened modally by the code
// under test are reached this way, because the test holds no pointer to them.
template <class T> T *visibleWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// Runs the GRANT on its own connection to the file before any Fixture attaches, so the user
// already holds the program's role when the data module connects as that user.
void grantRole(const QString &db, const QString &user)
{
    testdb::execute(testdb::embedded(db), QStringLiteral("GRANT KORVALEN_ROLE TO %1").arg(user));
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void entries();
    void administratorEntries_data();
    void administratorEntries();
    void firstShowing();
    void folderThatCannotBeMade();
    void updateOffer_data();
    void updateOffer();
    void openYearTwiceMakesOneRow();
    void firstNamesFlag_data();
    void firstNamesFlag();
    void closingAsks_data();
    void closingAsks();
    void aboutBox();
    void aboutBoxClosesWithKeys_data();
    void aboutBoxClosesWithKeys();
    void windowsAreModalToTheirOpener();
    void refreshAll();
};

void TestMainWindow::entries()
{
    testdb::FreshDatabase db;
    Fixture f(db.path());
    QCOMPARE(f.frm->windowTitle(), QStringLiteral("Korvalen"));
    // 211 pixels, or as wide as the longest entry needs: no entry is cut
    QVERIFY(f.frm->navigation->width() >= 211);
    // Equal minimum and maximum widths fix the pane's width, so the check below holds for the size
    // the user sees.
    QCOMPARE(f.frm->navigation->minimumWidth(), f.frm->navigation->maximumWidth());
    // For every item of every list in the pane, the text's width plus the icon's and a fixed
    // allowance must fit within the pane minus a margin. The failing item's text names the
    // failure.
    for (QListWidget *list : f.frm->navigation->findChildren<QListWidget *>())
        for (int i = 0; i < list->count(); ++i)
            QVERIFY2(list->fontMetrics().horizontalAdvance(list->item(i)->text()) + list->iconSize().width() + 16 <=
                         f.frm->navigation->width() - 8,
                     qPrintable(list->item(i)->text()));

    auto *tb = f.frm->findChild<QToolBar *>(QStringLiteral("toolBar"));
    QStringList hints;
    // Separators have no tooltip and are skipped, so the list holds the tooltips of the ten
    // buttons in their toolbar order.
    for (QAction *a : tb->actions())
        if (!a->isSeparator())
            hints << a->toolTip();
    QCOMPARE(hints, (QStringList{"Dati ente", "Aggiorna dati", "Cambio password", "Gestione utenti", "Registro accessi",
                                 "Scrivici",
                                 "Verifica disponibilita di una nuova versione del programma tramite internet", "Info",
                                 "Help", "Fine"}));

    QStringList menus;
    // Each menu becomes one line such as "&Gestione:Dati Ente|-|Fine programma", with separators
    // as "-". One comparison then checks titles, entries, their order and the separators.
    for (QAction *m : f.frm->menuBar()->actions()) {
        QStringList entries;
        for (QAction *a : m->menu()->actions())
            entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
        menus << m->text() + QLatin1Char(':') + entries.join(QLatin1Char('|'));
    }
    QCOMPARE(menus, (QStringList{
                        "&Gestione:Dati Ente|-|Fine programma",
                        "&Utilità:Cambio password|Gestione utenti|Registro accessi|-|Salvataggi archivi|Ripristino archivi",
                        "?:Informazioni su...|Manuale d'uso|Normativa|-|Scrivici...|-|Verifica disponibilità nuova versione"}));

    const QStringList years = {"Annualità 2008 (dati 2007)", "Annualità 2009 (dati 2008)", "Annualità 2010 (dati 2009)",
                               "Annualità 2011 (dati 2010)", "Annualità 2012 (dati 2011)", "Annualità 2013 (dati 2012)",
                               "Annualità 2014 (dati 2013)", "Annualità 2015 (dati 2014)"};
    // Every year from 2008 to 2015 must have its own navigation entry, labelled with the year of
    // the data before it.
    for (const QString &y : years)
        QVERIFY2(f.frm->navigation->entry(y), qPrintable(y));
    for (const char *e : {"Dati dell'Ente", "Fine lavoro", "Definizione schemi di importazione", "Importazione da schema",
                          "Importazione archivio catasto"})
        QVERIFY2(f.frm->navigation->entry(QString::fromUtf8(e)), e);
    for (const char *g : {"Configurazione", "Dati", "Importazione"})
        QVERIFY2(f.frm->navigation->groupHeader(QString::fromUtf8(g)), g);

    // what has not landed yet is there but disabled
    QVERIFY(!f.frm->tbDatiEnte->isEnabled());
    QVERIFY(f.frm->navigation->entry(QStringLiteral("Importazione archivio catasto"))->flags() & Qt::ItemIsEnabled);
    QVERIFY(f.frm->navigation->entry(QStringLiteral("Importazione da schema"))->flags() & Qt::ItemIsEnabled);
    QVERIFY(f.frm->navigation->entry(QStringLiteral("Definizione schemi di importazione"))->flags() & Qt::ItemIsEnabled);
    QVERIFY(f.frm->tbAggiornaDati->isEnabled());
    // years[2] is the 2010 entry, the year the later tests open.
    QVERIFY(f.frm->navigation->entry(years[2])->flags() & Qt::ItemIsEnabled);
}

void TestMainWindow::administratorEntries_data()
{
    QTest::addColumn<bool>("sysdba");
    QTest::newRow("SYSDBA") << true;
    QTest::newRow("another user") << false;
}

// Runs once as SYSDBA and once as a user who holds only the role. The administration actions, on
// the toolbar and in the menus, must be enabled for SYSDBA only, while changing one's password
// stays enabled for both.
void TestMainWindow::administratorEntries()
{
    QFETCH(bool, sysdba);
    testdb::FreshDatabase db;
    // The grant comes before the Fixture connects, so MROSSI logs in already holding the role.
    if (!sysdba)
        grantRole(db.path(), QStringLiteral("MROSSI"));
    Fixture f(db.path(), sysdba ? QStringLiteral("SYSDBA") : QStringLiteral("MROSSI"));
    const QList<QAction *> admin = {f.frm->tbGestioneUtenti, f.frm->tbRegistroAccessi, f.frm->mGestioneUtenti,
                                    f.frm->mRegistroAccessi, f.frm->mSalvataggi, f.frm->mRipristino};
    // Every checked action, and the password change, is given a do-nothing function before the
    // first showing; their enabled state is checked after it.
    for (QAction *a : admin)
        f.frm->setFunction(a, [] {});
    f.frm->setFunction(f.frm->tbCambioPassword, [] {});
    f.showAndSettle();
    for (QAction *a : admin)
        QVERIFY2(a->isEnabled() == sysdba, qPrintable(a->objectName()));
    QVERIFY(f.frm->tbCambioPassword->isEnabled());
}

void TestMainWindow::firstShowing()
{
    testdb::FreshDatabase db;
    Fixture f(db.path());
    // The splash is heap-allocated and handed to the window. The QPointer turns null once the
    // first showing deletes it, which is what the check on watch proves.
    auto *splash = new TSplashForm;
    QPointer<TSplashForm> watch(splash);
    f.frm->setSplash(splash);
    f.showAndSettle();
    // The first showing creates both working folders inside the program folder.
    QVERIFY(QDir(f.folder.filePath(QStringLiteral("DocumentiRepository"))).exists());
    QVERIFY(QDir(f.folder.filePath(QStringLiteral("DaInviare"))).exists());
    QVERIFY(watch.isNull());
    // No prompt at all: the Fixture's last update check is today, so not even the update question
    // appears.
    QVERIFY(f.prompter.shown.isEmpty());
    // The second status panel shows the connected user's name.
    auto *user = f.frm->findChild<QLabel *>(QStringLiteral("statusPanel2"));
    QVERIFY(user);
    QCOMPARE(user->text(), QStringLiteral("SYSDBA"));
}

// A plain file named DaInviare makes that folder impossible to create. The window reports it once,
// with the full path, stays open, and still creates DocumentiRepository.
void TestMainWindow::folderThatCannotBeMade()
{
    testdb::FreshDatabase db;
    Fixture f(db.path());
    QFile blocker(f.folder.filePath(QStringLiteral("DaInviare")));   // a file where the folder goes
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    f.showAndSettle();
    QCOMPARE(f.prompter.texts(),
             QStringList{QStringLiteral("Errore durante la creazione della directory ") + f.dm->programDir() +
                         QStringLiteral("DaInviare")});
    QVERIFY(f.frm->isVisible());
    QVERIFY(QDir(f.folder.filePath(QStringLiteral("DocumentiRepository"))).exists());
}

// The question comes on first start and once the last check is seven or more days old. With
// today's day number N, six days ago stores N - 6 and asks nothing, while seven stores N - 7 and
// asks.
void TestMainWindow::updateOffer_data()
{
    QTest::addColumn<int>("daysAgo");   // -1: never checked
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("answerYes");
    QTest::newRow("first start") << -1 << true << true;
    QTest::newRow("same day") << 0 << false << false;
    QTest::newRow("6 days") << 6 << false << false;
    QTest::newRow("7 days, yes") << 7 << true << true;
    QTest::newRow("7 days, no") << 7 << true << false;
    QTest::newRow("a year") << 365 << true << false;
}

void TestMainWindow::updateOffer()
{
    QFETCH(int, daysAgo);
    QFETCH(bool, asked);
    QFETCH(bool, answerYes);
    testdb::FreshDatabase db;
    const int today = conventions::dayNumber(QDate::currentDate());
    // A never-checked start stores day number 0; the other rows store today minus daysAgo.
    Fixture f(db.path(), QStringLiteral("SYSDBA"), daysAgo < 0 ? 0 : today - daysAgo);
    int checks = 0;
    // The real check is replaced by a counter, so the test only sees whether it would have run.
    f.frm->runUpdateCheck = [&] { ++checks; };
    // The answer is queued before showing because the question is asked during the first showing.
    f.prompter.answerNext(answerYes ? Prompter::Answer::Yes : Prompter::Answer::No);
    f.showAndSettle();
    QCOMPARE(f.prompter.shown.size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(f.prompter.shown[0].caption, QStringLiteral("Verifica aggiornamenti"));
        QCOMPARE(f.prompter.shown[0].text,
                 QStringLiteral("Si vuole verificare se è disponiblile qualche aggiornamento del Programma ?"));
        QCOMPARE(f.prompter.shown[0].buttons, PromptMessage::Buttons::YesNo);
        QCOMPARE(f.prompter.shown[0].icon, PromptMessage::Icon::Question);
    }
    // The check runs only when asked and answered yes.
    QCOMPARE(checks, asked && answerYes ? 1 : 0);
    // In every row, asked or not, answered yes or no, today becomes the last check day.
    QCOMPARE(f.dm->ini().lastUpdateCheck, today);
    // Pins the origin of the day numbers: 31 December 1899 is day 1.
    QCOMPARE(conventions::dayNumber(QDate(1899, 12, 31)), 1);
}

void TestMainWindow::openYearTwiceMakesOneRow()
{
    testdb::FreshDatabase db;
    Fixture f(db.path());
    QList<int> shownYears;
    QList<int> currentYears;
    // The workspace is replaced by a recorder. At each showing it notes the year asked for and the
    // ANNO of the current ANNUALITA row, and checks that RUOLO is open at that moment.
    f.frm->showWorkspace = [&](int year) {
        shownYears << year;
        currentYears << f.dm->IBttANNUALITA->value(QStringLiteral("ANNO")).toInt();
        QVERIFY(f.dm->IBttRUOLO->isOpen());
    };
    f.frm->openYear(2010);
    f.frm->openYear(2011);
    f.frm->nYears[2]->trigger();   // 2010 again, from the navigation pane
    // 2010 is opened twice and 2011 once, and each time the current ANNUALITA row is the year
    // being shown.
    QCOMPARE(shownYears, (QList<int>{2010, 2011, 2010}));
    QCOMPARE(currentYears, shownYears);
    // Once the workspace returns, RUOLO is closed again.
    QVERIFY(!f.dm->IBttRUOLO->isOpen());
    // A separate connection reads what was committed: one row for 2010 despite two openings, two
    // rows in all, and the new 2011 row without a STATO.
    fb::Connection c;
    c.attach(testdb::embedded(db.path()));
    QCOMPARE(testdb::scalar(c, QStringLiteral("select count(*) from ANNUALITA where ANNO = 2010")).toInt(), 1);
    QCOMPARE(testdb::scalar(c, QStringLiteral("select count(*) from ANNUALITA")).toInt(), 2);
    QVERIFY(testdb::scalar(c, QStringLiteral("select STATO from ANNUALITA where ANNO = 2011")).isNull());
}

// The three rows are no holder, a holder whose NOME is null, and a holder with a first name; only
// the last sets the flag.
void TestMainWindow::firstNamesFlag_data()
{
    QTest::addColumn<QString>("nome");   // "null" for no value
    QTest::addColumn<bool>("flag");
    QTest::newRow("no holders") << "" << false;
    QTest::newRow("holders without a first name") << "null" << false;
    QTest::newRow("a first name") << "MARIO" << true;
}

void TestMainWindow::firstNamesFlag()
{
    QFETCH(QString, nome);
    QFETCH(bool, flag);
    testdb::FreshDatabase db;
    // The empty string inserts nothing. Otherwise NOME is either SQL null or the name in quotes,
    // e.g. 'MARIO'.
    if (!nome.isEmpty())
        testdb::execute(testdb::embedded(db.path()),
                        QStringLiteral("insert into INTESTATI (ID_INTESTATI, COGNOME, NOME) values (1, 'ROSSI', %1)")
                            .arg(nome == QLatin1String("null") ? QStringLiteral("null")
                                                               : QLatin1Char('\'') + nome + QLatin1Char('\'')));
    Fixture f(db.path());
    // The flag starts opposite to the expected value, so the comparison fails unless opening the
    // year sets it.
    f.dm->cadastralFirstNames = !flag;
    // A do-nothing workspace lets openYear return at once.
    f.frm->showWorkspace = [](int) {};
    f.frm->openYear(2012);
    QCOMPARE(f.dm->cadastralFirstNames, flag);
}

// Closing asks for confirmation and closes only on yes. While an update is downloading, it closes
// without asking.
void TestMainWindow::closingAsks_data()
{
    QTest::addColumn<bool>("downloading");
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<bool>("closed");
    QTest::newRow("no keeps it open") << false << false << false;
    QTest::newRow("yes closes") << false << true << true;
    QTest::newRow("update downloading: no question") << true << false << true;
}

void TestMainWindow::closingAsks()
{
    QFETCH(bool, downloading);
    QFETCH(bool, answerYes);
    QFETCH(bool, closed);
    testdb::FreshDatabase db;
    Fixture f(db.path());
    f.showAndSettle();
    // The shared flag is set only around the trigger and cleared straight after, so it cannot
    // carry into later rows or tests. The confirmation is answered within the trigger.
    conventions::updateDownloading = downloading;
    f.prompter.answerNext(answerYes ? Prompter::Answer::Yes : Prompter::Answer::No);
    f.frm->tbFine->trigger();
    conventions::updateDownloading = false;
    // Closing hides the window, so visibility tells whether it closed.
    QCOMPARE(!f.frm->isVisible(), closed);
    if (downloading) {
        QVERIFY(f.prompter.shown.isEmpty());
    } else {
        QCOMPARE(f.prompter.shown.size(), 1);
        QCOMPARE(f.prompter.shown[0].caption, QStringLiteral("Avviso"));
        QCOMPARE(f.prompter.shown[0].text, QStringLiteral("Sei sicuro di voler uscire dal programma?"));
    }
}

void TestMainWindow::aboutBox()
{
    testdb::FreshDatabase db;
    Fixture f(db.path());
    f.showAndSettle();
    QString version;
    bool closeVisible = false;
    // The about box runs its own event loop inside trigger(), so the inspection is scheduled
    // before it. After 50 ms it reads each open box's version and close button, then clicks the
    // button, which ends that loop.
    QTimer::singleShot(50, f.frm.get(), [&] {
        for (TSplashForm *box : f.frm->findChildren<TSplashForm *>()) {
            version = box->version->text();
            closeVisible = box->bClose->isVisible();
            box->bClose->click();
        }
    });
    f.frm->tbInfo->trigger();
    QCOMPARE(version, QStringLiteral("Versione 8.03"));
    QVERIFY(closeVisible);
    QVERIFY(f.frm->findChildren<TSplashForm *>().isEmpty());   // freed
}

void TestMainWindow::aboutBoxClosesWithKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
}

// Each key is sent to the box's close button 50 ms after the box opens. A second timer at 2000 ms
// closes any box still open and records it, so a key that fails marks the row as failed instead of
// leaving trigger() waiting.
void TestMainWindow::aboutBoxClosesWithKeys()
{
    QFETCH(int, key);
    testdb::FreshDatabase db;
    Fixture f(db.path());
    f.showAndSettle();
    QTimer::singleShot(50, f.frm.get(), [&] {
        for (TSplashForm *box : f.frm->findChildren<TSplashForm *>())
            QTest::keyClick(box->bClose, Qt::Key(key));
    });
    bool stayedOpen = false;
    QTimer::singleShot(2000, f.frm.get(), [&] {   // not closed by the key: end the test's wait
        for (TSplashForm *box : f.frm->findChildren<TSplashForm *>()) {
            stayedOpen = true;
            box->bClose->click();
        }
    });
    f.frm->tbInfo->trigger();
    QVERIFY(!stayedOpen);
    QVERIFY(f.frm->findChildren<TSplashForm *>().isEmpty());
    QTest::qWait(2100);   // the fallback timer has fired on nothing
}

void TestMainWindow::refreshAll()
{
    testdb::FreshDatabase db;
    Fixture f(db.path());
    // The row is inserted through another connection after the Fixture has opened its working
    // data, so the data module still counts none until the refresh re-reads it.
    testdb::execute(testdb::embedded(db.path()),
                    QStringLiteral("insert into SPEC_IMPORT (ID_SPEC_IMPORT, NOME) values (1, 'Tributi')"));
    QCOMPARE(f.dm->IBttIMPORT->recordCount(), 0);
    f.frm->tbAggiornaDati->trigger();
    QCOMPARE(f.dm->IBttIMPORT->recordCount(), 1);
    // The refresh leaves no override cursor behind.
    QVERIFY(!QGuiApplication::overrideCursor());
}

// Each window blocks the ones behind it while it is open, and gives the keyboard back to the
// window that opened it when it closes: the main window never takes a key meant for an editor.
void TestMainWindow::windowsAreModalToTheirOpener()
{
    testdb::FreshDatabase db;
    Fixture f(db.path());
    TdlgSelLocalita picker;
    picker.setDataModule(f.dm.get());
    TdlgEnti enti;
    enti.setDataModule(f.dm.get());
    // The stack-allocated entity and locality dialogs, bound to the same data module, are the ones
    // the window and the editor will open.
    f.frm->setDialogs(&enti, &picker);
    f.showAndSettle();

    QStringList steps;
    // Each helper gives the object name of the active modal widget or active window, or "-" when
    // there is none.
    auto modal = [] {
        QWidget *w = QApplication::activeModalWidget();
        return w ? w->objectName() : QStringLiteral("-");
    };
    auto active = [] {
        QWidget *w = QApplication::activeWindow();
        return w ? w->objectName() : QStringLiteral("-");
    };
    // Each window runs its own event loop, so every step is a zero-delay timer scheduled before
    // the call that opens the next window; it fires inside that window's loop. The chain is
    // workspace, new-row editor, then picker. After that the picker is rejected, the editor
    // rejected and the workspace left, each followed by a short wait before recording which window
    // is modal and active.
    QTimer::singleShot(0, [&] {   // the workspace is open
        steps << QStringLiteral("workspace: ") + modal();
        auto *ws = visibleWindow<TdlgAnnualita>();
        QTimer::singleShot(0, [&] {   // the editor is open
            steps << QStringLiteral("editor: ") + modal();
            auto *editor = visibleWindow<TdlgRuolo>();
            QTimer::singleShot(0, [&] {   // the picker is open
                steps << QStringLiteral("picker: ") + modal();
                visibleWindow<TdlgSelLocalita>()->reject();
            });
            // Asking for a municipality blocks here until the picker is rejected.
            editor->pickMunicipality(QStringLiteral("CAT_COD_COMUNE"));
            QTest::qWait(20);
            steps << QStringLiteral("after the picker: ") + modal() + QLatin1Char('/') + active();
            editor->reject();
        });
        // Opening a new row blocks here until the editor is rejected.
        ws->aNuovo->trigger();
        QTest::qWait(20);
        steps << QStringLiteral("after the editor: ") + modal() + QLatin1Char('/') + active();
        ws->uscita();
    });
    // openYear returns only after the workspace has been left; then the main window must be the
    // active one again.
    f.frm->openYear(2010);
    QTest::qWait(20);
    steps << QStringLiteral("after the workspace: ") + active();
    QCOMPARE(steps, (QStringList{QStringLiteral("workspace: dlgAnnualita"), QStringLiteral("editor: dlgRuolo"),
                                 QStringLiteral("picker: dlgSelLocalita"),
                                 QStringLiteral("after the picker: dlgRuolo/dlgRuolo"),
                                 QStringLiteral("after the editor: dlgAnnualita/dlgAnnualita"),
                                 QStringLiteral("after the workspace: ") + f.frm->objectName()}));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
