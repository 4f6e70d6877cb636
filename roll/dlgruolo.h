#pragma once
// "Scheda - Ruolo": one roll record in a property grid, with its checks. The workspace shows it
// with IBttRUOLO already in insert or edit state and posts or cancels according to the result.

#include "recordcheck.h"

#include <QDialog>
#include <QMap>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TdlgSelLocalita;
class Tdm;

class TdlgRuolo : public QDialog {
    Q_OBJECT
public:
    TdlgRuolo(Tdm *dm, TdlgSelLocalita *picker, QWidget *parent = nullptr);

    int exec() override;
    void load();    // the row into the grid
    void flush();   // the grid's pending edits into the row

    // The buttons' work.
    void salvaEdEsci();
    void annulla();
    RecordCheck verificaDati();
    void fillFromArchive();
    // The picker rows: "CAT_COD_COMUNE", "CAT_COD_AMM" or "OCC_COMUNE_SEDE".
    void pickMunicipality(const QString &column);

    // Shows the positioned picker; true for OK. Tests replace it.
    std::function<bool()> runPicker;

    struct Code {
        const char *code;
        const char *description;
    };
    static const QList<Code> &codeList(const QString &column);

    QTreeWidget *grid;
    QMap<QString, QWidget *> editors;   // by column
    QPushButton *bSalva, *bAnnulla, *bVerifica, *bStampaScheda, *bQuestionario;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void build();
    QVariant editorValue(const QString &column) const;
    void setEditorValue(const QString &column, const QVariant &v);

    Tdm *dm_;
    TdlgSelLocalita *picker_;
    QList<QWidget *> order_;
};
