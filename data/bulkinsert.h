#pragma once
// Many rows into one table through statements prepared once: the way the copy of a year and
// the imports write. Each row's key comes from the table's generator inside the statement;
// nothing is read back and no dataset hears of the rows, so whoever shows the table reopens it
// once at the end. Through a server several rows go in one EXECUTE BLOCK, saving round trips;
// the embedded engine has none to save and takes one INSERT per row.
//
//     auto writer = dm.bulkInsert(QStringLiteral("RUOLO"), columns);
//     for (...) writer->add(values);   // in the order of columns
//     writer->flush();                 // before the commit
//
// Every row goes into the transaction the writer was made on; a roll back there undoes them.

#include "data/firebird/fbapi.h"

#include <QString>
#include <QStringList>

#include <memory>

class BulkInsert {
public:
    struct Target {
        QString table;
        QString keyField;      // filled by GEN_ID(generator, 1)
        QString generator;
        QStringList columns;   // what add() gives, in its order; never the key
        int rowsPerStatement = 1;   // above 1: that many rows in each EXECUTE BLOCK
    };

    BulkInsert(fb::Connection &conn, fb::Transaction &tr, const Target &target);
    ~BulkInsert();
    BulkInsert(const BulkInsert &) = delete;
    BulkInsert &operator=(const BulkInsert &) = delete;

    // Queues one row, values in the order of the columns; an empty text is stored as null.
    // A full batch is written at once, and its failure escapes from here.
    void add(const fb::Row &values);
    // Writes the rows still queued.
    void flush();

    int rowsPerStatement() const { return target_.rowsPerStatement; }
    int written() const { return written_; }   // rows sent to the server
    int queued() const { return queued_; }     // rows held for the next batch

    // The statements, as prepared: one row, and several rows when rowsPerStatement > 1.
    QString insertSql() const;
    QString blockSql(int rows) const;

private:
    void writeBatch();
    void writeSingles();

    fb::Connection &conn_;
    fb::Transaction &tr_;
    Target target_;
    int columnCount_ = 0;
    std::unique_ptr<fb::Statement> single_, block_;
    fb::Row pending_;   // rowsPerStatement rows of values, one after the other
    int queued_ = 0;
    int written_ = 0;
};
