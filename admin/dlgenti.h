#pragma once
// The municipality's own data: the single ENTI row, edited through the data module's
// edit-in-dialog service.

#include "ui/captiondialog.h"

#include <QMap>

class QLineEdit;
class QPushButton;
class Tdm;

class TdlgEnti : public CaptionDialog {
    Q_OBJECT
public:
    explicit TdlgEnti(QWidget *parent = nullptr);
    void setDataModule(Tdm *dm) { dm_ = dm; }

    int exec() override;
    void load();    // the row's edit buffer into the fields
    void flush();   // the fields into the row's edit buffer
    // "Salva && Esci": closes with OK only when the data pass the checks.
    void salvaEdEsci();

    QMap<QString, QLineEdit *> fields;   // by column
    QPushButton *bSalva, *bAnnulla;

    // Esc: closes at once when nothing was typed, otherwise only after the question.
    bool hasChanges() const;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void limitToColumns();
    QMap<QString, QString> loaded_;   // the texts as the fields were filled

    Tdm *dm_ = nullptr;
    QList<QLineEdit *> order_;
};
