#pragma once
// An editable dataset over one table: a select statement, a key, a generator, an optional
// master; rows, a current row, the states browse / edit / insert with an edit buffer, and the
// generated insert / update / delete / refresh statements of one fixed shape. Every dataset
// shares the data module's one connection and transaction.

#include "data/firebird/fbapi.h"

#include <QObject>
#include <QStringList>
#include <QVector>

#include <memory>

class Dataset : public QObject {
    Q_OBJECT

public:
    enum class State { Inactive, Browse, Edit, Insert };
    // Why a post of a row that another workstation deleted meanwhile fails.
    static const char *const RowDeletedText;

    struct Definition {
        QString name;        // the component name, e.g. IBttRUOLO
        QString selectSql;   // may name parameters, e.g. :ANNUALITA_ID
        QString table;       // the table the generated statements write
        QString keyField;
        QString generator;   // empty: the key is given by whoever appends
        bool readOnly = false;
    };

    Dataset(const Definition &def, QObject *parent = nullptr);
    ~Dataset() override;

    const QString &name() const { return def_.name; }
    const Definition &definition() const { return def_; }
    void setSelectSql(const QString &sql);   // only while closed

    // A list too large to hold keeps only its keys (a whole number), in the order of a statement
    // of its own, "select KEY from ... [order by ...]" with the select's parameters; the rows
    // are read by pages of keys as they are shown, and only so many pages are kept. The select
    // then gives only the columns. Empty: every row fetched is kept (the default).
    void setKeyStatement(const QString &sql);   // only while closed
    const QString &keyStatement() const { return keySql_; }
    bool isKeyset() const { return !keySql_.isEmpty(); }
    // Rows a page holds and pages kept (tests make them tiny).
    void setPaging(int pageRows, int pagesKept);
    // Reads the keys again in another order (a statement of the same form), the first row
    // current; kept across a close and open, until setKeyStatement.
    void reorder(const QString &keySql);
    // The list's connection and transaction, for statements that go with it.
    fb::Connection *connection() const { return conn_; }
    fb::Transaction *transaction() const { return tr_; }

    // The database this dataset reads and writes; set by the data module.
    void setDatabase(fb::Connection *conn, fb::Transaction *tr);

    // A detail follows its master: whenever the master's current row changes it re-reads with
    // the master's key as the parameter of that name, and a new row takes that key. Its
    // statements stay prepared from one master row to the next.
    void setMaster(Dataset *master, const QString &paramName);
    Dataset *master() const { return master_; }
    static void setCopyMasterKeyToNewRows(bool on);   // switched on for the whole program at start

    // Parameters of the select that no master supplies.
    void setParam(const QString &name, const QVariant &value);
    // What the select's parameter of that name is given: the master's key, or setParam's value.
    QVariant paramValue(const QString &name) const;

    void open();
    void close();
    bool isOpen() const { return state_ != State::Inactive; }
    State state() const { return state_; }
    bool isEditing() const { return state_ == State::Edit || state_ == State::Insert; }

    // Rows come from the server in batches of this many as they are needed (0: all at open).
    void setFetchBatch(int rows) { batch_ = rows; }
    int fetchBatch() const { return batch_; }
    bool canFetchMore() const;
    int fetchMore(int rows);   // answers how many arrived
    void fetchAll();

    int recordCount() const { return isKeyset() ? int(keys_.size()) : int(rows_.size()); }   // the rows fetched so far
    bool isEmpty() const { return recordCount() == 0; }
    int currentIndex() const { return current_; }   // -1 when empty
    bool moveTo(int index);                          // posts nothing: cancel or post first
    void first() { moveTo(0); }
    void last() { moveTo(recordCount() - 1); }
    bool next();
    bool prior();
    // Moves to the first row whose field equals value (texts optionally without regard to case).
    bool locate(const QString &field, const QVariant &value, Qt::CaseSensitivity cs = Qt::CaseSensitive);
    // The key of a stored row (keyset or not).
    QVariant keyAt(int index) const;

    const QStringList &fieldNames() const { return fields_; }
    int fieldIndex(const QString &field) const;      // -1 when absent
    // The current row; in edit or insert state, the edit buffer.
    QVariant value(const QString &field) const;
    QVariant value(int row, int column) const;       // the stored rows, for grids
    QVariant storedValue(int row, int column) const; // as fetched or posted, never the edit buffer
    // Only in edit or insert state. An empty text is stored as null.
    void setValue(const QString &field, const QVariant &value);

    void append();   // insert state; draws the generator, copies the master's key
    void edit();     // edit state on the current row
    // Writes the buffer; on failure the state stays as it was and the error escapes. An edit of
    // a row that another workstation has deleted meanwhile fails with RowDeletedText.
    void post();
    void cancel();   // drops the buffer (and the row appended)
    void remove();   // deletes the current row; one deleted meanwhile elsewhere just leaves the list
    void refreshCurrent();   // re-reads the current row from the database

    QString insertSql() const;
    QString updateSql() const;
    QString deleteSql() const;
    QString refreshSql() const;

signals:
    void rowsAboutToBeInserted(int first, int last);   // fetched rows about to join the list
    void rowsInserted();
    void opened();
    void closed();
    void currentChanged(int index);
    void rowChanged(int index);     // a stored row changed (post, refresh)
    void rowsReset();               // rows appended or removed, dataset reopened
    void stateChanged(Dataset::State state);

private:
    void requireOpen() const;
    void requireEditing() const;
    void setState(State s);
    void onMasterChanged();
    void releaseStatements();
    QVariant masterKey() const;
    fb::Row readRowByKey(const QVariant &key);
    // a stored row, whichever way the list keeps them
    const fb::Row &rowAt(int index) const;
    void storeRow(int index, const fb::Row &row);
    void removeRowAt(int index);
    void executeSelect(fb::Statement *q);
    // the keys of a key statement just executed, as many as a batch
    QVector<qint64> firstKeys(fb::Statement *q) const;
    const fb::Row *loadPage(int page) const;
    void dropPages() const { pages_.clear(); }

    Definition def_;
    fb::Connection *conn_ = nullptr;
    fb::Transaction *tr_ = nullptr;
    Dataset *master_ = nullptr;
    QString masterParam_;
    QHash<QString, QVariant> params_;

    QStringList fields_;
    int keyColumn_ = -1;
    QVector<fb::Row> rows_;
    int current_ = -1;
    State state_ = State::Inactive;
    fb::Row buffer_;
    QVariant oldKey_;

    // prepared on first use, kept while the dataset is open and across its master's moves
    std::unique_ptr<fb::Statement> insert_, update_, delete_, refresh_, generator_;
    // the select, its cursor open while rows remain to fetch
    std::unique_ptr<fb::Statement> select_;
    bool keepStatements_ = false;   // a close that the reopen for the master's next row follows
    int batch_ = 0;
    int localTail_ = 0;   // rows appended here since open, kept after the fetched ones

    // keyset mode
    QString keySql_;
    QString fieldsSql_;   // the select fields_ were read from, while its statements are kept
    QVector<qint64> keys_;
    struct Page {
        QVector<fb::Row> rows;
        quint64 used = 0;
    };
    mutable QHash<int, Page> pages_;
    mutable quint64 clock_ = 0;
    mutable std::unique_ptr<fb::Statement> page_;
    int pageRows_ = 128;
    int pagesKept_ = 48;
    fb::Row emptyRow_;
};
