/*
 * Adapts a Dataset to Qt's table model. The dataset's signals are relayed as the model's reset,
 * insert and change notifications, and rows are pulled in batches through canFetchMore and
 * fetchMore as the view scrolls. Columns are either all of the dataset's fields in their order, or
 * the upper-cased list given to setColumns, which fieldOfColumn maps to field indexes. Captions
 * are keyed the same upper-cased way. Sorting is handed, with the field's name, to the sorter
 * callback.
 */
#include "datasetmodel.h"

#include <QDate>
#include <QDateTime>

// The insert pair brackets the dataset's own insertion: beginInsertRows runs on the about-to
// signal and endInsertRows after, so the view sees the row count change only between the two. A
// negative row in rowChanged is ignored.
DatasetModel::DatasetModel(Dataset *dataset, QObject *parent) : QAbstractTableModel(parent), dataset_(dataset)
{
    connect(dataset, &Dataset::rowsReset, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(dataset, &Dataset::rowsAboutToBeInserted, this,
            [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    connect(dataset, &Dataset::rowsInserted, this, [this] { endInsertRows(); });
    connect(dataset, &Dataset::rowChanged, this, [this](int row) {
        if (row >= 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
}

void DatasetModel::setCaption(const QString &field, const QString &caption)
{
    // Keys are upper-cased like the entries of columns_, so a caption set as "nome" matches the
    // column "NOME". Every section is marked changed; std::max keeps the range at 0..0 when there
    // are no columns.
    captions_.insert(field.toUpper(), caption);
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
}

bool DatasetModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && dataset_ && dataset_->canFetchMore();
}

void DatasetModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || !dataset_)
        return;
    // keys alone are cheap: a list that keeps only them takes many at a time
    const int batch = dataset_->fetchBatch();
    // For example, a batch of 50 fetches 800 rows on a keyset list (50 * 16) and 256 otherwise. A
    // batch of 0 still fetches 16 or 256.
    dataset_->fetchMore(dataset_->isKeyset() ? std::max(batch, 1) * 16 : std::max(batch, 256));
}

void DatasetModel::sort(int column, Qt::SortOrder order)
{
    if (!sorter_ || !dataset_)
        return;
    // A negative column sends an empty field name to the sorter. A column that maps to -1 also
    // gives an empty name, since value() out of range returns an empty QString.
    const QString field = column < 0 ? QString() : dataset_->fieldNames().value(fieldOfColumn(column));
    sorter_(field, order);
}

void DatasetModel::setColumns(const QStringList &fields)
{
    beginResetModel();
    columns_.clear();
    for (const QString &f : fields)
        columns_ << f.toUpper();
    endResetModel();
}

int DatasetModel::fieldOfColumn(int column) const
{
    if (!dataset_)
        return -1;
    // With no column list, the view's column is the field index itself. Otherwise the named field
    // is looked up, and a column past the list looks up an empty name.
    return columns_.isEmpty() ? column : dataset_->fieldIndex(columns_.value(column));
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !dataset_ ? 0 : dataset_->recordCount();
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !dataset_)
        return 0;
    return columns_.isEmpty() ? dataset_->fieldNames().size() : columns_.size();
}

QString DatasetModel::displayText(const QVariant &v)
{
    // Null and invalid values show as empty text.
    if (v.isNull() || !v.isValid())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    default: return v.toString();
    }
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!dataset_ || !index.isValid())
        return QVariant();
    // The value is read for every role asked, even roles that are then answered with nothing.
    const QVariant v = dataset_->value(index.row(), fieldOfColumn(index.column()));
    if (role == Qt::DisplayRole)
        return displayText(v);
    if (role == Qt::EditRole)
        return v;
    // Only integers and doubles align right. Text, dates and every other type keep the view's
    // default alignment.
    if (role == Qt::TextAlignmentRole) {
        const int t = v.typeId();
        if (t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::Double)
            return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return QVariant();
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !dataset_)
        return QVariant();
    // The vertical header numbers rows from 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    // captions_.value falls back to the field's own name when it has no caption.
    const QString field = columns_.isEmpty() ? dataset_->fieldNames().value(section) : columns_.value(section);
    return captions_.value(field, field);
}
