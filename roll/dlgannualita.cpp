/*
 * The workspace of one year's roll: a toolbar of commands, a search panel, a tab bar that chooses
 * which records the data module's shared roll dataset (IBttRUOLO) lists, a grid over that dataset
 * with bands grouping its columns, and a status bar with the record count, the year's figures and
 * a progress bar. The grid's selection and the dataset's current row follow each other: a selected
 * row moves the dataset, and selectCurrentRow puts the highlight back on the dataset's row after
 * every reset. Every edit goes through editCurrentRow, which posts and commits, or cancels, rolls
 * back and reopens the list on the same row. Import, supply file, Excel export and list printing
 * each run inside a LongJob that drives the progress bar and the Stop action, and done refuses to
 * close the window while one runs. keepGlance_ and glancePending_ decide when the year's figures
 * are counted again after the list is reset.
 */
#include "dlgannualita.h"

#include "dlgruolo.h"
#include "core/rolltabs.h"
#include "roll/rollsearch.h"
#include "roll/printdocument.h"
#include "roll/xlsexport.h"
#include "roll/dlgconfronto.h"
#include "roll/dlgcontrollo.h"
#include "roll/yearglance.h"
#include "roll/yearcopy.h"
#include "supplyfile.h"
#include "data/busycursor.h"
#include "ui/captionbar.h"
#include "ui/fieldlimits.h"
#include "ui/datasetmodel.h"
#include "ui/longjob.h"
#include "core/progress.h"
#include "data/tdm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QScopedValueRollback>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// The tab of every record of the year.
constexpr int AllTab = 8;

// The grid's columns in display order. The captions array in build, the five widths and the band
// spans in layoutBands all index this same order: band 0 covers column 0, band 1 columns 1-2, band
// 2 columns 3-5.
const QStringList listColumns = {"OCC_CODICE_FISCALE", "OCC_COGNOME", "OCC_NOME",
                                 "OCC_RAGSOC",         "OCC_COMUNE_SEDE", "OCC_PROV_SEDE"};

// The year to copy from: a drop-down of exactly the years offered, nothing else can be typed.
// Empty when cancelled.
QString chooseYearFrom(QWidget *opener, const QStringList &years)
{
    CaptionDialog d(QStringLiteral("Importa"), CaptionDialog::NoOptions, opener);
    d.setObjectName(QStringLiteral("dlgImportaAnnualita"));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 10, 12, 10);
    auto *label = new QLabel(QStringLiteral("Indicare l'annualità di origine"), &d);
    auto *box = new QComboBox(&d);
    box->setObjectName(QStringLiteral("yearBox"));
    box->setEditable(false);
    box->addItems(years);
    // The last year offered is preselected. With an empty list the index is -1 and nothing is
    // selected; the check below returns before the dialog is shown.
    box->setCurrentIndex(int(years.size()) - 1);
    label->setBuddy(box);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    body->addWidget(label);
    body->addWidget(box);
    body->addWidget(buttons);
    d.frameLayout()->addLayout(body);
    box->setFocus();
    // years.isEmpty() is tested first, so an empty list never opens the dialog and answers an
    // empty text, the same as a cancel.
    if (years.isEmpty() || execModal(&d, opener) != QDialog::Accepted)
        return QString();
    return box->currentText();
}
}  // namespace

// The caption shows the year and the year before it, whose data the year holds: year N reads
// "Annualità N (dati N-1)".
TdlgAnnualita::TdlgAnnualita(Tdm *dm, TdlgRuolo *editor, int year, QWidget *parent)
    : CaptionDialog(QStringLiteral("Annualità %1 (dati %2)").arg(year).arg(year - 1), OpensMaximised, parent),
      dm_(dm), editor_(editor), year_(year)
{
    setObjectName(QStringLiteral("dlgAnnualita"));
    // Each command reaches these dialogs only through these members: editCurrentRow calls
    // runEditor, importa calls chooseYear, and controlla and confronto call runResults. All three
    // run their dialog modally over this window.
    runEditor = [this] { return execModal(editor_, this); };
    chooseYear = [this](const QStringList &years) { return chooseYearFrom(this, years); };
    runResults = [this](QDialog *d) { return execModal(d, this); };
    build();
}

// Builds every widget, action and connection in one pass. The constructor calls it once, before
// opening fills the grid.
void TdlgAnnualita::build()
{
    QVBoxLayout *root = frameLayout();
    root->setSpacing(0);

    QStyle *st = style();
    // Each action is owned by the dialog and gets an object name, so it can be found by name.
    auto action = [this](const QIcon &icon, const QString &text, const char *name) {
        auto *a = new QAction(icon, text, this);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    aNuovo = action(st->standardIcon(QStyle::SP_FileIcon), QStringLiteral("Nuovo"), "aNuovo");
    aApri = action(st->standardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("Apri"), "aApri");
    aElimina = action(st->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("Elimina"), "aElimina");
    aStampa = action(st->standardIcon(QStyle::SP_FileDialogContentsView), QStringLiteral("Stampa"), "aStampa");
    aStampaElenco = action(st->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("Stampa elenco"), "aStampaElenco");
    aVerifica = action(st->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("Verifica"), "aVerifica");
    aCreaFile = action(st->standardIcon(QStyle::SP_DriveNetIcon), QStringLiteral("Crea File"), "aCreaFile");
    aUscita = action(st->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Uscita"), "aUscita");
    aStop = action(st->standardIcon(QStyle::SP_BrowserStop), QStringLiteral("Stop"), "aStop");
    aRicerca = action(st->standardIcon(QStyle::SP_FileDialogContentsView), QStringLiteral("Ricerca"), "aRicerca");
    aImporta = action(st->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("Importa"), "aImporta");
    aImporta->setToolTip(QStringLiteral("Importa dati da altra annualità"));
    aEsporta = action(st->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Esporta in Excel"), "aEsporta");
    aControlla = action(st->standardIcon(QStyle::SP_MessageBoxWarning), QStringLiteral("Controlla annualità"), "aControlla");
    aControlla->setToolTip(QStringLiteral("Controlla tutti i record dell'annualità"));
    aConfronto = action(st->standardIcon(QStyle::SP_FileDialogListView), QStringLiteral("Confronto con il catasto"), "aConfronto");
    aConfronto->setToolTip(QStringLiteral("Unità del catasto non dichiarate e record senza unità"));
    // Ricerca is a toggle: its checked state shows or hides the search panel (see the toggled
    // connection below), and Esc inside the panel unchecks it.
    aRicerca->setCheckable(true);
    // every command from the keyboard too (Enter opens, Esc leaves or stops a long job); the
    // keys are told in the hints
    const QList<QPair<QAction *, QList<QKeySequence>>> keys = {
        {aNuovo, {QKeySequence(Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::Key_N)}},
        {aElimina, {QKeySequence(Qt::Key_Delete)}},
        {aStampa, {QKeySequence(Qt::CTRL | Qt::Key_P)}},
        {aStampaElenco, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)}},
        {aVerifica, {QKeySequence(Qt::Key_F7)}},
        {aCreaFile, {QKeySequence(Qt::Key_F8)}},
        {aRicerca, {QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::Key_F3)}},
        {aImporta, {QKeySequence(Qt::CTRL | Qt::Key_I)}},
        {aEsporta, {QKeySequence(Qt::CTRL | Qt::Key_E)}},
        {aControlla, {QKeySequence(Qt::CTRL | Qt::Key_F7)}},
        {aConfronto, {QKeySequence(Qt::CTRL | Qt::Key_F8)}},
    };
    // Sets each action's keys and appends their platform names to its tooltip. An action that
    // already has a hint keeps it; aImporta, for example, becomes "Importa dati da altra annualità
    // (Ctrl+I)" wherever the native text reads that way.
    for (const auto &k : keys) {
        k.first->setShortcuts(k.second);
        QStringList names;
        for (const QKeySequence &seq : k.second)
            names << seq.toString(QKeySequence::NativeText);
        k.first->setToolTip(k.first->toolTip() + QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
    // the tabs from the keyboard: Ctrl+PgDown / Ctrl+Tab the next, Ctrl+PgUp / Ctrl+Shift+Tab the one before
    for (int step : {1, -1}) {
        // These unnamed actions appear on no toolbar; they are added to the dialog so that their
        // keys work wherever the focus is in the window.
        auto *move = new QAction(this);
        move->setShortcuts(step > 0 ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_PageDown), QKeySequence(Qt::CTRL | Qt::Key_Tab)}
                                    : QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_PageUp),
                                                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)});
        connect(move, &QAction::triggered, this, [this, step] {
            if (LongJob::isRunning(this) || tabs->count() == 0)
                return;
            // Adding the count before the modulo keeps the index non-negative. With 9 tabs and
            // index 0, step -1 gives (0 - 1 + 9) % 9 = 8, the last tab. The early return above
            // also keeps the modulo off a count of zero.
            tabs->setCurrentIndex((tabs->currentIndex() + step + tabs->count()) % tabs->count());
        });
        addAction(move);
    }
    // Enter and Esc are not shortcuts of these actions and are only named in the hints: Enter on
    // the grid is handled in eventFilter, and Esc reaches done through the dialog's reject.
    aApri->setToolTip(aApri->toolTip() + QStringLiteral(" (Invio)"));
    aUscita->setToolTip(aUscita->toolTip() + QStringLiteral(" (Esc)"));
    aStop->setToolTip(aStop->toolTip() + QStringLiteral(" (Esc)"));
    // Stop only while a long job runs
    aStop->setEnabled(false);

    auto *bars = new QHBoxLayout;
    bars->setSpacing(0);
    // Two toolbars share one row; the second gets the stretch, so the main one keeps its natural
    // width.
    auto *main = mainToolBar = new QToolBar(this);
    main->setObjectName(QStringLiteral("mainToolBar"));
    main->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    main->addActions({aNuovo, aApri, aElimina});
    main->addSeparator();
    main->addActions({aStampa, aStampaElenco});
    main->addSeparator();
    main->addActions({aVerifica, aControlla, aCreaFile});
    main->addSeparator();
    main->addAction(aUscita);
    auto *second = new QToolBar(this);
    second->setObjectName(QStringLiteral("secondToolBar"));
    second->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    second->addActions({aStop, aRicerca, aImporta, aEsporta, aConfronto});
    bars->addWidget(main);
    bars->addWidget(second, 1);
    root->addLayout(bars);

    // search panel
    searchPanel = new QFrame(this);
    searchPanel->setObjectName(QStringLiteral("searchPanel"));
    searchPanel->setProperty("korvalenPanel", true);
    auto *sp = new QGridLayout(searchPanel);
    auto *title = new QLabel(QStringLiteral("<b>Ricerca in archivio....</b>"), searchPanel);
    sp->addWidget(title, 0, 0, 1, 6);
    cCognome = new QLineEdit(searchPanel);
    cNome = new QLineEdit(searchPanel);
    cCodiceFiscale = new QLineEdit(searchPanel);
    cPersonaNonFisica = new QCheckBox(QStringLiteral("Persona non fisica"), searchPanel);
    auto *bCerca = new QPushButton(QStringLiteral("Cerca...."), searchPanel);
    // Not auto-default, so the button never becomes the dialog's default when it takes focus;
    // Enter in the three boxes starts the search through eventFilter instead.
    bCerca->setAutoDefault(false);
    sp->addWidget(new QLabel(QStringLiteral("Cognome/Denominaz."), searchPanel), 1, 0);
    sp->addWidget(cCognome, 1, 1);
    sp->addWidget(new QLabel(QStringLiteral("Nome:"), searchPanel), 1, 2);
    sp->addWidget(cNome, 1, 3);
    sp->addWidget(new QLabel(QStringLiteral("Cod. fiscale:"), searchPanel), 1, 4);
    sp->addWidget(cCodiceFiscale, 1, 5);
    sp->addWidget(cPersonaNonFisica, 2, 1);
    sp->addWidget(bCerca, 2, 5);
    searchPanel->hide();
    root->addWidget(searchPanel);
    connect(aRicerca, &QAction::toggled, this, [this](bool on) {
        searchPanel->setVisible(on);
        if (on)
            cCognome->setFocus();   // the panel opens ready to type
        else
            grid->setFocus();
    });
    // The first name means nothing for a company, so its box is disabled while "Persona non
    // fisica" is checked.
    connect(cPersonaNonFisica, &QCheckBox::toggled, cNome, [this](bool on) { cNome->setEnabled(!on); });
    connect(bCerca, &QPushButton::clicked, this, &TdlgAnnualita::cerca);
    // The filter turns Enter in any of the three boxes into cerca.
    for (QLineEdit *e : {cCognome, cNome, cCodiceFiscale})
        e->installEventFilter(this);
    // no more than the widest column each box searches (a surname or a company's name)
    limitToColumns(dm_, QStringLiteral("RUOLO"),
                   {{QStringLiteral("OCC_RAGSOC"), cCognome}, {QStringLiteral("OCC_NOME"), cNome},
                    {QStringLiteral("OCC_CODICE_FISCALE"), cCodiceFiscale}});
    // Esc anywhere in the search panel leaves the search (its text kept), not the workspace
    auto *leaveSearch = new QShortcut(QKeySequence(Qt::Key_Escape), searchPanel);
    // Only while the focus is inside the panel; elsewhere Esc reaches the dialog and closes it.
    leaveSearch->setContext(Qt::WidgetWithChildrenShortcut);
    connect(leaveSearch, &QShortcut::activated, aRicerca, [this] { aRicerca->setChecked(false); });

    // tabs, bands and grid
    tabs = new QTabBar(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    // The tab indexes are the ones rolltabs' statement functions take. AllTab must be one of them,
    // since openRecord and done switch to it.
    for (const QString &c : rolltabs::tabCaptions())
        tabs->addTab(c);
    root->addWidget(tabs);

    auto *bandRow = new QWidget(this);
    bandRow->setObjectName(QStringLiteral("bands"));
    bandRow->setFixedHeight(22);
    // Three labels: the first, with no text, covers the fiscal-code column. Their fixed height of
    // 22 is the same as the band row's and the height layoutBands gives them.
    for (const char *b : {"", "Persona fisica", "Ditta"}) {
        auto *l = new QLabel(QString::fromLatin1(b), bandRow);
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("background: #dbe8f7; border: 1px solid #8db2e3; font-weight: bold;"));
        bands_ << l;
    }
    root->addWidget(bandRow);

    // The model reads the shared roll dataset directly, so each open, close, reorder or fetch of
    // IBttRUOLO reaches the grid as a reset or inserted rows.
    model_ = new DatasetModel(dm_->IBttRUOLO, this);
    model_->setColumns(listColumns);
    const char *captions[] = {"Cod. Fiscale / P. IVA", "Cognome", "Nome", "Rag. sociale", "Comune", "Prov."};
    for (int i = 0; i < listColumns.size(); ++i)
        model_->setCaption(listColumns[i], QString::fromUtf8(captions[i]));
    // A click on a column header reads the tab's keys again in that column's order (the tab's
    // own statement stays as it is); the rows come as they are shown.
    model_->setSorter([this](const QString &field, Qt::SortOrder order) { sortBy(field, order); });
    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setModel(model_);
    // An indicator at -1 marks no column as sorted, meaning the rows are in the tab's own order.
    // applyTab and cerca set it back the same way.
    grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    grid->setSortingEnabled(true);
    grid->horizontalHeader()->setSortIndicatorShown(true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setAlternatingRowColors(true);
    grid->verticalHeader()->setDefaultSectionSize(22);
    // Five widths for six columns: the last one stretches to the grid's edge.
    const int widths[] = {170, 180, 150, 260, 180};
    for (int i = 0; i < 5; ++i)
        grid->setColumnWidth(i, widths[i]);
    grid->horizontalHeader()->setStretchLastSection(true);
    // The grid's filter handles Enter (opens or moves to the next free record), Ctrl+End (fetches
    // every row first) and resizes (bands).
    grid->installEventFilter(this);
    root->addWidget(grid, 1);
    connect(grid, &QTableView::doubleClicked, this, &TdlgAnnualita::apri);
    // The dataset follows the selection only when it is open and not in insert or edit, because
    // moving would leave the row being edited.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &cur) {
        if (cur.isValid() && dm_->IBttRUOLO->isOpen() && !dm_->IBttRUOLO->isEditing())
            dm_->IBttRUOLO->moveTo(cur.row());
    });
    // After every reset (a tab, a reorder, a reopen) the highlight goes back to the dataset's
    // current row.
    connect(model_, &QAbstractItemModel::modelReset, this, &TdlgAnnualita::selectCurrentRow);
    // the highlight always shows the row the commands act on: a click beside the rows does not
    // take it away
    connect(grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Deferred to the next turn of the event loop, so the selection is put back after the
        // click that cleared it has been fully handled, not from inside its own change signal.
        if (!grid->selectionModel()->hasSelection())
            QTimer::singleShot(0, this, &TdlgAnnualita::selectCurrentRow);
    });
    // The bands follow the columns when they are resized or scrolled sideways.
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, &TdlgAnnualita::layoutBands);
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TdlgAnnualita::layoutBands);
    connect(tabs, &QTabBar::currentChanged, this, &TdlgAnnualita::applyTab);

    autoNext = new QCheckBox(QStringLiteral("Passa automaticamente al successivo record libero"), this);
    // The setting is written to the ini object at once; opening reads it back into the box.
    connect(autoNext, &QCheckBox::toggled, this, [this](bool on) { dm_->ini().autoNext = on; });
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(6, 2, 6, 2);
    bottom->addWidget(autoNext);
    bottom->addStretch();
    root->addLayout(bottom);

    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    auto *info = new QLabel(this);
    info->setObjectName(QStringLiteral("statusInfo"));
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setTextVisible(false);
    progress->setValue(0);
    glance = new QLabel(this);
    glance->setObjectName(QStringLiteral("yearGlance"));
    // a long text (a city's supply of many files) is cut, not the window widened; the tooltip
    // has it whole
    glance->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status->addWidget(info);
    status->addWidget(glance, 2);
    status->addWidget(progress, 1);
    root->addWidget(status);
    // Shows the rows read so far, with "+" while the dataset can fetch more: 200 rows read of a
    // longer list shows "Record: 200+".
    auto count = [this, info] {
        Dataset *r = dm_->IBttRUOLO;
        info->setText(QStringLiteral("Record: %1%2").arg(r->recordCount()).arg(r->canFetchMore() ? QStringLiteral("+") : QString()));
    };
    connect(model_, &QAbstractItemModel::modelReset, info, count);
    // the year's figures whenever the list is read again (another tab, an import, a copy), once
    // its first rows are drawn: counting a city's year takes a second. Not after a sort or a
    // cancelled edit, which change no record.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        // keepGlance_ is set by sortBy and by the reopen after a cancelled edit or a failed
        // delete. glancePending_ merges several resets in one turn into a single count.
        if (keepGlance_ || glancePending_)
            return;
        glancePending_ = true;
        QTimer::singleShot(0, this, [this] {
            glancePending_ = false;
            refreshGlance();
        });
    });
    // Rows fetched as the grid scrolls arrive as inserted rows, not as a reset, so the count is
    // updated for those too.
    connect(model_, &QAbstractItemModel::rowsInserted, info, count);

    connect(aNuovo, &QAction::triggered, this, &TdlgAnnualita::nuovo);
    connect(aApri, &QAction::triggered, this, &TdlgAnnualita::apri);
    connect(aElimina, &QAction::triggered, this, &TdlgAnnualita::elimina);
    connect(aUscita, &QAction::triggered, this, &TdlgAnnualita::uscita);
    connect(aImporta, &QAction::triggered, this, &TdlgAnnualita::importa);
    connect(aVerifica, &QAction::triggered, this, &TdlgAnnualita::verifica);
    connect(aCreaFile, &QAction::triggered, this, &TdlgAnnualita::creaFile);
    connect(aEsporta, &QAction::triggered, this, &TdlgAnnualita::esporta);
    connect(aControlla, &QAction::triggered, this, &TdlgAnnualita::controlla);
    connect(aConfronto, &QAction::triggered, this, &TdlgAnnualita::confronto);
    connect(aStampa, &QAction::triggered, this, &TdlgAnnualita::stampa);
    connect(aStampaElenco, &QAction::triggered, this, &TdlgAnnualita::stampaElenco);
    // First placement; afterwards resizes, scrolls and tab changes keep the bands in place.
    layoutBands();
}

// Places each band over its columns in the grid's coordinates. The offset x0 is the grid frame
// plus the row header, because section positions are counted inside the viewport.
void TdlgAnnualita::layoutBands()
{
    QHeaderView *h = grid->horizontalHeader();
    const int x0 = grid->frameWidth() + grid->verticalHeader()->width();
    const int spans[3][2] = {{0, 0}, {1, 2}, {3, 5}};
    for (int b = 0; b < 3; ++b) {
        const int left = h->sectionViewportPosition(spans[b][0]);
        // The right edge is the last column's position plus its width. With the first widths, band
        // 1 starts at 170, column 2 starts at 350 and is 150 wide, so the band is 500 - 170 = 330
        // wide from x0 + 170. The width never goes below 0 when the columns are scrolled out of
        // view.
        const int right = h->sectionViewportPosition(spans[b][1]) + h->sectionSize(spans[b][1]);
        bands_[b]->setGeometry(x0 + left, 0, std::max(0, right - left), 22);
    }
}

// Reorders only a keyset dataset that is open. An empty field returns to the tab's own key order;
// otherwise the keys are read again sorted by that column, descending when asked.
void TdlgAnnualita::sortBy(const QString &field, Qt::SortOrder order)
{
    Dataset *roll = dm_->IBttRUOLO;
    if (!roll->isOpen() || !roll->isKeyset())
        return;
    const QString keys = field.isEmpty() ? rolltabs::tabKeyStatement(tab_)
                                         : rolltabs::sortedKeyStatement(tab_, field, order == Qt::DescendingOrder);
    if (keys == roll->keyStatement())
        return;   // already in that order
    BusyCursor cursor;
    // While the reorder resets the model, keepGlance_ stays true, so the year's figures are not
    // counted again for a change of order alone.
    const QScopedValueRollback<bool> keep(keepGlance_, true);
    try {
        roll->reorder(keys);
    } catch (const fb::Error &e) {
        dm_->ShowWarning(QStringLiteral("Non è stato possibile ordinare l'elenco.\n%1").arg(e.message()));
    }
}

// Copies the dataset's current row into the grid's selection and scrolls to it. Does nothing when
// there is no current row (-1).
void TdlgAnnualita::selectCurrentRow()
{
    const int row = dm_->IBttRUOLO->currentIndex();
    if (row < 0)
        return;
    grid->selectionModel()->setCurrentIndex(model_->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid->scrollTo(model_->index(row, 0));
}

// Signals are blocked while tab 0 is set, so applyTab runs exactly once, called directly. That
// call also reopens the list when tab 0 was already current, where currentChanged would not fire.
void TdlgAnnualita::opening()
{
    // 1.-3. of the opening, once the window is up
    tabs->blockSignals(true);
    tabs->setCurrentIndex(0);
    tabs->blockSignals(false);
    applyTab(0);
    aStop->setEnabled(false);
    autoNext->setChecked(dm_->ini().autoNext);
    grid->setFocus();
}

// Closes the roll, gives it the tab's statement and key statement, and opens it again. It is also
// the currentChanged slot of the tabs, so any switch of tab reads the list again.
void TdlgAnnualita::applyTab(int tab)
{
    Dataset *roll = dm_->IBttRUOLO;
    roll->close();
    roll->setSelectSql(rolltabs::tabStatement(tab));
    roll->setKeyStatement(rolltabs::tabKeyStatement(tab));
    // tab_ is the tab whose statements are loaded; sortBy builds its ordered keys from it.
    tab_ = tab;
    // A freshly opened list is in the tab's order, so no column is shown as sorted.
    grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    BusyCursor cursor;
    try {
        // A failure leaves the roll closed, and the commands that check isOpen then do nothing.
        roll->open();
    } catch (const fb::Error &) {
        // not reported: the list stays closed until the next tab
    }
    layoutBands();
}

void TdlgAnnualita::nuovo()
{
    Dataset *roll = dm_->IBttRUOLO;
    // The row "Nuovo" started from, so that a cancelled new record returns there (see
    // editCurrentRow).
    const int from = roll->currentIndex();
    try {
        roll->append();
        // The new record gets the municipality code of the current entity, the current year's id
        // and the state "B" before the editor opens.
        roll->setValue(QStringLiteral("CAT_COD_COMUNE"), dm_->IBttEnti->value(QStringLiteral("ENTE_CODICE")));
        roll->setValue(QStringLiteral("ANNUALITA_ID"), dm_->IBttANNUALITA->value(QStringLiteral("ANNUALITA_ID")));
        roll->setValue(QStringLiteral("STATO"), QStringLiteral("B"));
    } catch (const fb::Error &e) {
        // If append succeeded but a value failed, the half-filled row is cancelled, so the dataset
        // is not left in insert.
        if (roll->isEditing())
            roll->cancel();
        dm_->ShowWarning(e.message());
        return;
    }
    editCurrentRow(from);
}

void TdlgAnnualita::editCurrentRow(int backTo)
{
    // The row is in insert or edit state: OK posts and commits. A save the database refuses
    // shows the server's message and gives the editor back with everything typed (a failed
    // post leaves the row in its state with its buffer). Anything else rolls back and reads
    // the list again, back on the same record (for a new one, on the row "Nuovo" left).
    // Not the data module's EditInDialog: that one locks and edits a stored row itself, while
    // here the row may be a new one, and an empty list can still take one.
    Dataset *roll = dm_->IBttRUOLO;
    // Each pass shows the editor; a refused save loops back to it with the same row, and only a
    // cancel, or an edit that cannot be restarted, leaves the loop.
    while (runEditor() == QDialog::Accepted) {
        try {
            roll->post();
            dm_->commit();
            selectCurrentRow();
            refreshGlance();   // the list is not read again after a save
            return;
        } catch (const fb::Error &e) {
            dm_->ShowWarning(QStringLiteral("Errore durante il salvataggio.\r") +
                             QString(e.message()).replace(QLatin1Char('\n'), QLatin1Char('\r')));
        }
        // A post that succeeded with a commit that failed leaves the row out of edit state; it is
        // put back into edit so the next OK can post it again.
        if (!roll->isEditing()) {
            // posted, not committed: the row goes back into edit with what was written
            try {
                roll->edit();
            } catch (const fb::Error &e) {
                dm_->ShowWarning(e.message());
                break;
            }
        }
    }
    // The state is read before cancel, which leaves insert or edit.
    const bool wasNew = roll->state() == Dataset::State::Insert;
    roll->cancel();
    // Only a new row moves back, and only to a row that still exists; an edited row stays where it
    // is.
    if (wasNew && backTo >= 0 && backTo < roll->recordCount())
        roll->moveTo(backTo);
    // The rollback discards anything posted but not committed. The reopen that follows counts no
    // figures, since no record has changed.
    dm_->quietRollback();
    {
        const QScopedValueRollback<bool> keep(keepGlance_, true);
        dm_->ReopenAtSameRow(roll, true);
    }
    selectCurrentRow();
}

// True only when the list has a current row that IsRecordInUse does not report as in use. elimina
// rolls back when its question is refused, which ends what this check holds.
bool TdlgAnnualita::takeCurrentRow()
{
    // Nothing to take in an empty list; a row another workstation holds has shown its message.
    Dataset *roll = dm_->IBttRUOLO;
    if (!roll->isOpen() || roll->isEmpty())
        return false;
    try {
        return !dm_->IsRecordInUse(roll, true);
    } catch (const fb::Error &e) {
        dm_->ShowWarning(e.message());
        return false;
    }
}

// Edits a row only after takeCurrentRow allows it; the editor loop then saves or rolls back.
void TdlgAnnualita::apri()
{
    if (!takeCurrentRow())
        return;
    try {
        dm_->IBttRUOLO->edit();
    } catch (const fb::Error &e) {
        dm_->ShowWarning(e.message());
        return;
    }
    editCurrentRow();
}

// Asks before deleting and commits right after. A refusal rolls back; a failure rolls back as well
// and reads the list again on the same row, without counting the figures again.
void TdlgAnnualita::elimina()
{
    if (!takeCurrentRow())
        return;
    Dataset *roll = dm_->IBttRUOLO;
    try {
        if (dm_->platformBox(QStringLiteral("Avviso"), QStringLiteral("Eliminare ir record selezionato?"),
                             PromptMessage::Icon::Question, PromptMessage::Buttons::YesNo, true) != Prompter::Answer::Yes) {
            dm_->rollback();   // lets the row go
            return;
        }
        roll->remove();
        dm_->commit();
        // A delete changes the year's figures, while the list is not read again, so they are
        // counted here.
        refreshGlance();
    } catch (const fb::Error &e) {
        dm_->ShowWarning(e.message());
        dm_->quietRollback();
        {
            const QScopedValueRollback<bool> keep(keepGlance_, true);
            dm_->ReopenAtSameRow(roll, true);
        }
        selectCurrentRow();
    }
}

// With automatic advance on, steps forward from the current row past every row in use. Reaching
// the end of the list leaves the last row selected and opens nothing; otherwise the first free row
// is opened.
void TdlgAnnualita::enterPressed()
{
    Dataset *roll = dm_->IBttRUOLO;
    if (!roll->isOpen() || roll->isEmpty())
        return;
    bool atEnd = false;
    if (autoNext->isChecked()) {
        try {
            for (;;) {
                if (!dm_->IsRecordInUse(roll, true))
                    break;
                if (!roll->next()) {
                    atEnd = true;
                    break;
                }
            }
        } catch (const fb::Error &e) {
            dm_->ShowWarning(e.message());
            return;
        }
        selectCurrentRow();
        if (atEnd)
            return;
    }
    apri();
}

void TdlgAnnualita::cerca()
{
    // Builds the criteria from the three boxes and the company flag; when there is nothing to
    // search for they are empty and nothing happens.
    const auto criteria = rolltabs::searchCriteria(cCognome->text(), cNome->text(), cCodiceFiscale->text(),
                                                  cPersonaNonFisica->isChecked());
    if (criteria.isEmpty())
        return;
    // in the tab's order, not a column's
    grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Returns the index of the first matching row in the dataset, or -1 when none matches.
    const int row = rollsearch::findRow(dm_->IBttRUOLO, criteria);
    if (row < 0) {
        dm_->ShowInfo(QStringLiteral("Nessuna corrispondenza trovata"));
        return;
    }
    dm_->IBttRUOLO->moveTo(row);
    selectCurrentRow();
}

void TdlgAnnualita::importa()
{
    // Only the years before this one can be a source; with none there is a message and no chooser.
    const QStringList years = rolltabs::yearsBefore(year_);
    if (years.isEmpty()) {
        dm_->platformBox(QStringLiteral("Importazione"), QStringLiteral("Non vi sono annualità precedenti da cui importare i dati."),
                         PromptMessage::Icon::Information);
        return;
    }
    const QString chosen = chooseYear(years).trimmed();
    // The answer must be one of the years offered, so whatever the chooser returns can only copy
    // from a listed year.
    if (chosen.isEmpty() || !years.contains(chosen))
        return;
    yearcopy::CopyResult result = yearcopy::CopyResult::Failed;
    {
        // The job's scope ends before the messages, so the bar and Stop are cleared first. The
        // grid does not redraw while the copy changes the roll.
        LongJob job(this, progress, aStop);
        grid->setUpdatesEnabled(false);
        result = yearcopy::copyYear(*dm_, chosen.toInt(), &job);
        grid->setUpdatesEnabled(true);
    }
    switch (result) {
    case yearcopy::CopyResult::Copied:
        dm_->platformBox(QStringLiteral("Importazione"), QStringLiteral("Operazione terminata correttamente. "),
                         PromptMessage::Icon::Information);
        break;
    case yearcopy::CopyResult::Stopped:
        dm_->platformBox(QStringLiteral("Importazione"), QString::fromUtf8(yearcopy::CopyStoppedText),
                         PromptMessage::Icon::Information);
        break;
    case yearcopy::CopyResult::Failed:
        dm_->platformBox(QStringLiteral("Importazione"),
                         QStringLiteral("Operazione annullata. Si è verificato un errore durante l'importazione. "),
                         PromptMessage::Icon::Error);
        break;
    }
}

// The year's id comes from the current row of the years dataset, paired with this window's year.
Annuality TdlgAnnualita::annuality() const
{
    return {dm_->IBttANNUALITA->value(QStringLiteral("ANNUALITA_ID")).toLongLong(), year_};
}

// Checks that no record of the year is incomplete. noIncompleteRecords reports its own findings;
// only a database error is shown here.
void TdlgAnnualita::verifica()
{
    try {
        supply::noIncompleteRecords(*dm_, annuality());
    } catch (const fb::Error &e) {
        dm_->ShowWarning(e.message());
    }
}

void TdlgAnnualita::creaFile()
{
    // The same folder refreshGlance passes to yearglance::read.
    const QString dir = dm_->programDir() + QStringLiteral("DaInviare");
    supply::Outcome out;
    try {
        // In this order: the entity's data, then the year's records, then the files. Each of the
        // first two checks stops the command before the long job starts.
        if (!supply::enteComplete(*dm_)) {
            dm_->ShowWarning(QString::fromUtf8(supply::EnteIncompleteText));
            return;
        }
        if (!supply::noIncompleteRecords(*dm_, annuality()))
            return;
        // The job is inside the try, so it also ends when writing throws.
        LongJob job(this, progress, aStop);
        out = supply::writeYear(*dm_, annuality(), dir, &job);
    } catch (const fb::Error &e) {
        out.kind = supply::Outcome::Kind::Failed;
        out.error = e.message();
    }
    switch (out.kind) {
    case supply::Outcome::Kind::Written:
        // Written files change what the figures report for the supply folder, so they are counted
        // again before the messages.
        refreshGlance();
        dm_->ShowInfo(supply::filesMessage(out.files, out.removed, out.notRemoved));
        if (!dm_->desktop()->exploreFolder(dir))
            dm_->ShowInfo(QStringLiteral("Non è stato possibile aprire la cartella dei file.\rI file si trovano in:\r%1")
                              .arg(QDir::toNativeSeparators(dir)));
        break;
    case supply::Outcome::Kind::Stopped:
        dm_->ShowInfo(QString::fromUtf8(supply::StoppedText));
        break;
    case supply::Outcome::Kind::Failed:
        dm_->ShowWarning(out.error);
        break;
    }
}

void TdlgAnnualita::esporta()
{
    // Cancelling the folder choice ends the command with nothing done.
    const QString folder = dm_->desktop()->chooseFolder(QString::fromUtf8(xlsexport::FolderTitle), dm_->programDir());
    if (folder.isEmpty())
        return;
    Dataset *roll = dm_->IBttRUOLO;
    xlsexport::Outcome out;
    {
        // the tab's statement and order, read apart from the list, which does not redraw meanwhile
        LongJob job(this, progress, aStop);
        grid->setUpdatesEnabled(false);
        try {
            out = xlsexport::exportTab(*dm_, annuality(), tabs->currentIndex(), folder, &job);
        } catch (const fb::Error &e) {
            out.kind = xlsexport::Outcome::Kind::Failed;
            out.error = e.message();
        }
        // the list is back on the tab's first record
        if (roll->isOpen() && !roll->isEditing() && !roll->isEmpty())
            roll->moveTo(0);
        grid->setUpdatesEnabled(true);
    }
    // Called after updates are enabled again, so the grid shows the first row highlighted.
    selectCurrentRow();
    const QString caption = QString::fromUtf8(xlsexport::Caption);
    switch (out.kind) {
    case xlsexport::Outcome::Kind::Written:
        dm_->platformBox(caption, xlsexport::writtenText(out.file), PromptMessage::Icon::Information);
        if (!dm_->desktop()->exploreFolder(folder))
            dm_->platformBox(caption,
                             QStringLiteral("Non è stato possibile aprire la cartella del file.\rIl file si trova in:\r") +
                                 QDir::toNativeSeparators(folder),
                             PromptMessage::Icon::Information);
        break;
    case xlsexport::Outcome::Kind::Stopped:
        dm_->platformBox(caption, QString::fromUtf8(supply::StoppedText), PromptMessage::Icon::Information);
        break;
    case xlsexport::Outcome::Kind::Failed:
        dm_->platformBox(caption, out.error, PromptMessage::Icon::Error);
        break;
    }
}

void TdlgAnnualita::stampa()
{
    printdocument::print(*dm_, this, [this](report::Report &r) { return rollprint::prepareSheet(*dm_, r); });
}

void TdlgAnnualita::stampaElenco()
{
    // Called by prepareList with the list's record count; preparing goes on only on Yes.
    const auto confirm = [this](int records) {
        return dm_->platformBox(QStringLiteral("Stampa elenco"),
                                QStringLiteral("L'elenco comprende %L1 record: la preparazione può richiedere "
                                               "alcuni minuti e molta memoria.\rContinuare?")
                                    .arg(records),
                                PromptMessage::Icon::Question, PromptMessage::Buttons::YesNo, true) == Prompter::Answer::Yes;
    };
    // The lambda captures by reference, which holds because print calls it before stampaElenco
    // returns. The LongJob lives only while the list is prepared.
    printdocument::print(*dm_, this, [&](report::Report &r) {
        // the bar and Stop while the list is read and laid out, gone before the preview
        LongJob job(this, progress, aStop);
        return rollprint::prepareList(*dm_, r, annuality(), tabs->currentIndex(), &job, confirm);
    });
}

// The results dialog can open one of its records in the editor through openRecord; edits saved
// there change the figures, which are counted after it closes.
void TdlgAnnualita::controlla()
{
    TdlgControllo results(dm_, annuality(), this);
    results.openRecord = [this](qint64 id) { openRecord(id); };
    runResults(&results);
    refreshGlance();
}

void TdlgAnnualita::confronto()
{
    TdlgConfronto results(dm_, annuality(), this);
    results.openRecord = [this](qint64 id) { openRecord(id); };
    runResults(&results);
    refreshGlance();   // records saved from its list
}

// Finds the record in the current list and opens it in the editor. Nothing happens while a row is
// being edited, since moving would abandon that edit.
void TdlgAnnualita::openRecord(qint64 recordId)
{
    Dataset *roll = dm_->IBttRUOLO;
    if (roll->isEditing())
        return;
    const QString key = QStringLiteral("RUOLO_ID");
    BusyCursor cursor;
    try {
        if (!roll->isOpen() || !roll->locate(key, recordId)) {
            // A record outside the current tab is searched for in the all-records tab; setting the
            // index fires currentChanged, so applyTab reads that tab's list before the second
            // lookup.
            if (tabs->currentIndex() != AllTab)
                tabs->setCurrentIndex(AllTab);   // reads the tab's list
            if (!roll->isOpen() || !roll->locate(key, recordId)) {
                dm_->ShowInfo(QStringLiteral("Il record non è più presente nell'annualità."));
                return;
            }
        }
    } catch (const fb::Error &e) {
        dm_->ShowWarning(e.message());
        return;
    }
    selectCurrentRow();
    // apri still checks that the row is free before editing it.
    apri();
}

void TdlgAnnualita::refreshGlance()
{
    // No counting without a connection; the previous text stays.
    if (!dm_->isConnected())
        return;
    try {
        // Without an open entity dataset the entity code is empty.
        const QString code = dm_->IBttEnti->isOpen() ? dm_->IBttEnti->value(QStringLiteral("ENTE_CODICE")).toString() : QString();
        glance->setText(yearglance::text(
            yearglance::read(*dm_, annuality(), dm_->programDir() + QStringLiteral("DaInviare"), code), year_));
    } catch (const fb::Error &) {
        glance->clear();   // the figures are only a help: the list says what is wrong
    }
    // The label ignores its width and cuts a long text, so the tooltip carries it whole; after an
    // error both are empty.
    glance->setToolTip(glance->text());
}

void TdlgAnnualita::uscita() { reject(); }

// Every close passes here, from Uscita, the close box or Esc.
void TdlgAnnualita::done(int result)
{
    // While a long job runs the window does not close: the request is dropped, not delayed.
    if (LongJob::isRunning(this))
        return;   // a long job's window stays until the job ends
    // Every way out (Uscita, the close box, Esc): the roll goes back to its base statement,
    // unfiltered, for the rest of the program.
    applyTab(AllTab);
    CaptionDialog::done(result);
}

bool TdlgAnnualita::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        if (enter && watched == grid) {
            enterPressed();
            return true;
        }
        if (enter && (watched == cCognome || watched == cNome || watched == cCodiceFiscale)) {
            cerca();
            return true;
        }
        // Ctrl+End goes to the tab's last record, not to the last of the keys read so far
        if (watched == grid && k->key() == Qt::Key_End && (k->modifiers() & Qt::ControlModifier) &&
            dm_->IBttRUOLO->canFetchMore()) {
            BusyCursor cursor;
            dm_->IBttRUOLO->fetchAll();
        }
    }
    // A resize of the grid changes the viewport width and so the bands' positions.
    if (e->type() == QEvent::Resize && watched == grid)
        layoutBands();
    return CaptionDialog::eventFilter(watched, e);
}
