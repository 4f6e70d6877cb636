/*
 * Runs the login from a two-tab dialog, one tab for user and password and one for the connection
 * settings. "Connetti" validates the fields, hides the dialog behind the splash, opens a Session
 * and acts on its outcome; on success it shows the main window through showMainWindow, then closes
 * the working data, writes the settings and disconnects before accepting. Each failure path brings
 * the dialog back with the splash hidden and the cursor restored, keeping what was typed. run
 * waits in its own event loop that only finished ends, and the settings fill the fields only at
 * the first showing.
 */
#include "dlglogin.h"

#include "computerbrowser.h"
#include "splashform.h"
#include "data/busycursor.h"
#include "data/session.h"
#include "data/tdm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QCheckBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

const char *const TdlgLogin::AlreadyOpenText = Session::AlreadyOpenText;
const char *const TdlgLogin::UpgradeNeedsAdministratorText = Session::UpgradeNeedsAdministratorText;
const char *const TdlgLogin::DefaultRemotePath = "c:\\programmi\\vrd\\korvalen\\database\\korvalen.fdb";

namespace {

// Tab heading: four points larger than the label's default font, bold and dark blue.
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
        // Only a graphical application has a cursor to override; under a plain core application
        // set does nothing. on_ keeps set and restore paired, so a second set does not stack an
        // override that a single restore would leave behind.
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

TdlgLogin::TdlgLogin(QWidget *parent) : CaptionDialog(QStringLiteral("Korvalen"), WithMinimise, parent)
{
    setObjectName(QStringLiteral("dlgLogin"));
    // browseComputer is a public member, so the caller can replace this default; findServer calls
    // whatever it holds.
    browseComputer = [this] { return ComputerBrowser::browse(this); };

    QVBoxLayout *root = frameLayout();
    root->setSpacing(0);
    setStyleSheet(QStringLiteral("#dlgLogin { border: 1px solid #5b86b8; }"));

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

    // The two boxes act as a radio pair: clicking one sets the other to its opposite. Loading a
    // dbConnection other than 0 or 1 still leaves both unchecked, which validation reports as an
    // invalid connection type.
    connect(cDBConnectionLocal, &QCheckBox::clicked, this,
            [this] { cDBConnectionRemote->setChecked(!cDBConnectionLocal->isChecked()); });
    connect(cDBConnectionRemote, &QCheckBox::clicked, this,
            [this] { cDBConnectionLocal->setChecked(!cDBConnectionRemote->isChecked()); });
    connect(bFindServer, &QPushButton::clicked, this, &TdlgLogin::findServer);
    connect(bConnetti, &QPushButton::clicked, this, &TdlgLogin::connetti);
    connect(bAnnulla, &QPushButton::clicked, this, &QDialog::reject);

    resize(480, 380);
    // Centred on the primary screen's free area; without a screen the dialog keeps the window
    // system's position.
    if (QScreen *scr = QGuiApplication::primaryScreen())
        move(scr->availableGeometry().center() - rect().center());
}

void TdlgLogin::setSplash(TSplashForm *splash) { splash_ = splash; }

bool TdlgLogin::event(QEvent *e)
{
    // The splash is hidden as soon as the login becomes active so it does not cover the dialog;
    // connetti shows it again while connecting.
    if (e->type() == QEvent::WindowActivate && splash_)
        splash_->hide();
    return CaptionDialog::event(e);
}

void TdlgLogin::showEvent(QShowEvent *e)
{
    CaptionDialog::showEvent(e);
    // The dialog is shown again after every failed attempt: what was typed, the password
    // included, stays for the next one.
    if (!fieldsLoaded_) {
        // The flag is set before loading, so later showings after a failed attempt keep the typed
        // values.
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
    // result() holds what accept or reject set: Accepted after a full login, Rejected for
    // "Annulla" or a refused upgrade.
    return result();
}

void TdlgLogin::loadFields()
{
    // The fields come from the data module's settings, so setDataModule must be called before the
    // first showing.
    const TApplIniFile &ini = dm_->ini();
    cUser->setText(ini.user);
    cServer->setText(ini.server);
    cDBPath->setText(ini.dbPath);
    // A dbConnection of 0 checks "Locale" and 1 checks "Remota".
    cDBConnectionLocal->setChecked(ini.dbConnection == 0);
    cDBConnectionRemote->setChecked(ini.dbConnection == 1);
    // The password is never loaded from the settings: the field always starts empty.
    cPassword->clear();
    tabs->setCurrentWidget(tabConnessione);
    // When a server is already known, focus goes straight to the password.
    if (!cServer->text().isEmpty())
        cPassword->setFocus();
    hideSplash();
    // Pops every override cursor stacked during start-up, not just one, so the dialog shows the
    // normal cursor.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void TdlgLogin::findServer()
{
    // A cancelled or empty browse returns an empty string, which clears the server field.
    cServer->setText(browseComputer ? browseComputer() : QString());
    // A chosen server with no database path gets the default remote path; a path already typed is
    // kept.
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
    // connetti may have hidden the dialog behind the splash; this shows it again before raising
    // it.
    if (!isVisible())
        show();
    // the keyboard back to the login, also where no window manager gives it
    raise();
    activateWindow();
}

void TdlgLogin::keyPressEvent(QKeyEvent *e)
{
    // Enter on "Impostazioni" connects too: "Connetti" lives on the other tab.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier &&
        tabs->currentWidget() == tabImpostazioni && !qobject_cast<QAbstractButton *>(focusWidget())) {
        e->accept();
        connetti();
        return;
    }
    CaptionDialog::keyPressEvent(e);
}

void TdlgLogin::connetti()
{
    // 1. validation
    QString message;
    // settingsError marks faults that belong to the Impostazioni tab (connection type, server,
    // path); a missing user or password alone leaves the tab as it is. Messages are joined with
    // "\r", one per line: an empty path and an empty password give two lines, and the path
    // switches the tab.
    bool settingsError = false;
    if (!cDBConnectionLocal->isChecked() && !cDBConnectionRemote->isChecked()) {
        message += QStringLiteral("Tipo di connessione non valida\r");
        settingsError = true;
    }
    // The server name is required only for a remote connection.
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
    // The dialog hides only when a splash exists to take its place; without one it stays visible
    // during the connection.
    if (splash_ && !splash_->isVisible()) {
        splash_->show();
        hide();
    }
    // Lets the splash paint before the session blocks.
    QCoreApplication::processEvents();

    // 5. to 11.
    const ConnectionSettings where{cDBConnectionLocal->isChecked(), cServer->text(), cDBPath->text()};
    Session session(*dm_);
    // Called back by the session at step 8: two rounds of pending events, then the hourglass
    // again; set does nothing when it is already on.
    session.connected = [&] {   // 8.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        hourglass.set();
    };
    // The cursor is restored so the upgrade dialog shows the normal one. Returning false refuses
    // the upgrade: there is no runUpgrade, or it did not close with OK.
    session.upgrade = [&] {   // 10.
        hourglass.restore();
        if (!runUpgrade || !runUpgrade())
            return false;
        QCoreApplication::processEvents();
        hourglass.set();
        return true;
    };
    switch (session.open(where, {cUser->text(), cPassword->text()})) {
    case Session::Outcome::Connected: break;
    case Session::Outcome::ConnectionFailed:   // 15.
        hourglass.restore();
        // The session may carry no Firebird error; failedToConnect then treats the case as
        // Kind::Other.
        failedToConnect(session.error() ? &*session.error() : nullptr, session.message());
        return;
    case Session::Outcome::NotInRole:   // 9.
        hourglass.restore();
        dm_->platformBox(QStringLiteral("Connessione Ormeda"), session.message(), PromptMessage::Icon::Information);
        backToLogin();
        return;
    case Session::Outcome::UpgradeNeedsAdministrator:
        hourglass.restore();
        dm_->platformBox(QStringLiteral("Aggiornamento Database"), session.message(), PromptMessage::Icon::Stop);
        // The working data is closed and terminated_ set before reject, so the caller can end the
        // program instead of showing the login again.
        dm_->CloseWorkingData();
        terminated_ = true;
        reject();
        return;
    case Session::Outcome::UpgradeNeeded:   // refused, or not finished
        dm_->CloseWorkingData();
        terminated_ = true;
        reject();
        return;
    case Session::Outcome::Failed:   // 14.
        unexpectedFailure(session.failure());
        return;
    }

    try {
        // 12.
        hourglass.restore();
        hideSplash();
        // showMainWindow shows the main window modally and returns only when it closes; steps 13
        // onwards run after the user's session.
        if (showMainWindow)
            showMainWindow();
        // 13.
        dm_->CloseWorkingData();
        // An exception while closing the data or writing the settings takes the unexpected-failure
        // path and the dialog stays open.
        dm_->ini().writeAll();
    } catch (const std::exception &e) {   // 14.
        unexpectedFailure(QString::fromUtf8(e.what()));
        return;
    }
    try {
        // Disconnecting has its own try: a Firebird error here is reported as a connection failure
        // with the text built for this connection's settings.
        dm_->disconnectDatabase();
    } catch (const fb::Error &e) {
        failedToConnect(&e, Session::connectionFailureText(e, where));
        return;
    }
    // accept emits finished, which ends the loop in run.
    accept();
}

void TdlgLogin::unexpectedFailure(const QString &message)
{
    // Pops every override cursor, then brings the login back and shows the message wrapped by
    // Session::unexpectedFailureText.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    backToLogin();
    dm_->platformBox(QStringLiteral("Korvalen"), Session::unexpectedFailureText(message), PromptMessage::Icon::None);
}

// message: the user's text for the failure (Session::connectionFailureText for a Firebird error).
void TdlgLogin::failedToConnect(const fb::Error *error, const QString &message)
{
    backToLogin();
    // Read after the dialog is back: when the Impostazioni tab is already in front, the questions
    // about checking the settings are not asked.
    const bool settingsInFront = tabs->currentWidget() == tabImpostazioni;
    auto askToCheck = [&](const QString &question) {
        if (settingsInFront)
            return;
        if (dm_->platformBox(QStringLiteral("CONNESSIONE..."), question, PromptMessage::Icon::Stop,
                             PromptMessage::Buttons::YesNo) == Prompter::Answer::Yes)
            tabs->setCurrentWidget(tabImpostazioni);
    };
    // The warning comes first. A database that cannot be opened or a server that cannot be reached
    // then asks whether to go to Impostazioni; a refused login returns to Connessione with the
    // password selected, so typing replaces it.
    dm_->ShowWarning(message);
    switch (error ? error->kind() : fb::Error::Kind::Other) {
    case fb::Error::Kind::CannotOpenFile:
        askToCheck(QStringLiteral("Si desidera controllare il nome del Database?"));
        break;
    case fb::Error::Kind::LoginRefused:
        tabs->setCurrentWidget(tabConnessione);
        cPassword->setFocus();
        cPassword->selectAll();
        break;
    case fb::Error::Kind::ServerUnreachable:
        askToCheck(QStringLiteral("Si desidera controllare la configurazione del Server?"));
        break;
    default: break;
    }
    backToLogin();
    // Whatever the kind, the dialog ends with no override cursor left.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}
