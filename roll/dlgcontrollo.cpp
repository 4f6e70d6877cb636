/*
 * Shows the year's check as a tree: each problem group is a top-level row with a bold heading, and
 * each finding is a child row whose first cell carries the record's id. check runs
 * yearcheck::checkYear, keeps the outcome unless the run was stopped and passes its blocking
 * records to yearglance::rememberCheck. showOutcome groups consecutive findings by heading.
 * currentRecord gives an id only on a child row, and that drives "Apri", the double-click and
 * Enter.
 */
#include "dlgcontrollo.h"

#include "roll/yearglance.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStandardItemModel>
#include <QTreeView>

namespace {
// The record's key on a record's row; a group's row has none.
constexpr int RecordRole = Qt::UserRole + 1;
}  // namespace

TdlgControllo::TdlgControllo(Tdm *dm, const Annuality &year, QWidget *parent)
    : ResultsDialog(dm, year, QStringLiteral("Controlla annualità %1").arg(year.year), parent)
{
    setObjectName(QStringLiteral("dlgControllo"));
    model_ = new QStandardItemModel(0, 3, this);
    model_->setHorizontalHeaderLabels(
        {QStringLiteral("Problema / Cod. Fiscale - P. IVA"), QStringLiteral("Nominativo"), QStringLiteral("Dettaglio")});
    list = new QTreeView(this);
    list->setObjectName(QStringLiteral("list"));
    list->setModel(model_);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAlternatingRowColors(true);
    list->setUniformRowHeights(true);
    // Widths of the problem and name columns; the detail column keeps the header's default.
    list->header()->resizeSection(0, 420);
    list->header()->resizeSection(1, 260);
    list->installEventFilter(this);
    setBody(list);
    connect(list, &QTreeView::doubleClicked, this, [this](const QModelIndex &at) {
        // Only child rows have a valid parent; a double-click on a group heading opens nothing.
        if (at.parent().isValid())
            apri();
    });
    // "Apri" only on a record's row
    connect(list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { aApri->setEnabled(currentRecord() > 0); });
    aApri->setEnabled(false);
}

bool TdlgControllo::check(Progress *progress)
{
    yearcheck::Outcome result = yearcheck::checkYear(*dm_, year_, progress);
    if (result.kind == yearcheck::Outcome::Kind::Stopped)
        return false;
    outcome_ = std::move(result);
    // Called only after a completed run, so a stopped check leaves the remembered figures
    // unchanged.
    yearglance::rememberCheck(*dm_, year_, outcome_.blockingRecords());
    return true;
}

void TdlgControllo::clearOutcome()
{
    outcome_ = yearcheck::Outcome{};
    model_->removeRows(0, model_->rowCount());
}

void TdlgControllo::showOutcome()
{
    model_->removeRows(0, model_->rowCount());
    QString text = yearcheck::summaryText(outcome_);
    if (outcome_.findings.isEmpty())
        text += QStringLiteral(". Nessun problema rilevato.");
    summary->setText(text);

    // the groups in the order of the outcome (the blocking ones first)
    struct Group {
        QString heading;
        bool blocking = false;
        QList<const yearcheck::Finding *> findings;
    };
    QList<Group> groups;
    // A new group starts whenever the heading differs from the previous finding's, and its
    // blocking flag comes from that first finding: headings A, A, B, A give groups A(2), B(1),
    // A(1).
    for (const yearcheck::Finding &f : outcome_.findings) {
        if (groups.isEmpty() || groups.last().heading != f.group)
            groups.push_back({f.group, f.blocking, {}});
        // These pointers go into outcome_.findings and are used only inside this method, while
        // outcome_ stays unchanged.
        groups.last().findings << &f;
    }

    QFont bold = list->font();
    bold.setBold(true);
    for (const Group &g : groups) {
        // the heading across the whole row, its count and kind in front where nothing cuts them
        auto *head = new QStandardItem(QStringLiteral("%1 record%2 - %3")
                                           .arg(g.findings.size())
                                           .arg(g.blocking ? QStringLiteral(", bloccante") : QString(), g.heading));
        head->setFont(bold);
        if (g.blocking)
            head->setForeground(QColor(0xB0, 0x00, 0x00));
        head->setToolTip(g.heading);
        for (const yearcheck::Finding *f : g.findings) {
            auto *code = new QStandardItem(f->fiscalCode);
            code->setData(f->recordId, RecordRole);
            auto *detail = new QStandardItem(f->detail());
            head->appendRow({code, new QStandardItem(f->name), detail});
        }
        model_->appendRow({head, new QStandardItem, new QStandardItem});
        // The heading spans all three columns, so the two empty items on its row never show.
        list->setFirstColumnSpanned(model_->rowCount() - 1, QModelIndex(), true);
    }
    // a short list opens whole; a long one shows its groups
    if (outcome_.findings.size() <= 200)
        list->expandAll();
    // The first row is always a group heading, so currentRecord is 0 here and "Apri" starts
    // disabled.
    if (model_->rowCount() > 0)
        list->setCurrentIndex(model_->index(0, 0));
    aApri->setEnabled(currentRecord() > 0);
}

qint64 TdlgControllo::currentRecord() const
{
    const QModelIndex at = list->currentIndex();
    // Group rows and no selection give 0; otherwise column 0 of the same row under the same parent
    // gives the id, whichever column is current.
    if (!at.isValid() || !at.parent().isValid())
        return 0;
    return model_->index(at.row(), 0, at.parent()).data(RecordRole).toLongLong();
}

QString TdlgControllo::writeXls(const QString &path) const { return yearcheck::writeXls(outcome_, year_.year, path); }

QString TdlgControllo::xlsFileName(const QString &folder, const QDateTime &when) const
{
    return yearcheck::xlsFileName(folder, year_.year, when);
}

bool TdlgControllo::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == list && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            const QModelIndex at = list->currentIndex();
            // Enter on a group heading opens or closes it, and on a finding opens its record;
            // either way the key is consumed.
            if (at.isValid() && !at.parent().isValid())
                list->setExpanded(at.siblingAtColumn(0), !list->isExpanded(at.siblingAtColumn(0)));
            else
                apri();
            return true;
        }
    }
    return ResultsDialog::eventFilter(watched, e);
}
