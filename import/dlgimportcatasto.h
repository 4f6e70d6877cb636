#pragma once
// "Importazione dati Agenzia del Territorio-TARSU": the land registry's supply into the
// cadastral archive.

#include "ui/captiondialog.h"

#include <QPointer>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;
class Tdm;

// The main window's "Importazione archivio catasto" (the cadastral datasets opened around it).
void openCadastreImport(Tdm &dm, QWidget *opener);

// The file and whether to empty the archive first; "Procedi...." loads the file as a long job of
// the window: only "Stop" (or Esc) acts while it runs, and the window stays for the next file.
class TdlgImportCatasto : public CaptionDialog {
    Q_OBJECT
public:
    explicit TdlgImportCatasto(Tdm *dm, QWidget *parent = nullptr);

    void procedi();
    void scegliFile();   // the small button beside the file name

    QLineEdit *xFile;
    QToolButton *bFile;
    QCheckBox *svuota;
    QPushButton *bProcedi, *bChiudi;
    QAction *aStop;
    QToolButton *bStop;
    QLabel *contatore;

protected:
    void opening() override;
    void done(int result) override;

private:
    // The buttons that start something, off while the load runs; the focus where it was afterwards.
    void setJobRunning(bool running);

    Tdm *dm_;
    QPointer<QWidget> focusBeforeJob_;
};
