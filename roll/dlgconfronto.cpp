/*
 * Builds the comparison window as two read-only lists on tabs: the archive's units that no record
 * of the year names, and the year's records whose identifiers the archive does not know. check
 * runs crosscheck::crossCheck and keeps its outcome unless the run was stopped. showOutcome
 * rebuilds both models from that outcome and puts each record's id on its first cell, where
 * currentRecord reads it back. "Apri" is enabled only while that id is above zero, and Enter or a
 * double-click on the records list calls apri. The export writes the outcome through
 * crosscheck::exportXls under a name made from the year and the time.
 */
#include "dlgconfronto.h"

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>

namespace {
// The record's key on a row of the records' list.
constexpr int RecordRole = Qt::UserRole + 1;

// Shared setup of both lists: read-only, one whole row selected at a time, rows 22 px high, and
// the last column stretching to the window's width.
QTableView *listView(QStandardItemModel *model, const char *name, QWidget *parent)
{
    auto *v = new QTableView(parent);
    v->setObjectName(QString::fromLatin1(name));
    v->setModel(model);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setAlternatingRowColors(true);
    // the lists come by sheet, parcel and subalterno as numbers: a header's text order would
    // put sheet 10 before sheet 2
    v->setSortingEnabled(false);
    v->verticalHeader()->setDefaultSectionSize(22);
    v->horizontalHeader()->setStretchLastSection(true);
    return v;
}

QStandardItem *cell(const QString &text)
{
    auto *item = new QStandardItem(text);
    item->setToolTip(text);
    return item;
}
}  // namespace

TdlgConfronto::TdlgConfronto(Tdm *dm, const Annuality &year, QWidget *parent)
    : ResultsDialog(dm, year, QStringLiteral("Confronto con il catasto - annualità %1").arg(year.year), parent)
{
    setObjectName(QStringLiteral("dlgConfronto"));
    unitModel_ = new QStandardItemModel(0, 0, this);
    // the identifiers by which the list is ordered, then the holders, what the office looks for
    unitModel_->setHorizontalHeaderLabels({QStringLiteral("Foglio"), QStringLiteral("Particella"), QStringLiteral("Subalterno"),
                                           QStringLiteral("Sezione"), QStringLiteral("Intestatari"), QStringLiteral("Indirizzo"),
                                           QStringLiteral("Altri identificativi")});
    recordModel_ = new QStandardItemModel(0, 0, this);
    // mid(1) drops the first of crosscheck's record headings, so the headings start at the fiscal
    // code, the first cell that showOutcome appends for each record.
    recordModel_->setHorizontalHeaderLabels(crosscheck::recordHeadings().mid(1));
    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    units = listView(unitModel_, "units", pages);
    records = listView(recordModel_, "records", pages);
    pages->addTab(units, QStringLiteral("Unità non dichiarate"));
    pages->addTab(records, QStringLiteral("Record senza unità"));
    setBody(pages);
    // The filter turns Enter on the records list into apri; the units list has no record to open,
    // so it is not filtered.
    records->installEventFilter(this);
    connect(records, &QTableView::doubleClicked, this, &ResultsDialog::apri);
    // currentRecord is 0 whenever the units page is current, so "Apri" has to be re-evaluated both
    // on a row change and on a tab switch.
    auto followRow = [this] { aApri->setEnabled(currentRecord() > 0); };
    connect(records->selectionModel(), &QItemSelectionModel::currentRowChanged, this, followRow);
    connect(pages, &QTabWidget::currentChanged, this, [this, followRow] {
        followRow();
        pages->currentWidget()->setFocus();
    });
    // Disabled until a record row is current, since the lists start empty.
    aApri->setEnabled(false);
}

bool TdlgConfronto::check(Progress *progress)
{
    crosscheck::Outcome result = crosscheck::crossCheck(*dm_, year_, progress);
    // A stopped run leaves outcome_ as it was, so the previous result stays on screen.
    if (result.kind == crosscheck::Outcome::Kind::Stopped)
        return false;
    outcome_ = std::move(result);
    return true;
}

void TdlgConfronto::clearOutcome()
{
    // An empty outcome is clean, so hasOutcome reports nothing to export; clearLists also drops
    // the counts from the tab titles.
    outcome_ = crosscheck::Outcome{};
    clearLists();
}

void TdlgConfronto::clearLists()
{
    unitModel_->removeRows(0, unitModel_->rowCount());
    recordModel_->removeRows(0, recordModel_->rowCount());
    pages->setTabText(0, QStringLiteral("Unità non dichiarate"));
    pages->setTabText(1, QStringLiteral("Record senza unità"));
}

void TdlgConfronto::showOutcome()
{
    // The lists are emptied first, so repeated shows do not pile up rows.
    clearLists();
    QString text = crosscheck::summaryText(outcome_);
    if (outcome_.clean())
        text += QStringLiteral(". Ogni unità dell'archivio è dichiarata e ogni record ha la sua unità.");
    summary->setText(text);

    for (const crosscheck::Unit &u : outcome_.undeclaredUnits) {
        unitModel_->appendRow({cell(u.foglio), cell(u.particella), cell(u.subalterno), cell(u.sezione), cell(u.holders),
                               cell(u.address), cell(u.otherIdentifiers.join(QStringLiteral("; ")))});
    }
    for (const crosscheck::Record &r : outcome_.unknownRecords) {
        QStandardItem *code = cell(r.fiscalCode);
        // The id sits on the fiscal-code cell (column 0), and currentRecord reads it through
        // siblingAtColumn(0), so any cell of the row yields it.
        code->setData(r.recordId, RecordRole);
        recordModel_->appendRow({code, cell(r.name), cell(r.sezione), cell(r.foglio), cell(r.particella),
                                 cell(r.subalterno), cell(r.address)});
    }
    pages->setTabText(0, QStringLiteral("Unità non dichiarate (%1)").arg(outcome_.undeclaredUnits.size()));
    pages->setTabText(1, QStringLiteral("Record senza unità (%1)").arg(outcome_.unknownRecords.size()));
    // Columns are first fitted to their text and then capped at 320 px, all but the last one: a
    // column that would fit at 500 px ends at 320 and its full text stays in the tooltip that
    // cell() sets.
    for (QTableView *v : {units, records}) {
        v->resizeColumnsToContents();
        for (int c = 0; c + 1 < v->model()->columnCount(); ++c)   // the last one stretches
            v->setColumnWidth(c, qMin(v->columnWidth(c), 320));
        if (v->model()->rowCount() > 0)
            v->setCurrentIndex(v->model()->index(0, 0));
    }
    // Row 0 of the records list is current by now, so "Apri" is enabled when the records page is
    // shown and has rows.
    aApri->setEnabled(currentRecord() > 0);
}

qint64 TdlgConfronto::currentRecord() const
{
    // Rows of the units list carry no record id, so the units page always gives 0.
    if (pages->currentWidget() != records)
        return 0;
    const QModelIndex at = records->currentIndex();
    // A cell without RecordRole data converts to 0, the "no record" value.
    return at.isValid() ? at.siblingAtColumn(0).data(RecordRole).toLongLong() : 0;
}

QString TdlgConfronto::writeXls(const QString &path) const { return crosscheck::exportXls(outcome_, year_.year, path); }

// The folder gets a '/' only when it ends in neither '/' nor the native separator; "out" becomes
// "out/catasto_<year>_<ddMMyyyy-HHmmss>.xls".
QString TdlgConfronto::xlsFileName(const QString &folder, const QDateTime &when) const
{
    QString name = folder;
    if (!name.endsWith(QLatin1Char('/')) && !name.endsWith(QDir::separator()))
        name += QLatin1Char('/');
    return name + QStringLiteral("catasto_%1_").arg(year_.year) + when.toString(QStringLiteral("ddMMyyyy-HHmmss")) +
           QStringLiteral(".xls");
}

bool TdlgConfronto::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == records && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Return and Enter are consumed here; other keys and widgets go on to the base class's
        // filter.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            apri();
            return true;
        }
    }
    return ResultsDialog::eventFilter(watched, e);
}
