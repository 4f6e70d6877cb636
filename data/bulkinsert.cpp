/*
 * Writes rows into one table through prepared statements whose key column is filled by GEN_ID
 * inside the SQL. The constructor checks the target, raises rowsPerStatement to at least 1 and
 * prepares the one-row INSERT at once. With rowsPerStatement above 1, add() copies each row into
 * pending_, and a full batch goes out through an EXECUTE BLOCK that writeBatch() prepares on first
 * use. flush() sends a partly filled batch through the one-row INSERT, row by row; written_ counts
 * rows executed and queued_ the rows still held.
 */
#include "bulkinsert.h"

#include <algorithm>

namespace {

// Only an empty QString counts as blank here; add() turns it into a null parameter, and values of
// other types go through as given.
bool isBlankText(const QVariant &v) { return v.typeId() == QMetaType::QString && v.toString().isEmpty(); }

}  // namespace

BulkInsert::BulkInsert(fb::Connection &conn, fb::Transaction &tr, const Target &target)
    : conn_(conn), tr_(tr), target_(target), columnCount_(int(target.columns.size()))
{
    if (target_.table.isEmpty() || target_.keyField.isEmpty() || target_.generator.isEmpty())
        throw fb::Error::client(QStringLiteral("Inserimento in blocco: tabella, chiave o generatore mancanti"));
    // The key is written by GEN_ID, so it cannot also be one of the columns add() fills; names are
    // compared without regard to case.
    if (target_.columns.contains(target_.keyField, Qt::CaseInsensitive))
        throw fb::Error::client(QStringLiteral("Inserimento in blocco: la chiave %1 viene dal generatore").arg(target_.keyField));
    target_.rowsPerStatement = std::max(1, target_.rowsPerStatement);
    single_ = std::make_unique<fb::Statement>(conn_, tr_);
    single_->prepare(insertSql(), fb::Statement::Markers::AsWritten);
    // pending_ holds a whole batch flat, row r's column c at r * columnCount_ + c: 3 columns and
    // 50 rows give 150 slots.
    if (target_.rowsPerStatement > 1)
        pending_ = fb::Row(target_.rowsPerStatement * columnCount_);
}

BulkInsert::~BulkInsert() = default;

QString BulkInsert::insertSql() const
{
    QStringList markers;
    for (int c = 0; c < columnCount_; ++c)
        markers << QStringLiteral("?");
    QStringList names{target_.keyField};
    names << target_.columns;
    // The generator call goes first to match names, which also starts with the key: for columns A,
    // B this gives insert into T (KEY, A, B) values (GEN_ID(G, 1), ?, ?).
    markers.prepend(QStringLiteral("GEN_ID(%1, 1)").arg(target_.generator));
    return QStringLiteral("insert into %1 (%2) values (%3)")
        .arg(target_.table, names.join(QLatin1String(", ")), markers.join(QLatin1String(", ")));
}

QString BulkInsert::blockSql(int rows) const
{
    // The block's input parameters take the columns' own types, so the server converts each
    // value as it would for the one-row INSERT.
    QStringList params, body;
    QStringList names{target_.keyField};
    names << target_.columns;
    const QString insert = QStringLiteral("insert into %1 (%2) values (GEN_ID(%3, 1), ")
                               .arg(target_.table, names.join(QLatin1String(", ")), target_.generator);
    for (int r = 0; r < rows; ++r) {
        QStringList vars;
        for (int c = 0; c < columnCount_; ++c) {
            // Variables are named by row and column, P0_0 to P1_2 for two rows of three columns,
            // so each is unique in the block and bound by position in the order declared.
            const QString var = QStringLiteral("P%1_%2").arg(r).arg(c);
            params << QStringLiteral("%1 type of column %2.%3 = ?").arg(var, target_.table, target_.columns[c]);
            vars << QLatin1Char(':') + var;
        }
        body << insert + vars.join(QLatin1String(", ")) + QStringLiteral(");");
    }
    return QStringLiteral("execute block (%1)\nas\nbegin\n%2\nend")
        .arg(params.join(QLatin1String(",\n")), body.join(QLatin1Char('\n')));
}

void BulkInsert::add(const fb::Row &values)
{
    if (values.size() != columnCount_)
        throw fb::Error::client(QStringLiteral("Inserimento in blocco: %1 valori per %2 colonne").arg(values.size()).arg(columnCount_));
    if (target_.rowsPerStatement == 1) {
        for (int c = 0; c < columnCount_; ++c)
            single_->setParam(c, isBlankText(values[c]) ? QVariant() : values[c]);
        single_->execute();
        ++written_;
        return;
    }
    // base is the first slot of the next row: with 4 columns and 2 rows already queued, the row
    // fills slots 8 to 11.
    const int base = queued_ * columnCount_;
    for (int c = 0; c < columnCount_; ++c)
        pending_[base + c] = isBlankText(values[c]) ? QVariant() : values[c];
    if (++queued_ == target_.rowsPerStatement)
        writeBatch();
}

void BulkInsert::flush()
{
    // block_ is prepared for exactly rowsPerStatement rows, so a short batch goes through the
    // one-row INSERT instead.
    if (queued_ > 0)
        writeSingles();
}

void BulkInsert::writeBatch()
{
    if (!block_) {
        auto s = std::make_unique<fb::Statement>(conn_, tr_);
        s->prepare(blockSql(target_.rowsPerStatement), fb::Statement::Markers::AsWritten);
        block_ = std::move(s);
    }
    for (int i = 0; i < pending_.size(); ++i)
        block_->setParam(i, pending_[i]);
    block_->execute();
    // The counters move only after execute() returns; a failure leaves them as they were.
    written_ += queued_;
    queued_ = 0;
}

void BulkInsert::writeSingles()
{
    // A batch that never filled: its rows one at a time, in their order.
    const int rows = queued_;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columnCount_; ++c)
            single_->setParam(c, pending_[r * columnCount_ + c]);
        single_->execute();
        ++written_;
    }
    queued_ = 0;
}
