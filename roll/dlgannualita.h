#pragma once
// The annuality workspace: the roll of one year under ten tabs, search, new / open / delete,
// copy of an earlier year. Shown maximised by the main window.

#include "data/annuality.h"
#include "ui/captiondialog.h"

#include <functional>

class DatasetModel;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSortFilterProxyModel;
class QTabBar;
class QTableView;
class QToolBar;
class QWidget;
class TdlgRuolo;
class Tdm;

class TdlgAnnualita : public CaptionDialog {
    Q_OBJECT
public:
    TdlgAnnualita(Tdm *dm, TdlgRuolo *editor, int year, QWidget *parent = nullptr);

    void applyTab(int tab);
    void nuovo();
    void apri();
    void elimina();
    void enterPressed();
    void cerca();
    void importa();
    void uscita();
    void verifica();
    void creaFile();
    // "Esporta in Excel": the current tab's records to a spreadsheet in a folder the user chooses.
    void esporta();
    // "Stampa": the sheet of the current record; "Stampa elenco": the list of the tab's records.
    void stampa();
    void stampaElenco();
    // "Controlla annualità": the check of every record of the year, in a window of its own.
    void controlla();
    // "Confronto con il catasto": the year's records against the cadastral archive.
    void confronto();
    // The record (RUOLO_ID) in the editor: on the current tab when it lists it, else on "Tutti".
    void openRecord(qint64 recordId);
    // The year at a glance in the status bar: records, complete, drafts, without state, the last
    // supply files.
    void refreshGlance();

    // The editor's run (QDialog result); tests replace it.
    std::function<int()> runEditor;
    // The run of a window of results (the check of the year, the comparison with the cadastral
    // archive); tests replace it.
    std::function<int(QDialog *)> runResults;
    // The drop-down input of the year to copy from; empty text when cancelled.
    std::function<QString(const QStringList &years)> chooseYear;

    int year() const { return year_; }
    // The year's row, as the main window made it current.
    Annuality annuality() const;
    // The dataset row shown at a grid row, and back.
    void sortBy(const QString &field, Qt::SortOrder order);
    int tab_ = 0;   // the tab the list shows
    bool keepGlance_ = false;      // the list is read again with the same records
    bool glancePending_ = false;   // a refresh of the year's figures is on its way

    QTabBar *tabs;
    QTableView *grid;
    QAction *aNuovo, *aApri, *aElimina, *aStampa, *aStampaElenco, *aVerifica, *aCreaFile, *aUscita;
    QAction *aStop, *aRicerca, *aImporta, *aEsporta, *aControlla, *aConfronto;
    QWidget *searchPanel;
    QLineEdit *cCognome, *cNome, *cCodiceFiscale;
    QCheckBox *cPersonaNonFisica, *autoNext;
    QProgressBar *progress;
    QLabel *glance;
    QToolBar *mainToolBar;

protected:
    void opening() override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void done(int result) override;

private:
    void build();
    // The editor on the current row, already in insert or edit state. backTo: the row to come
    // back to when a new one is cancelled.
    void editCurrentRow(int backTo = -1);
    bool takeCurrentRow();
    void selectCurrentRow();
    void layoutBands();

    Tdm *dm_;
    TdlgRuolo *editor_;
    int year_;
    DatasetModel *model_ = nullptr;
    QList<QLabel *> bands_;
};
