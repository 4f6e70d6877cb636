// The manual's window: contents, links, back and forward, search; and the main window's entries
// that open it, or warn when the manual is missing.
#include "support/mainstation.h"

#include "app/frmmain.h"
#include "core/conventions.h"
#include "data/tdm.h"
#include "ui/helpwindow.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>

namespace {

// A QVERIFY failure here returns only from this helper; the calling test goes on, already marked
// as failed.
void writePage(const QString &dir, const QString &name, const QString &body)
{
    QFile f(QDir(dir).filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>%1</body></html>").arg(body).toUtf8());
}

// A manual of three pages: the index with its chapters, a chapter linking to the next.
void writeManual(const QString &dir)
{
    // mkpath, because entriesOpenTheManual passes a folder that does not exist yet.
    QDir().mkpath(dir);
    writePage(dir, QStringLiteral("index.html"),
              QStringLiteral("<h1>Manuale</h1><ul><li><a href=\"avvio.html\">Primo avvio</a></li>"
                             "<li><a href=\"catasto.html\">Importazione del <b>catasto</b></a></li></ul>"));
    writePage(dir, QStringLiteral("avvio.html"),
              QStringLiteral("<h1>Primo avvio</h1><p>Poi si importa il catasto: <a href=\"catasto.html\">avanti</a>.</p>"));
    writePage(dir, QStringLiteral("catasto.html"),
              QStringLiteral("<h1>Catasto</h1><p>Il file del catasto si sceglie.</p><p>Ancora catasto.</p>"));
}

// The file name of the page the browser shows, for example "avvio.html".
QString shown(const THelpWindow &w) { return QFileInfo(w.browser->source().toLocalFile()).fileName(); }
// Empty when no row of the contents is current.
QString chapter(const THelpWindow &w) { return w.contents->currentItem() ? w.contents->currentItem()->text() : QString(); }

struct MainFixture : MainStation {
    // Each test gets a new MainStation with its main window opened.
    MainFixture() { openMainWindow(); }
};

}  // namespace

class TestHelpWindow : public QObject {
    Q_OBJECT

private slots:
    void contentsLinksBackForward();
    void search();
    void escCloses();
    void entriesOpenTheManual_data();
    void entriesOpenTheManual();
    void missingManualWarns();
};

void TestHelpWindow::contentsLinksBackForward()
{
    QTemporaryDir tmp;
    writeManual(tmp.path());
    THelpWindow w(tmp.path());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(shown(w), QStringLiteral("index.html"));
    QStringList chapters;
    for (int i = 0; i < w.contents->count(); ++i)
        chapters << w.contents->item(i)->text();
    // The first entry, "Indice", stands for the index page; the others are the index's link texts,
    // with the bold markup dropped from "catasto".
    QCOMPARE(chapters, (QStringList{"Indice", "Primo avvio", "Importazione del catasto"}));
    // Nothing is in the history yet, so both back and forward start out disabled.
    QVERIFY(!w.bIndietro->isEnabled() && !w.bAvanti->isEnabled());

    // a chapter from the contents, by keyboard
    w.contents->setFocus();
    w.contents->setCurrentRow(1);
    QTest::keyClick(w.contents, Qt::Key_Return);
    QCOMPARE(shown(w), QStringLiteral("avvio.html"));

    // the page's link, by keyboard: Tab reaches it, Enter follows it
    w.browser->setFocus();
    // avvio.html has a single link, to catasto.html, so the first Tab selects it.
    QTest::keyClick(w.browser, Qt::Key_Tab);
    QTest::keyClick(w.browser, Qt::Key_Return);
    QCOMPARE(shown(w), QStringLiteral("catasto.html"));
    // The contents list follows the page that is shown, even when the page was reached through a
    // link.
    QCOMPARE(chapter(w), QStringLiteral("Importazione del catasto"));

    w.bIndietro->click();
    QCOMPARE(shown(w), QStringLiteral("avvio.html"));
    QCOMPARE(chapter(w), QStringLiteral("Primo avvio"));
    QVERIFY(w.bAvanti->isEnabled());
    // Alt+Left works like the back button: from avvio.html it goes back to index.html, the start
    // of the history.
    QTest::keyClick(&w, Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(shown(w), QStringLiteral("index.html"));
    QVERIFY(!w.bIndietro->isEnabled());
    // The history is index, avvio, catasto. From index, Avanti and then Alt+Right reach catasto,
    // the end of the history, so forward becomes disabled.
    w.bAvanti->click();
    QTest::keyClick(&w, Qt::Key_Right, Qt::AltModifier);
    QCOMPARE(shown(w), QStringLiteral("catasto.html"));
    QVERIFY(!w.bAvanti->isEnabled());
}

void TestHelpWindow::search()
{
    QTemporaryDir tmp;
    writeManual(tmp.path());
    THelpWindow w(tmp.path());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // catasto.html holds "catasto" three times (the heading "Catasto", "del catasto", "Ancora
    // catasto"); the comparisons ignore case.
    w.showPage(QStringLiteral("catasto.html"));

    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(w.xCerca->hasFocus());
    QTest::keyClicks(w.xCerca, QStringLiteral("catasto"));
    QTest::keyClick(w.xCerca, Qt::Key_Return);
    QCOMPARE(w.browser->textCursor().selectedText().toLower(), QStringLiteral("catasto"));
    QList<int> at{w.browser->textCursor().selectionStart()};
    for (int i = 0; i < 3; ++i) {   // F3: the next ones, then from the top again
        QTest::keyClick(&w, Qt::Key_F3);
        QCOMPARE(w.browser->textCursor().selectedText().toLower(), QStringLiteral("catasto"));
        at << w.browser->textCursor().selectionStart();
    }
    // With three matches: Return finds the first, F3 the second and third, and the fourth search
    // wraps around to the first, so at[3] equals at[0].
    QVERIFY2(at[0] < at[1] && at[1] < at[2] && at[3] == at[0], qPrintable(QString::number(at[3])));
    // The not-found label stays empty while matches are found.
    QVERIFY(w.lTrovato->text().isEmpty());

    w.xCerca->setFocus();
    w.xCerca->selectAll();
    QTest::keyClicks(w.xCerca, QStringLiteral("tributo"));
    QTest::keyClick(w.xCerca, Qt::Key_Return);
    QCOMPARE(w.lTrovato->text(), QStringLiteral("Testo non trovato"));
}

void TestHelpWindow::escCloses()
{
    QTemporaryDir tmp;
    writeManual(tmp.path());
    THelpWindow w(tmp.path());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The window is shown again before each round because Escape hid it in the round before;
    // Escape must close it whether the focus is in the browser or in the search field.
    for (QWidget *focus : {static_cast<QWidget *>(w.browser), static_cast<QWidget *>(w.xCerca)}) {
        w.show();
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
    }
}

void TestHelpWindow::entriesOpenTheManual_data()
{
    QTest::addColumn<QString>("entry");
    // Object names of the main window's actions, found with findChild; the empty entry stands for
    // the F1 key.
    QTest::newRow("Help") << QStringLiteral("tbHelp");
    QTest::newRow("Manuale d'uso") << QStringLiteral("mManuale");
    QTest::newRow("F1") << QString();
}

void TestHelpWindow::entriesOpenTheManual()
{
    QFETCH(QString, entry);
    MainFixture f;
    writeManual(f.folder.filePath(QStringLiteral("manual")));
    f.frm->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.frm.get()));
    // Cleared so that the final check counts only what opening the manual might show.
    f.prompter.clear();   // the first showing's own questions
    // Opened twice so that the second opening shows the same window again instead of making a new
    // one.
    for (int twice = 0; twice < 2; ++twice) {
        if (entry.isEmpty()) {
            // Activated first, so that F1 goes to the main window.
            f.frm->activateWindow();
            QTest::keyClick(f.frm.get(), Qt::Key_F1);
        } else {
            f.frm->findChild<QAction *>(entry)->trigger();
        }
        const auto windows = f.frm->findChildren<THelpWindow *>();
        QCOMPARE(windows.size(), 1);   // one window, shown again
        QVERIFY(windows[0]->isVisible());
        QCOMPARE(shown(*windows[0]), QStringLiteral("index.html"));
        windows[0]->close();
    }
    QVERIFY(f.prompter.shown.isEmpty());
}

void TestHelpWindow::missingManualWarns()
{
    MainFixture f;
    // No manual has been written here, so the entry finds no index page and warns instead of
    // opening a window.
    f.frm->mManuale->trigger();
    QCOMPARE(f.frm->findChildren<THelpWindow *>().size(), 0);
    QCOMPARE(f.prompter.texts().size(), 1);
    // The message names programDir followed by manual/index.html, the page the entry tried to
    // open.
    QCOMPARE(f.prompter.texts()[0].trimmed(), QStringLiteral("Impossibile aprire il documento %1")
                                                  .arg(f.dm->programDir() + QStringLiteral("manual/index.html")));
}

QTEST_MAIN(TestHelpWindow)
#include "tst_helpwindow.moc"
