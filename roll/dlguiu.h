#pragma once
// "Dettaglio Immobile": everything the cadastral archive knows of one unit, read-only: the unit
// (the data module's IBttUIU on its row), its identifiers, addresses and holders (the details
// that follow it). OpenCadastre comes before and CloseCadastre after.

#include "ui/captiondialog.h"

#include <QMap>

class QLineEdit;
class QPushButton;
class QTableView;
class Tdm;

class TdlgUIU : public CaptionDialog {
    Q_OBJECT
public:
    explicit TdlgUIU(Tdm *dm, QWidget *parent = nullptr);

    QMap<QString, QLineEdit *> fields;   // by column of UIU
    QTableView *gridIdentificativi, *gridIndirizzi, *gridIntestati;
    QPushButton *bChiudi;

protected:
    void opening() override;

private:
    Tdm *dm_;
};
