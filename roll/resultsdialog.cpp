/*
 * Builds the common frame of the windows that check a year, and drives a check through the
 * subclass's hooks. The constructor lays out the tool bar, the summary label and a status bar
 * holding the progress bar, and a subclass inserts its list with setBody. opening queues run, and
 * run clears the old outcome, calls check inside a LongJob tied to progress and aStop, then shows
 * the error, the stop or the outcome. esporta hands the last outcome to writeXls, and done will
 * not close the window while a LongJob is running.
 */
#include "resultsdialog.h"

#include "data/desktop.h"
#include "data/tdm.h"
#include "roll/xlsexport.h"
#include "ui/longjob.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

ResultsDialog::ResultsDialog(Tdm *dm, const Annuality &year, const QString &caption, QWidget *parent)
    : CaptionDialog(caption, WithMinimise, parent), dm_(dm), year_(year)
{
    resize(980, 620);
    QStyle *st = style();
    // Each action gets the style's standard icon and an object name. A non-empty key becomes its
    // shortcut and is added to the tool tip in the platform's notation, e.g. "Esporta in Excel
    // (Ctrl+E)".
    auto action = [this, st](QStyle::StandardPixmap icon, const QString &text, const char *name, const QKeySequence &key) {
        auto *a = new QAction(st->standardIcon(icon), text, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setToolTip(text + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + QLatin1Char(')'));
        }
        return a;
    };
    aApri = action(QStyle::SP_DialogOpenButton, QStringLiteral("Apri"), "aApri", {});
    // Apri, Stop and Chiudi are built without a shortcut, so their tool tips are written here; a
    // tool tip only names the key and binds nothing.
    aApri->setToolTip(QStringLiteral("Apri il record nell'editor (Invio)"));
    aEsporta = action(QStyle::SP_DialogSaveButton, QStringLiteral("Esporta in Excel"), "aEsporta", QKeySequence(Qt::CTRL | Qt::Key_E));
    aRipeti = action(QStyle::SP_BrowserReload, QStringLiteral("Ripeti controllo"), "aRipeti", QKeySequence(Qt::Key_F5));
    aStop = action(QStyle::SP_BrowserStop, QStringLiteral("Stop"), "aStop", {});
    aStop->setToolTip(QStringLiteral("Stop (Esc)"));
    // Stop starts disabled; run hands it to the LongJob of each check.
    aStop->setEnabled(false);
    aChiudi = action(QStyle::SP_DialogCloseButton, QStringLiteral("Chiudi"), "aChiudi", {});
    aChiudi->setToolTip(QStringLiteral("Chiudi (Esc)"));

    toolBar = new QToolBar(this);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar->addActions({aApri, aEsporta});
    toolBar->addSeparator();
    toolBar->addActions({aRipeti, aStop});
    toolBar->addSeparator();
    toolBar->addAction(aChiudi);
    frameLayout()->addWidget(toolBar);

    summary = new QLabel(this);
    summary->setObjectName(QStringLiteral("summary"));
    summary->setContentsMargins(8, 4, 8, 4);
    summary->setWordWrap(true);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    frameLayout()->addWidget(summary);

    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setTextVisible(false);
    progress->setValue(0);
    // A stretch of 1 lets the bar take the status bar's width.
    status->addWidget(progress, 1);
    frameLayout()->addWidget(status);

    connect(aApri, &QAction::triggered, this, &ResultsDialog::apri);
    connect(aEsporta, &QAction::triggered, this, &ResultsDialog::esporta);
    // F5 goes through the same run as the opening; run returns at once while a check is under way.
    connect(aRipeti, &QAction::triggered, this, &ResultsDialog::run);
    // Chiudi goes through reject and so through the overridden done, which keeps the window while
    // a check runs.
    connect(aChiudi, &QAction::triggered, this, &QDialog::reject);
}

void ResultsDialog::setBody(QWidget *body)
{
    // The body is kept for the focus calls in opening and run, and its stretch of 1 gives it the
    // spare height.
    body_ = body;
    // between the figures and the progress bar
    frameLayout()->insertWidget(frameLayout()->indexOf(summary) + 1, body, 1);
}

void ResultsDialog::opening()
{
    if (body_)
        body_->setFocus();
    // once the window is up, so that its bar and Stop are seen
    QMetaObject::invokeMethod(this, &ResultsDialog::run, Qt::QueuedConnection);
}

void ResultsDialog::run()
{
    // Returns at once when LongJob reports a job on this window, so a second trigger during a
    // check starts nothing.
    if (LongJob::isRunning(this))
        return;
    bool done = false;
    QString error;
    // The old outcome goes before the check, so a stopped or failed run shows no rows of the one
    // before. Apri and Esporta stay off until the end.
    clearOutcome();
    aApri->setEnabled(false);
    aEsporta->setEnabled(false);
    summary->setText(QStringLiteral("Controllo in corso..."));
    {
        // The job lives only inside this block, so it has ended before the outcome is shown. Only
        // fb::Error is caught here.
        LongJob job(this, progress, aStop);
        try {
            done = check(&job);
        } catch (const fb::Error &e) {
            error = e.message();
        }
    }
    // An error takes precedence, then a stop (check answered false); only a finished check shows
    // its outcome.
    if (!error.isEmpty()) {
        summary->setText(QStringLiteral("Il controllo non è stato completato."));
        dm_->ShowWarning(error);
    } else if (!done) {
        summary->setText(QStringLiteral("Controllo interrotto dall'utente: premere F5 per ripeterlo."));
    } else {
        showOutcome();
    }
    // Export needs a finished check with something in it; a stopped or failed run leaves it
    // disabled.
    aEsporta->setEnabled(done && hasOutcome());
    if (body_)
        body_->setFocus();
}

void ResultsDialog::apri()
{
    // A row with no record answers 0, and openRecord may be unset; either case does nothing.
    const qint64 id = currentRecord();
    if (id > 0 && openRecord)
        openRecord(id);
}

void ResultsDialog::esporta()
{
    if (!hasOutcome())
        return;
    const QString caption = QString::fromUtf8(xlsexport::Caption);
    // An empty answer from the chooser ends the export without writing anything.
    const QString folder = dm_->desktop()->chooseFolder(QString::fromUtf8(xlsexport::FolderTitle), dm_->programDir());
    if (folder.isEmpty())
        return;
    const QString file = xlsFileName(folder, now());
    // writeXls answers empty on success; any other text is shown as an error box, and otherwise
    // the written path is reported.
    const QString error = writeXls(file);
    if (!error.isEmpty()) {
        dm_->platformBox(caption, error, PromptMessage::Icon::Error);
        return;
    }
    dm_->platformBox(caption, xlsexport::writtenText(file), PromptMessage::Icon::Information);
}

void ResultsDialog::done(int result)
{
    if (LongJob::isRunning(this))
        return;   // Esc stops the check; the window stays until it ends
    CaptionDialog::done(result);
}
