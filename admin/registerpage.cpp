/*
 * Builds the access register page: the constructor reads every row of the register into rows_
 * once, and rebuild turns those rows into a QStandardItemModel. The model is flat, or nested by
 * the columns in grouping_, and is shown through one sorting proxy by two tree views that share a
 * selection. The frozen view shows the first three columns and the other view the rest;
 * scrollbars, expansion and column widths are kept in step, and layoutBands places the three
 * caption bands over them. eventFilter turns a header drag into a drop on the grouping panel,
 * which calls setGrouping and so rebuild again.
 */
#include "registerpage.h"

#include "data/busycursor.h"
#include "data/dataset.h"
#include "data/tdm.h"

#include <QApplication>
#include <QDate>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTime>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Format tag of the drag data a header drag carries: the column number as decimal text, read back
// when it is dropped on the grouping panel.
const char *const ColumnMime = "application/x-korvalen-register-column";
// Register field names in Column order; the constructor looks each one up by name, so a field the
// dataset lacks gives an empty cell in every row.
const char *const Fields[TRegisterPage::ColumnCount] = {"USER_NAME", "USER_NAME_EXT", "HOST_NAME", "DATA_IN",
                                                        "TIME_IN",   "DATA_OUT",      "TIME_OUT"};
// The columns each view shows.
constexpr int FrozenColumns = 3;

// The sort key of a cell (dates and times as such, texts without regard to case).
constexpr int SortRole = Qt::UserRole + 1;
// Set on every cell of a group's row, so rebuild and shownRows can tell a group from a register
// row by its first cell.
constexpr int GroupRole = Qt::UserRole + 2;   // true on a group's row

// Display text of a cell: dates as dd/MM/yyyy, times as HH:mm:ss, anything else trimmed, so " ABC
// " shows as "ABC"; null or invalid gives an empty string. Grouping uses this text as well, so
// values that display alike fall into one group.
QString cellText(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return v.toString().trimmed();
    }
}

// Strings are trimmed and upper-cased so "abc " and "ABC" sort together; other types pass
// unchanged, so dates and times compare as values rather than as text.
QVariant sortKey(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed().toUpper();
    return v;
}

// Rows whose group values sort as the rows came: the register's order (newest first) within and
// between the groups, until a column is sorted.
class RegisterSort : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    // Compares the SortRole keys. In ascending order a null key comes before any value, and two
    // nulls count as equal. Keys that QVariant::compare cannot order give false both ways and so
    // are treated as equal.
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        const QVariant a = left.data(SortRole), b = right.data(SortRole);
        if (a.isNull() != b.isNull())
            return a.isNull();   // empty cells first, as an open access's exit
        if (a.isNull())
            return false;
        return QVariant::compare(a, b) == QPartialOrdering::Less;
    }
};

}  // namespace

QStringList TRegisterPage::columnCaptions()
{
    return {QStringLiteral("Utente"), QStringLiteral("Cognome e Nome"), QStringLiteral("Host remoto"), QStringLiteral("Data"),
            QStringLiteral("Ora"),    QStringLiteral("Data"),           QStringLiteral("Ora")};
}

QStringList TRegisterPage::groupCaptions()
{
    return {QStringLiteral("Utente"),       QStringLiteral("Cognome e Nome"), QStringLiteral("Host remoto"),
            QStringLiteral("Data entrata"), QStringLiteral("Ora entrata"),    QStringLiteral("Data uscita"),
            QStringLiteral("Ora uscita")};
}

// Reads the whole register here and builds the widgets. The last steps, rebuild then
// syncFrozenWidth, need both views, the proxy and the panel's chip layout to exist already.
TRegisterPage::TRegisterPage(Tdm *dm, QWidget *parent) : QWidget(parent), dm_(dm)
{
    setObjectName(QStringLiteral("registerPage"));
    // the rows present now: the register is read once, for the time the window is open
    {
        BusyCursor cursor;
        Dataset *log = dm_->IBqrLog;
        // Closing before opening makes the page see the register's current rows rather than
        // whatever the dataset last held; fetchAll loads every row so recordCount covers them all.
        log->close();
        log->open();
        log->fetchAll();
        // Field positions are found once by name; -1 for a missing field makes that column an
        // invalid QVariant in every row.
        int at[ColumnCount];
        for (int c = 0; c < ColumnCount; ++c)
            at[c] = log->fieldIndex(QString::fromLatin1(Fields[c]));
        for (int r = 0; r < log->recordCount(); ++r) {
            QVariantList row;
            for (int c = 0; c < ColumnCount; ++c)
                row << (at[c] >= 0 ? log->value(r, at[c]) : QVariant());
            rows_ << row;
        }
    }

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(8, 8, 8, 8);
    box->setSpacing(4);

    // the grouping panel
    auto *panel = new QFrame(this);
    groupPanel = panel;
    panel->setObjectName(QStringLiteral("groupPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAcceptDrops(true);
    panel->installEventFilter(this);
    auto *panelBox = new QHBoxLayout(panel);
    panelBox->setContentsMargins(6, 4, 6, 4);
    groupMenuButton = new QToolButton(panel);
    groupMenuButton->setObjectName(QStringLiteral("groupMenuButton"));
    groupMenuButton->setText(QStringLiteral("Raggruppa per"));
    groupMenuButton->setPopupMode(QToolButton::InstantPopup);
    groupMenuButton->setFocusPolicy(Qt::StrongFocus);
    auto *menu = new QMenu(groupMenuButton);
    // The menu is refilled each time it opens, so the entries match the current grouping: a column
    // already grouped on is disabled. Choosing one appends it as the innermost level.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        const QStringList captions = groupCaptions();
        for (int c = 0; c < ColumnCount; ++c) {
            QAction *a = menu->addAction(captions[c]);
            a->setEnabled(!grouping_.contains(c));
            connect(a, &QAction::triggered, this, [this, c] { setGrouping(grouping_ + QList<int>{c}); });
        }
    });
    groupMenuButton->setMenu(menu);
    panelBox->addWidget(groupMenuButton);
    chips_ = new QHBoxLayout;
    chips_->setSpacing(4);
    panelBox->addLayout(chips_);
    panelHint_ = new QLabel(QStringLiteral("Trascinare qui l'intestazione di una colonna per raggruppare le righe"), panel);
    panelHint_->setEnabled(false);
    panelBox->addWidget(panelHint_);
    panelBox->addStretch(1);
    box->addWidget(panel);

    // the bands over the two views
    bandBar_ = new QWidget(this);
    bandBar_->setFixedHeight(22);
    // Three labels, in order: bands_[0] over the frozen view, bands_[1] and bands_[2] over the
    // entry and exit columns; layoutBands indexes them this way.
    for (const char *text : {"UTENTE", "ENTRATA", "USCITA"}) {
        auto *band = new QLabel(QString::fromLatin1(text), bandBar_);
        band->setAlignment(Qt::AlignCenter);
        band->setFrameShape(QFrame::StyledPanel);
        band->setStyleSheet(QStringLiteral("font-weight: bold;"));
        bands_ << band;
    }
    box->addWidget(bandBar_);

    model_ = new QStandardItemModel(0, ColumnCount, this);
    model_->setHorizontalHeaderLabels(columnCaptions());
    sorted = new RegisterSort(this);
    sorted->setSourceModel(model_);

    frozenView = new QTreeView(this);
    frozenView->setObjectName(QStringLiteral("frozenView"));
    view = new QTreeView(this);
    view->setObjectName(QStringLiteral("registerView"));
    // Both views show the same proxy, so a sort or a rebuild changes them together.
    for (QTreeView *v : {frozenView, view}) {
        v->setModel(sorted);
        v->setUniformRowHeights(true);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->setSelectionMode(QAbstractItemView::SingleSelection);
        v->setAlternatingRowColors(true);
        v->setAllColumnsShowFocus(true);
        v->header()->setSectionsMovable(false);
        v->header()->setSectionsClickable(true);
        v->header()->setSortIndicatorShown(false);
        v->header()->setStretchLastSection(false);
        // The header viewports are filtered so a press and a drag on a header can become a drag to
        // the grouping panel.
        v->header()->viewport()->installEventFilter(this);
        v->header()->setToolTip(QStringLiteral("Clic: ordina per la colonna. Trascinare l'intestazione sul "
                                               "pannello in alto per raggruppare le righe."));
        // Both headers go through headerClicked, so sorting state lives in sortColumn_ and
        // sortOrder_ rather than in each header.
        connect(v->header(), &QHeaderView::sectionClicked, this, [this, v](int c) { headerClicked(v->header(), c); });
    }
    // One selection model for both views: selecting a row in either highlights it across all seven
    // columns.
    view->setSelectionModel(frozenView->selectionModel());
    // Columns 0–2 are visible only in the frozen view and 3–6 only in the other, so together they
    // show each column once.
    for (int c = 0; c < ColumnCount; ++c) {
        frozenView->setColumnHidden(c, c >= FrozenColumns);
        view->setColumnHidden(c, c < FrozenColumns);
    }
    frozenView->setColumnWidth(Utente, 120);
    frozenView->setColumnWidth(CognomeNome, 200);
    frozenView->setColumnWidth(Host, 130);
    for (int c = DataIn; c < ColumnCount; ++c)
        view->setColumnWidth(c, 110);
    view->setRootIsDecorated(false);
    view->setIndentation(0);
    // The frozen view has no scrollbars of its own; its vertical position follows the other view
    // through the connections below.
    frozenView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozenView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // the two views move as one: rows, groups opened and closed, the current row
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, frozenView->verticalScrollBar(), &QScrollBar::setValue);
    connect(frozenView->verticalScrollBar(), &QScrollBar::valueChanged, view->verticalScrollBar(), &QScrollBar::setValue);
    connect(frozenView, &QTreeView::expanded, view, [this](const QModelIndex &i) { view->expand(i); });
    connect(frozenView, &QTreeView::collapsed, view, [this](const QModelIndex &i) { view->collapse(i); });
    connect(view, &QTreeView::expanded, frozenView, [this](const QModelIndex &i) { frozenView->expand(i); });
    connect(view, &QTreeView::collapsed, frozenView, [this](const QModelIndex &i) { frozenView->collapse(i); });
    for (QHeaderView *h : {frozenView->header(), view->header()}) {
        // A column resized in either header changes the frozen view's fixed width and the bands'
        // positions.
        connect(h, &QHeaderView::sectionResized, this, [this] {
            syncFrozenWidth();
            layoutBands();
        });
    }
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TRegisterPage::layoutBands);

    auto *grid = new QHBoxLayout;
    grid->setSpacing(0);
    grid->addWidget(frozenView);
    grid->addWidget(view, 1);
    box->addLayout(grid, 1);
    // Focus given to the page goes to the frozen view.
    setFocusProxy(frozenView);
    // the bands follow the views wherever the layout puts them
    frozenView->installEventFilter(this);
    view->installEventFilter(this);

    rebuild();
    syncFrozenWidth();
}

TRegisterPage::~TRegisterPage()
{
    // Closes the register that the constructor opened.
    if (dm_->IBqrLog->isOpen())
        dm_->IBqrLog->close();
}

// Fixes the frozen view's width to exactly its three columns plus frame. For example, with frame 1
// and widths 120+200+130 it is 452; with grouping and indentation 20 it is 472.
void TRegisterPage::syncFrozenWidth()
{
    // the room of the groups' open/close marks only while there are groups
    int width = frozenView->frameWidth() * 2 + (grouping_.isEmpty() ? 0 : frozenView->indentation());
    for (int c = 0; c < FrozenColumns; ++c)
        width += frozenView->columnWidth(c);
    frozenView->setFixedWidth(width);
}

void TRegisterPage::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    layoutBands();
}

// Each band is placed over its columns, clipped to the view's edges. If the entry columns have
// scrolled wholly off the left, right <= x and that band is hidden; part in sight shows only the
// part between viewLeft and viewRight.
void TRegisterPage::layoutBands()
{
    // the views' places in the band bar's own coordinates
    const int dx = -bandBar_->x();
    bands_[0]->setGeometry(frozenView->geometry().left() + dx, 0, frozenView->width(), bandBar_->height());
    QHeaderView *h = view->header();
    // The header's section positions are relative to the viewport, which sits inside the frame,
    // hence the added frameWidth.
    const int x0 = view->geometry().left() + dx + view->frameWidth();
    const int viewLeft = view->geometry().left() + dx, viewRight = view->geometry().right() + dx;
    const int spans[2][2] = {{DataIn, OraIn}, {DataOut, OraOut}};
    for (int b = 0; b < 2; ++b) {
        const int from = h->sectionViewportPosition(spans[b][0]);
        const int to = h->sectionViewportPosition(spans[b][1]) + h->sectionSize(spans[b][1]);
        // a band scrolled out of sight on the left keeps to the view
        const int x = std::max(x0 + from, viewLeft);
        const int right = std::min(x0 + to, viewRight);
        bands_[b + 1]->setGeometry(x, 0, std::max(0, right - x), bandBar_->height());
        bands_[b + 1]->setVisible(right > x);
    }
}

// A second click on the ascending column makes it descending. Any other click, including one on
// the descending column, sorts ascending.
void TRegisterPage::headerClicked(QHeaderView *header, int column)
{
    const Qt::SortOrder order =
        column == sortColumn_ && sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    sortByColumn(column, order);
    Q_UNUSED(header);
}

// The choice is stored so rebuild can sort again after regrouping. The sort indicator appears only
// on the header of the view where that column is visible; a column of -1 hides it on both.
void TRegisterPage::sortByColumn(int column, Qt::SortOrder order)
{
    sortColumn_ = column;
    sortOrder_ = order;
    // Within groups the proxy sorts each level on its own, so group rows reorder among themselves
    // and register rows among themselves.
    sorted->sort(column, order);
    for (QTreeView *v : {frozenView, view}) {
        const bool here = column >= 0 && !v->isColumnHidden(column);
        v->header()->setSortIndicatorShown(here);
        if (here)
            v->header()->setSortIndicator(column, order);
    }
}

// Drops out-of-range columns and repeats, keeping first-seen order: {3, 9, 3, 0} becomes {3, 0}. A
// list equal to the current grouping rebuilds nothing, so expansion and the current row stay.
void TRegisterPage::setGrouping(const QList<int> &columns)
{
    QList<int> clean;
    for (int c : columns)
        if (c >= 0 && c < ColumnCount && !clean.contains(c))
            clean << c;
    if (clean == grouping_)
        return;
    grouping_ = clean;
    rebuild();
}

// Recursive: at each level the rows are split by the text of grouping_[level], and each group is
// filled by a call for the next level. Past the last level the register rows themselves are
// appended, so with no grouping the model is flat.
void TRegisterPage::addRows(QStandardItem *parent, const QVector<int> &rows, int level)
{
    if (level < grouping_.size()) {
        // one group per value, in the order the values first come
        const int column = grouping_[level];
        // order keeps the groups in first-appearance order; since rows arrive in register order,
        // groups and their members keep that order until a sort.
        QList<QString> order;
        QHash<QString, QVector<int>> members;
        QHash<QString, QVariant> keys;
        for (int r : rows) {
            const QString text = cellText(rows_[r][column]);
            if (!members.contains(text)) {
                order << text;
                keys.insert(text, sortKey(rows_[r][column]));
            }
            members[text] << r;
        }
        for (const QString &text : std::as_const(order)) {
            QList<QStandardItem *> cells;
            // Caption like "Host remoto: (vuoto) (2)": the group caption, the value or "(vuoto)"
            // for an empty one, and the member count.
            auto *head = new QStandardItem(QStringLiteral("%1: %2 (%3)")
                                               .arg(groupCaptions()[column], text.isEmpty() ? QStringLiteral("(vuoto)") : text)
                                               .arg(members[text].size()));
            QFont bold = head->font();
            bold.setBold(true);
            head->setFont(bold);
            head->setData(true, GroupRole);
            cells << head;
            for (int c = 1; c < ColumnCount; ++c) {
                auto *empty = new QStandardItem;
                empty->setData(true, GroupRole);
                cells << empty;
            }
            // the group sorts by its value under any column
            for (QStandardItem *cell : std::as_const(cells))
                cell->setData(keys.value(text), SortRole);
            parent->appendRow(cells);
            addRows(head, members[text], level + 1);
        }
        return;
    }
    for (int r : rows) {
        QList<QStandardItem *> cells;
        for (int c = 0; c < ColumnCount; ++c) {
            auto *cell = new QStandardItem(cellText(rows_[r][c]));
            cell->setData(sortKey(rows_[r][c]), SortRole);
            cells << cell;
        }
        parent->appendRow(cells);
    }
}

// Throws away the whole model and builds it again from rows_, then reapplies what the new items
// need: spans, expansion, sort, current row, width and panel.
void TRegisterPage::rebuild()
{
    model_->removeRows(0, model_->rowCount());
    QVector<int> all(rows_.size());
    for (int r = 0; r < rows_.size(); ++r)
        all[r] = r;
    addRows(model_->invisibleRootItem(), all, 0);
    // a group's caption across the frozen band
    std::function<void(const QModelIndex &)> span = [&](const QModelIndex &parent) {
        for (int r = 0; r < sorted->rowCount(parent); ++r) {
            const QModelIndex i = sorted->index(r, 0, parent);
            if (i.data(GroupRole).toBool()) {
                frozenView->setFirstColumnSpanned(r, parent, true);
                span(i);
            }
        }
    };
    span(QModelIndex());
    // Every group starts open, in both views.
    frozenView->expandAll();
    view->expandAll();
    // The open/close marks appear only when there are groups, matching the indentation
    // syncFrozenWidth adds.
    frozenView->setRootIsDecorated(!grouping_.isEmpty());
    if (sortColumn_ >= 0)
        sorted->sort(sortColumn_, sortOrder_);
    if (sorted->rowCount() > 0)
        frozenView->setCurrentIndex(sorted->index(0, 0));
    syncFrozenWidth();
    rebuildPanel();
}

// Removes every chip and makes one per grouping level. A chip after the first is prefixed "› " to
// show nesting.
void TRegisterPage::rebuildPanel()
{
    while (QLayoutItem *item = chips_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList captions = groupCaptions();
    for (int i = 0; i < grouping_.size(); ++i) {
        const int column = grouping_[i];
        auto *chip = new QToolButton(groupPanel);
        chip->setObjectName(QStringLiteral("groupChip%1").arg(column));
        chip->setText((i > 0 ? QStringLiteral("› ") : QString()) + captions[column] + QStringLiteral("  ✕"));
        chip->setToolTip(QStringLiteral("Togli il raggruppamento per %1").arg(captions[column]));
        chip->setFocusPolicy(Qt::StrongFocus);
        // A click removes only that column, keeping the others' order. Focus moves to the menu
        // button, since rebuildPanel replaces every chip.
        connect(chip, &QToolButton::clicked, this, [this, column] {
            QList<int> rest = grouping_;
            rest.removeAll(column);
            setGrouping(rest);
            groupMenuButton->setFocus();
        });
        chips_->addWidget(chip);
    }
    panelHint_->setVisible(grouping_.isEmpty());
}

// Depth-first walk over the proxy, in the sorted order and with every group counted as open. Each
// level indents two spaces, so a register row inside one group starts with two spaces and its
// seven cells joined by " | ".
QStringList TRegisterPage::shownRows() const
{
    QStringList out;
    std::function<void(const QModelIndex &, int)> walk = [&](const QModelIndex &parent, int depth) {
        for (int r = 0; r < sorted->rowCount(parent); ++r) {
            const QModelIndex first = sorted->index(r, 0, parent);
            if (first.data(GroupRole).toBool()) {
                out << QString(depth * 2, QLatin1Char(' ')) + first.data().toString();
                walk(first, depth + 1);
                continue;
            }
            QStringList cells;
            for (int c = 0; c < ColumnCount; ++c)
                cells << sorted->index(r, c, parent).data().toString();
            out << QString(depth * 2, QLatin1Char(' ')) + cells.join(QStringLiteral(" | "));
        }
    };
    walk(QModelIndex(), 0);
    return out;
}

// Handles three cases: moves and resizes of the views re-lay the bands; drag and drop on the
// grouping panel; and mouse events on the header viewports, which start a column drag.
bool TRegisterPage::eventFilter(QObject *watched, QEvent *e)
{
    if ((watched == frozenView || watched == view) && (e->type() == QEvent::Resize || e->type() == QEvent::Move)) {
        layoutBands();
        return QWidget::eventFilter(watched, e);
    }
    // a header dragged onto the grouping panel
    if (watched == groupPanel) {
        if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
            auto *d = static_cast<QDropEvent *>(e);
            // Only drags carrying a column number are accepted; any other drag is left to the
            // panel's default handling.
            if (d->mimeData()->hasFormat(QString::fromLatin1(ColumnMime))) {
                d->acceptProposedAction();
                return true;
            }
        } else if (e->type() == QEvent::Drop) {
            auto *d = static_cast<QDropEvent *>(e);
            bool ok = false;
            // The dropped column goes through setGrouping, which ignores a column already grouped
            // or out of range.
            const int column = QString::fromLatin1(d->mimeData()->data(QString::fromLatin1(ColumnMime))).toInt(&ok);
            if (ok) {
                d->acceptProposedAction();
                setGrouping(grouping_ + QList<int>{column});
                return true;
            }
        }
        return QWidget::eventFilter(watched, e);
    }
    for (QTreeView *v : {frozenView, view}) {
        if (watched != v->header()->viewport())
            continue;
        // The cast is used only after the event type has been checked as a mouse press, move or
        // release.
        auto *m = static_cast<QMouseEvent *>(e);
        if (e->type() == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
            dragHeader_ = v->header();
            dragStart_ = m->position().toPoint();
            // logicalIndexAt gives -1 for a press past the last section, which stops any drag from
            // that press.
            dragColumn_ = v->header()->logicalIndexAt(dragStart_);
        } else if (e->type() == QEvent::MouseMove && (m->buttons() & Qt::LeftButton) && dragHeader_ == v->header() &&
                   dragColumn_ >= 0 &&
                   (m->position().toPoint() - dragStart_).manhattanLength() >= QApplication::startDragDistance()) {
            const int column = dragColumn_;
            // Cleared before the drag, so one press starts at most one drag.
            dragColumn_ = -1;
            auto *drag = new QDrag(v->header());
            auto *mime = new QMimeData;
            mime->setData(QString::fromLatin1(ColumnMime), QByteArray::number(column));
            drag->setMimeData(mime);
            // The drag image is the dragged section as drawn in the header.
            QPixmap picture(v->header()->sectionSize(column), v->header()->height());
            picture.fill(Qt::transparent);
            v->header()->render(&picture, QPoint(), QRegion(v->header()->sectionViewportPosition(column), 0,
                                                            v->header()->sectionSize(column), v->header()->height()));
            drag->setPixmap(picture);
            // exec blocks until the drop or cancel; the synthetic release that follows ends the
            // header's press.
            drag->exec(Qt::CopyAction);
            // the header saw the press but not its release: a release outside every section
            // leaves it without a click to sort
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-10, -10), QPointF(-10, -10), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(v->header()->viewport(), &release);
            dragHeader_ = nullptr;
            // Returning true keeps the header from seeing this move as well.
            return true;
        } else if (e->type() == QEvent::MouseButtonRelease) {
            dragHeader_ = nullptr;
            dragColumn_ = -1;
        }
    }
    return QWidget::eventFilter(watched, e);
}
