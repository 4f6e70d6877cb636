#include "dlgimportcatasto.h"

#include "import/cadastreload.h"
#include "core/progress.h"
#include "data/errortext.h"
#include "data/tdm.h"
#include "ui/captionbar.h"
#include "ui/longjob.h"
#include "ui/progressline.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// The progress line of the dialog: the reading of the file while the loader counts its lines
// (maximum 0), then "Lettura N di M"; a stop heard shows at once, the undoing of a large load
// takes a moment.
QString counterText(qint64 line, qint64 lines)
{
    return lines > 0 ? cadastre::progressText(line, lines) : QString::fromUtf8(cadastre::ReadingText);
}

constexpr const char *StoppingText = "Annullamento...in corso";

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

    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 10, 12, 8);

    xFile = new QLineEdit(this);
    xFile->setObjectName(QStringLiteral("xFile"));
    xFile->setReadOnly(true);
    xFile->setMinimumWidth(360);
    bFile = progressline::createFileButton(this);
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
    aStop = progressline::createStopAction(this);   // only while a file is loaded
    bStop = progressline::createStopButton(aStop, this);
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

    // the progress line across the bottom: a long count never widens the window
    contatore = progressline::create(this, progressline::Width::NeverWidens);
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
    progressline::chooseFile(dm_->desktop(), xFile);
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
        LineProgress progress(job, contatore, &counterText, QString::fromUtf8(StoppingText));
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
