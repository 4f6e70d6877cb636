#pragma once
// Shows any dataset in a grid: one column per field, dates as dd/MM/yyyy.

#include "data/dataset.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <functional>

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetModel(Dataset *dataset, QObject *parent = nullptr);

    Dataset *dataset() const { return dataset_; }
    // Only these fields, in this order (all of them when empty).
    void setColumns(const QStringList &fields);
    int fieldOfColumn(int column) const;
    // Captions for fields; a field without one shows its name.
    void setCaption(const QString &field, const QString &caption);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Rows arrive from the server as the view needs them.
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    static QString displayText(const QVariant &v);

    // Sorting by a column is the dataset's to do (a statement with that order); without a
    // sorter the model does not sort.
    using Sorter = std::function<void(const QString &field, Qt::SortOrder order)>;
    void setSorter(Sorter sorter) { sorter_ = std::move(sorter); }
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    QPointer<Dataset> dataset_;
    QHash<QString, QString> captions_;
    QStringList columns_;
    Sorter sorter_;
};
