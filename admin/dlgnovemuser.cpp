/*
 * Collects a database user's name, password twice, last and first name, checks them in a fixed
 * order on save, and hands a user record to the Firebird services object to add or modify. The
 * caller sets the service and operation with setService, which also makes the name editable only
 * for Add. opening then takes a snapshot of the five texts, so Esc, Annulla and the close box can
 * ask before discarding typed changes. Save stays disabled while the password is empty, and the
 * dialog closes with OK only after the server call returns without an exception.
 */
#include "dlgnovemuser.h"

#include "core/useridentifier.h"
#include "data/busycursor.h"
#include "data/errortext.h"
#include "data/tdm.h"
#include "ui/uppercase.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// The first and last name as the security database holds them.
constexpr int NameLength = 32;
// An empty name is sent as empty, which clears it; a null one would leave it as it was.
QString sent(const QString &text) { return text.isNull() ? QString(0, QChar()) : text; }
}  // namespace

TdlgNOVEMUser::TdlgNOVEMUser(Tdm *dm, QWidget *parent)
    : CaptionDialog(QStringLiteral("Pannello di Controllo"), EnterMovesOn, parent), dm_(dm)
{
    setObjectName(QStringLiteral("dlgNOVEMUser"));
    auto *tabs = new QTabWidget(this);
    auto *page = new QWidget(tabs);
    tabs->addTab(page, QStringLiteral("Utente NOVEM"));
    auto *body = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    // Builds one labelled row and returns its editor; bold labels mark the required fields, and
    // masked editors hide their text on screen and from input-method prediction and auto-capitals.
    auto field = [&](const char *name, const QString &label, bool bold, bool masked) {
        auto *e = new QLineEdit(page);
        e->setObjectName(QString::fromLatin1(name));
        if (masked) {
            e->setEchoMode(QLineEdit::Password);
            e->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
        }
        auto *l = new QLabel(label, page);
        // The buddy lets the label's mnemonic move focus into the field.
        l->setBuddy(e);
        if (bold) {
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
        }
        form->addRow(l, e);
        return e;
    };
    eUtente = field("eUtente", QStringLiteral("Utente:"), true, false);
    ePassword = field("ePassword", QStringLiteral("Password:"), true, true);
    eConferma = field("eConferma", QStringLiteral("Conferma Password:"), true, true);
    eCognome = field("eCognome", QStringLiteral("Cognome:"), false, false);
    eNome = field("eNome", QStringLiteral("Nome:"), false, false);
    // The name is kept as Firebird keeps it; nothing longer than an identifier is taken.
    uppercase::attach(eUtente);
    eUtente->setMaxLength(useridentifier::MaxLength);
    eCognome->setMaxLength(NameLength);
    eNome->setMaxLength(NameLength);
    body->addLayout(form);
    lNota = new QLabel(QStringLiteral("In grassetto i campi obbligatori."), page);
    body->addWidget(lNota);
    body->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    bSalva = new QPushButton(QStringLiteral("Salva && Esci"), this);
    bAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    bSalva->setObjectName(QStringLiteral("bSalva"));
    bAnnulla->setObjectName(QStringLiteral("bAnnulla"));
    bSalva->setAutoDefault(false);
    bAnnulla->setAutoDefault(false);
    buttons->addWidget(bSalva);
    buttons->addWidget(bAnnulla);
    auto *outer = new QVBoxLayout;
    outer->setContentsMargins(10, 8, 10, 10);
    outer->addWidget(tabs, 1);
    outer->addLayout(buttons);
    frameLayout()->addLayout(outer);

    // Save starts disabled and then follows the password: any non-empty password enables it, and
    // clearing it disables it again.
    bSalva->setEnabled(false);
    connect(ePassword, &QLineEdit::textChanged, this, [this](const QString &t) { bSalva->setEnabled(!t.isEmpty()); });
    connect(bSalva, &QPushButton::clicked, this, &TdlgNOVEMUser::salvaEdEsci);
    connect(bAnnulla, &QPushButton::clicked, this, [this] {
        if (mayDiscard())
            reject();
    });
    resize(420, 300);
}

void TdlgNOVEMUser::setService(const fb::Services &service, Operation op)
{
    service_ = service;
    op_ = op;
    // In Modify the name cannot be edited, but its text still goes out as the user to change.
    eUtente->setEnabled(op == Operation::Add);
}

void TdlgNOVEMUser::clearFields()
{
    for (QLineEdit *e : {eUtente, ePassword, eConferma, eCognome, eNome})
        e->clear();
    // clear() signals textChanged only when the text actually changes, so an already empty
    // password would not disable Save by itself.
    bSalva->setEnabled(false);
}

void TdlgNOVEMUser::opening()
{
    // The snapshot hasChanges compares against, in the same field order it uses.
    shown_ = {eUtente->text(), ePassword->text(), eConferma->text(), eCognome->text(), eNome->text()};
    bSalva->setEnabled(!ePassword->text().isEmpty());
    (eUtente->isEnabled() ? eUtente : ePassword)->setFocus();
}

bool TdlgNOVEMUser::hasChanges() const
{
    return shown_ != QStringList{eUtente->text(), ePassword->text(), eConferma->text(), eCognome->text(), eNome->text()};
}

bool TdlgNOVEMUser::mayDiscard()
{
    // True when nothing changed, when there is no data module to ask with, or when the user
    // answers Yes.
    return !hasChanges() || !dm_ ||
           dm_->platformBox(QStringLiteral("Avviso"), QStringLiteral("Si vuole uscire senza salvare?"),
                            PromptMessage::Icon::Question, PromptMessage::Buttons::YesNo, true) == Prompter::Answer::Yes;
}

// The caption's close box goes through the same test as Esc and Annulla.
bool TdlgNOVEMUser::closeBoxMayCancel() { return mayDiscard(); }

void TdlgNOVEMUser::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        if (mayDiscard())
            reject();
        return;
    }
    CaptionDialog::keyPressEvent(e);
}

void TdlgNOVEMUser::salvaEdEsci()
{
    const QString user = eUtente->text();
    QString messages;
    // Messages pile up: with an empty name and a password that differs from its confirmation, the
    // warning shows the heading followed by both texts, each on its own line through its leading
    // carriage return.
    if (user.isEmpty())
        messages += QString::fromUtf8(UserRequiredText);
    if (ePassword->text().isEmpty() || ePassword->text() != eConferma->text())
        messages += QString::fromUtf8(PasswordsDifferText);
    if (!messages.isEmpty()) {
        dm_->ShowWarning(QString::fromUtf8(ProblemsHeading) + messages);
        // back to the first field to mend
        (user.isEmpty() ? eUtente : ePassword)->setFocus();
        return;
    }
    // Spaces get their own message before the general identifier check, so the user is told what
    // to remove.
    if (user.contains(QLatin1Char(' '))) {
        dm_->ShowInfo(QString::fromUtf8(BlankInNameText));
        eUtente->setFocus();
        return;
    }
    // Only a plain identifier can be granted the role as the login names it.
    if (!useridentifier::isValid(user)) {
        dm_->ShowInfo(QString::fromUtf8(useridentifier::InvalidText));
        eUtente->setFocus();
        return;
    }
    // Without a service the save ends here and the dialog stays open.
    if (!service_)
        return;
    try {
        // The busy cursor lives only inside the try, so it is gone before any error box shows.
        BusyCursor cursor;
        // The fields are the normalized name, the password, the first name, an empty string and
        // the last name; the names pass through sent so an emptied field clears the stored one.
        const fb::UserInfo u{useridentifier::normalized(user), ePassword->text(), sent(eNome->text()), QString(),
                             sent(eCognome->text())};
        if (op_ == Operation::Add)
            service_->addUser(u);
        else
            service_->modifyUser(u);
    } catch (const std::exception &e) {
        // Any std::exception from the service is shown and the dialog stays open for another try.
        dm_->platformBox(QStringLiteral("Korvalen"), errorText(e), PromptMessage::Icon::Error);
        return;
    }
    accept();
}
