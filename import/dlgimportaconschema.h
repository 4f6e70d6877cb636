#pragma once
// "Importazione dati tramite schema": a municipality's file into one year's roll.

#include "ui/captiondialog.h"

#include <QPointer>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class QWidget;
class Tdm;

namespace importing {
struct CheckReport;
}

// The main window's "Importazione da schema".
void openImportDialog(Tdm &dm, QWidget *opener);

// The year, the schema and the file; "Procedi..." imports, "Verifica file" reads the file through
// the schema and shows what an import would do, writing nothing. Both run as a long job of the
// window: only "Stop" (or Esc) acts while they run. The dialog stays open for the next file.
class TdlgImportaConSchema : public CaptionDialog {
    Q_OBJECT
public:
    explicit TdlgImportaConSchema(Tdm *dm, QWidget *parent = nullptr);

    void procedi();
    void verificaFile();
    void scegliFile();   // the small button beside the file name

    // The drop-downs again from the data module's years and schemas, keeping what was chosen
    // where it is still there.
    void fillChoices();

    static constexpr int MaxFaultsShown = 1000;
    static constexpr int PreviewLines = 10;

    QComboBox *xAnnualita, *xSchema;
    QLineEdit *xFile;
    QToolButton *bFile;
    QCheckBox *xEliminaTutto;
    QPushButton *bProcedi, *bVerifica, *bChiudi;
    QAction *aStop;
    QToolButton *bStop;
    QLabel *contatore;
    // what the last "Verifica file" found
    QWidget *verifica;
    QLabel *verificaEsito;
    QTableWidget *verificaErrori, *verificaAnteprima;

private:
    // The report of the last "Verifica file" no longer speaks of what is chosen: emptied, and why.
    void outdateReport(const QString &why);

protected:
    void opening() override;
    void done(int result) override;

private:
    void chooseYear(int index);
    void chooseSchema(int index);
    void showReport(const importing::CheckReport &report, const QString &file, const QString &schema);
    // The buttons that start something, off while a job runs; the focus where it was afterwards.
    void setJobRunning(bool running);

    Tdm *dm_;
    bool choicesStale_ = false;
    QPointer<QWidget> focusBeforeJob_;
};
