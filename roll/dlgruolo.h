#pragma once
// "Scheda - Ruolo": one roll record in a property grid, with its checks. The workspace shows it
// with IBttRUOLO already in insert or edit state and posts or cancels according to the result.

#include "core/recordcheck.h"
#include "core/rollcodes.h"
#include "ui/captiondialog.h"

#include <QMap>

#include <functional>

class DatasetModel;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;
class TdlgSelLocalita;
class Tdm;

class TdlgRuolo : public CaptionDialog {
    Q_OBJECT
public:
    TdlgRuolo(Tdm *dm, TdlgSelLocalita *picker, QWidget *parent = nullptr);

    int exec() override;
    void load();    // the row into the grid
    void flush();   // the grid's pending edits into the row (a date refused as typed stays out)

    // The buttons' work.
    void salvaEdEsci();
    void annulla();
    RecordCheck verificaDati();
    // "Stampa scheda": the row posted as it stands (no checks), its sheet, the row back in edit.
    // "Questionario": the questionnaire of the row as it stands; nothing is posted.
    void stampaScheda();
    void questionario();
    void fillFromArchive();
    // The picker rows: "CAT_COD_COMUNE", "CAT_COD_AMM" or "OCC_COMUNE_SEDE".
    void pickMunicipality(const QString &column);
    // The cadastral lookup: "Cerca", "Preleva Dati Catastali", the unit of the current result
    // row in "Dettaglio Immobile" (double-click or Enter on the result).
    void cerca();
    void prelevaDatiCatastali();
    void mostraImmobile();

    // Shows the positioned picker; true for OK. Tests replace it.
    std::function<bool()> runPicker;

    using Code = rollcodes::Code;
    static const QList<Code> &codeList(const QString &column);

    QTreeWidget *grid;
    QMap<QString, QWidget *> editors;   // by column
    QPushButton *bSalva, *bAnnulla, *bVerifica, *bStampaScheda, *bQuestionario;
    // "Cosa cercare...": 0 "Codice fiscale", 1 "Cognome e/o Nome", 2 "Ragione sociale",
    // 3 "Indirizzo e numero"; the result of the last search below it.
    QButtonGroup *cosaCercare;
    QList<QRadioButton *> cosaCercareChoices;
    QPushButton *bCerca, *bPreleva;
    QTableView *gridCerca;

    // What a code row shows for a stored value its list does not hold.
    static QString outOfListText(const QString &code);

protected:
    void opening() override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void build();
    void limitToColumns();
    void buildLookup(QVBoxLayout *side);
    QVariant currentUnit() const;   // ID_UIU of the current result row; null when none
    QVariant editorValue(const QString &column) const;
    void setEditorValue(const QString &column, const QVariant &v);
    // A date that is no calendar date is refused where it was typed: the message, and the
    // field keeps the focus and its text. True when the field may be left.
    bool acceptDate(QLineEdit *edit);
    bool datesAcceptable();

    Tdm *dm_;
    TdlgSelLocalita *picker_;
    QList<QWidget *> order_;
    QMap<QString, QString> captions_;         // row captions by column
    QMap<QString, QToolButton *> buttons_;    // the "..." of a row, by column
    DatasetModel *cercaModel_ = nullptr;
};
