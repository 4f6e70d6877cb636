/*
 * Drives one Updater through an update. "Avvia Verifica" starts the check under an hourglass. Each
 * no-update outcome restores the cursor, shows a fixed message and then the updater's own detail.
 * upgradeBegins leads to a yes/no question and then the download. Once every file has been
 * checked, the updater's hand-over calls checked(), which runs this dialog's handOver, by default
 * runSetup(). conventions::updateDownloading, read elsewhere when the program closes, is set when
 * a file download starts and cleared on abort or on a failed hand-over.
 */
#include "dlgupdatebox.h"
#include "ui/captionbar.h"

#include "updater.h"
#include "core/conventions.h"
#include "data/busycursor.h"
#include "data/tdm.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// Stored as UTF-8 byte strings for their accented letters and always read through
// QString::fromUtf8.
const char *const TdlgUpdateBox::Intro =
    "Il programma proverà a contattare il Server VRD degli aggiornamenti per vedere se esiste una versione più "
    "aggiornata del software.";
const char *const TdlgUpdateBox::NoUpdateText = "Al momento nessun aggiornamento è disponibile per questo prodotto.";
const char *const TdlgUpdateBox::NoInformationText =
    "Nessuna informazione di aggiornamento è stata trovata sul server. Si consiglia di riprovare più tardi";
const char *const TdlgUpdateBox::UnreachableText =
    "Impossibile connettersi al server degli aggiornamenti. Si consiglia di riprovare più tardi";
const char *const TdlgUpdateBox::AbortedText = "Operazione di aggiornamento interrotta";

namespace {
const QString Caption = QStringLiteral("Aggiornamento via Internet");
}

TdlgUpdateBox::TdlgUpdateBox(Tdm &dm, QWidget *parent)
    : CaptionDialog(Caption, NoOptions, parent), dm_(dm)
{
    setObjectName(QStringLiteral("dlgUpdateBox"));
    // A child of the dialog, so it goes with it; its destructor deletes the files of an unfinished
    // download.
    updater = new Updater(this);
    // The UpdateInfo is not needed here: only the file list goes on to checked().
    updater->handOver = [this](const QStringList &files, const UpdateInfo &) { checked(files); };
    // The default hand-over; a caller may replace handOver after construction.
    handOver = [this](const QStringList &files) { return runSetup(files); };

    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 12, 12, 12);
    body->setSpacing(10);
    lText = new QLabel(QString::fromUtf8(Intro), this);
    lText->setWordWrap(true);
    body->addWidget(lText);
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setRange(0, 100);
    progress->setValue(0);
    body->addWidget(progress);
    auto *buttons = new QHBoxLayout;
    bAvviaVerifica = new QPushButton(QStringLiteral("Avvia Verifica"), this);
    bAvviaVerifica->setObjectName(QStringLiteral("bAvviaVerifica"));
    bInterrompi = new QPushButton(QStringLiteral("Interrompi"), this);
    bInterrompi->setObjectName(QStringLiteral("bInterrompi"));
    bInterrompi->setVisible(false);
    bUscita = new QPushButton(QStringLiteral("Uscita"), this);
    bUscita->setObjectName(QStringLiteral("bUscita"));
    buttons->addStretch();
    buttons->addWidget(bAvviaVerifica);
    buttons->addWidget(bInterrompi);
    buttons->addWidget(bUscita);
    body->addLayout(buttons);
    frameLayout()->addLayout(body);
    bAvviaVerifica->setDefault(true);
    resize(460, 170);

    connect(bAvviaVerifica, &QPushButton::clicked, this, &TdlgUpdateBox::startCheck);
    // Interrompi stops the updater directly; the resulting upgradeAborted comes back through
    // aborted().
    connect(bInterrompi, &QPushButton::clicked, updater, &Updater::abort);
    connect(bUscita, &QPushButton::clicked, this, &TdlgUpdateBox::reject);

    // The cursor and button are restored before the message boxes, so these appear with the normal
    // cursor and a new check is possible afterwards.
    connect(updater, &Updater::noUpdateAvailable, this, [this](const QString &detail) {
        restoreCursor();
        dm_.ShowInfo(QString::fromUtf8(NoUpdateText));
        ownMessage(detail);
    });
    connect(updater, &Updater::noInformationFile, this, [this](const QString &detail) {
        restoreCursor();
        dm_.ShowInfo(QString::fromUtf8(NoInformationText));
        ownMessage(detail);
    });
    connect(updater, &Updater::hostUnreachable, this, [this](const QString &detail) {
        restoreCursor();
        dm_.ShowInfo(QString::fromUtf8(UnreachableText));
        ownMessage(detail);
    });
    connect(updater, &Updater::upgradeBegins, this, &TdlgUpdateBox::announced);
    // The updater already sends 0 to 100 over all files together, matching the bar's range.
    connect(updater, &Updater::downloadProgress, progress, &QProgressBar::setValue);
    connect(updater, &Updater::fileDownloadStarts, this, [] {
        // from here on the program closes without its question, so that the setup can take over
        conventions::updateDownloading = true;
    });
    // Refusals of the check itself, such as a non-https address or a file list without
    // fingerprints, also arrive here, so aborted() restores the cursor too.
    connect(updater, &Updater::upgradeAborted, this, &TdlgUpdateBox::aborted);
}

TdlgUpdateBox::~TdlgUpdateBox() = default;

void TdlgUpdateBox::startCheck()
{
    progress->setValue(0);
    // Version and address are set again on each press, so a changed updateUrl in the ini is used
    // by the next check.
    updater->currentVersion = QString::fromLatin1(conventions::ProgramVersion);
    updater->informationUrl = QUrl(dm_.ini().updateUrl.trimmed());
    // Holds the hourglass until restoreCursor() releases it; the button stays disabled meanwhile.
    busy_ = std::make_unique<BusyCursor>(BusyCursor::Kind::Hourglass);
    bAvviaVerifica->setEnabled(false);
    updater->check();
}

void TdlgUpdateBox::restoreCursor()
{
    // Harmless when no cursor is held: reset() on an empty pointer does nothing.
    busy_.reset();
    bAvviaVerifica->setEnabled(true);
    // a new check is one Enter away
    bAvviaVerifica->setDefault(true);
    bAvviaVerifica->setFocus();
}

void TdlgUpdateBox::ownMessage(const QString &detail)
{
    // An empty detail, as after the user's own cancel, gives no second box.
    if (!detail.isEmpty())
        dm_.platformBox(Caption, detail, PromptMessage::Icon::Information);
}

void TdlgUpdateBox::downloading(bool on)
{
    // During a download Start and Exit are disabled, so only Interrompi or the close box can stop
    // it.
    bAvviaVerifica->setEnabled(!on);
    bInterrompi->setVisible(on);
    bUscita->setEnabled(!on);
    if (on)
        bInterrompi->setFocus();
}

void TdlgUpdateBox::announced(const UpdateInfo &info)
{
    restoreCursor();
    QString text = QStringLiteral("È disponibile la versione %1 del programma (versione installata: %2).")
                       .arg(info.version, updater->currentVersion);
    if (!info.message.isEmpty())
        text += QStringLiteral("\r\r") + QString(info.message).replace(QLatin1Char('\n'), QLatin1Char('\r'));
    text += QStringLiteral("\r\rScaricare e installare l'aggiornamento? Al termine il programma verrà chiuso.");
    if (dm_.platformBox(Caption, text, PromptMessage::Icon::Question, PromptMessage::Buttons::YesNo) !=
        Prompter::Answer::Yes) {
        // Leads to upgradeAborted with an empty detail, so aborted() shows AbortedText and no
        // second box.
        updater->abort();
        return;
    }
    // Buttons switch before download(), which can fail at once, e.g. on the folder; aborted() then
    // switches them back.
    downloading(true);
    updater->download();
}

void TdlgUpdateBox::aborted(const QString &detail)
{
    // no setup will take over: the program asks again before it closes
    conventions::updateDownloading = false;
    restoreCursor();
    downloading(false);
    progress->setValue(0);
    dm_.ShowInfo(QString::fromUtf8(AbortedText));
    ownMessage(detail);
}

// Reached only after every downloaded file matched its fingerprint. If there is no handOver or it
// returns false, the dialog stays open with the bar at zero; otherwise it is accepted.
void TdlgUpdateBox::checked(const QStringList &files)
{
    downloading(false);
    if (!handOver || !handOver(files)) {
        conventions::updateDownloading = false;
        progress->setValue(0);
        return;
    }
    accept();
}

bool TdlgUpdateBox::runSetup(const QStringList &files)
{
    const QString setup = files.value(0);
    // Adds owner read and execute permission, so a setup downloaded without the execute bit can
    // still be started on Unix.
    QFile::setPermissions(setup, QFile::permissions(setup) | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    // The setup runs in its own folder, with no arguments, outside this process.
    if (!QProcess::startDetached(setup, {}, QFileInfo(setup).absolutePath())) {
        dm_.ShowWarning(QStringLiteral("Impossibile avviare il programma di installazione %1.").arg(setup));
        return false;
    }
    // the setup replaces the program: the main window closes without its question
    QPointer<QWidget> main = parentWidget() ? parentWidget()->window() : nullptr;
    QTimer::singleShot(0, main, [main] {
        if (main)
            main->close();
    });
    return true;
}

bool TdlgUpdateBox::closeBoxMayCancel()
{
    // abort() does nothing when the updater is idle.
    updater->abort();
    return true;
}

void TdlgUpdateBox::reject()
{
    // leaving stops whatever runs; a half-done download leaves no file
    if (updater->isBusy())
        updater->abort();
    restoreCursor();
    CaptionDialog::reject();
}

void runUpdateBox(Tdm &dm, QWidget *parent)
{
    // On the stack: the dialog and its updater live for one modal run.
    TdlgUpdateBox box(dm, parent);
    execModal(&box, parent);   // the keyboard back to the main window afterwards, with or without a window manager
}
