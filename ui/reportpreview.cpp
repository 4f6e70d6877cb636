/*
 * Shows a rendered report in a print-preview dialog where the user can page, zoom, print or save
 * it as PDF. Whenever the preview widget renders, it asks for its pages through paintRequested,
 * and paintPages answers by printing the document onto the printer it is given. Each
 * previewChanged, and each page action, calls updatePageNumbers so the page spin box and the " di
 * N " label match the preview. The dialog owns the printer, which carries the page layout, so
 * printing uses the same layout the preview shows. After each dialog or message it opens,
 * takeKeyboardBack returns the keyboard to the preview so the page keys keep working.
 */
#include "ui/reportpreview.h"

#include "report/report.h"
#include "ui/qtprompter.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QScreen>
#include <QGuiApplication>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString PdfFilter = QStringLiteral("Documenti PDF (*.pdf)");

}  // namespace

ReportPreview::ReportPreview(const QTextDocument *document, const QPageLayout &layout, const QString &title,
                             QWidget *parent, Prompter *prompter)
    : QDialog(parent)
    , document_(document)
    , layout_(layout)
    , prompter_(prompter)
    , printer_(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    // An empty title gets a default. The resulting window title also names the printed document
    // and the suggested PDF file, and it is the caption of every message.
    setWindowTitle(title.isEmpty() ? QStringLiteral("Anteprima di stampa") : title);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // The printer gets the layout before the preview widget is built over it.
    printer_->setPageLayout(layout_);
    printer_->setDocName(windowTitle());

    preview_ = new QPrintPreviewWidget(printer_.get(), this);
    preview_->setFocusPolicy(Qt::StrongFocus);
    connect(preview_, &QPrintPreviewWidget::paintRequested, this, &ReportPreview::paintPages);
    connect(preview_, &QPrintPreviewWidget::previewChanged, this, &ReportPreview::updatePageNumbers);

    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each action's shortcuts are set in window scope, so they fire whichever child holds the
    // focus. Its tooltip names the keys in native text, e.g. "Stampa... (Ctrl+P)"; with no keys,
    // as for "Chiudi", no tooltip is set.
    auto addAction = [this, bar](const QString &text, const QList<QKeySequence> &keys, auto slot) {
        QAction *a = bar->addAction(text);
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        QStringList names;
        for (const QKeySequence &k : keys)
            names << k.toString(QKeySequence::NativeText);
        if (!names.isEmpty())
            a->setToolTip(QStringLiteral("%1 (%2)").arg(text, names.join(QStringLiteral(", "))));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };

    // The page actions call updatePageNumbers themselves, so the spin box follows the move at
    // once.
    addAction(QStringLiteral("« Prima"), {QKeySequence(Qt::CTRL | Qt::Key_Home)},
              [this] { preview_->setCurrentPage(1); updatePageNumbers(); });
    addAction(QStringLiteral("‹ Precedente"), {QKeySequence(Qt::Key_PageUp)},
              [this] { preview_->setCurrentPage(preview_->currentPage() - 1); updatePageNumbers(); });
    pageBox_ = new QSpinBox(bar);
    pageBox_->setObjectName(QStringLiteral("pageBox"));
    pageBox_->setAccessibleName(QStringLiteral("Pagina"));
    pageBox_->setToolTip(QStringLiteral("Pagina"));
    // Without keyboard tracking the page changes only when the typing ends, not at each digit, so
    // typing 12 does not first jump to page 1.
    pageBox_->setKeyboardTracking(false);
    bar->addWidget(pageBox_);
    pageCountLabel_ = new QLabel(bar);
    bar->addWidget(pageCountLabel_);
    // The check skips a call that would only repeat the page the preview already shows.
    connect(pageBox_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int page) {
        if (page != preview_->currentPage())
            preview_->setCurrentPage(page);
    });
    addAction(QStringLiteral("Successiva ›"), {QKeySequence(Qt::Key_PageDown)},
              [this] { preview_->setCurrentPage(preview_->currentPage() + 1); updatePageNumbers(); });
    addAction(QStringLiteral("Ultima »"), {QKeySequence(Qt::CTRL | Qt::Key_End)},
              [this] { preview_->setCurrentPage(preview_->pageCount()); updatePageNumbers(); });
    bar->addSeparator();
    // Ctrl+= also zooms in, so the plus need not be typed with Shift on keyboards where + shares
    // the = key.
    addAction(QStringLiteral("Zoom +"), {QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
              [this] { preview_->zoomIn(); });
    addAction(QStringLiteral("Zoom −"), {QKeySequence(QKeySequence::ZoomOut)}, [this] { preview_->zoomOut(); });
    addAction(QStringLiteral("Larghezza"), {QKeySequence(Qt::CTRL | Qt::Key_1)},
              [this] { preview_->fitToWidth(); });
    addAction(QStringLiteral("Pagina intera"), {QKeySequence(Qt::CTRL | Qt::Key_2)},
              [this] { preview_->fitInView(); });
    bar->addSeparator();
    addAction(QStringLiteral("Stampa..."), {QKeySequence(QKeySequence::Print)}, [this] { printDocument(); });
    addAction(QStringLiteral("Salva come PDF..."), {QKeySequence(QKeySequence::Save)}, [this] { saveAsPdf(); });
    bar->addSeparator();
    // Rejects the dialog, as Esc does.
    addAction(QStringLiteral("Chiudi"), {}, [this] { reject(); });

    // Ctrl+G: the page number, to go to a page
    auto *goTo = new QAction(this);
    goTo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(goTo, &QAction::triggered, this, [this] {
        pageBox_->setFocus(Qt::ShortcutFocusReason);
        pageBox_->selectAll();
    });
    // The action is added to the dialog, not the toolbar, so it is a shortcut with no button; the
    // spin box tooltip below then names its key.
    QWidget::addAction(goTo);
    pageBox_->setToolTip(QStringLiteral("Pagina (Ctrl+G)"));
    // The page keys belong to the preview window, whichever child has the focus.
    connect(pageBox_, &QSpinBox::editingFinished, preview_, qOverload<>(&QWidget::setFocus));

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(bar);
    box->addWidget(preview_, 1);

    // the whole screen: a page in full wants its height, and without a window manager a fixed
    // size would put the toolbar above the screen's top
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
    preview_->setFocus();
    // Fills the spin box for the starting state; with no pages yet the range is 0..0 and the label
    // reads " di 0 ".
    updatePageNumbers();
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Where no window manager activates a new window, the page keys would go nowhere.
    raise();
    activateWindow();
    preview_->setFocus();
}

int ReportPreview::pageCount() const { return preview_->pageCount(); }

int ReportPreview::currentPage() const { return preview_->currentPage(); }

// Called by the preview each time it renders; a null document leaves the pages blank. A failure is
// shown as a warning, which can come up while the preview is rendering.
void ReportPreview::paintPages(QPrinter *printer)
{
    QString error;
    if (document_ && !report::printDocument(*document_, printer, &error))
        showWarning(error);
}

// The signal blocker keeps setRange and setValue from sending valueChanged back to the preview.
// For example, 3 pages give the range 1..3 and " di 3 ", while no pages give 0..0.
void ReportPreview::updatePageNumbers()
{
    const int pages = preview_->pageCount();
    const QSignalBlocker block(pageBox_);
    pageBox_->setRange(pages > 0 ? 1 : 0, qMax(pages, 0));
    pageBox_->setValue(preview_->currentPage());
    pageCountLabel_->setText(QStringLiteral(" di %1 ").arg(pages));
}

void ReportPreview::printDocument()
{
    // The dialog edits the same printer the preview draws on, so the settings chosen there reach
    // preview_->print().
    QPrintDialog dialog(printer_.get(), this);
    dialog.setWindowTitle(QStringLiteral("Stampa"));
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The keyboard is taken back whether the dialog was accepted or cancelled.
    takeKeyboardBack();
    if (accepted)
        preview_->print();
}

void ReportPreview::saveAsPdf()
{
    // The suggested folder is the user's documents folder, or the home folder where that is
    // unknown.
    QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (start.isEmpty())
        start = QDir::homePath();
    QString name = windowTitle();
    // Characters that file names commonly refuse become underscores: a title "Report 1/2" suggests
    // "Report 1_2.pdf".
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Salva come PDF"),
                                                      QDir(start).filePath(name + QStringLiteral(".pdf")), PdfFilter);
    takeKeyboardBack();
    if (path.isEmpty())
        return;
    // An empty path means the user cancelled. A name typed without the extension gets ".pdf",
    // while "a.PDF" is kept as it is.
    saveAsPdf(path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".pdf"));
}

bool ReportPreview::saveAsPdf(const QString &path)
{
    QString error;
    // The layout the preview shows, as the user may have turned the page.
    if (!document_ || !report::writePdf(*document_, path, printer_->pageLayout(), &error)) {
        // Used when there is no document, or when writePdf gave no error text.
        showWarning(error.isEmpty() ? QStringLiteral("Nessun documento da salvare.") : error);
        takeKeyboardBack();
        return false;
    }
    showMessage(QStringLiteral("Il documento è stato salvato nel file:\r") + QDir::toNativeSeparators(path),
                PromptMessage::Icon::Information);
    takeKeyboardBack();
    return true;
}

void ReportPreview::takeKeyboardBack()
{
    // Where no window manager hands the focus back when a dialog closes, the page keys would go
    // nowhere.
    raise();
    activateWindow();
    preview_->setFocus();
}

void ReportPreview::showWarning(const QString &text) { showMessage(text, PromptMessage::Icon::Warning); }

// Goes through the prompter given at construction; without one, a local QtPrompter shows a message
// box.
void ReportPreview::showMessage(const QString &text, PromptMessage::Icon icon)
{
    PromptMessage m;
    m.caption = windowTitle();
    m.text = text;
    m.icon = icon;
    if (prompter_) {
        prompter_->show(m);
    } else {
        QtPrompter boxes;
        boxes.show(m);
    }
}
