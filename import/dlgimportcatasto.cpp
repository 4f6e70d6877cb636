#include "dlgimportcatasto.h"

#include "import/cadastreload.h"
#include "core/progress.h"
#include "data/tdm.h"
#include "ui/captionbar.h"
#include "ui/longjob.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// The progress line of the dialog: the reading of the file while the loader counts its lines
// (maximum 0), then "Lettura N di M"; Stop is the long job's.
class CounterProgress : public Progress {
public:
    CounterProgress(LongJob &job, QLabel *counter) : job_(job), counter_(counter) {}
    void setMaximum(int max) override
    {
        max_ = max;
        if (max <= 0)
            counter_->setText(QString::fromUtf8(cadastre::ReadingText));
    }
    void setValue(int value) override
    {
        if (max_ > 0)
            counter_->setText(cadastre::progressText(value, max_));
    }
    void reset() override {}
    bool stopRequested() override
    {
        if (!job_.stopRequested())
            return false;
        // the undoing of a large load takes a moment: the clerk sees that the stop was taken
        if (!stopping_) {
            stopping_ = true;
            counter_->setText(QString::fromUtf8(StoppingText));
            counter_->repaint();
        }
        return true;
    }

    static constexpr const char *StoppingText = "Annullamento...in corso";

private:
    LongJob &job_;
    QLabel *counter_;
    int max_ = 0;
    bool stopping_ = false;
};

QString errorText(const std::exception &e)
{
    if (auto *fbError = dynamic_cast<const fb::Error *>(&e))
        return fbError->message();
    return QString::fromLocal8Bit(e.what());
}

}  // namespace

void openCadastreImport(Tdm &dm, QWidget *opener)
{
    TdlgImportCatasto dialog(&dm, opener);
    execModal(&dialog, opener);
}

TdlgImportCatasto::TdlgImportCatasto(Tdm *dm, QWidget *parent)
    : CaptionDialog(QStringLiteral("Importazione dati Agenzia del Territorio-TARSU"), NoOptions, parent), dm_(dm)
{
    setObjectName(QStringLiteral("dlgImportCatasto"));
    QStyle *st = style();

    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 10, 12, 8);

    xFile = new QLineEdit(this);
    xFile->setObjectName(QStringLiteral("xFile"));
    xFile->setReadOnly(true);
    xFile->setMinimumWidth(360);
    bFile = new QToolButton(this);
    bFile->setObjectName(QStringLiteral("bFile"));
    bFile->setText(QStringLiteral("..."));
    bFile->setFocusPolicy(Qt::StrongFocus);
    bFile->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    bFile->setToolTip(QStringLiteral("Scegli il file da importare (%1)")
                          .arg(bFile->shortcut().toString(QKeySequence::NativeText)));
    auto *fileLabel = new QLabel(QStringLiteral("&Nome del file da importare"), this);
    fileLabel->setBuddy(xFile);
    svuota = new QCheckBox(QStringLiteral("&Svuota l'archivio catasto prima dell'importazione"), this);
    svuota->setObjectName(QStringLiteral("svuota"));

    auto *grid = new QGridLayout;
    grid->setColumnStretch(0, 1);
    grid->addWidget(fileLabel, 0, 0, 1, 2);
    grid->addWidget(xFile, 1, 0);
    grid->addWidget(bFile, 1, 1);
    grid->addWidget(svuota, 2, 0, 1, 2);
    body->addLayout(grid);

    bProcedi = new QPushButton(QStringLiteral("&Procedi...."), this);
    bProcedi->setObjectName(QStringLiteral("bProcedi"));
    bChiudi = new QPushButton(QStringLiteral("&Chiudi"), this);
    bChiudi->setObjectName(QStringLiteral("bChiudi"));
    bChiudi->setToolTip(QStringLiteral("Chiudi (Esc)"));
    aStop = new QAction(st->standardIcon(QStyle::SP_BrowserStop), QStringLiteral("Stop"), this);
    aStop->setObjectName(QStringLiteral("aStop"));
    aStop->setToolTip(QStringLiteral("Stop (Esc)"));
    aStop->setEnabled(false);   // only while a file is loaded
    bStop = new QToolButton(this);
    bStop->setObjectName(QStringLiteral("bStop"));
    bStop->setDefaultAction(aStop);
    bStop->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (QPushButton *b : {bProcedi, bChiudi}) {
        b->setAutoDefault(false);   // Enter presses the focused button, never another one
        b->setDefault(false);
    }
    auto *commands = new QHBoxLayout;
    commands->addWidget(bProcedi);
    commands->addWidget(bStop);
    commands->addStretch(1);
    commands->addWidget(bChiudi);
    body->addSpacing(6);
    body->addLayout(commands);
    frameLayout()->addLayout(body, 1);

    // the progress line across the bottom
    contatore = new QLabel(this);
    contatore->setObjectName(QStringLiteral("contatore"));
    QFont counterFont(QStringLiteral("Courier New"));
    counterFont.setStyleHint(QFont::TypeWriter);
    counterFont.setBold(true);
    counterFont.setPointSize(std::max(font().pointSize(), 10));
    contatore->setFont(counterFont);
    contatore->setStyleSheet(QStringLiteral("QLabel#contatore { color: #ff0000; background-color: #ffffe1; "
                                            "border-top: 1px solid #c0c0a0; padding: 3px 12px; }"));
    // its place is kept while it is hidden, and a long count never widens the window
    QSizePolicy keep(QSizePolicy::Ignored, QSizePolicy::Fixed);
    keep.setRetainSizeWhenHidden(true);
    contatore->setSizePolicy(keep);
    contatore->hide();
    frameLayout()->addWidget(contatore);

    setTabOrder(xFile, bFile);
    setTabOrder(bFile, svuota);
    setTabOrder(svuota, bProcedi);
    setTabOrder(bProcedi, bStop);
    setTabOrder(bStop, bChiudi);

    connect(bFile, &QToolButton::clicked, this, &TdlgImportCatasto::scegliFile);
    connect(bProcedi, &QPushButton::clicked, this, &TdlgImportCatasto::procedi);
    connect(bChiudi, &QPushButton::clicked, this, &QDialog::reject);
}

void TdlgImportCatasto::opening() { bFile->setFocus(Qt::OtherFocusReason); }

void TdlgImportCatasto::done(int result)
{
    if (LongJob::isRunning(this))
        return;   // the window stays until its load has ended
    CaptionDialog::done(result);
}

void TdlgImportCatasto::scegliFile()
{
    if (LongJob::isRunning(this))
        return;
    const QString current = xFile->text();
    const QString folder = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    const QString chosen = dm_->desktop()->chooseOpenFile(QStringLiteral("File da importare"), folder, QString());
    if (!chosen.isEmpty())
        xFile->setText(chosen);
    xFile->setCursorPosition(0);
    // the keyboard back to this window: with no window manager it would stay with none
    if (isVisible()) {
        raise();
        activateWindow();
        bFile->setFocus(Qt::OtherFocusReason);
    }
}

void TdlgImportCatasto::setJobRunning(bool running)
{
    if (running)
        focusBeforeJob_ = focusWidget();
    for (QWidget *w : std::initializer_list<QWidget *>{bFile, svuota, bProcedi, bChiudi})
        w->setEnabled(!running);
    if (running && bStop->isEnabled())
        bStop->setFocus(Qt::OtherFocusReason);   // not wherever Qt moves it from the buttons switched off
    if (!running) {
        if (focusBeforeJob_ && focusBeforeJob_->isEnabled() && focusBeforeJob_->isVisible())
            focusBeforeJob_->setFocus(Qt::OtherFocusReason);
        focusBeforeJob_ = nullptr;
    }
}

void TdlgImportCatasto::procedi()
{
    if (LongJob::isRunning(this))
        return;   // one load at a time
    // the file name as it stands, an empty one included: the loader says what is wrong with it
    const QString file = xFile->text();
    const bool emptyFirst = svuota->isChecked();
    contatore->setText(QString::fromUtf8(cadastre::ReadingText));
    contatore->show();
    QString escaped;
    {
        LongJob job(this, nullptr, aStop);
        setJobRunning(true);
        CounterProgress progress(job, contatore);
        try {
            cadastre::loadArchive(*dm_, file, emptyFirst, &progress);
        } catch (const std::exception &e) {
            // the loader answers for its own failures; should one escape all the same, nothing of
            // the run is kept, and the user is told
            escaped = errorText(e);
            try {
                dm_->quietRollback();
            } catch (const std::exception &) {
            }
        }
    }
    setJobRunning(false);
    contatore->hide();
    if (!escaped.isNull())
        dm_->ShowWarning(QString::fromUtf8(cadastre::FailedText) + QLatin1Char('\r') + escaped);
}
