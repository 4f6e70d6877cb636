/*
 * Holds the backup and restore forms in a stacked widget; both are built, and the side passed to
 * the constructor is the one shown. The constructor fills both forms' server labels and the
 * proposed backup file. startBackup and startRestore ask their questions and check for other
 * connected users, then run the maintenance call through runService. runService disables the whole
 * window, streams each line the call reports into the page's log and enables the window again
 * however the call ends. The connected-users box on the restore side is refreshed when focus
 * enters that side, when Aggiorna is pressed, and after a restore is refused or has run.
 */
#include "maintenancepage.h"

#include <QFileInfo>

#include <QDir>

#include "data/busycursor.h"
#include "data/dbmaintenance.h"
#include "data/tdm.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// Read-only, unwrapped and fixed-width, so the reported lines keep their columns.
QPlainTextEdit *makeLog(QWidget *parent, const QString &name)
{
    auto *log = new QPlainTextEdit(parent);
    log->setObjectName(name);
    log->setReadOnly(true);
    log->setLineWrapMode(QPlainTextEdit::NoWrap);
    log->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return log;
}

QLabel *pageTitle(const QString &text, QWidget *parent)
{
    auto *title = new QLabel(text, parent);
    QFont f = title->font();
    f.setBold(true);
    // Titles are 1.3 times the inherited point size, so 10 pt becomes 13 pt.
    f.setPointSizeF(f.pointSizeF() * 1.3);
    title->setFont(f);
    return title;
}

}  // namespace

TMaintenancePage::TMaintenancePage(Tdm *dm, bool restore, QWidget *parent) : QWidget(parent), dm_(dm), restore_(restore)
{
    setObjectName(QStringLiteral("MaintenancePage"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pageTitle(QStringLiteral("Manutenzione database"), this));
    pages_ = new QStackedWidget(this);
    backupPage = makeBackupPage();
    restorePage = makeRestorePage();
    pages_->addWidget(backupPage);
    pages_->addWidget(restorePage);
    pages_->setCurrentWidget(restore ? restorePage : backupPage);
    layout->addWidget(pages_, 1);

    // When the control panel is shown: the logs empty, the server and the proposed file.
    const TApplIniFile &ini = dm_->ini();
    // A dbConnection of 0 is shown as the local connection; any other value shows the configured
    // server.
    const QString server = ini.dbConnection == 0 ? QStringLiteral("localhost (connessione locale)") : ini.server;
    backupServer->setText(server);
    restoreServer->setText(server);
    const QString proposed = maintenance::proposedBackupFile(ini);
    backupFile->setText(proposed);
    restoreFile->setText(proposed);
    // When the window focuses this page, the proxy hands the focus to the visible side's file
    // field.
    setFocusProxy(restore ? restoreFile : backupFile);

    connect(bBackup, &QPushButton::clicked, this, &TMaintenancePage::startBackup);
    connect(bRestore, &QPushButton::clicked, this, &TMaintenancePage::startRestore);
    connect(bRefresh, &QPushButton::clicked, this, &TMaintenancePage::refreshUsers);
    // Every focus change in the application comes through here; focusMoved keeps only the moves
    // that enter the restore side.
    connect(qApp, &QApplication::focusChanged, this, &TMaintenancePage::focusMoved);
}

QWidget *TMaintenancePage::makeBackupPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("SalvataggioArchivio"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(pageTitle(QStringLiteral("Salvataggio archivio"), page));
    auto *form = new QFormLayout;
    backupServer = new QLabel(page);
    backupServer->setObjectName(QStringLiteral("lServerBackup"));
    form->addRow(QStringLiteral("Server:"), backupServer);
    backupFile = new QLineEdit(page);
    backupFile->setObjectName(QStringLiteral("xFileBackup"));
    auto *fileLabel = new QLabel(QStringLiteral("Nome del file di &backup:"), page);
    fileLabel->setBuddy(backupFile);
    form->addRow(fileLabel, backupFile);
    layout->addLayout(form);
    auto *row = new QHBoxLayout;
    bBackup = new QPushButton(QStringLiteral("&Inizia salvataggio"), page);
    bBackup->setObjectName(QStringLiteral("bInizia"));
    row->addWidget(bBackup);
    row->addStretch(1);
    layout->addLayout(row);
    backupLog = makeLog(page, QStringLiteral("LogBackup"));
    layout->addWidget(backupLog, 1);
    return page;
}

QWidget *TMaintenancePage::makeRestorePage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("RipristinoArchivi"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(pageTitle(QStringLiteral("Ripristino archivi"), page));
    auto *top = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    auto *form = new QFormLayout;
    restoreServer = new QLabel(page);
    restoreServer->setObjectName(QStringLiteral("lServerRestore"));
    form->addRow(QStringLiteral("Server:"), restoreServer);
    restoreFile = new QLineEdit(page);
    restoreFile->setObjectName(QStringLiteral("xFileRestore"));
    auto *fileLabel = new QLabel(QStringLiteral("Nome del file di &ripristino:"), page);
    fileLabel->setBuddy(restoreFile);
    form->addRow(fileLabel, restoreFile);
    left->addLayout(form);
    auto *row = new QHBoxLayout;
    bRestore = new QPushButton(QStringLiteral("Ri&pristino"), page);
    bRestore->setObjectName(QStringLiteral("bRipristino"));
    row->addWidget(bRestore);
    row->addStretch(1);
    left->addLayout(row);
    left->addStretch(1);
    top->addLayout(left, 1);

    auto *users = new QGroupBox(QStringLiteral("Utenti connessi"), page);
    users->setObjectName(QStringLiteral("UtentiConnessi"));
    auto *usersLayout = new QVBoxLayout(users);
    auto *countRow = new QHBoxLayout;
    usersCount = new QLineEdit(users);
    usersCount->setObjectName(QStringLiteral("xNumUtenti"));
    usersCount->setReadOnly(true);
    usersCount->setAlignment(Qt::AlignRight);
    usersCount->setMaximumWidth(60);
    usersCount->setFocusPolicy(Qt::ClickFocus);
    countRow->addWidget(usersCount);
    bRefresh = new QPushButton(QStringLiteral("&Aggiorna"), users);
    bRefresh->setObjectName(QStringLiteral("bAggiorna"));
    countRow->addWidget(bRefresh);
    countRow->addStretch(1);
    usersLayout->addLayout(countRow);
    usersList = new QPlainTextEdit(users);
    usersList->setObjectName(QStringLiteral("ListaUtenti"));
    usersList->setReadOnly(true);
    usersList->setLineWrapMode(QPlainTextEdit::NoWrap);
    usersList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    usersList->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    usersList->setMinimumHeight(120);
    usersLayout->addWidget(usersList);
    top->addWidget(users, 1);
    layout->addLayout(top);

    restoreLog = makeLog(page, QStringLiteral("LogRestore"));
    layout->addWidget(restoreLog, 1);
    return page;
}

void TMaintenancePage::focusMoved(QWidget *old, QWidget *now)
{
    // the restore page receiving the input focus
    if (!restorePage->isVisible() || !now || !restorePage->isAncestorOf(now))
        return;
    // Moves inside the restore side, such as from the file field to Ripristino, do not count: only
    // arriving from outside refreshes the list.
    if (old && restorePage->isAncestorOf(old))
        return;
    refreshUsers();
}

void TMaintenancePage::refreshUsers()
{
    usersList->clear();
    int count = 0;
    QStringList users;
    // If the server cannot be asked, the count shows 0 and the list stays empty, with no error
    // shown.
    try {
        users = maintenance::connectedUsers(*dm_);
        count = users.size();
    } catch (const fb::Error &) {
        // nobody can be asked: nothing listed
    }
    usersCount->setText(QString::number(count));
    usersList->setPlainText(maintenance::userLines(users).join(QLatin1Char('\n')));
    // Back to the top, so the first user is in view after the list is replaced.
    usersList->moveCursor(QTextCursor::Start);
}

void TMaintenancePage::runService(QPlainTextEdit *log,
                                  const std::function<void(const std::function<void(const QString &)> &)> &work)
{
    // A QPointer, so the re-enable below is skipped if the window is destroyed while events are
    // processed.
    QPointer<QWidget> panel = window();
    BusyCursor busy(BusyCursor::Kind::DatabaseWait);
    panel->setEnabled(false);
    // Lets the disabled state and the busy cursor reach the screen before the long call starts.
    QCoreApplication::processEvents();
    // Its destructor enables the window again on every way out of runService, an exception from
    // work included; it is declared after the busy cursor, so the window is enabled before the
    // cursor is restored.
    struct Enable {
        QPointer<QWidget> w;
        ~Enable()
        {
            if (w)
                w->setEnabled(true);
        }
    } enable{panel};
    // work receives a per-line callback: each line is appended to this log and then handed to
    // lineShown when that is set.
    work([this, log](const QString &line) {
        log->appendPlainText(line);
        // the panel is disabled: what comes through is painting and the platform's own
        QCoreApplication::processEvents();
        if (lineShown)
            lineShown(line);
    });
}

// Used in the completion messages; unlike the label made in the constructor, it says only
// "localhost" for a local connection.
QString TMaintenancePage::serverName() const
{
    // a local connection's backup is made by the engine inside the program, on this machine
    return dm_->ini().dbConnection == 0 ? QStringLiteral("localhost") : dm_->ini().server;
}

void TMaintenancePage::startBackup()
{
    const QString file = backupFile->text();
    const QString caption = QString::fromUtf8(maintenance::WarningCaption);
    // what this machine can see of the file: a local connection writes it here
    if (dm_->ini().dbConnection == 0) {
        const QFileInfo info(file);
        if (!info.absoluteDir().exists()) {
            dm_->platformBox(QStringLiteral("Korvalen"),
                             QStringLiteral("Salvataggio non eseguito.\rLa cartella %1 non esiste.")
                                 .arg(QDir::toNativeSeparators(info.absolutePath())),
                             PromptMessage::Icon::Error);
            return;
        }
        if (info.exists() &&
            dm_->platformBox(caption,
                             QStringLiteral("Il file %1 esiste già.\rSostituirlo con il nuovo salvataggio?")
                                 .arg(QDir::toNativeSeparators(info.absoluteFilePath())),
                             PromptMessage::Icon::Warning, PromptMessage::Buttons::YesNo, true) != Prompter::Answer::Yes)
            return;
    }
    // Other connected users do not stop a backup: the user is asked and may go on.
    if (!maintenance::onlyThisUser(*dm_) &&
        dm_->platformBox(QString::fromUtf8(maintenance::WarningCaption),
                         QString::fromUtf8(maintenance::OthersConnectedBackupText), PromptMessage::Icon::Information,
                         PromptMessage::Buttons::YesNo, true) != Prompter::Answer::Yes)
        return;
    backupLog->clear();
    // runService returns nothing, so the error is kept here and shown after the window is enabled
    // again.
    std::optional<fb::Error> failure;
    runService(backupLog, [&](const std::function<void(const QString &)> &onLine) {
        try {
            maintenance::backup(*dm_, file, onLine);
        } catch (const fb::Error &e) {
            failure = e;
        }
    });
    if (failure) {
        dm_->platformBox(QStringLiteral("Korvalen"), QStringLiteral("Salvataggio non eseguito.\r") + failure->message(),
                         PromptMessage::Icon::Error);
        return;
    }
    // The message's placeholders get the server name and then the file.
    dm_->platformBox(QString::fromUtf8(maintenance::BackupDoneCaption),
                     QString::fromUtf8(maintenance::BackupDoneText).arg(serverName(), file),
                     PromptMessage::Icon::Information);
}

void TMaintenancePage::startRestore()
{
    if (dm_->platformBox(QString::fromUtf8(maintenance::WarningCaption),
                         QString::fromUtf8(maintenance::RestoreQuestionText), PromptMessage::Icon::Warning,
                         PromptMessage::Buttons::YesNo, true) != Prompter::Answer::Yes)
        return;
    // A refusal refreshes the list first, so the error box appears with the connected users in
    // view.
    auto refuse = [this] {
        refreshUsers();
        dm_->platformBox(QString::fromUtf8(maintenance::WarningCaption),
                         QString::fromUtf8(maintenance::OthersConnectedRestoreText), PromptMessage::Icon::Error);
    };
    bool alone;
    {
        // The busy cursor is scoped to the check, so it is gone before any refusal box.
        BusyCursor busy(BusyCursor::Kind::DatabaseWait);
        alone = maintenance::onlyThisUser(*dm_);
    }
    if (!alone) {
        refuse();
        return;
    }
    restoreLog->clear();
    const QString file = restoreFile->text();
    maintenance::RestoreResult result;
    // The restore reports through its result rather than by throwing fb::Error, and it can itself
    // report other connected users, which are refused the same way as in the check above.
    runService(restoreLog, [&](const std::function<void(const QString &)> &onLine) {
        result = maintenance::restore(*dm_, file, onLine);
    });
    if (result.othersConnected) {
        refuse();
        return;
    }
    // The list is refreshed after every restore that ran, whether it worked or not.
    refreshUsers();
    if (!result.ok) {
        dm_->platformBox(QStringLiteral("Korvalen"), result.failure, PromptMessage::Icon::Error);
        return;
    }
    // The placeholders get the server, the file and the database path from the settings, in that
    // order.
    dm_->platformBox(QString::fromUtf8(maintenance::RestoreDoneCaption),
                     QString::fromUtf8(maintenance::RestoreDoneText).arg(serverName(), file, dm_->ini().dbPath),
                     PromptMessage::Icon::Information);
}
