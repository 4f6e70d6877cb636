#include "dlglogin.h"

#include "ui/captionbar.h"
#include "computerbrowser.h"
#include "splashform.h"
#include "data/busycursor.h"
#include "data/tdm.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

const char *const TdlgLogin::AlreadyOpenText =
    "Il Database %1 è già aperto da un altro programma su questo computer.\r"
    "Con la connessione Locale un solo programma alla volta può usarlo: chiudere l'altro programma "
    "e riprovare, oppure condividere il Database tramite un server Firebird (connessione Remota).";
const char *const TdlgLogin::UpgradeNeedsAdministratorText =
    "Il Database deve essere aggiornato alla versione %1 prima di poter essere usato.\r"
    "L'aggiornamento può essere eseguito solo dall'amministratore: accedere una volta con l'utente "
    "SYSDBA per aggiornare il Database, poi riprovare con il proprio utente.\r"
    "Il programma verrà chiuso; il Database non è stato modificato.";
const char *const TdlgLogin::DefaultRemotePath = "c:\\programmi\\vrd\\korvalen\\database\\korvalen.fdb";

namespace {

QLabel *titleLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: #15428b;"));
    return l;
}

// The hourglass of the login: set at its start, restored on every way out.
class HourglassGuard {
public:
    HourglassGuard() { set(); }
    ~HourglassGuard() { restore(); }
    void set()
    {
        if (!on_ && qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            on_ = true;
        }
    }
    void restore()
    {
        if (on_) {
            QGuiApplication::restoreOverrideCursor();
            on_ = false;
        }
    }

private:
    bool on_ = false;
};

}  // namespace

TdlgLogin::TdlgLogin(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("dlgLogin"));
    setWindowTitle(QStringLiteral("Korvalen"));
    browseComputer = [this] { return ComputerBrowser::browse(this); };

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(1, 1, 1, 1);
    root->setSpacing(0);
    setStyleSheet(QStringLiteral("#dlgLogin { border: 1px solid #5b86b8; }"));

    // A toolbar caption in place of the platform's title bar; the window is dragged by it.
    auto *caption = new CaptionBar(QStringLiteral("Korvalen"), this, true);
    connect(caption, &CaptionBar::closeRequested, this, &QDialog::reject);
    root->addWidget(caption);

    tabs = new QTabWidget(this);
    root->addWidget(tabs);

    // ---- Connessione
    tabConnessione = new QWidget(tabs);
    auto *c = new QVBoxLayout(tabConnessione);
    c->addWidget(titleLabel(QStringLiteral("Connessione a Korvalen"), tabConnessione));
    auto *instr = new QLabel(QStringLiteral("Inserire nome utente e password e fare clic sul pulsante connetti."),
                             tabConnessione);
    instr->setWordWrap(true);
    c->addWidget(instr);
    // The administrator password is never shown: the hint says where it was chosen.
    hint = new QLabel(tabConnessione);
    hint->setObjectName(QStringLiteral("firstInstallationHint"));
    hint->setTextFormat(Qt::RichText);
    hint->setWordWrap(true);
    hint->setText(QStringLiteral(
        "Alla prima installazione inserire:<br>"
        "Nome utente = <b><span style=\"color:#c00000\">SYSDBA</span></b><br>"
        "Password = <b><span style=\"color:#c00000\">la password dell'amministratore SYSDBA scelta "
        "all'installazione del server Firebird</span></b>"));
    c->addWidget(hint);
    auto *form = new QFormLayout;
    cUser = new QLineEdit(tabConnessione);
    cUser->setObjectName(QStringLiteral("cUser"));
    cPassword = new QLineEdit(tabConnessione);
    cPassword->setObjectName(QStringLiteral("cPassword"));
    cPassword->setEchoMode(QLineEdit::Password);
    cPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));   // '*'
    form->addRow(QStringLiteral("Nome utente:"), cUser);
    form->addRow(QStringLiteral("Password:"), cPassword);
    c->addLayout(form);
    c->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    bConnetti = new QPushButton(QStringLiteral("Connetti"), tabConnessione);
    bConnetti->setDefault(true);
    bConnetti->setAutoDefault(true);
    bAnnulla = new QPushButton(QStringLiteral("Annulla"), tabConnessione);
    bAnnulla->setAutoDefault(false);
    buttons->addWidget(bConnetti);
    buttons->addWidget(bAnnulla);
    c->addLayout(buttons);
    tabs->addTab(tabConnessione, QStringLiteral("Connessione"));

    // ---- Impostazioni
    tabImpostazioni = new QWidget(tabs);
    auto *s = new QVBoxLayout(tabImpostazioni);
    s->addWidget(titleLabel(QStringLiteral("Impostazione parametri di connessione"), tabImpostazioni));
    auto *sform = new QFormLayout;
    auto *kind = new QHBoxLayout;
    cDBConnectionLocal = new QCheckBox(QStringLiteral("Locale"), tabImpostazioni);
    cDBConnectionRemote = new QCheckBox(QStringLiteral("Remota"), tabImpostazioni);
    kind->addWidget(cDBConnectionLocal);
    kind->addWidget(cDBConnectionRemote);
    kind->addStretch();
    sform->addRow(QStringLiteral("Tipo connessione:"), kind);
    auto *serverRow = new QHBoxLayout;
    cServer = new QLineEdit(tabImpostazioni);
    cServer->setObjectName(QStringLiteral("cServer"));
    bFindServer = new QPushButton(QStringLiteral("Cerca computer"), tabImpostazioni);
    bFindServer->setAutoDefault(false);
    serverRow->addWidget(cServer, 1);
    serverRow->addWidget(bFindServer);
    sform->addRow(QStringLiteral("Nome del server:"), serverRow);
    cDBPath = new QLineEdit(tabImpostazioni);
    cDBPath->setObjectName(QStringLiteral("cDBPath"));
    sform->addRow(QStringLiteral("Nome del Database:"), cDBPath);
    s->addLayout(sform);
    auto *help = new QLabel(tabImpostazioni);
    help->setWordWrap(true);
    help->setText(QStringLiteral(
        "Impostare qui il tipo di connessione, il nome del server e il percorso del database, poi "
        "premere \"Connetti\" nella scheda Connessione.\n\n"
        "Locale: il database è un file di questo computer, aperto senza server "
        "(es. /opt/korvalen/database/korvalen.fdb); il nome del server non viene usato.\n"
        "Remota: il database è sul server Firebird indicato (es. server-comune), con il percorso "
        "del file come lo vede il server (es. /var/lib/firebird/3.0/data/korvalen.fdb)."));
    s->addWidget(help);
    s->addStretch();
    tabs->addTab(tabImpostazioni, QStringLiteral("Impostazioni"));

    connect(cDBConnectionLocal, &QCheckBox::clicked, this,
            [this] { cDBConnectionRemote->setChecked(!cDBConnectionLocal->isChecked()); });
    connect(cDBConnectionRemote, &QCheckBox::clicked, this,
            [this] { cDBConnectionLocal->setChecked(!cDBConnectionRemote->isChecked()); });
    connect(bFindServer, &QPushButton::clicked, this, &TdlgLogin::findServer);
    connect(bConnetti, &QPushButton::clicked, this, &TdlgLogin::connetti);
    connect(bAnnulla, &QPushButton::clicked, this, &QDialog::reject);

    resize(480, 380);
    if (QScreen *scr = QGuiApplication::primaryScreen())
        move(scr->availableGeometry().center() - rect().center());
}

void TdlgLogin::setSplash(TSplashForm *splash) { splash_ = splash; }

bool TdlgLogin::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate && splash_)
        splash_->hide();
    return QDialog::event(e);
}

void TdlgLogin::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The dialog is shown again after every failed attempt: what was typed, the password
    // included, stays for the next one.
    if (!fieldsLoaded_) {
        fieldsLoaded_ = true;
        loadFields();
    }
}

int TdlgLogin::run()
{
    // Not QDialog::exec(): the login hides itself behind the splash while it connects, and
    // hiding a dialog ends its own exec loop, which would end the program on a failed attempt.
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    raise();
    activateWindow();
    loop.exec();
    return result();
}

void TdlgLogin::loadFields()
{
    const TApplIniFile &ini = dm_->ini();
    cUser->setText(ini.user);
    cServer->setText(ini.server);
    cDBPath->setText(ini.dbPath);
    cDBConnectionLocal->setChecked(ini.dbConnection == 0);
    cDBConnectionRemote->setChecked(ini.dbConnection == 1);
    cPassword->clear();
    tabs->setCurrentWidget(tabConnessione);
    if (!cServer->text().isEmpty())
        cPassword->setFocus();
    hideSplash();
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void TdlgLogin::findServer()
{
    cServer->setText(browseComputer ? browseComputer() : QString());
    if (!cServer->text().trimmed().isEmpty() && cDBPath->text().trimmed().isEmpty())
        cDBPath->setText(QString::fromLatin1(DefaultRemotePath));
}

void TdlgLogin::hideSplash()
{
    if (splash_ && splash_->isVisible())
        splash_->hide();
}

void TdlgLogin::backToLogin()
{
    hideSplash();
    if (!isVisible())
        show();
}

void TdlgLogin::connetti()
{
    // 1. validation
    QString message;
    bool settingsError = false;
    if (!cDBConnectionLocal->isChecked() && !cDBConnectionRemote->isChecked()) {
        message += QStringLiteral("Tipo di connessione non valida\r");
        settingsError = true;
    }
    if (cDBConnectionRemote->isChecked() && cServer->text().trimmed().isEmpty()) {
        message += QStringLiteral("Nome Server non valido\r");
        settingsError = true;
    }
    if (cDBPath->text().trimmed().isEmpty()) {
        message += QStringLiteral("Path del DataBase non valido\r");
        settingsError = true;
    }
    if (cUser->text().trimmed().isEmpty())
        message += QStringLiteral("Nome Utente non valido\r");
    if (cPassword->text().trimmed().isEmpty())
        message += QStringLiteral("Password non valida\r");
    if (!message.isEmpty()) {
        dm_->platformBox(QStringLiteral("CONNESSIONE..."), message, PromptMessage::Icon::Information);
        if (settingsError) {   // 2.
            tabImpostazioni->setVisible(true);
            tabs->setCurrentWidget(tabImpostazioni);
        }
        return;   // 3.
    }

    // 4.
    HourglassGuard hourglass;
    if (splash_ && !splash_->isVisible()) {
        splash_->show();
        hide();
    }
    QCoreApplication::processEvents();

    // 5. and 6.
    const bool local = cDBConnectionLocal->isChecked();
    try {
        dm_->disconnectDatabase();
        dm_->connectDatabase(Tdm::databaseName(local, cServer->text(), cDBPath->text()),
                             Tdm::connectionParams(cUser->text(), cPassword->text()));
    } catch (const fb::Error &e) {
        hourglass.restore();
        failedToConnect(&e, e.message());
        return;
    } catch (const std::exception &e) {
        hourglass.restore();
        failedToConnect(nullptr, QString::fromLocal8Bit(e.what()));
        return;
    }

    // 7.
    TApplIniFile &ini = dm_->ini();
    ini.dbConnection = local ? 0 : 1;
    ini.server = cServer->text();
    ini.dbPath = cDBPath->text();
    ini.user = cUser->text().toUpper();
    ini.password = cPassword->text();

    // 8. to 13.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    hourglass.set();
    try {
        // 9.
        if (!dm_->IsRoleMember(ini.user)) {
            hourglass.restore();
            dm_->platformBox(QStringLiteral("Connessione Ormeda"),
                             QStringLiteral("L'utente ") + ini.user +
                                 QStringLiteral(" non è abilitato per l'accesso al programma Ormeda."),
                             PromptMessage::Icon::Information);
            backToLogin();
            return;
        }
        // 10.
        if (dm_->NeedsUpgrade()) {
            hourglass.restore();
            // Only the administrator may alter the schema: anybody else would see every step
            // fail. Say so before any step runs, and touch nothing.
            if (!dm_->IsAdministrator()) {
                dm_->platformBox(QStringLiteral("Aggiornamento Database"),
                                 QString::fromUtf8(UpgradeNeedsAdministratorText).arg(Tdm::SchemaVersion),
                                 PromptMessage::Icon::Stop);
                dm_->CloseWorkingData();
                terminated_ = true;
                reject();
                return;
            }
            if (!runUpgrade || !runUpgrade()) {
                dm_->CloseWorkingData();
                terminated_ = true;
                reject();
                return;
            }
            QCoreApplication::processEvents();
            hourglass.set();
        }
        // 11.
        dm_->OpenWorkingData();
        dm_->SetServiceCredentials();
        dm_->SelectServiceUser();
        dm_->EnsurePasswordRow();
        // 12.
        hourglass.restore();
        hideSplash();
        if (showMainWindow)
            showMainWindow();
        // 13.
        dm_->CloseWorkingData();
        ini.writeAll();
    } catch (const std::exception &e) {   // 14.
        unexpectedFailure(QString::fromUtf8(e.what()));
        return;
    }
    try {
        dm_->disconnectDatabase();
    } catch (const fb::Error &e) {
        failedToConnect(&e, e.message());
        return;
    }
    accept();
}

void TdlgLogin::unexpectedFailure(const QString &message)
{
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    backToLogin();
    dm_->platformBox(QStringLiteral("Korvalen"), QStringLiteral("Si è verificato un errore imprevisto.\rErrore: ") + message,
                     PromptMessage::Icon::None);
}

void TdlgLogin::failedToConnect(const fb::Error *error, const QString &message)
{
    backToLogin();
    const bool settingsInFront = tabs->currentWidget() == tabImpostazioni;
    auto askToCheck = [&](const QString &question) {
        if (settingsInFront)
            return;
        if (dm_->platformBox(QStringLiteral("CONNESSIONE..."), question, PromptMessage::Icon::Stop,
                             PromptMessage::Buttons::YesNo) == Prompter::Answer::Yes)
            tabs->setCurrentWidget(tabImpostazioni);
    };
    if (error && error->isServerError()) {
        switch (error->code()) {
        case fb::isc::bad_db_format:   // a file that is not a database cannot be opened either
        case fb::isc::io_error:
            if (error->hasCode(fb::isc::already_opened)) {
                // the embedded engine of another program holds the file
                dm_->ShowWarning(QString::fromUtf8(AlreadyOpenText).arg(cDBPath->text()));
                break;
            }
            dm_->ShowWarning(QStringLiteral("Impossibile stabilire una connessione con il Database %1.").arg(cDBPath->text()));
            askToCheck(QStringLiteral("Si desidera controllare il nome del Database?"));
            break;
        case fb::isc::login:
            dm_->ShowWarning(QStringLiteral("Nome Utente o/e Password errati!"));
            tabs->setCurrentWidget(tabConnessione);
            cPassword->setFocus();
            cPassword->selectAll();
            break;
        case fb::isc::network_error:
            dm_->ShowWarning(QStringLiteral("Impossibile stabilire una connessione con il server %1.").arg(cServer->text()));
            askToCheck(QStringLiteral("Si desidera controllare la configurazione del Server?"));
            break;
        default: {
            const QLocale loc;
            dm_->ShowWarning(QStringLiteral("Interbase error") + loc.toString(qlonglong(error->code())) +
                             QLatin1Char(' ') + loc.toString(qlonglong(error->sqlCode())));
            break;
        }
        }
    } else {
        dm_->ShowWarning(message);
    }
    backToLogin();
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}
