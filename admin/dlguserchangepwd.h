#pragma once
// "Cambio password": the logged-in user's new password, typed twice.

#include "ui/captiondialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class Tdm;

class TdlgUserChangePwd : public CaptionDialog {
    Q_OBJECT
public:
    explicit TdlgUserChangePwd(Tdm *dm, QWidget *parent = nullptr);

    // "&Salva": the checks in their order, each with its message; closes with OK when they pass.
    void salva();
    // "Annulla" and Esc: asks first when something was typed.
    void annulla();

    QLabel *lInfo;
    QLineEdit *eNuova, *eConferma;
    QPushButton *bSalva, *bAnnulla;

protected:
    void opening() override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    Tdm *dm_;
};

// The main window's "Cambio password": the dialog, then the change with the new password.
// A connection through the engine inside the program has no password: it says so and shows
// no dialog. True when the password was changed.
bool runChangePassword(Tdm &dm, QWidget *parent);
