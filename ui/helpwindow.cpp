/*
 * A top-level window that shows the manual's HTML pages in a text browser, beside a list of
 * chapters built from the links in index.html. Navigation goes through showPage, which sets the
 * browser's source. The browser's sourceChanged signal then clears the search notice and selects
 * the matching chapter through syncContents. The back and forward buttons follow the browser's
 * history signals, and findNext searches the page shown, wrapping to the top once.
 */
#include "helpwindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

QString THelpWindow::indexPage(const QString &manualDir)
{
    const QString path = QDir(manualDir).filePath(QStringLiteral("index.html"));
    // Only existence is checked. An empty result means the folder has no index page.
    return QFileInfo::exists(path) ? path : QString();
}

// Qt::Window makes it a top-level window even with a parent. WA_DeleteOnClose stays off, so
// closing only hides it and the same window can be shown again.
THelpWindow::THelpWindow(const QString &manualDir, QWidget *parent) : QWidget(parent, Qt::Window), dir_(manualDir)
{
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(QStringLiteral("Korvalen - Manuale d'uso"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(1000, 700);

    auto tool = [this](QStyle::StandardPixmap icon, const QString &text, const QString &name) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setIcon(style()->standardIcon(icon));
        b->setText(text);
        b->setToolTip(text);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        return b;
    };
    bIndietro = tool(QStyle::SP_ArrowBack, QStringLiteral("Indietro"), QStringLiteral("bIndietro"));
    bAvanti = tool(QStyle::SP_ArrowForward, QStringLiteral("Avanti"), QStringLiteral("bAvanti"));
    bIndice = tool(QStyle::SP_DirHomeIcon, QStringLiteral("Indice"), QStringLiteral("bIndice"));
    xCerca = new QLineEdit(this);
    xCerca->setObjectName(QStringLiteral("xCerca"));
    xCerca->setPlaceholderText(QStringLiteral("Cerca nella pagina (Ctrl+F, F3 successivo)"));
    xCerca->setClearButtonEnabled(true);
    lTrovato = new QLabel(this);
    lTrovato->setObjectName(QStringLiteral("lTrovato"));

    auto *bar = new QHBoxLayout;
    bar->addWidget(bIndietro);
    bar->addWidget(bAvanti);
    bar->addWidget(bIndice);
    bar->addSpacing(24);
    bar->addWidget(new QLabel(QStringLiteral("Cerca:"), this));
    bar->addWidget(xCerca, 1);
    bar->addWidget(lTrovato);

    contents = new QListWidget(this);
    contents->setObjectName(QStringLiteral("contents"));
    browser = new QTextBrowser(this);
    browser->setObjectName(QStringLiteral("browser"));
    browser->setOpenExternalLinks(true);
    // The search path lets relative links and images in the pages resolve inside the manual
    // folder. External links open outside the window.
    browser->setSearchPaths({dir_});
    auto *split = new QSplitter(this);
    split->addWidget(contents);
    split->addWidget(browser);
    split->setStretchFactor(1, 1);
    split->setSizes({300, 700});

    auto *l = new QVBoxLayout(this);
    l->addLayout(bar);
    l->addWidget(split, 1);

    // Both buttons start disabled. The browser's backwardAvailable and forwardAvailable signals
    // turn them on once there is history.
    bIndietro->setEnabled(false);
    bAvanti->setEnabled(false);
    connect(bIndietro, &QToolButton::clicked, browser, &QTextBrowser::backward);
    connect(bAvanti, &QToolButton::clicked, browser, &QTextBrowser::forward);
    connect(bIndice, &QToolButton::clicked, this, [this] { showPage(QStringLiteral("index.html")); });
    connect(browser, &QTextBrowser::backwardAvailable, bIndietro, &QToolButton::setEnabled);
    connect(browser, &QTextBrowser::forwardAvailable, bAvanti, &QToolButton::setEnabled);
    connect(browser, &QTextBrowser::sourceChanged, this, [this](const QUrl &url) {
        lTrovato->clear();
        syncContents(url);
    });
    // Activation and a single click both open a chapter. Each item's UserRole holds its file name.
    connect(contents, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { showPage(item->data(Qt::UserRole).toString()); });
    connect(contents, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { showPage(item->data(Qt::UserRole).toString()); });
    connect(xCerca, &QLineEdit::returnPressed, this, &THelpWindow::findNext);
    connect(xCerca, &QLineEdit::textEdited, this, [this] { lTrovato->clear(); });

    auto shortcut = [this](const QKeySequence &key, auto slot) {
        auto *s = new QShortcut(key, this);
        // WindowShortcut makes each key work anywhere in this window, including while focus is in
        // the search field or the browser.
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence::Find, [this] {
        xCerca->setFocus(Qt::ShortcutFocusReason);
        xCerca->selectAll();
    });
    shortcut(QKeySequence(Qt::Key_F3), [this] { findNext(); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Left), [this] { browser->backward(); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Right), [this] { browser->forward(); });

    // The list is filled before the first page is shown, so the first sourceChanged finds the
    // Indice entry ready to select.
    fillContents();
    showPage(QStringLiteral("index.html"));
    browser->setFocus();
}

void THelpWindow::showPage(const QString &fileName)
{
    browser->setSource(QUrl::fromLocalFile(QDir(dir_).filePath(fileName)));
}

void THelpWindow::fillContents()
{
    // The contents are the index page's own list of chapters: its links to the other pages.
    contents->clear();
    // The Indice entry is added first and stays even when index.html cannot be read, leaving a
    // list of one.
    auto *home = new QListWidgetItem(QStringLiteral("Indice"), contents);
    home->setData(Qt::UserRole, QStringLiteral("index.html"));
    QFile f(QDir(dir_).filePath(QStringLiteral("index.html")));
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QString html = QString::fromUtf8(f.readAll());
    // Only links to local .html files are taken, because the href may hold no '#' or ':'. Anchored
    // links and links with a scheme are skipped. The link text may span lines and carry markup,
    // which QTextDocument reduces to plain text. For example, <a
    // href="clienti.html"><b>Clienti</b></a> gives an item Clienti that opens clienti.html.
    static const QRegularExpression link(QStringLiteral("<a\\s+href=\"([^\"#:]+\\.html)\"[^>]*>(.*?)</a>"),
                                         QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    for (auto it = link.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        QTextDocument plain;
        plain.setHtml(m.captured(2));
        auto *item = new QListWidgetItem(plain.toPlainText().simplified(), contents);
        item->setData(Qt::UserRole, m.captured(1));
    }
}

void THelpWindow::syncContents(const QUrl &url)
{
    // Only the file name is compared, so a page reached through a link with an anchor still
    // selects its chapter. A page not in the list leaves nothing selected.
    const QString shown = QFileInfo(url.toLocalFile()).fileName();
    for (int i = 0; i < contents->count(); ++i)
        if (contents->item(i)->data(Qt::UserRole).toString() == shown) {
            // Signals are blocked while the selection follows the page, so moving the current row
            // notifies no listener.
            const QSignalBlocker quiet(contents);
            contents->setCurrentRow(i);
            return;
        }
    contents->clearSelection();
}

bool THelpWindow::findNext()
{
    const QString text = xCerca->text();
    if (text.isEmpty())
        return false;
    // find searches forward from the cursor. On failure, the cursor goes to the start and the
    // search runs once more, so after the last match the next F3 finds the first. If the text is
    // nowhere in the page, both searches fail and the notice shows.
    bool found = browser->find(text);
    if (!found) {   // from the top again
        QTextCursor c = browser->textCursor();
        c.movePosition(QTextCursor::Start);
        browser->setTextCursor(c);
        found = browser->find(text);
    }
    lTrovato->setText(found ? QString() : QStringLiteral("Testo non trovato"));
    return found;
}

void THelpWindow::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void THelpWindow::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    // The opener is raised and activated only when it is visible. With no parent, nothing is done.
    if (QWidget *opener = parentWidget() ? parentWidget()->window() : nullptr; opener && opener->isVisible()) {
        opener->raise();
        opener->activateWindow();
    }
}
