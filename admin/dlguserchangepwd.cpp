/*
 * Asks the logged-in user for a new password twice in two masked fields, which opening empties at
 * each showing. salva hands both texts and the current password from the settings to
 * passwordchange::check and closes with OK only when it returns no message. Annulla and Esc ask
 * first if either field holds text. runChangePassword runs the dialog modally and, after OK, reads
 * the new password, hides the dialog and leaves the change to passwordchange::changePassword.
 */
#include "dlguserchangepwd.h"

#include <QKeyEvent>

#include "data/passwordchange.h"
#include "data/tdm.h"
#include "ui/captionbar.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TdlgUserChangePwd::TdlgUserChangePwd(Tdm *dm, QWidget *parent)
    : CaptionDialog(QString::fromUtf8(passwordchange::Caption), NoOptions, parent), dm_(dm)
{
    setObjectName(QStringLiteral("dlgUserChangePwd"));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 10, 12, 10);
    lInfo = new QLabel(this);
    lInfo->setObjectName(QStringLiteral("lInfo"));
    body->addWidget(lInfo);
    auto *form = new QFormLayout;
    // Each password field hides its text on screen and tells input methods not to predict,
    // capitalise or show it.
    auto masked = [this, form](const char *name, const QString &label) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setEchoMode(QLineEdit::Password);
        e->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
        form->addRow(label, e);
        return e;
    };
    eNuova = masked("eNuova", QStringLiteral("Nuova password:"));
    eConferma = masked("eConferma", QStringLiteral("Conferma nuova password:"));
    body->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    bSalva = new QPushButton(QStringLiteral("&Salva"), this);
    bAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    bSalva->setObjectName(QStringLiteral("bSalva"));
    bAnnulla->setObjectName(QStringLiteral("bAnnulla"));
    // Enter saves, Esc cancels
    bSalva->setDefault(true);
    // Annulla is kept from becoming the default when it takes focus, so Enter stays with Salva.
    bAnnulla->setAutoDefault(false);
    buttons->addWidget(bSalva);
    buttons->addWidget(bAnnulla);
    body->addLayout(buttons);
    frameLayout()->addLayout(body);
    connect(bSalva, &QPushButton::clicked, this, &TdlgUserChangePwd::salva);
    connect(bAnnulla, &QPushButton::clicked, this, &TdlgUserChangePwd::annulla);
    resize(400, 170);
}

void TdlgUserChangePwd::annulla()
{
    // what was typed is not thrown away without a word
    if ((!eNuova->text().isEmpty() || !eConferma->text().isEmpty()) &&
        dm_->platformBox(QString::fromUtf8(passwordchange::Caption), QStringLiteral("Si vuole uscire senza salvare?"),
                         PromptMessage::Icon::Question, PromptMessage::Buttons::YesNo, true) != Prompter::Answer::Yes)
        return;
    reject();
}

void TdlgUserChangePwd::keyPressEvent(QKeyEvent *e)
{
    // QKeySequence::Cancel is the platform's cancel key, Esc on common platforms, and it goes
    // through the same question as the Annulla button.
    if (e->matches(QKeySequence::Cancel)) {
        annulla();
        return;
    }
    CaptionDialog::keyPressEvent(e);
}

void TdlgUserChangePwd::opening()
{
    eNuova->clear();
    eConferma->clear();
    eNuova->setFocus();
}

void TdlgUserChangePwd::salva()
{
    // An empty message means the checks passed; otherwise the message is shown and the dialog
    // stays open.
    const QString problem = passwordchange::check(eNuova->text(), eConferma->text(), dm_->ini().password);
    if (!problem.isEmpty()) {
        dm_->platformBox(QString::fromUtf8(passwordchange::Caption), problem, PromptMessage::Icon::Warning);
        return;
    }
    accept();
}

bool runChangePassword(Tdm &dm, QWidget *parent)
{
    // No dialog is built in this case, and the result of changePassword with an empty password is
    // returned as it is.
    if (!passwordchange::hasPassword(dm))
        return passwordchange::changePassword(dm, QString());   // says why there is nothing to change
    TdlgUserChangePwd dialog(&dm, parent);
    dialog.lInfo->setText(QStringLiteral("Impostazione nuova password."));
    if (execModal(&dialog, parent) != QDialog::Accepted)
        return false;
    // Read while the dialog still exists; it is a local and is destroyed when this function
    // returns.
    const QString password = dialog.eNuova->text();
    dialog.hide();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);   // the screen catches up first
    return passwordchange::changePassword(dm, password);
}
