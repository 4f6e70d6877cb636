#pragma once
// The edit dialog of a database user: name, password twice, last and first name. It adds the
// user to the server's security database or modifies him (a new password and the names; the
// name itself does not change), through the user-administration service it is handed.

#include "data/firebird/fbservices.h"
#include "ui/captiondialog.h"

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class Tdm;

class TdlgNOVEMUser : public CaptionDialog {
    Q_OBJECT
public:
    enum class Operation { Add, Modify };

    explicit TdlgNOVEMUser(Tdm *dm, QWidget *parent = nullptr);

    // The service and the operation the save runs; set by the caller before each showing.
    void setService(const fb::Services &service, Operation op);
    Operation operation() const { return op_; }
    // Empties the five fields.
    void clearFields();

    // "Salva && Esci": the checks, then the service; closes with OK when the server accepted.
    void salvaEdEsci();
    // The messages of the save's checks, in their order; empty when they pass.
    static constexpr const char *UserRequiredText = "\rUTENTE campo obbligatorio;";
    static constexpr const char *PasswordsDifferText = "\rI campi password non corrispondono;";
    static constexpr const char *ProblemsHeading = "Sono state rilevate le seguenti segnalazioni:\r";
    static constexpr const char *BlankInNameText = "Utente non valido.\rEliminare eventuali spazi.";

    QLineEdit *eUtente, *ePassword, *eConferma, *eCognome, *eNome;
    QLabel *lNota;
    QPushButton *bSalva, *bAnnulla;

    // Esc: closes at once when nothing was typed, otherwise only after the question.
    bool hasChanges() const;

protected:
    void opening() override;
    void keyPressEvent(QKeyEvent *e) override;
    bool closeBoxMayCancel() override;

private:
    bool mayDiscard();

    Tdm *dm_;
    std::optional<fb::Services> service_;
    Operation op_ = Operation::Add;
    QStringList shown_;   // the fields' texts as the dialog was filled
};
