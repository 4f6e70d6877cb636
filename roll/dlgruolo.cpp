/*
 * Edits one row of the RUOLO dataset (dm_->IBttRUOLO) as a two-column property tree built from the
 * rowDefs table, with action buttons and a cadastral search over QCerca beside it. load() copies
 * the dataset row into the editors through setEditorValue, and flush() writes them back through
 * editorValue, but only while the dataset is in edit. Every action first refuses a bad date with
 * datesAcceptable(), then flushes, works on the dataset, and reloads the editors when the row
 * changed. exec() limits text lengths, loads the row and opens the municipalities query for the
 * pickers, then closes it and the search result when the dialog ends. The event filter routes the
 * keys: Enter in the result, Enter or Tab on a bad date, Esc, F4, and letters typed into a
 * picker-only field.
 */
#include "dlgruolo.h"

#include "roll/cadastrelookup.h"
#include "roll/dlgriferimenti.h"
#include "roll/printdocument.h"
#include "ui/checknotice.h"
#include "roll/dlguiu.h"
#include "roll/subjectlookup.h"
#include "admin/dlgsellocalita.h"
#include "ui/captionbar.h"
#include "core/conventions.h"
#include "data/tdm.h"
#include "ui/datasetmodel.h"
#include "ui/fieldlimits.h"
#include "ui/uppercase.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// How a row's value cell is built. Category is a bold heading with no editor. Code is a combo of
// the column's code list. Date is a masked line edit. Text and Upper are plain edits, and Upper
// forces capitals. FiscalCode, Picker and UpperPicked are an edit plus a "..." button; only
// UpperPicked is read-only.
enum class Kind { Category, Text, Upper, UpperPicked, Code, Date, Picker, FiscalCode };

// One row of the property tree. build() places it under the last open category whose depth is
// smaller, using a stack trimmed to this depth.
struct RowDef {
    int depth;
    const char *caption;
    const char *column;   // nullptr for a category
    Kind kind;
    // Optional tooltip text. Rows with a "..." button get the F4 line appended to it, or the F4
    // line alone when this is null.
    const char *hint;
};

// The array order is both the display order and the Tab order of the editors. Example of nesting:
// "Cognome" (depth 2) follows "Persona Fisica" (depth 1), so it lands under it. "Persona NON
// Fisica" (depth 1) then pops the stack back to one entry and goes under "Occupante/Detentore".
const RowDef rowDefs[] = {
    {0, "Occupante/Detentore", nullptr, Kind::Category, nullptr},
    {1, "Codice fiscale / P.IVA", "OCC_CODICE_FISCALE", Kind::FiscalCode,
     "Usare il pulsante per vedere se il codice è già in archivio"},
    {1, "Persona Fisica", nullptr, Kind::Category, nullptr},
    {2, "Cognome", "OCC_COGNOME", Kind::Upper, nullptr},
    {2, "Nome", "OCC_NOME", Kind::Upper, nullptr},
    {1, "Persona NON Fisica", nullptr, Kind::Category, nullptr},
    {2, "Ragione Sociale", "OCC_RAGSOC", Kind::Upper, nullptr},
    {2, "Comune della sede", "OCC_COMUNE_SEDE", Kind::UpperPicked, nullptr},
    {2, "Provincia della sede", "OCC_PROV_SEDE", Kind::Upper, nullptr},
    {0, "Titolo dell'occupazione / detenzione", "TITOLO_OCCUPAZIONE", Kind::Code, nullptr},
    {0, "Natura dell'occupazione / detenzione", "NATURA_OCCUPAZIONE", Kind::Code, nullptr},
    {0, "Periodo di occupazione / detenzione", nullptr, Kind::Category, nullptr},
    {1, "Inizio", "OCC_DATA_INIZIO", Kind::Date, nullptr},
    {1, "Fine", "OCC_DATA_FINE", Kind::Date, nullptr},
    {0, "Destinazione d'uso dell'immobile", "IMM_DEST_USO", Kind::Code, nullptr},
    {0, "Identificativo dell'immobile", nullptr, Kind::Category, nullptr},
    {1, "Comune amministrativo di ubicazione", "CAT_COD_AMM", Kind::Picker, nullptr},
    {1, "Codice catastale del comune (Belfiore)", "CAT_COD_COMUNE", Kind::Picker,
     "Selezionare il comune dove è situato l'immobile"},
    {1, "Tipo unità", "CAT_TIPO_UNITA", Kind::Code, nullptr},
    {1, "Sezione", "CAT_SEZIONE", Kind::Text, nullptr},
    {1, "Foglio", "CAT_FOGLIO", Kind::Text, nullptr},
    {1, "Particella", "CAT_PARTICELLA", Kind::Text, nullptr},
    {1, "Estensione particella (*)", "CAT_EST_PARTICELLA", Kind::Text, nullptr},
    {1, "Tipo particella", "CAT_TIPO_PARTICELLA", Kind::Code, nullptr},
    {1, "Subalterno", "CAT_SUBALTERNO", Kind::Text, nullptr},
    {1, "Via/Piazza/Corso", "INDIRIZZO", Kind::Text, nullptr},
    {1, "Numero civico", "NUM_CIVICO", Kind::Text, nullptr},
    {1, "Interno", "INTERNO", Kind::Text, nullptr},
    {1, "Scala", "SCALA", Kind::Text, nullptr},
    {1, "Assenza identificativo catastale", "TIPO_ASSENZA", Kind::Code, nullptr},
    {0, "Domicilio", nullptr, Kind::Category, nullptr},
    {1, "Indirizzo", "DOM_INDIRIZZO", Kind::Text, nullptr},
    {1, "Numero civico", "DOM_NUMCIV", Kind::Text, nullptr},
    {1, "Codice comune", "DOM_CITTA", Kind::Text, nullptr},
    {1, "Provincia", "DOM_PROV", Kind::Text, nullptr},
    {1, "CAP", "DOM_CAP", Kind::Text, nullptr},
};

// The second line of the hint of a row with a "..." button.
const char *const kFiscalCodeKeyHint = "F4: come il pulsante \"...\", cerca il codice in archivio";
// Shared by the Picker and UpperPicked rows.
const char *const kPickerKeyHint = "F4: come il pulsante \"...\", sceglie il comune dall'elenco";

// Marks the entry added for a stored code that the list does not hold.
constexpr int OutOfListRole = Qt::UserRole + 1;

// A line edit is a date edit exactly when it has an input mask. build() gives a mask only to
// Kind::Date rows.
bool isDateEdit(const QObject *o)
{
    auto *e = qobject_cast<const QLineEdit *>(o);
    return e && !e->inputMask().isEmpty();
}

// Empty (only the mask's separators), Valid (a real day written in full), or Invalid (anything
// else).
enum class DateText { Empty, Valid, Invalid };

// A date edit's text: only the mask is no date; anything else must be a day of the calendar,
// written in full.
DateText readDate(const QLineEdit *e, QDate *date = nullptr)
{
    const QString text = e->text();   // the mask's blanks left out, its separators kept
    // An untouched field reads as just its separators, so stripping them and trimming leaves
    // nothing, and the field counts as Empty. A partly typed date, such as only the day, is not
    // Empty and goes on to fail the full pattern.
    if (QString(text).remove(QLatin1Char('/')).trimmed().isEmpty())
        return DateText::Empty;
    // Two digits for the day, two for the month and four for the year. QDate::fromString then
    // rejects days that do not exist: 29/02/2008 passes, while 29/02/2009 and 31/04/2010 come back
    // invalid. The pattern and conventions::ShortDateFormat must describe the same layout.
    static const QRegularExpression full(QStringLiteral("^\\d{2}/\\d{2}/\\d{4}$"));
    const QDate d = full.match(text).hasMatch() ? QDate::fromString(text, conventions::ShortDateFormat) : QDate();
    // a real calendar day, of a year the roll can mean: 05/03/0909 is a typing slip
    if (!d.isValid() || d.year() < 1900 || d.year() > 2099)
        return DateText::Invalid;
    // The date is written only for a Valid result; callers that only classify the text pass
    // nothing.
    if (date)
        *date = d;
    return DateText::Valid;
}

}  // namespace

// The combo entries come from rollcodes for the given column name.
const QList<TdlgRuolo::Code> &TdlgRuolo::codeList(const QString &column) { return rollcodes::codeList(column); }

// Example: a stored code "X9" missing from its list shows as "X9 (non in elenco)".
QString TdlgRuolo::outOfListText(const QString &code) { return code + QStringLiteral(" (non in elenco)"); }

TdlgRuolo::TdlgRuolo(Tdm *dm, TdlgSelLocalita *picker, QWidget *parent)
    // the caption's close box cancels without the question Esc and "Annulla" ask
    : CaptionDialog(QStringLiteral("Scheda - Ruolo"), EnterMovesOn | OpensMaximised, parent), dm_(dm), picker_(picker)
{
    setObjectName(QStringLiteral("dlgRuolo"));
    // Returns true only when a picker was given and its modal run ends Accepted. With a null
    // picker it returns false, so pickMunicipality stops before touching the dataset.
    runPicker = [this] { return picker_ && execModal(picker_, this) == QDialog::Accepted; };
    // Builds the widgets only; the record is loaded later, in exec().
    build();
}

// Fills editors and captions_ by column, and order_ in row order. It also stores each "..." button
// in buttons_ under the same column name, then builds the right-hand panel.
void TdlgRuolo::build()
{
    QVBoxLayout *root = frameLayout();

    auto *body = new QHBoxLayout;
    body->setContentsMargins(8, 8, 8, 8);
    grid = new QTreeWidget(this);
    grid->setObjectName(QStringLiteral("propertyGrid"));
    grid->setColumnCount(2);
    grid->setHeaderLabels({QStringLiteral("Dato"), QStringLiteral("Valore")});
    grid->setRootIsDecorated(true);
    grid->setAlternatingRowColors(true);
    grid->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    grid->setColumnWidth(0, 330);
    // The tree itself takes neither selection nor focus; the editors placed in column 1 do, and
    // the event filter keeps the focused row scrolled into view.
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setFocusPolicy(Qt::NoFocus);

    // The stack of open categories. Its size equals the depth a new child would get.
    QList<QTreeWidgetItem *> parents;
    for (const RowDef &r : rowDefs) {
        while (parents.size() > r.depth)
            parents.removeLast();
        auto *item = parents.isEmpty() ? new QTreeWidgetItem(grid) : new QTreeWidgetItem(parents.last());
        item->setText(0, QString::fromUtf8(r.caption));
        // A category only opens a level and has no editor, so it is pushed and skipped before any
        // column bookkeeping.
        if (r.kind == Kind::Category) {
            QFont f = item->font(0);
            f.setBold(true);
            item->setFont(0, f);
            item->setFirstColumnSpanned(true);
            parents << item;
            continue;
        }
        const QString column = QString::fromLatin1(r.column);
        // The caption is kept so acceptDate's warning can name the field.
        captions_.insert(column, QString::fromUtf8(r.caption));
        QString hint = r.hint ? QString::fromUtf8(r.hint) : QString();
        QWidget *editor = nullptr;
        QWidget *cell = nullptr;
        switch (r.kind) {
        // Each item carries its code as item data, and editorValue returns that data, not the
        // shown description.
        case Kind::Code: {
            auto *combo = new QComboBox;
            for (const Code &c : codeList(column))
                combo->addItem(QString::fromUtf8(c.description), QString::fromLatin1(c.code));
            editor = cell = combo;
            break;
        }
        case Kind::Date: {
            auto *e = new QLineEdit;
            // The mask is what makes isDateEdit() recognise this edit everywhere else.
            e->setInputMask(QStringLiteral("99/99/9999"));
            e->setPlaceholderText(conventions::ShortDateFormat);
            editor = cell = e;
            break;
        }
        case Kind::Text:
        case Kind::Upper: {
            auto *e = new QLineEdit;
            if (r.kind == Kind::Upper)
                uppercase::attach(e);
            editor = cell = e;
            break;
        }
        // The editor is the line edit, which gets focus, the event filter and the column name. The
        // cell is the enclosing box, which holds the tooltip and sits in the tree.
        case Kind::FiscalCode:
        case Kind::Picker:
        case Kind::UpperPicked: {
            auto *box = new QWidget;
            auto *h = new QHBoxLayout(box);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(2);
            auto *e = new QLineEdit(box);
            // Fiscal codes and the seat municipality are forced to capitals; the Picker rows keep
            // the text as typed.
            if (r.kind != Kind::Picker)
                uppercase::attach(e);
            // Read-only because only the picker fills it. The event filter keys its typed-letter
            // path on this read-only state.
            if (r.kind == Kind::UpperPicked)
                e->setReadOnly(true);
            auto *button = new QToolButton(box);
            button->setObjectName(QStringLiteral("button_") + column);
            button->setText(QStringLiteral("..."));
            button->setFocusPolicy(Qt::NoFocus);   // F4 in the field stands for it
            h->addWidget(e, 1);
            if (r.kind == Kind::FiscalCode) {
                e->setObjectName(column);
                h->addWidget(attachCheckNotice(e, box));
            }
            h->addWidget(button);
            // The fiscal code button looks the code up in the archive. Every other button opens
            // the municipality picker for its own column, which is captured by value.
            if (r.kind == Kind::FiscalCode)
                connect(button, &QToolButton::clicked, this, &TdlgRuolo::fillFromArchive);
            else
                connect(button, &QToolButton::clicked, this, [this, column] { pickMunicipality(column); });
            // Keyed by the same column name the edit gets as objectName, which is how the event
            // filter finds the button for F4 or a typed letter.
            buttons_.insert(column, button);
            const QString keyHint =
                QString::fromUtf8(r.kind == Kind::FiscalCode ? kFiscalCodeKeyHint : kPickerKeyHint);
            // Example: the Belfiore row shows its own hint, a line break, then the picker F4 line.
            // "Comune amministrativo" has no hint, so it shows the F4 line alone.
            hint = hint.isEmpty() ? keyHint : hint + QLatin1Char('\n') + keyHint;
            button->setToolTip(hint);
            e->setToolTip(hint);
            editor = e;
            cell = box;
            break;
        }
        // Categories have already continued above; this case only completes the switch.
        case Kind::Category:
            break;
        }
        // The column name as objectName is the key used by buttons_, captions_ and
        // setEditorValue's callers.
        editor->setObjectName(column);
        editor->installEventFilter(this);
        if (!hint.isEmpty()) {
            item->setToolTip(0, hint);
            cell->setToolTip(hint);
        }
        grid->setItemWidget(item, 1, cell);
        editors.insert(column, editor);
        order_ << editor;
    }
    grid->expandAll();
    // Tab walks the editors in rowDefs order. buildLookup() then continues the chain from the last
    // one.
    for (int i = 1; i < order_.size(); ++i)
        setTabOrder(order_[i - 1], order_[i]);
    body->addWidget(grid, 1);

    // the right-hand half: the buttons, then the cadastral lookup
    auto *side = new QVBoxLayout;
    auto *buttonRow = new QHBoxLayout;
    bSalva = new QPushButton(QStringLiteral("Salva ed esci"), this);
    bAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    bVerifica = new QPushButton(QStringLiteral("Verifica dati"), this);
    bStampaScheda = new QPushButton(QStringLiteral("Stampa scheda"), this);
    bQuestionario = new QPushButton(QStringLiteral("Questionario"), this);
    // No button becomes the default button, so Enter stays with the fields' own handling.
    for (QPushButton *b : {bSalva, bAnnulla, bVerifica, bStampaScheda, bQuestionario}) {
        b->setAutoDefault(false);
        buttonRow->addWidget(b);
    }
    side->addLayout(buttonRow);
    bSalva->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    bSalva->setToolTip(QStringLiteral("Salva il record e chiude la scheda (Ctrl+S)"));
    bStampaScheda->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    bStampaScheda->setToolTip(QStringLiteral("Stampa la scheda del record (Ctrl+P)"));
    bQuestionario->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    bQuestionario->setToolTip(QStringLiteral("Stampa il questionario dei dati mancanti (Ctrl+Q)"));
    // Must run after the rows are built, since it chains the Tab order from order_.last().
    buildLookup(side);
    body->addLayout(side, 1);
    root->addLayout(body);
    connect(bSalva, &QPushButton::clicked, this, &TdlgRuolo::salvaEdEsci);
    connect(bAnnulla, &QPushButton::clicked, this, &TdlgRuolo::annulla);
    connect(bVerifica, &QPushButton::clicked, this, &TdlgRuolo::verificaDati);
    connect(bStampaScheda, &QPushButton::clicked, this, &TdlgRuolo::stampaScheda);
    connect(bQuestionario, &QPushButton::clicked, this, &TdlgRuolo::questionario);
    resize(1000, 720);
}

void TdlgRuolo::buildLookup(QVBoxLayout *side)
{
    auto *group = new QGroupBox(QStringLiteral("Cosa cercare..."), this);
    group->setObjectName(QStringLiteral("cosacercare"));
    auto *choices = new QGridLayout(group);
    cosaCercare = new QButtonGroup(this);
    // The index of a caption is its button id, and cerca() turns the checked id into a
    // cadastresearch::Choice.
    const QStringList &captions = cadastresearch::choiceCaptions();
    for (int i = 0; i < captions.size(); ++i) {
        auto *r = new QRadioButton(captions[i], group);
        r->setObjectName(QStringLiteral("cosacercare%1").arg(i));
        cosaCercare->addButton(r, i);
        cosaCercareChoices << r;
        // Example: the fifth caption (i = 4) goes to row 1, column 1.
        choices->addWidget(r, i / 3, i % 3);   // three columns
    }
    auto *actions = new QHBoxLayout;
    bCerca = new QPushButton(QStringLiteral("Cerca"), group);
    bPreleva = new QPushButton(QStringLiteral("Preleva Dati Catastali"), group);
    // reachable from any field of the record, without a long walk of Tabs
    bCerca->setShortcut(QKeySequence(Qt::ALT | Qt::Key_C));
    bPreleva->setShortcut(QKeySequence(Qt::ALT | Qt::Key_P));
    for (QPushButton *b : {bCerca, bPreleva}) {
        b->setAutoDefault(false);
        // Gives tooltips such as "Cerca (Alt+C)", with the key written in the platform's own
        // notation.
        b->setToolTip(QStringLiteral("%1 (%2)").arg(b->text(), b->shortcut().toString(QKeySequence::NativeText)));
        actions->addWidget(b);
    }
    actions->addStretch();
    // Grid row 2 sits below the choices only while they fill at most two rows, that is, six
    // captions.
    choices->addLayout(actions, 2, 0, 1, 3);
    side->addWidget(group);

    auto *band = new QLabel(QStringLiteral("Risultato della ricerca nell'archivio del Catasto (doppio-clic per i dettagli)"), this);
    band->setObjectName(QStringLiteral("bandCerca"));
    band->setAlignment(Qt::AlignCenter);
    band->setStyleSheet(QStringLiteral("background: #dbe8f7; border: 1px solid #8db2e3; padding: 3px;"));
    side->addWidget(band);
    gridCerca = new QTableView(this);
    gridCerca->setObjectName(QStringLiteral("gridCerca"));
    gridCerca->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridCerca->setSelectionMode(QAbstractItemView::SingleSelection);
    gridCerca->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridCerca->setTabKeyNavigation(false);   // Tab leaves the result
    gridCerca->verticalHeader()->hide();
    gridCerca->horizontalHeader()->setStretchLastSection(true);
    gridCerca->setToolTip(QStringLiteral("Invio o doppio-clic: dettaglio dell'immobile"));
    // Column positions follow the setColumns order, so ID_UIU is column 5, which is hidden below.
    cercaModel_ = new DatasetModel(dm_->QCerca, this);
    cercaModel_->setColumns({QStringLiteral("TOPONIMO"), QStringLiteral("DENOMINAZIONE"), QStringLiteral("CIVICO1"),
                             QStringLiteral("CIVICO2"), QStringLiteral("CIVICO3"), QStringLiteral("ID_UIU")});
    cercaModel_->setCaption(QStringLiteral("TOPONIMO"), QStringLiteral("Top."));
    cercaModel_->setCaption(QStringLiteral("DENOMINAZIONE"), QStringLiteral("Denominazione"));
    cercaModel_->setCaption(QStringLiteral("CIVICO1"), QStringLiteral("Civ.1"));
    cercaModel_->setCaption(QStringLiteral("CIVICO2"), QStringLiteral("Civ.2"));
    cercaModel_->setCaption(QStringLiteral("CIVICO3"), QStringLiteral("Civ.3"));
    cercaModel_->setCaption(QStringLiteral("ID_UIU"), QStringLiteral("Id"));
    gridCerca->setModel(cercaModel_);
    // The hidden id is read back by currentUnit() straight from the dataset, not through the view.
    gridCerca->setColumnHidden(5, true);
    gridCerca->setColumnWidth(0, 70);
    gridCerca->setColumnWidth(1, 240);
    for (int c = 2; c <= 4; ++c)
        gridCerca->setColumnWidth(c, 50);
    // Lets the event filter turn Enter on the result into the unit's details.
    gridCerca->installEventFilter(this);
    side->addWidget(gridCerca, 1);

    connect(bCerca, &QPushButton::clicked, this, &TdlgRuolo::cerca);
    connect(bPreleva, &QPushButton::clicked, this, &TdlgRuolo::prelevaDatiCatastali);
    connect(gridCerca, &QTableView::doubleClicked, this, &TdlgRuolo::mostraImmobile);
    // a new result starts on its first row
    connect(cercaModel_, &QAbstractItemModel::modelReset, this, [this] {
        if (cercaModel_->rowCount() > 0)
            gridCerca->setCurrentIndex(cercaModel_->index(0, 0));
    });

    // keyboard order: the grid's fields, then the buttons, the choice, the search's buttons, the result
    QWidget *previous = order_.last();
    for (QWidget *w : {static_cast<QWidget *>(bSalva), static_cast<QWidget *>(bAnnulla),
                       static_cast<QWidget *>(bVerifica), static_cast<QWidget *>(bStampaScheda),
                       static_cast<QWidget *>(bQuestionario)}) {
        setTabOrder(previous, w);
        previous = w;
    }
    for (QRadioButton *r : std::as_const(cosaCercareChoices)) {
        setTabOrder(previous, r);
        previous = r;
    }
    setTabOrder(previous, bCerca);
    setTabOrder(bCerca, bPreleva);
    setTabOrder(bPreleva, gridCerca);
}

// Returns a null QVariant when the search result is closed or empty. Otherwise it returns the
// ID_UIU of the view's current row, or of row 0 when none is current; the view's row number is
// used directly as the dataset's row.
QVariant TdlgRuolo::currentUnit() const
{
    Dataset *q = dm_->QCerca;
    const QModelIndex current = gridCerca->currentIndex();
    if (!q->isOpen() || q->isEmpty())
        return QVariant();
    const int row = current.isValid() ? current.row() : 0;
    return q->value(row, q->fieldIndex(QStringLiteral("ID_UIU")));
}

// Searches the cadastre with the occupant and address values as they stand on screen, flushed into
// the dataset first.
void TdlgRuolo::cerca()
{
    if (!datesAcceptable())
        return;
    flush();
    Dataset *ds = dm_->IBttRUOLO;
    auto text = [ds](const char *column) { return ds->value(QString::fromLatin1(column)).toString(); };
    cadastresearch::Values v;
    v.fiscalCode = text("OCC_CODICE_FISCALE");
    v.surname = text("OCC_COGNOME");
    v.firstName = text("OCC_NOME");
    v.company = text("OCC_RAGSOC");
    v.street = text("INDIRIZZO");
    v.houseNumber = text("NUM_CIVICO");
    // checkedId() is -1 when no choice is checked; that falls back to the first choice.
    const int choice = qMax(0, cosaCercare->checkedId());
    try {
        // Focus moves to the result only when the search reports success.
        if (cadastre::search(*dm_, cadastresearch::Choice(choice), v))
            gridCerca->setFocus();
    } catch (const fb::Error &e) {
        dm_->ShowWarning(e.message());
    }
}

// Copies the cadastral identifiers of the chosen unit into the row. No unit means nothing happens.
void TdlgRuolo::prelevaDatiCatastali()
{
    const QVariant unit = currentUnit();
    if (unit.isNull())
        return;
    if (!datesAcceptable())
        return;
    flush();
    try {
        // The callback runs the "Riferimenti trovati" dialog and reports whether a row was
        // confirmed. The editors are reloaded only when something was copied.
        const bool copied = cadastre::takeIdentifiers(*dm_, unit, [this] {
            TdlgRiferimenti dlg(dm_, this);
            return execModal(&dlg, this) == QDialog::Accepted;
        });
        if (copied)
            load();
    } catch (const fb::Error &e) {
        // The identifiers query is closed on failure, so it does not stay open past the error.
        dm_->QRiferimenti->close();
        dm_->ShowWarning(e.message());
    }
}

// Shows the chosen unit's details in a modal TdlgUIU when the unit opens.
void TdlgRuolo::mostraImmobile()
{
    const QVariant unit = currentUnit();
    if (unit.isNull())
        return;
    try {
        if (cadastre::openUnit(*dm_, unit)) {
            TdlgUIU dlg(dm_, this);
            execModal(&dlg, this);
        }
    } catch (const fb::Error &e) {
        dm_->ShowWarning(e.message());
    }
    // Runs after success, after a failure and after a false openUnit alike.
    cadastre::closeUnit(*dm_);
}

bool TdlgRuolo::eventFilter(QObject *watched, QEvent *e)
{
    // Enter on the search result opens the unit instead of reaching the table.
    if (watched == gridCerca && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            mostraImmobile();
            return true;
        }
    }
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        const int key = k->key();
        auto *edit = qobject_cast<QLineEdit *>(watched);
        const bool leaves = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab;
        // A refused date keeps the key, so the cursor stays in that field. isDateEdit() guarantees
        // edit is a line edit here.
        if (leaves && isDateEdit(watched) && !acceptDate(edit))
            return true;   // else Enter moves on like Tab (CaptionDialog)
        if (key == Qt::Key_Escape) {   // as "Annulla"; an open drop-down takes its own Esc
            annulla();
            return true;
        }
        // A field only its picker fills ("Comune della sede"): a letter typed there opens the
        // picker and starts its search, instead of going to the grid's own search.
        if (edit && edit->isReadOnly() && !k->text().isEmpty() && k->text().at(0).isLetterOrNumber() &&
            !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // Example: typing "R" in "Comune della sede" starts the picker's search with "R" and
            // presses the "..." button, which runs pickMunicipality.
            if (QToolButton *button = buttons_.value(edit->objectName())) {
                if (picker_)
                    picker_->startWith(k->text());
                button->click();
            }
            // The key is swallowed even when no button is found, so a read-only field never passes
            // the letter on.
            return true;
        }
        // Only a bare F4 counts, and only in an edit that has a button; Text edits fall through.
        if (key == Qt::Key_F4 && k->modifiers() == Qt::NoModifier && edit) {
            if (QToolButton *button = buttons_.value(edit->objectName())) {
                button->click();
                return true;
            }
        }
    }
    // Leaving by keyboard is checked in the key path above. Leaving by mouse to a widget outside
    // the tree is left to each action's datesAcceptable().
    if (e->type() == QEvent::FocusOut && isDateEdit(watched)) {
        // Clicked into another row: the date is refused there too, once the click is done.
        QWidget *to = QApplication::focusWidget();
        auto *edit = static_cast<QLineEdit *>(watched);
        if (static_cast<QFocusEvent *>(e)->reason() == Qt::MouseFocusReason && to && to != edit &&
            grid->isAncestorOf(to) && readDate(edit) == DateText::Invalid) {
            // The check is queued so the click completes first. QPointer and isVisible() skip it
            // if the edit is gone or the dialog has closed meanwhile.
            QPointer<QLineEdit> guarded(edit);
            QMetaObject::invokeMethod(
                this, [this, guarded] {
                    if (guarded && isVisible())
                        acceptDate(guarded);
                },
                Qt::QueuedConnection);
        }
    }
    if (e->type() == QEvent::FocusIn) {
        // keep the row of the focused editor in view
        for (QTreeWidgetItemIterator it(grid); *it; ++it) {
            QWidget *cell = grid->itemWidget(*it, 1);
            if (cell && (cell == watched || cell->isAncestorOf(static_cast<QWidget *>(watched)))) {
                grid->scrollToItem(*it);
                break;
            }
        }
    }
    // Everything, including events handled above without returning, still reaches CaptionDialog,
    // whose filter makes Enter move on.
    return CaptionDialog::eventFilter(watched, e);
}

// Catches the Esc keys that reach the dialog itself rather than a filtered editor.
void TdlgRuolo::keyPressEvent(QKeyEvent *e)
{
    // Esc anywhere in the editor is "Annulla", with its question.
    if (e->matches(QKeySequence::Cancel)) {
        annulla();
        return;
    }
    CaptionDialog::keyPressEvent(e);
}

// Empty and Valid dates pass. On Invalid it warns with the field's caption and its shown text,
// puts focus back in the field, and returns false.
bool TdlgRuolo::acceptDate(QLineEdit *edit)
{
    if (readDate(edit) != DateText::Invalid)
        return true;
    dm_->ShowWarning(QStringLiteral("%1: \"%2\" non è una data valida.\r"
                                    "Scrivere un giorno che esiste nel calendario, dal 1900 al 2099, nella forma gg/mm/aaaa\r"
                                    "(per esempio 29/02/2008), oppure cancellare la data per lasciare il campo vuoto.")
                         .arg(captions_.value(edit->objectName()), edit->displayText().trimmed()));
    edit->setFocus(Qt::OtherFocusReason);
    return false;
}

// Checks the date edits in Tab order and stops at the first refused one, so at most one warning
// appears.
bool TdlgRuolo::datesAcceptable()
{
    for (QWidget *w : std::as_const(order_))
        if (isDateEdit(w) && !acceptDate(static_cast<QLineEdit *>(w)))
            return false;
    return true;
}

// Collects the non-date line edits by column and hands them to the shared ::limitToColumns for
// table "RUOLO"; combos and date edits are left out.
void TdlgRuolo::limitToColumns()
{
    QMap<QString, QLineEdit *> texts;   // the text edits; a date keeps its mask
    for (auto it = editors.cbegin(); it != editors.cend(); ++it)
        if (auto *edit = qobject_cast<QLineEdit *>(it.value()); edit && !isDateEdit(edit))
            texts.insert(it.key(), edit);
    ::limitToColumns(dm_, QStringLiteral("RUOLO"), texts);
}

// A combo gives its current code as a string, including an out-of-list entry's code. A date edit
// gives a QDate when Valid and a null QVariant otherwise. Any other line edit gives its text, and
// an unknown column gives a null QVariant.
QVariant TdlgRuolo::editorValue(const QString &column) const
{
    QWidget *w = editors.value(column);
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return combo->currentData().toString();
    auto *edit = qobject_cast<QLineEdit *>(w);
    if (!edit)
        return QVariant();
    if (isDateEdit(edit)) {
        QDate d;
        return readDate(edit, &d) == DateText::Valid ? QVariant(d) : QVariant();
    }
    return edit->text();
}

void TdlgRuolo::setEditorValue(const QString &column, const QVariant &v)
{
    QWidget *w = editors.value(column);
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        // A stored code the list does not hold is shown as it is and kept until another entry
        // is chosen; the entry goes with the record.
        for (int i = combo->count() - 1; i >= 0; --i)
            if (combo->itemData(i, OutOfListRole).toBool())
                combo->removeItem(i);
        // A null value looks up an empty code. If the list has no item with that data, it gets an
        // out-of-list entry as well.
        const QString code = v.isNull() ? QString() : v.toString();
        int i = combo->findData(code);
        if (i < 0) {
            combo->addItem(outOfListText(code), code);
            i = combo->count() - 1;
            combo->setItemData(i, true, OutOfListRole);
        }
        combo->setCurrentIndex(i);
    } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        // A masked edit shows the date in the short format, and a null value clears it.
        if (!edit->inputMask().isEmpty())
            edit->setText(v.isNull() ? QString() : v.toDate().toString(conventions::ShortDateFormat));
        else
            edit->setText(v.toString());
    }
}

// Overwrites every editor with its column from the dataset's current row, discarding unflushed
// edits.
void TdlgRuolo::load()
{
    for (auto it = editors.begin(); it != editors.end(); ++it)
        setEditorValue(it.key(), dm_->IBttRUOLO->value(it.key()));
}

// Does nothing unless the dataset is in edit.
void TdlgRuolo::flush()
{
    Dataset *ds = dm_->IBttRUOLO;
    if (!ds->isEditing())
        return;
    for (auto it = editors.begin(); it != editors.end(); ++it) {
        // An Invalid date is skipped rather than written as null, so the stored date keeps its
        // previous value.
        if (isDateEdit(it.value()) && readDate(static_cast<QLineEdit *>(it.value())) == DateText::Invalid)
            continue;   // never written as no date
        ds->setValue(it.key(), editorValue(it.key()));
    }
}

// Text limits and the record are set up before the dialog shows. The first search choice is
// checked when none is.
int TdlgRuolo::exec()
{
    limitToColumns();
    load();
    if (cosaCercare->checkedId() < 0)
        cosaCercareChoices.first()->setChecked(true);
    dm_->QCerca->close();   // each showing starts without a result
    try {
        // A failure here is tolerated; the pickers then show an empty list.
        dm_->IBqrComuni->open();
    } catch (const fb::Error &) {
        // the pickers then show an empty list
    }
    const int result = CaptionDialog::exec();
    dm_->IBqrComuni->close();
    dm_->QCerca->close();
    return result;
}

// Starts in the first editor of the grid, the fiscal code.
void TdlgRuolo::opening() { order_.first()->setFocus(); }

// Returns Blocked without running the checks if a date is refused. Otherwise it flushes and checks
// the dataset's values, warning unless the record is Complete. The button discards the returned
// result.
RecordCheck TdlgRuolo::verificaDati()
{
    if (!datesAcceptable()) {
        RecordCheck refused;
        refused.outcome = RecordCheck::Outcome::Blocked;
        return refused;
    }
    flush();
    const RecordCheck check = RecordCheck::run([this](const QString &c) { return dm_->IBttRUOLO->value(c); });
    if (check.outcome != RecordCheck::Outcome::Complete)
        dm_->ShowWarning(check.message());
    return check;
}

// Blocked returns at once, since the warning was already shown. Incomplete asks, then marks STATO
// "B". Complete marks STATO "C" and derives OCC_PERSONA from the fiscal code. Neither case posts
// here.
void TdlgRuolo::salvaEdEsci()
{
    const RecordCheck check = verificaDati();
    Dataset *ds = dm_->IBttRUOLO;
    switch (check.outcome) {
    case RecordCheck::Outcome::Blocked:
        return;
    case RecordCheck::Outcome::Incomplete:
        if (dm_->platformBox(QStringLiteral("Dati incompleti"), QStringLiteral("Continuare?"),
                             PromptMessage::Icon::Question, PromptMessage::Buttons::YesNo, true) != Prompter::Answer::Yes)
            return;
        ds->setValue(QStringLiteral("STATO"), QStringLiteral("B"));
        accept();
        return;
    case RecordCheck::Outcome::Complete:
        ds->setValue(QStringLiteral("STATO"), QStringLiteral("C"));
        ds->setValue(QStringLiteral("OCC_PERSONA"),
                     RecordCheck::personKind(ds->value(QStringLiteral("OCC_CODICE_FISCALE")).toString()));
        accept();
        return;
    }
}

void TdlgRuolo::stampaScheda()
{
    // the row as it stands on screen, posted without checks, then back in edit
    if (!datesAcceptable())
        return;
    flush();
    Dataset *ds = dm_->IBttRUOLO;
    try {
        // Printing goes ahead only once the post succeeds.
        ds->post();
    } catch (const fb::Error &e) {
        dm_->ShowWarning(e.message());
        return;
    }
    printdocument::print(*dm_, this, [this](report::Report &r) { return rollprint::prepareSheet(*dm_, r); });
    try {
        // If edit cannot be resumed, the warning is shown and the row stays posted.
        ds->edit();
    } catch (const fb::Error &e) {
        dm_->ShowWarning(e.message());
    }
}

// Prints the questionnaire from the flushed row.
void TdlgRuolo::questionario()
{
    if (!datesAcceptable())
        return;
    flush();
    // a letter that cannot reach its occupant: asked first
    if (dm_->IBttRUOLO->value(QStringLiteral("DOM_INDIRIZZO")).toString().trimmed().isEmpty() &&
        dm_->platformBox(QStringLiteral("Questionario"),
                         QStringLiteral("Il domicilio dell'occupante non è indicato: la lettera non avrà l'indirizzo "
                                        "del destinatario.\rStampare comunque il questionario?"),
                         PromptMessage::Icon::Question, PromptMessage::Buttons::YesNo) != Prompter::Answer::Yes)
        return;
    printdocument::print(*dm_, this, [this](report::Report &r) { return rollprint::prepareQuestionnaire(*dm_, r); });
}

// Closes without saving only on Yes.
void TdlgRuolo::annulla()
{
    if (dm_->platformBox(QStringLiteral("Avviso"), QStringLiteral("Si vuole uscire senza salvare?"),
                         PromptMessage::Icon::Question, PromptMessage::Buttons::YesNo, true) == Prompter::Answer::Yes)
        reject();
}

// Fills the occupant from the subjects archive by fiscal code. Any length other than 11 or 16 gets
// the same "not in archive" message as a failed lookup.
void TdlgRuolo::fillFromArchive()
{
    if (!datesAcceptable())
        return;
    flush();
    Dataset *ds = dm_->IBttRUOLO;
    const QString code = ds->value(QStringLiteral("OCC_CODICE_FISCALE")).toString();
    if (code.size() != 11 && code.size() != 16) {
        dm_->ShowInfo(QStringLiteral("Codice non presente in archivio"));
        return;
    }
    std::optional<subjects::Subject> s;
    try {
        s = subjects::lookupFiscalCode(*dm_, code);
    } catch (const fb::Error &e) {
        dm_->ShowWarning(e.message());
        return;
    }
    if (!s) {
        dm_->ShowInfo(QStringLiteral("Codice non presente in archivio"));
        return;
    }
    // The match is this same row, so there is nothing to copy.
    if (s->ruoloId == ds->value(QStringLiteral("RUOLO_ID")))
        return;
    ds->setValue(QStringLiteral("OCC_PERSONA"), s->kind);
    // Sixteen characters fill surname and name and clear the company fields. Eleven characters do
    // the reverse.
    if (code.size() == 16) {
        ds->setValue(QStringLiteral("OCC_COGNOME"), s->cognome);
        ds->setValue(QStringLiteral("OCC_NOME"), s->nome);
        for (const char *c : {"OCC_RAGSOC", "OCC_COMUNE_SEDE", "OCC_COMUNE_SEDE_COD", "OCC_PROV_SEDE"})
            ds->setValue(QString::fromLatin1(c), QVariant());
    } else {
        ds->setValue(QStringLiteral("OCC_COGNOME"), QVariant());
        ds->setValue(QStringLiteral("OCC_NOME"), QVariant());
        ds->setValue(QStringLiteral("OCC_RAGSOC"), s->ragsoc);
        ds->setValue(QStringLiteral("OCC_COMUNE_SEDE"), s->comuneSede);
        ds->setValue(QStringLiteral("OCC_COMUNE_SEDE_COD"), s->comuneSedeCod);
        ds->setValue(QStringLiteral("OCC_PROV_SEDE"), s->provSede);
    }
    load();
}

// Positions the municipalities query on the current value, by name for the seat and by code
// otherwise, then runs the picker.
void TdlgRuolo::pickMunicipality(const QString &column)
{
    if (!datesAcceptable())
        return;
    flush();
    Dataset *ds = dm_->IBttRUOLO;
    const bool seat = column == QLatin1String("OCC_COMUNE_SEDE");
    try {
        TdlgSelLocalita::position(dm_, seat ? QStringLiteral("COMUNE") : QStringLiteral("CODICE"),
                                  ds->value(column).toString());
    } catch (const fb::Error &e) {
        dm_->ShowWarning(e.message());
        return;
    }
    if (!runPicker || !runPicker())
        return;
    Dataset *comuni = dm_->IBqrComuni;
    // The seat stores both name and code. Other columns, such as CAT_COD_COMUNE, take only the
    // picked CODICE.
    if (seat) {
        ds->setValue(QStringLiteral("OCC_COMUNE_SEDE"), comuni->value(QStringLiteral("COMUNE")));
        ds->setValue(QStringLiteral("OCC_COMUNE_SEDE_COD"), comuni->value(QStringLiteral("CODICE")));
    } else {
        ds->setValue(column, comuni->value(QStringLiteral("CODICE")));
    }
    load();
}
