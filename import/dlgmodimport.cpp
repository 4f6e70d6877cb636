/*
 * A two-sided editor of import schemas. The left side lists the schemas of dataset IBttIMPORT and
 * shows the current one's name, layout type, separator and filter in an inspector; the right side
 * is a grid of that schema's field rows from IBttIMPORT_ITEMS. The list and the grid follow their
 * datasets' current rows, and the datasets follow the list and the grid. While a row is in edit,
 * the models lock every other row, the grid keeps its cursor on that row, and commands that would
 * leave it warn instead. Rows are stored in the open transaction, which openSchemaEditor commits
 * on "Salva ed esci" or rolls back otherwise; stored_ marks stored work not yet committed, so
 * leaving asks first.
 */
#include "dlgmodimport.h"

#include "import/importer.h"
#include "import/schemaexchange.h"
#include "data/busycursor.h"
#include "data/tdm.h"
#include "ui/captionbar.h"
#include "ui/datasetmodel.h"
#include "ui/fieldlimits.h"

#include <QAction>
#include <QCloseEvent>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <functional>

// The editor's warnings and questions, kept as UTF-8 text and turned into QString through utf8()
// where they are shown.
const char *const TdlgModImport::PendingEditText = "Salvare prima le modifiche in corso...";
const char *const TdlgModImport::CloseRefusedText = "Salvare prima le modifiche in corso";
const char *const TdlgModImport::DiscardRowText = "Annullare le modifiche in corso?";
const char *const TdlgModImport::LeaveText = "Si vuole uscire senza salvare?";

namespace {

// The grid's columns in order: the field model takes these as its columns, and setData finds a
// column's field name by its position in this list.
const QStringList fieldColumns = {"ORDINE", "INIZIO", "LUNGHEZZA", "NOME_CAMPO", "FORMATO"};
// Marks the entry that showCode adds for a code the list does not hold. It sits one role above
// Qt::UserRole, where addItem keeps each entry's code, so the two never mix.
constexpr int OutOfListRole = Qt::UserRole + 1;

QString utf8(const char *s) { return QString::fromUtf8(s); }

// For example, the code "X9" is shown as "X9 (non in elenco)".
QString outOfListText(const QString &code) { return code + QStringLiteral(" (non in elenco)"); }

// Shows the stored code in a drop-down of descriptions; a code the list does not hold is shown
// as it is and kept until another entry is chosen. An empty code not in the list: no entry.
void showCode(QComboBox *box, const QVariant &value)
{
    // Any entry left by an earlier call goes first. The loop runs from the end, so removing an
    // entry never shifts one still to be checked.
    for (int i = box->count() - 1; i >= 0; --i)
        if (box->itemData(i, OutOfListRole).toBool())
            box->removeItem(i);
    // A null value counts as an empty code.
    const QString code = value.isNull() ? QString() : value.toString();
    // findData searches the codes that fillChoices and addItem stored as each entry's data.
    int i = box->findData(code);
    // A code missing from the list, say "7", becomes an extra last entry carrying "7" as its data
    // and the mark, so the next call removes it.
    if (i < 0 && !code.isEmpty()) {
        box->addItem(outOfListText(code), code);
        i = box->count() - 1;
        box->setItemData(i, true, OutOfListRole);
    }
    // An empty code with no matching entry leaves i at -1, so the box shows no entry.
    box->setCurrentIndex(i);
}

// Each choice is shown by its description and carries its stored code as data, in the order the
// list gives.
void fillChoices(QComboBox *box, const QList<importing::Choice> &choices)
{
    for (const importing::Choice &c : choices)
        box->addItem(QString::fromUtf8(c.shown), QString::fromUtf8(c.stored));
}

// A list over a dataset whose other rows cannot be reached while a row is in edit: moving
// would store the row, or drop the fields being typed.
class LockingModel : public DatasetModel {
public:
    // locked is asked again on every flags() call, so the lock follows the edit state without
    // being told.
    LockingModel(Dataset *ds, std::function<bool()> locked, QObject *parent)
        : DatasetModel(ds, parent), locked_(std::move(locked))
    {
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = DatasetModel::flags(index);
        // While locked, only the dataset's current row stays enabled and selectable, so neither a
        // click nor the keyboard can pick another row.
        if (index.isValid() && locked_() && index.row() != dataset()->currentIndex())
            f &= ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        return f;
    }
    // Views do not ask for flags again by themselves. Announcing every cell as changed makes them
    // repaint and re-read the flags after an edit starts or ends; the dialog calls this on each
    // state change.
    void refreshAll()
    {
        // With no rows or no columns, index(0, 0) would be invalid, so nothing is sent.
        if (rowCount() > 0 && columnCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }

private:
    std::function<bool()> locked_;
};

// The fields: the row in edit takes values in its cells; the two codes show their descriptions.
class FieldModel : public LockingModel {
public:
    using LockingModel::LockingModel;

    // A row is editable only when it is the dataset's current row and the dataset is in edit.
    bool isEditableRow(int row) const
    {
        return dataset() && dataset()->isEditing() && row == dataset()->currentIndex();
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = LockingModel::flags(index);
        if (index.isValid() && isEditableRow(index.row()))
            f |= Qt::ItemIsEditable;
        return f;
    }
    // The display role of the two code columns shows a description, while the edit role still
    // gives the code that the delegate reads.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole && index.isValid() &&
            (index.column() == TdlgModImport::ColNomeCampo || index.column() == TdlgModImport::ColFormato)) {
            const QVariant v = DatasetModel::data(index, Qt::EditRole);
            const QString code = v.isNull() ? QString() : v.toString();
            if (index.column() == TdlgModImport::ColNomeCampo)
                return code.isEmpty() ? QString() : importing::columnCaption(code);
            // A format code is looked up in the format list; a code with no entry there is shown
            // as stored.
            for (const importing::Choice &c : importing::formats())
                if (code == QString::fromUtf8(c.stored))
                    return QString::fromUtf8(c.shown);
            return code;
        }
        return LockingModel::data(index, role);
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        // Only the row in edit takes values, and only through the edit role; everything else is
        // refused.
        if (role != Qt::EditRole || !index.isValid() || !isEditableRow(index.row()))
            return false;
        const QString field = fieldColumns.value(index.column());
        // The editors commit on every change. An unchanged value returns here, so no write or
        // repaint is repeated for it.
        if (dataset()->value(field) == value)
            return true;
        dataset()->setValue(field, value);
        // This signal also makes the view send the value back to an open editor through
        // setEditorData.
        emit dataChanged(index, index);
        return true;
    }
};

// The cells of the row in edit: whole numbers where a number goes (nothing else can be typed),
// drop-downs of descriptions for the target column and the format. What is typed reaches the
// row at once, so that leaving a cell, with Esc too, loses nothing.
// A drop-down whose list, opened with no entry chosen yet, shows the first entry highlighted:
// what Enter takes and where Down starts are both in sight.
class ChoiceBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // After the base class has shown the list, the highlight is moved to the first entry only when
    // the box has no current entry.
    void showPopup() override
    {
        QComboBox::showPopup();
        if (currentIndex() < 0 && count() > 0)
            view()->selectionModel()->setCurrentIndex(model()->index(0, modelColumn()),
                                                      QItemSelectionModel::ClearAndSelect);
    }
};

// The editors of the row in edit. Each one commits on every change, so the model already holds
// what was typed when the cell is left.
class FieldDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // createEditor is const, but emitting commitData from the connections needs a non-const
        // delegate.
        auto *self = const_cast<FieldDelegate *>(this);
        if (index.column() == TdlgModImport::ColNomeCampo || index.column() == TdlgModImport::ColFormato) {
            auto *box = new ChoiceBox(parent);
            box->setObjectName(index.column() == TdlgModImport::ColNomeCampo ? QStringLiteral("editNomeCampo")
                                                                             : QStringLiteral("editFormato"));
            // The box is not editable: only the listed codes, or an out-of-list code shown by
            // showCode, can be chosen.
            box->setEditable(false);
            box->setMaxVisibleItems(16);
            fillChoices(box, index.column() == TdlgModImport::ColNomeCampo ? importing::targetColumns()
                                                                           : importing::formats());
            // setEditorData blocks the box's signals while it shows the model's code, so a value
            // being loaded is never written back as if chosen.
            connect(box, qOverload<int>(&QComboBox::currentIndexChanged), self, [self, box] {
                if (!box->signalsBlocked())
                    emit self->commitData(box);
            });
            return box;
        }
        auto *edit = new QLineEdit(parent);
        edit->setObjectName(QStringLiteral("editNumero"));
        edit->setFrame(false);
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // a whole number of the column's INTEGER, never negative
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), edit));
        // textEdited fires only on typing, never on setText, so setEditorData cannot start another
        // commit.
        connect(edit, &QLineEdit::textEdited, self, [self, edit] { emit self->commitData(edit); });
        return edit;
    }
    // This runs both when the editor opens and after each commit, since the model's dataChanged
    // reaches an open editor.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        const QVariant v = index.data(Qt::EditRole);
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            const QString code = v.isNull() ? QString() : v.toString();
            // A box already on the stored code is left alone, which keeps its open list and its
            // out-of-list entry as they are.
            if (box->currentIndex() >= 0 && box->currentData().toString() == code)
                return;
            const QSignalBlocker quiet(box);
            showCode(box, v);
            return;
        }
        if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
            // The text is only replaced when it differs from the stored number. Typing "12" stores
            // 12, which comes back as "12", so the text and the caret stay.
            const QString t = v.isNull() ? QString() : QString::number(v.toLongLong());
            if (edit->text() != t)   // not while typing: the caret stays where it is
                edit->setText(t);
        }
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            // A box with no entry stores null; otherwise its code is stored as text.
            model->setData(index, box->currentIndex() < 0 ? QVariant() : QVariant(box->currentData().toString()));
            return;
        }
        if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
            const QString t = edit->text().trimmed();
            // An empty cell stores null, so the row keeps no 0 that nobody typed.
            model->setData(index, t.isEmpty() ? QVariant() : QVariant(t.toInt()));
        }
    }
};

// The field grid: while a row is in edit the cursor stays on it, moving along its shown cells.
class FieldGrid : public QTableView {
public:
    using QTableView::QTableView;
    // Set by the dialog and asked on each move; when it is unset, the grid moves as a plain table.
    std::function<bool()> rowLocked;

    // Writes and closes the cell's editor, if one is open.
    void finishEdit()
    {
        // The open editor of the current cell is written to the model before it closes, so closing
        // it loses nothing.
        if (QWidget *editor = indexWidget(currentIndex())) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
    // This returns the first shown column after from in the direction of step, or -1 past the
    // edge. For example, from column 2 going right with column 3 hidden, the result is 4.
    int nextShownColumn(int from, int step) const
    {
        for (int c = from + step; c >= 0 && c < model()->columnCount(); c += step)
            if (!isColumnHidden(c))
                return c;
        return -1;
    }

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        // With no row in edit, every key moves as usual.
        if (!rowLocked || !rowLocked())
            return QTableView::moveCursor(action, modifiers);
        const QModelIndex cur = currentIndex();
        if (!cur.isValid())
            return cur;
        int step = 0;
        switch (action) {
        case MoveNext:
        case MoveRight: step = 1; break;
        case MovePrevious:
        case MoveLeft: step = -1; break;
        default: return cur;   // up, down, pages: the row in edit is the only one
        }
        const int c = nextShownColumn(cur.column(), step);
        // Past the row's last shown cell an invalid index comes back, and the cursor stays where
        // it is.
        return c < 0 ? QModelIndex() : model()->index(cur.row(), c);
    }
    bool focusNextPrevChild(bool next) override
    {
        // past the row's last cell Tab leaves the grid, as from any other control
        if (rowLocked && rowLocked() && currentIndex().isValid() &&
            nextShownColumn(currentIndex().column(), next ? 1 : -1) < 0) {
            // The cell's value is committed before the focus leaves.
            finishEdit();
            // QWidget's own step skips QTableView's Tab handling, which would keep the focus
            // inside the grid.
            return QWidget::focusNextPrevChild(next);
        }
        return QTableView::focusNextPrevChild(next);
    }
};

// keys only goes into the tooltip, for example "Salva (Ctrl+S)". The real shortcuts are set apart
// in build().
QAction *makeAction(QWidget *owner, QStyle::StandardPixmap icon, const char *caption, const char *name,
                    const QString &keys = QString())
{
    auto *a = new QAction(owner->style()->standardIcon(icon), utf8(caption), owner);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(keys.isEmpty() ? utf8(caption) : utf8(caption) + QStringLiteral(" (") + keys + QLatin1Char(')'));
    return a;
}

// The toolbar shows text beside small 16-pixel icons, and the owner's actions in the order given.
QToolBar *makeToolBar(QWidget *parent, const char *name, const QList<QAction *> &actions)
{
    auto *bar = new QToolBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(16, 16));
    bar->addActions(actions);
    return bar;
}

}  // namespace

// ------------------------------------------------------------------ opening and closing

void openSchemaEditor(Tdm &dm, QWidget *opener)
{
    // Anything pending is committed first, so the editor starts with nothing of its own to lose.
    // If that fails, the editor does not open.
    try {
        dm.commit();
    } catch (const fb::Error &e) {
        dm.ShowWarning(e.message());
        return;
    }
    TdlgModImport dlg(&dm, opener);
    // Only an accepted dialog ("Salva ed esci") commits. If the commit fails, the same dialog
    // opens again with its datasets as they were.
    while (execModal(&dlg, opener) == QDialog::Accepted) {
        try {
            dm.commit();
            return;
        } catch (const fb::Error &e) {
            // the editor comes back with everything in it: nothing stored is lost to a
            // commit that failed
            dm.ShowWarning(QStringLiteral("Errore durante il salvataggio.\r") +
                           QString(e.message()).replace(QLatin1Char('\n'), QLatin1Char('\r')));
        }
    }
    // Any other way out drops rows still in edit and rolls the transaction back. It then reopens
    // both datasets at their rows, so they show only what is committed.
    for (Dataset *ds : {dm.IBttIMPORT_ITEMS, dm.IBttIMPORT})
        if (ds->isEditing())
            ds->cancel();
    dm.quietRollback();
    dm.ReopenAtSameRow(dm.IBttIMPORT, true);
    dm.ReopenAtSameRow(dm.IBttIMPORT_ITEMS, true);
}

// ------------------------------------------------------------------ building

TdlgModImport::TdlgModImport(Tdm *dm, QWidget *parent)
    : CaptionDialog(QStringLiteral("Schemi importazione dati"), EnterMovesOn, parent), dm_(dm),
      schemas_(dm->IBttIMPORT), fields_(dm->IBttIMPORT_ITEMS)
{
    setObjectName(QStringLiteral("dlgModImport"));
    // Either dataset may already be open from elsewhere. A failure to open is only reported, and
    // the dialog is built all the same.
    try {
        if (!schemas_->isOpen())
            schemas_->open();
        if (!fields_->isOpen())
            fields_->open();
    } catch (const fb::Error &e) {
        dm_->ShowWarning(e.message());
    }
    // The inspector, the column layout and the commands can only be set once the widgets exist.
    build();
    loadInspector();
    applyColumnRule();
    updateCommands();
    resize(980, 560);
}

void TdlgModImport::build()
{
    QVBoxLayout *root = frameLayout();

    aNuovoSchema = makeAction(this, QStyle::SP_FileIcon, "Nuovo schema", "aNuovoSchema", QStringLiteral("Ctrl+N"));
    aEliminaSchema = makeAction(this, QStyle::SP_TrashIcon, "Elimina schema", "aEliminaSchema", QStringLiteral("Ctrl+Canc"));
    aEsporta = makeAction(this, QStyle::SP_DialogSaveButton, "Esporta", "aEsporta", QStringLiteral("Ctrl+E"));
    aImporta = makeAction(this, QStyle::SP_DialogOpenButton, "Importa", "aImporta", QStringLiteral("Ctrl+I"));
    aModificaSchema = makeAction(this, QStyle::SP_FileDialogDetailedView, "Modifica", "aModificaSchema", QStringLiteral("F2"));
    aSalvaSchema = makeAction(this, QStyle::SP_DialogApplyButton, "Salva", "aSalvaSchema", QStringLiteral("Ctrl+S"));
    aAnnullaSchema = makeAction(this, QStyle::SP_DialogCancelButton, "Annulla", "aAnnullaSchema", QStringLiteral("Esc"));
    aAggiungi = makeAction(this, QStyle::SP_FileIcon, "Aggiungi", "aAggiungi", QStringLiteral("Ins"));
    aModificaCampo = makeAction(this, QStyle::SP_FileDialogDetailedView, "Modifica", "aModificaCampo", QStringLiteral("F2"));
    aEliminaCampo = makeAction(this, QStyle::SP_TrashIcon, "Elimina", "aEliminaCampo", QStringLiteral("Canc"));
    aSalvaCampo = makeAction(this, QStyle::SP_DialogApplyButton, "Salva", "aSalvaCampo", QStringLiteral("Ctrl+S"));
    aAnnullaCampo = makeAction(this, QStyle::SP_DialogCancelButton, "Annulla", "aAnnullaCampo", QStringLiteral("Esc"));
    aNuovoSchema->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    aEliminaSchema->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    aEsporta->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    aImporta->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    aAggiungi->setShortcut(QKeySequence(Qt::Key_Insert));
    // F2 and Ctrl+S act on the side with the focus, or on the row in edit
    auto *f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    connect(f2, &QShortcut::activated, this, [this] {
        // With a field in edit, F2 opens the editor of the cell the cursor is on.
        if (fields_->isEditing()) {
            editFieldCell(fieldGrid->currentIndex().column());
            return;
        }
        // Otherwise the side holding the focus decides. modificaCampo and modificaSchema check
        // their own actions, so a disabled one does nothing.
        if (rightPanel_->isAncestorOf(focusWidget()))
            modificaCampo();
        else if (!schemas_->isEditing())
            modificaSchema();
    });
    auto *save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    connect(save, &QShortcut::activated, this, [this] {
        // The schema is saved first if it is in edit; otherwise the field row is.
        if (schemas_->isEditing())
            salvaSchema();
        else if (fields_->isEditing())
            salvaCampo();
    });

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);

    // left: the schemas
    leftPanel_ = new QWidget(split);
    leftPanel_->setObjectName(QStringLiteral("leftPanel"));
    auto *left = new QVBoxLayout(leftPanel_);
    left->setContentsMargins(4, 4, 4, 4);
    left->setSpacing(2);
    left->addWidget(makeToolBar(leftPanel_, "schemaToolBar", {aNuovoSchema, aEliminaSchema}));
    left->addWidget(makeToolBar(leftPanel_, "exchangeToolBar", {aEsporta, aImporta}));
    // The schema list locks while either dataset is in edit, the schema's or a field's.
    schemaModel_ = new LockingModel(schemas_, [this] { return isEditing(); }, this);
    schemaModel_->setColumns({QStringLiteral("NOME")});
    schemaModel_->setCaption(QStringLiteral("NOME"), QStringLiteral("Nome dello schema"));
    schemaList = new QTableView(leftPanel_);
    schemaList->setObjectName(QStringLiteral("schemaList"));
    schemaList->setModel(schemaModel_);
    schemaList->setSelectionBehavior(QAbstractItemView::SelectRows);
    schemaList->setSelectionMode(QAbstractItemView::SingleSelection);
    schemaList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list instead of stepping through its cells.
    schemaList->setTabKeyNavigation(false);
    schemaList->horizontalHeader()->setStretchLastSection(true);
    schemaList->verticalHeader()->setDefaultSectionSize(22);
    // Delete and Enter in the list are handled in eventFilter.
    schemaList->installEventFilter(this);
    left->addWidget(schemaList, 1);

    auto *inspector = new QFrame(leftPanel_);
    inspector->setObjectName(QStringLiteral("inspector"));
    inspector->setFrameShape(QFrame::StyledPanel);
    auto *insp = new QVBoxLayout(inspector);
    insp->setContentsMargins(4, 2, 4, 4);
    insp->setSpacing(2);
    insp->addWidget(makeToolBar(inspector, "inspectorToolBar", {aModificaSchema, aSalvaSchema, aAnnullaSchema}));
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft);
    cNome = new QLineEdit(inspector);
    cNome->setObjectName(QStringLiteral("NOME"));
    cTipo = new QComboBox(inspector);
    cTipo->setObjectName(QStringLiteral("TIPO"));
    cTipo->setEditable(false);
    cTipo->addItem(QStringLiteral("<Scegliere>"), QString());
    cTipo->addItem(QStringLiteral("Con separatore"), QStringLiteral("1"));
    cTipo->addItem(QStringLiteral("A campi fissi"), QStringLiteral("2"));
    cSepchar = new QLineEdit(inspector);
    cSepchar->setObjectName(QStringLiteral("SEPCHAR"));
    cFiltro = new QLineEdit(inspector);
    cFiltro->setObjectName(QStringLiteral("FILTRO"));
    form->addRow(QStringLiteral("Nome"), cNome);
    form->addRow(QStringLiteral("Tipo tracciato"), cTipo);
    form->addRow(QStringLiteral("Separatore"), cSepchar);
    form->addRow(QStringLiteral("Filtro"), cFiltro);
    insp->addLayout(form);
    left->addWidget(inspector);
    ::limitToColumns(dm_, QStringLiteral("SPEC_IMPORT"),
                     {{QStringLiteral("NOME"), cNome}, {QStringLiteral("SEPCHAR"), cSepchar}, {QStringLiteral("FILTRO"), cFiltro}});

    // right: the current schema's fields
    rightPanel_ = new QWidget(split);
    rightPanel_->setObjectName(QStringLiteral("rightPanel"));
    auto *right = new QVBoxLayout(rightPanel_);
    right->setContentsMargins(4, 4, 4, 4);
    right->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("<b>Dettaglio dei campi da importare</b>"), rightPanel_);
    right->addWidget(title);
    right->addWidget(makeToolBar(rightPanel_, "fieldToolBar",
                                 {aAggiungi, aModificaCampo, aEliminaCampo, aSalvaCampo, aAnnullaCampo}));
    // The field model and the grid's cursor lock only while a field row is in edit.
    auto *fieldModel = new FieldModel(fields_, [this] { return fields_->isEditing(); }, this);
    fieldModel_ = fieldModel;
    fieldModel_->setColumns(fieldColumns);
    const char *captions[] = {"Ordine", "Pos. Inizio", "Lunghezza", "Dato importato", "Formato"};
    for (int i = 0; i < FieldColumnCount; ++i)
        fieldModel_->setCaption(fieldColumns[i], utf8(captions[i]));
    auto *grid = new FieldGrid(rightPanel_);
    grid->rowLocked = [this] { return fields_->isEditing(); };
    fieldGrid = grid;
    fieldGrid->setObjectName(QStringLiteral("fieldGrid"));
    fieldGrid->setModel(fieldModel_);
    // The delegate is parented to the grid and goes with it.
    fieldGrid->setItemDelegate(new FieldDelegate(fieldGrid));
    fieldGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    fieldGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // only the row in edit has editable cells: in browse nothing typed reaches a cell
    fieldGrid->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked |
                               QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
    fieldGrid->verticalHeader()->setDefaultSectionSize(24);
    // Only the first four widths are set; the last column, the format, takes the rest.
    const int widths[] = {70, 80, 80, 230};
    for (int i = 0; i < 4; ++i)
        fieldGrid->setColumnWidth(i, widths[i]);
    fieldGrid->horizontalHeader()->setStretchLastSection(true);
    // Enter, Delete, F4 and Alt+Down in the grid are handled in eventFilter.
    fieldGrid->installEventFilter(this);
    right->addWidget(fieldGrid, 1);
    split->addWidget(leftPanel_);
    split->addWidget(rightPanel_);
    // The fields side gets three parts of any extra width for the schemas' two.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    root->addWidget(split, 1);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(6, 4, 6, 6);
    bottom->addStretch();
    bSalvaEdEsci = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("&Salva ed esci"), this);
    bSalvaEdEsci->setObjectName(QStringLiteral("bSalvaEdEsci"));
    bEsciSenzaSalvare = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton),
                                        QStringLiteral("&Esci senza salvare"), this);
    bEsciSenzaSalvare->setObjectName(QStringLiteral("bEsciSenzaSalvare"));
    for (QPushButton *b : {bSalvaEdEsci, bEsciSenzaSalvare}) {
        // Because of this, Enter reaches the focused control instead of pressing a button.
        b->setAutoDefault(false);   // Enter never closes by itself
        bottom->addWidget(b);
    }
    root->addLayout(bottom);

    setTabOrder(schemaList, cNome);
    setTabOrder(cNome, cTipo);
    setTabOrder(cTipo, cSepchar);
    setTabOrder(cSepchar, cFiltro);
    setTabOrder(cFiltro, fieldGrid);
    setTabOrder(fieldGrid, bSalvaEdEsci);
    setTabOrder(bSalvaEdEsci, bEsciSenzaSalvare);

    connect(aNuovoSchema, &QAction::triggered, this, &TdlgModImport::nuovoSchema);
    connect(aEliminaSchema, &QAction::triggered, this, &TdlgModImport::eliminaSchema);
    connect(aEsporta, &QAction::triggered, this, &TdlgModImport::esporta);
    connect(aImporta, &QAction::triggered, this, &TdlgModImport::importa);
    connect(aModificaSchema, &QAction::triggered, this, &TdlgModImport::modificaSchema);
    connect(aSalvaSchema, &QAction::triggered, this, &TdlgModImport::salvaSchema);
    connect(aAnnullaSchema, &QAction::triggered, this, &TdlgModImport::annullaSchema);
    connect(aAggiungi, &QAction::triggered, this, &TdlgModImport::aggiungiCampo);
    connect(aModificaCampo, &QAction::triggered, this, &TdlgModImport::modificaCampo);
    connect(aEliminaCampo, &QAction::triggered, this, &TdlgModImport::eliminaCampo);
    connect(aSalvaCampo, &QAction::triggered, this, &TdlgModImport::salvaCampo);
    connect(aAnnullaCampo, &QAction::triggered, this, &TdlgModImport::annullaCampo);
    connect(bSalvaEdEsci, &QPushButton::clicked, this, &TdlgModImport::salvaEdEsci);
    connect(bEsciSenzaSalvare, &QPushButton::clicked, this, &TdlgModImport::esciSenzaSalvare);

    // the list and the grid follow their datasets, and the datasets the list and the grid
    connect(schemaList->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &cur) {
        // A row the dataset is already on, such as one set by selectCurrentSchema, needs no move.
        if (!cur.isValid() || !schemas_->isOpen() || cur.row() == schemas_->currentIndex())
            return;
        // During an edit the list is put back on the dataset's row after the current signal has
        // ended, not inside it.
        if (isEditing()) {
            QTimer::singleShot(0, this, &TdlgModImport::selectCurrentSchema);
            return;
        }
        try {
            // If the move fails, only a warning is shown.
            schemas_->moveTo(cur.row());
        } catch (const fb::Error &e) {
            dm_->ShowWarning(e.message());
        }
    });
    connect(fieldGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &cur) {
        // The same rules as for the schema list apply, with only a field edit holding the grid.
        if (!cur.isValid() || !fields_->isOpen() || cur.row() == fields_->currentIndex())
            return;
        if (fields_->isEditing()) {
            QTimer::singleShot(0, this, &TdlgModImport::selectCurrentField);
            return;
        }
        try {
            fields_->moveTo(cur.row());
        } catch (const fb::Error &e) {
            dm_->ShowWarning(e.message());
        }
    });
    // A reset loses the view's current row, so the dataset's row is selected again.
    connect(schemaModel_, &QAbstractItemModel::modelReset, this, &TdlgModImport::selectCurrentSchema);
    connect(fieldModel_, &QAbstractItemModel::modelReset, this, &TdlgModImport::selectCurrentField);
    // Another schema has its own values and its own layout type, which decides the grid's columns.
    connect(schemas_, &Dataset::currentChanged, this, [this] {
        selectCurrentSchema();
        loadInspector();
        applyColumnRule();   // another schema, its layout
        updateCommands();
    });
    connect(schemas_, &Dataset::rowChanged, this, [this](int row) {
        // A change to another row does not touch the inspector. loadInspector itself skips reloads
        // during an edit.
        if (row == schemas_->currentIndex())
            loadInspector();
    });
    connect(fields_, &Dataset::currentChanged, this, [this] {
        selectCurrentField();
        updateCommands();
    });
    for (Dataset *ds : {schemas_, fields_}) {
        // On every state change the inspector is refilled: once as an edit starts, and with the
        // stored values after a save or a cancel. It can be typed in only while the schema is in
        // edit, and both models repaint so their locked flags take effect.
        connect(ds, &Dataset::stateChanged, this, [this] {
            loadInspector();
            setInspectorEditable(schemas_->isEditing());
            static_cast<LockingModel *>(schemaModel_)->refreshAll();
            static_cast<LockingModel *>(fieldModel_)->refreshAll();
            updateCommands();
        });
        // Reloading, opening or closing a dataset changes whether it has rows, and so which
        // commands apply.
        connect(ds, &Dataset::rowsReset, this, &TdlgModImport::updateCommands);
        connect(ds, &Dataset::opened, this, &TdlgModImport::updateCommands);
        connect(ds, &Dataset::closed, this, &TdlgModImport::updateCommands);
    }
    setInspectorEditable(schemas_->isEditing());
    selectCurrentSchema();
    selectCurrentField();
}

void TdlgModImport::opening()
{
    // The datasets may have moved between building and showing, so everything shown is read again,
    // and the schema list takes the focus.
    loadInspector();
    applyColumnRule();
    updateCommands();
    selectCurrentSchema();
    selectCurrentField();
    schemaList->setFocus();
}

// ------------------------------------------------------------------ state

bool TdlgModImport::isEditing() const { return schemas_->isEditing() || fields_->isEditing(); }

void TdlgModImport::updateCommands()
{
    const bool schemaEdit = schemas_->isEditing();
    const bool fieldEdit = fields_->isEditing();
    // A read-only dataset definition disables every command that would change its rows.
    const bool schemaUsable = schemas_->isOpen() && !schemas_->definition().readOnly;
    const bool fieldUsable = fields_->isOpen() && !fields_->definition().readOnly;
    // Editing a schema needs a row to edit and no edit in progress on either side. The new,
    // delete, export and import commands are not switched here; they stop themselves through
    // pendingEdit.
    aModificaSchema->setEnabled(schemaUsable && !schemas_->isEmpty() && !schemaEdit && !fieldEdit);
    aSalvaSchema->setEnabled(schemaEdit);
    aAnnullaSchema->setEnabled(schemaEdit);
    // A new field needs no row in the grid, only a dataset that can be changed and no edit on
    // either side.
    aAggiungi->setEnabled(fieldUsable && !fieldEdit && !schemaEdit);
    aModificaCampo->setEnabled(fieldUsable && !fields_->isEmpty() && !fieldEdit && !schemaEdit);
    aEliminaCampo->setEnabled(fieldUsable && !fields_->isEmpty() && !fieldEdit && !schemaEdit);
    aSalvaCampo->setEnabled(fieldEdit);
    aAnnullaCampo->setEnabled(fieldEdit);
}

void TdlgModImport::applyColumnRule()
{
    // With no schema, the columns stay as they were.
    if (!schemas_->isOpen() || schemas_->isEmpty())
        return;
    const QString tipo = schemas_->value(QStringLiteral("TIPO")).toString();
    // "1" is the "Con separatore" layout: fields are found by their order, so the order column is
    // shown and start and length are hidden. "2", "A campi fissi", is the reverse; any other value
    // leaves the columns as they are.
    if (tipo == QLatin1String("1")) {
        fieldGrid->setColumnHidden(ColOrdine, false);
        fieldGrid->setColumnHidden(ColInizio, true);
        fieldGrid->setColumnHidden(ColLunghezza, true);
    } else if (tipo == QLatin1String("2")) {
        fieldGrid->setColumnHidden(ColOrdine, true);
        fieldGrid->setColumnHidden(ColInizio, false);
        fieldGrid->setColumnHidden(ColLunghezza, false);
    }
}

void TdlgModImport::selectCurrentSchema()
{
    const int row = schemas_->isOpen() ? schemas_->currentIndex() : -1;
    // A row the model does not hold yet, or a closed dataset, selects nothing.
    if (row < 0 || row >= schemaModel_->rowCount())
        return;
    const QModelIndex at = schemaModel_->index(row, 0);
    // The selection is set only when the list is not already there, so the row-change handler is
    // not started for nothing.
    if (schemaList->currentIndex().row() != row || !schemaList->selectionModel()->isRowSelected(row, {}))
        schemaList->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    schemaList->scrollTo(at);
}

void TdlgModImport::selectCurrentField()
{
    const int row = fields_->isOpen() ? fields_->currentIndex() : -1;
    if (row < 0 || row >= fieldModel_->rowCount())
        return;
    // The cursor keeps its column if that column is shown; otherwise it goes to the first shown
    // one.
    const int column = fieldGrid->currentIndex().isValid() && !fieldGrid->isColumnHidden(fieldGrid->currentIndex().column())
                           ? fieldGrid->currentIndex().column()
                           : firstFieldColumn();
    // With every column hidden, firstFieldColumn gives -1 and the cursor goes to column 0.
    const QModelIndex at = fieldModel_->index(row, std::max(column, 0));
    if (fieldGrid->currentIndex() != at)
        fieldGrid->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    fieldGrid->scrollTo(at);
}

int TdlgModImport::firstFieldColumn() const
{
    for (int c = 0; c < FieldColumnCount; ++c)
        if (!fieldGrid->isColumnHidden(c))
            return c;
    // -1 means every field column is hidden.
    return -1;
}

// ------------------------------------------------------------------ the inspector

void TdlgModImport::loadInspector()
{
    // what is being typed is never replaced: the row is read once when its edit starts
    if (schemas_->isEditing() && inspectorLoadedForEdit_)
        return;
    // The flag is set when the inspector is loaded for an edit and cleared by any load outside
    // one. For example, an edit starts and fills the boxes with the flag set, a rowChanged while
    // typing is skipped, and the save reloads the stored values with the flag cleared.
    inspectorLoadedForEdit_ = schemas_->isEditing();
    // A row in edit is read even in an empty dataset, as with a new row. In browse, an empty
    // dataset gives empty boxes.
    const bool has = schemas_->isOpen() && (schemas_->isEditing() || !schemas_->isEmpty());
    auto value = [&](const char *field) { return has ? schemas_->value(QString::fromLatin1(field)) : QVariant(); };
    cNome->setText(value("NOME").toString());
    showCode(cTipo, value("TIPO"));
    // An empty type with no entry of its own falls back to "<Scegliere>".
    if (cTipo->currentIndex() < 0)
        cTipo->setCurrentIndex(0);
    cSepchar->setText(value("SEPCHAR").toString());
    cFiltro->setText(value("FILTRO").toString());
    // This snapshot of what was shown is what inspectorChanged compares against when Esc is
    // pressed.
    loadedInspector_ = {cNome->text(), cTipo->currentData().toString(), cSepchar->text(), cFiltro->text()};
}

bool TdlgModImport::inspectorChanged() const
{
    // The type is compared by its code, not by the text shown.
    return loadedInspector_ != QStringList{cNome->text(), cTipo->currentData().toString(), cSepchar->text(), cFiltro->text()};
}

void TdlgModImport::setInspectorEditable(bool on)
{
    for (QLineEdit *e : {cNome, cSepchar, cFiltro})
        e->setReadOnly(!on);
    // A disabled box cannot be changed at all, while the read-only text boxes can still be
    // selected and copied.
    cTipo->setEnabled(on);
}

void TdlgModImport::flushInspector()
{
    // The inspector is not bound to the row: nothing typed reaches the row until salvaSchema calls
    // this before posting.
    if (!schemas_->isEditing())
        return;
    schemas_->setValue(QStringLiteral("NOME"), cNome->text());
    schemas_->setValue(QStringLiteral("TIPO"), cTipo->currentData().toString());
    schemas_->setValue(QStringLiteral("SEPCHAR"), cSepchar->text());
    schemas_->setValue(QStringLiteral("FILTRO"), cFiltro->text());
}

bool TdlgModImport::fieldChanged() const
{
    if (!fields_->isEditing())
        return false;
    const int row = fields_->currentIndex();
    for (const QString &f : fieldColumns) {
        const QVariant now = fields_->value(f);
        // In a new row, any non-null value counts as a change. In an edited row, each value is
        // compared with the one stored. For example, a new row with only an order of 3 typed
        // counts as changed, so Esc asks before dropping it.
        if (fields_->state() == Dataset::State::Insert ? !now.isNull()
                                                       : now != fields_->storedValue(row, fields_->fieldIndex(f)))
            return true;
    }
    return false;
}

// ------------------------------------------------------------------ messages

void TdlgModImport::showError(const QString &what, const QString &message)
{
    // Line feeds in the message become carriage returns, like the "\r" used in the other warnings
    // built here.
    dm_->ShowWarning(what + QString(message).replace(QLatin1Char('\n'), QLatin1Char('\r')));
}

bool TdlgModImport::pendingEdit()
{
    // The open cell is committed first, so its edit counts too. A true result means a warning was
    // shown, and the caller stops.
    finishCellEdit();
    if (!isEditing())
        return false;
    dm_->ShowWarning(utf8(PendingEditText));
    return true;
}

bool TdlgModImport::mayLeave()
{
    // Nothing stored since the last commit means nothing to lose, so there is no question.
    return !stored_ || dm_->platformBox(QStringLiteral("Avviso"), utf8(LeaveText), PromptMessage::Icon::Question,
                                        PromptMessage::Buttons::YesNo, true) == Prompter::Answer::Yes;
}

// ------------------------------------------------------------------ schema commands

void TdlgModImport::nuovoSchema()
{
    if (pendingEdit())
        return;
    try {
        BusyCursor cursor;
        // stored at once, empty but for its key, then in edit for its rows
        schemas_->append();
        // The post stores the row with only its key. This makes the work uncommitted, and edit()
        // then fills the inspector from the new row.
        schemas_->post();
        stored_ = true;
        schemas_->edit();
    } catch (const fb::Error &e) {
        // If the append worked but the post failed, the half-made row is dropped.
        if (schemas_->state() == Dataset::State::Insert)
            schemas_->cancel();
        showError(QString(), e.message());
        return;
    }
    cNome->setFocus();
}

void TdlgModImport::eliminaSchema()
{
    if (pendingEdit())
        return;
    if (!schemas_->isOpen() || schemas_->isEmpty())
        return;
    if (dm_->platformBox(QStringLiteral("Elimina"), QStringLiteral("Eliminare lo schema?"), PromptMessage::Icon::Question,
                         PromptMessage::Buttons::YesNo, true) != Prompter::Answer::Yes)
        return;
    BusyCursor cursor;
    try {
        // Committing first makes a failure roll back only the delete. All earlier stored work is
        // committed with it, so nothing is left to lose.
        dm_->commit();
        stored_ = false;   // everything stored so far is committed with it
        // The schema's fields are deleted before the schema row itself, and both go in one commit.
        dm_->execute(QStringLiteral("delete from SPEC_IMPORT_ITEM where (ID_SPEC_IMPORT = :id)"),
                     {{QStringLiteral("id"), schemas_->value(QStringLiteral("ID_SPEC_IMPORT"))}});
        schemas_->remove();
        dm_->commit();
    } catch (const fb::Error &e) {
        showError(QString(), e.message());
        // After a rollback both datasets are reopened at their rows, so they show what is actually
        // stored.
        dm_->quietRollback();
        dm_->ReopenAtSameRow(schemas_, true);
        dm_->ReopenAtSameRow(fields_, true);
    }
    // The schema now current may have the other layout type.
    applyColumnRule();
}

void TdlgModImport::esporta()
{
    if (pendingEdit())
        return;
    if (!schemas_->isOpen() || schemas_->isEmpty())
        return;
    try {
        importing::ExportSchema(*dm_);
    } catch (const fb::Error &e) {
        showError(QString(), e.message());
    }
}

void TdlgModImport::importa()
{
    if (pendingEdit())
        return;
    try {
        // A true result means the import committed, together with everything stored before it.
        if (importing::ImportSchema(*dm_))
            stored_ = false;   // committed, with everything stored before it
    } catch (const fb::Error &e) {
        showError(QString(), e.message());
    }
    // A new schema may have arrived, so the columns and the cursor are set again whatever the
    // outcome.
    applyColumnRule();
    selectCurrentSchema();
    selectCurrentField();
}

void TdlgModImport::modificaSchema()
{
    // The action's state is checked because the F2 shortcut calls this directly.
    if (!aModificaSchema->isEnabled())
        return;
    try {
        // A row found in use is not edited.
        if (dm_->IsRecordInUse(schemas_, true))
            return;
        schemas_->edit();
    } catch (const fb::Error &e) {
        showError(QString(), e.message());
        return;
    }
    cNome->setFocus();
    cNome->selectAll();
}

void TdlgModImport::salvaSchema()
{
    if (!schemas_->isEditing())
        return;
    // The typed values have to be in the row before the checks below read them.
    flushInspector();
    auto field = [this](const char *name) { return schemas_->value(QString::fromLatin1(name)).toString(); };
    if (field("NOME").trimmed().isEmpty()) {
        dm_->ShowWarning(QStringLiteral("Nome non impostato"));
        cNome->setFocus();
        return;
    }
    if (field("TIPO").trimmed().isEmpty()) {
        dm_->ShowWarning(QStringLiteral("Tipo tracciato non impostato"));
        cTipo->setFocus();
        return;
    }
    // The separator is not trimmed, so a single space passes as a separator.
    if (field("TIPO") == QLatin1String("1") && field("SEPCHAR").isEmpty()) {
        dm_->ShowWarning(QStringLiteral("Separatore non impostato"));
        cSepchar->setFocus();
        return;
    }
    try {
        BusyCursor cursor;
        // If the post fails, the row stays in edit with what was typed.
        schemas_->post();
        stored_ = true;
    } catch (const fb::Error &e) {
        // the row stays in edit with what was typed
        showError(QStringLiteral("Errore durante il salvataggio.\r"), e.message());
        return;
    }
    applyColumnRule();
    schemaList->setFocus();
}

void TdlgModImport::annullaSchema()
{
    if (!schemas_->isEditing())
        return;
    // A cancel is not an edit, so loadInspector reads the stored values again.
    schemas_->cancel();
    loadInspector();
    applyColumnRule();
    schemaList->setFocus();
}

// ------------------------------------------------------------------ field commands

void TdlgModImport::aggiungiCampo()
{
    // A field needs a schema to belong to.
    if (!aAggiungi->isEnabled() || !schemas_->isOpen() || schemas_->isEmpty())
        return;
    try {
        fields_->append();
    } catch (const fb::Error &e) {
        showError(QString(), e.message());
        return;
    }
    // The new row's editor opens on its first shown cell.
    editFieldCell(firstFieldColumn());
}

void TdlgModImport::modificaCampo()
{
    if (!aModificaCampo->isEnabled())
        return;
    try {
        // A row found in use is not edited.
        if (dm_->IsRecordInUse(fields_, true))
            return;
        fields_->edit();
    } catch (const fb::Error &e) {
        showError(QString(), e.message());
        return;
    }
    editFieldCell(firstFieldColumn());
}

void TdlgModImport::eliminaCampo()
{
    if (!aEliminaCampo->isEnabled())
        return;
    try {
        if (dm_->IsRecordInUse(fields_, true))
            return;
        // There is no question before the delete, and it stays uncommitted until the editor is
        // left with "Salva ed esci".
        fields_->remove();
        stored_ = true;
    } catch (const fb::Error &e) {
        showError(QString(), e.message());
    }
}

void TdlgModImport::salvaCampo()
{
    if (!fields_->isEditing())
        return;
    // The value of the cell still being typed has to reach the row before the checks.
    finishCellEdit();
    auto number = [this](const char *name) { return fields_->value(QString::fromLatin1(name)).toLongLong(); };
    const bool named = !fields_->value(QStringLiteral("NOME_CAMPO")).toString().isEmpty();
    const bool delimited = schemas_->value(QStringLiteral("TIPO")).toString() == QLatin1String("1");
    // A null number reads as 0, so an empty cell counts as missing, and the format is optional.
    // For example, a fixed-width field with start 1 and length 0 gives "Dati incompleti".
    const bool complete = delimited ? number("ORDINE") > 0 && named
                                    : number("INIZIO") > 0 && number("LUNGHEZZA") > 0 && named;
    if (!complete) {
        dm_->ShowWarning(QStringLiteral("Dati incompleti"));
        fieldGrid->setFocus();
        return;
    }
    try {
        BusyCursor cursor;
        fields_->post();
        stored_ = true;
    } catch (const fb::Error &e) {
        showError(QStringLiteral("Errore durante il salvataggio.\r"), e.message());
        fieldGrid->setFocus();
        return;
    }
    fieldGrid->setFocus();
}

void TdlgModImport::annullaCampo()
{
    if (!fields_->isEditing())
        return;
    // The open editor is written and closed first, so no editor stays open on a row no longer in
    // edit; the cancel then drops what it wrote.
    static_cast<FieldGrid *>(fieldGrid)->finishEdit();
    fields_->cancel();
    fieldGrid->setFocus();
}

void TdlgModImport::finishCellEdit() { static_cast<FieldGrid *>(fieldGrid)->finishEdit(); }

void TdlgModImport::editFieldCell(int column)
{
    const int row = fields_->currentIndex();
    // Nothing opens without a row in edit, or for column -1 when every column is hidden.
    if (!fields_->isEditing() || row < 0 || column < 0)
        return;
    const QModelIndex at = fieldModel_->index(row, column);
    fieldGrid->setFocus();
    if (fieldGrid->currentIndex() != at)
        fieldGrid->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    fieldGrid->scrollTo(at);
    // Setting the current cell may already have opened its editor through the CurrentChanged
    // trigger; a second one is not opened.
    if (!fieldGrid->indexWidget(at))
        fieldGrid->edit(at);
}

// ------------------------------------------------------------------ closing and keys

void TdlgModImport::salvaEdEsci() { accept(); }

void TdlgModImport::esciSenzaSalvare() { reject(); }

void TdlgModImport::done(int result)
{
    // every way out, "Salva ed esci" included, waits for the row in edit
    finishCellEdit();
    // While either side is in edit the dialog stays open, so openSchemaEditor sees a result only
    // once nothing is in edit.
    if (isEditing()) {
        dm_->ShowWarning(utf8(CloseRefusedText));
        return;
    }
    CaptionDialog::done(result);
}

bool TdlgModImport::closeBoxMayCancel()
{
    // Outside an edit, the close box asks only when stored work would be lost.
    return isEditing() || mayLeave();   // while editing the closing itself refuses
}

void TdlgModImport::closeEvent(QCloseEvent *e)
{
    // With stored work and a "No" answer, the dialog stays open.
    if (isVisible() && !isEditing() && !mayLeave()) {
        e->ignore();
        return;
    }
    CaptionDialog::closeEvent(e);
}

void TdlgModImport::escapeRow()
{
    finishCellEdit();
    // The check depends on the side in edit, and the question is asked only when something differs
    // from what was loaded.
    const bool changed = schemas_->isEditing() ? inspectorChanged() : fieldChanged();
    if (changed && dm_->platformBox(QStringLiteral("Avviso"), utf8(DiscardRowText), PromptMessage::Icon::Question,
                                    PromptMessage::Buttons::YesNo, true) != Prompter::Answer::Yes)
        return;
    if (schemas_->isEditing())
        annullaSchema();
    else
        annullaCampo();
}

void TdlgModImport::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // The key is accepted and not passed on to the base dialog, which would close on Esc
        // without asking.
        e->accept();
        if (isEditing())
            escapeRow();
        else if (mayLeave())
            reject();
        return;
    }
    CaptionDialog::keyPressEvent(e);
}

bool TdlgModImport::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && (watched == schemaList || watched == fieldGrid)) {
        auto *k = static_cast<QKeyEvent *>(e);
        // The keypad modifier counts as plain, so the keypad's Enter and Canc act like the main
        // keys.
        const bool plain = k->modifiers() == Qt::NoModifier || k->modifiers() == Qt::KeypadModifier;
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        if (watched == schemaList) {
            // The delete still asks for confirmation inside eliminaSchema.
            if (k->key() == Qt::Key_Delete && plain) {
                eliminaSchema();
                return true;
            }
            if (enter && plain) {
                cNome->setFocus();   // on to the schema's rows
                return true;
            }
        } else {
            const int column = fieldGrid->currentIndex().column();
            if (fields_->isEditing()) {
                // Enter moves on along the row; nothing is stored until "Salva"
                if (enter && plain) {
                    // At the row's last shown cell, Enter stays on that cell.
                    const int next = static_cast<FieldGrid *>(fieldGrid)->nextShownColumn(column, 1);
                    editFieldCell(next >= 0 ? next : column);
                    return true;
                }
                // F4 or Alt+Down opens the list of the two code columns, as in a drop-down.
                const bool dropDown = (k->key() == Qt::Key_F4 && plain) ||
                                      (k->key() == Qt::Key_Down && k->modifiers() == Qt::AltModifier);
                if (dropDown && (column == ColNomeCampo || column == ColFormato)) {
                    editFieldCell(column);
                    if (auto *box = qobject_cast<QComboBox *>(fieldGrid->indexWidget(fieldGrid->currentIndex())))
                        box->showPopup();
                    return true;
                }
                // Delete with any modifier is swallowed here.
                if (k->key() == Qt::Key_Delete)
                    return true;   // a cell is emptied by typing in it, never by a stray key
            } else {
                // The field delete needs a plain Delete and asks nothing.
                if (k->key() == Qt::Key_Delete && plain) {
                    eliminaCampo();
                    return true;
                }
                // In browse, Enter of any kind does nothing in the grid.
                if (enter)
                    return true;
            }
        }
    }
    // Any other key or event goes to the base dialog.
    return CaptionDialog::eventFilter(watched, e);
}
