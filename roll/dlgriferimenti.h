#pragma once
// "Riferimenti trovati": the identifiers of one cadastral unit (the data module's QRiferimenti),
// one to be chosen; "Conferma" takes the current row, closing it otherwise takes none.

#include "ui/captiondialog.h"

class DatasetModel;
class QPushButton;
class QTableView;
class Tdm;

class TdlgRiferimenti : public CaptionDialog {
    Q_OBJECT
public:
    explicit TdlgRiferimenti(Tdm *dm, QWidget *parent = nullptr);

    void conferma();   // OK when the list is not empty, QRiferimenti on the chosen row

    QTableView *grid;
    QPushButton *bConferma;

protected:
    void opening() override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    Tdm *dm_;
    DatasetModel *model_;
};
