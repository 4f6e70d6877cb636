#pragma once
// "Schemi importazione dati": the editor of the import schemas and their fields.

#include "ui/captiondialog.h"

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;
class Dataset;
class DatasetModel;
class Tdm;

// The main window's "Definizione schemi di importazione": commits, shows the editor modally,
// then commits again on "Salva ed esci", or rolls back and re-reads the schemas at their row.
void openSchemaEditor(Tdm &dm, QWidget *opener);

// The schemas on the left (list, and the current one's rows under it), the current schema's
// fields in the grid on the right. Everything stored here stays in the data module's
// transaction until the dialog closes; deleting or loading a schema commits at once.
//
// One row is edited at a time: while the schema is in edit the field commands wait, and while
// a field is in edit the schema's do (saving a schema re-reads its fields, which would drop a
// field being typed). Nothing starts an edit by typing: only "Nuovo schema", "Modifica" and
// "Aggiungi" do.
//
// Keys: Ctrl+N "Nuovo schema", Ctrl+Canc "Elimina schema", Ctrl+E "Esporta", Ctrl+I "Importa";
// F2 "Modifica" and Canc "Elimina" of the list or of the grid that has the focus, Ins
// "Aggiungi", Ctrl+S "Salva" of the row in edit; Esc on a row in edit asks before dropping
// what was typed, otherwise it is "Esci senza salvare" (asking when something was stored).
// In the grid Enter and Tab move along the row in edit, F4 / Alt+Giù open a drop-down.
class TdlgModImport : public CaptionDialog {
    Q_OBJECT
public:
    TdlgModImport(Tdm *dm, QWidget *parent = nullptr);

    // The commands of the toolbars and buttons.
    void nuovoSchema();
    void eliminaSchema();
    void esporta();
    void importa();
    void modificaSchema();
    void salvaSchema();
    void annullaSchema();
    void aggiungiCampo();
    void modificaCampo();
    void eliminaCampo();
    void salvaCampo();
    void annullaCampo();
    void salvaEdEsci();
    void esciSenzaSalvare();

    // "Ordine" for a delimited schema, "Pos. Inizio" and "Lunghezza" for a fixed-width one.
    void applyColumnRule();
    bool isEditing() const;   // the schema or a field
    // Something was stored since the dialog opened (or since the last commit) that leaving
    // without saving would drop.
    bool hasStoredChanges() const { return stored_; }

    // Grid columns.
    enum FieldColumn { ColOrdine, ColInizio, ColLunghezza, ColNomeCampo, ColFormato, FieldColumnCount };

    QAction *aNuovoSchema, *aEliminaSchema, *aEsporta, *aImporta;
    QAction *aModificaSchema, *aSalvaSchema, *aAnnullaSchema;
    QAction *aAggiungi, *aModificaCampo, *aEliminaCampo, *aSalvaCampo, *aAnnullaCampo;
    QPushButton *bSalvaEdEsci, *bEsciSenzaSalvare;
    QTableView *schemaList, *fieldGrid;
    QLineEdit *cNome, *cSepchar, *cFiltro;
    QComboBox *cTipo;

    static const char *const PendingEditText;   // "Salvare prima le modifiche in corso..."
    static const char *const CloseRefusedText;  // "Salvare prima le modifiche in corso"
    static const char *const DiscardRowText;    // Esc on a row in edit with something typed
    static const char *const LeaveText;         // Esc or the close box after something was stored

public slots:
    void done(int result) override;

protected:
    void opening() override;
    bool closeBoxMayCancel() override;
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void build();
    bool pendingEdit();          // the guard: warns and answers true while a row is in edit
    bool mayLeave();             // asks when something stored would be dropped
    void updateCommands();
    void loadInspector();
    void flushInspector();
    void setInspectorEditable(bool on);
    bool inspectorChanged() const;
    bool fieldChanged() const;
    void selectCurrentSchema();
    void selectCurrentField();
    void editFieldCell(int column);   // the cell's editor on the field row in edit
    int firstFieldColumn() const;
    void finishCellEdit();
    void escapeRow();
    void showError(const QString &what, const QString &message);

    Tdm *dm_;
    Dataset *schemas_, *fields_;
    DatasetModel *schemaModel_ = nullptr;
    DatasetModel *fieldModel_ = nullptr;
    QWidget *leftPanel_ = nullptr, *rightPanel_ = nullptr;
    bool stored_ = false;
    bool inspectorLoadedForEdit_ = false;
    QStringList loadedInspector_;
};
