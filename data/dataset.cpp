/*
 * Keeps the rows of one select for browsing and editing, in one of two modes. Plain mode holds
 * whole rows in rows_; when isKeyset(), the cursor yields only keys into keys_, and rows are read
 * a page at a time by key into pages_, which keeps at most pagesKept_ pages and evicts the least
 * recently used. Rows arrive in batches through fetchMore() as they are reached. Edits go through
 * buffer_: append() or edit() fill it, post() writes it with an INSERT or UPDATE built from the
 * fields and reads the stored row back, and cancel() drops it. Rows appended here form a tail of
 * localTail_ entries at the end, which later fetches insert before. A master dataset's current row
 * can feed one parameter, and the detail reopens when it changes.
 */
#include "dataset.h"

#include <QSet>

#include <limits>

namespace {
// Shared by every Dataset: when set, append() copies the master's key into the new row's master
// column if that column is blank.
bool copyMasterKey = false;

const char *const RowGoneText = "Record non trovato: potrebbe essere stato eliminato da un altro utente.";

bool isBlankValue(const QVariant &v)
{
    // Null, invalid and empty text all count as blank; setValue() stores each of them as a null
    // QVariant.
    return v.isNull() || !v.isValid() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}
}  // namespace

const char *const Dataset::RowDeletedText =
    "Il record è stato eliminato da un altro utente: non è stato possibile salvarlo.";

void Dataset::setCopyMasterKeyToNewRows(bool on) { copyMasterKey = on; }

Dataset::Dataset(const Definition &def, QObject *parent) : QObject(parent), def_(def)
{
    setObjectName(def.name);
}

Dataset::~Dataset() = default;

void Dataset::setSelectSql(const QString &sql)
{
    if (isOpen())
        throw fb::Error::client(QStringLiteral("%1: dataset aperto").arg(def_.name));
    def_.selectSql = sql;
}

void Dataset::setKeyStatement(const QString &sql)
{
    if (isOpen())
        throw fb::Error::client(QStringLiteral("%1: dataset aperto").arg(def_.name));
    keySql_ = sql;
}

void Dataset::setPaging(int pageRows, int pagesKept)
{
    pageRows_ = std::max(1, pageRows);
    pagesKept_ = std::max(1, pagesKept);
    // page_ was prepared with one marker per row of a page, so a new page size needs it prepared
    // again; pages read at the old size are dropped.
    page_.reset();
    dropPages();
}

void Dataset::setDatabase(fb::Connection *conn, fb::Transaction *tr)
{
    close();
    conn_ = conn;
    tr_ = tr;
}

void Dataset::setMaster(Dataset *master, const QString &paramName)
{
    // Only the connections this dataset made to the old master are removed.
    if (master_)
        disconnect(master_, nullptr, this, nullptr);
    master_ = master;
    masterParam_ = paramName.toUpper();
    if (master_) {
        connect(master_, &Dataset::currentChanged, this, &Dataset::onMasterChanged);
        // A change to the master's current row, such as its key after a post, reopens the detail;
        // changes to other master rows don't.
        connect(master_, &Dataset::rowChanged, this, [this](int index) {
            if (index == master_->currentIndex())
                onMasterChanged();
        });
        connect(master_, &Dataset::closed, this, &Dataset::onMasterChanged);
    }
}

void Dataset::setParam(const QString &name, const QVariant &value) { params_.insert(name.toUpper(), value); }

QVariant Dataset::paramValue(const QString &name) const
{
    const QString p = name.toUpper();
    // The master parameter comes from the master's current row, whatever setParam() stored under
    // that name.
    return master_ && p == masterParam_ ? masterKey() : params_.value(p);
}

QVariant Dataset::masterKey() const
{
    // Null when there is no master, when it is closed or when it has no rows, so the detail then
    // opens with a null key.
    if (!master_ || !master_->isOpen() || master_->isEmpty())
        return QVariant();
    return master_->value(masterParam_);
}

void Dataset::onMasterChanged()
{
    if (!isOpen())
        return;
    // The master key in use has changed: drop any pending edit and read the detail again,
    // with the statements already prepared: the same select and table, another key.
    if (isEditing())
        cancel();
    if (!master_ || !master_->isOpen()) {
        close();
        return;
    }
    // With keepStatements_ set, close() only closes the cursor, so open() finds select_ prepared
    // with the same SQL and reuses it.
    keepStatements_ = true;
    close();
    keepStatements_ = false;
    try {
        open();
    } catch (...) {
        // After a failed reopen the kept statements are freed, so the next open prepares them
        // anew.
        releaseStatements();
        throw;
    }
}

void Dataset::releaseStatements()
{
    insert_.reset();
    update_.reset();
    delete_.reset();
    refresh_.reset();
    generator_.reset();
    select_.reset();
    page_.reset();
    fieldsSql_.clear();
}

void Dataset::requireOpen() const
{
    if (!isOpen())
        throw fb::Error::client(QStringLiteral("%1: dataset chiuso").arg(def_.name));
}

void Dataset::requireEditing() const
{
    if (!isEditing())
        throw fb::Error::client(QStringLiteral("%1: dataset non in modifica").arg(def_.name));
}

void Dataset::setState(State s)
{
    if (state_ == s)
        return;
    state_ = s;
    emit stateChanged(s);
}

void Dataset::open()
{
    if (isOpen())
        return;
    if (!conn_ || !tr_)
        throw fb::Error::client(QStringLiteral("%1: nessun database").arg(def_.name));
    // Kept from the master's last row, or prepared now (again after a reconnect, which frees
    // every statement's handle).
    const QString &cursorSql = isKeyset() ? keySql_ : def_.selectSql;
    // select_ is prepared again when missing, unprepared or holding other SQL; every other
    // statement goes too, since they were built from the fields of the earlier select.
    if (!select_ || !select_->isPrepared() || select_->sql() != cursorSql) {
        releaseStatements();
        select_ = std::make_unique<fb::Statement>(*conn_, *tr_);
        select_->prepare(cursorSql);
    }
    QStringList fields;
    // The keyset cursor gives only keys, so the field names come from preparing the full select
    // without running it; fieldsSql_ records which select fields_ belongs to.
    if (isKeyset() && fieldsSql_ == def_.selectSql) {
        fields = fields_;   // the same select as at the last open, its statements kept since
    } else if (isKeyset()) {
        // the columns the select would give, without running it
        fb::Statement shape(*conn_, *tr_);
        shape.prepare(def_.selectSql);
        for (int i = 0; i < shape.columnCount(); ++i)
            fields << shape.columnName(i).toUpper();
        // The key must be among the columns, since pages are read and matched by it.
        if (!fields.contains(def_.keyField.toUpper()))
            throw fb::Error::client(QStringLiteral("%1: la chiave %2 non è fra le colonne").arg(def_.name, def_.keyField));
    }
    fb::Statement *q = select_.get();
    executeSelect(q);
    if (!isKeyset())
        for (int i = 0; i < q->columnCount(); ++i)
            fields << q->columnName(i).toUpper();
    QVector<fb::Row> rows;
    QVector<qint64> keys;
    if (isKeyset()) {
        keys = firstKeys(q);
    } else {
        // A batch_ of 0 or less reads every row now.
        const int first = batch_ > 0 ? batch_ : std::numeric_limits<int>::max();
        while (rows.size() < first && q->fetch())
            rows << q->row();
    }
    fieldsSql_ = isKeyset() ? def_.selectSql : QString();

    // page_ selects fields_ by name, so different fields need it prepared again.
    if (fields_ != fields)
        page_.reset();
    fields_ = fields;
    keyColumn_ = fields_.indexOf(def_.keyField.toUpper());
    emptyRow_ = fb::Row(fields_.size());
    rows_ = std::move(rows);
    keys_ = std::move(keys);
    dropPages();
    localTail_ = 0;
    // Opens on the first row, or on -1 when there are no rows.
    current_ = recordCount() == 0 ? -1 : 0;
    setState(State::Browse);
    emit opened();
    emit rowsReset();
    emit currentChanged(current_);
}

void Dataset::executeSelect(fb::Statement *q)
{
    for (const QString &p : q->paramNames())
        q->setParam(p, paramValue(p));
    q->execute();
}

QVector<qint64> Dataset::firstKeys(fb::Statement *q) const
{
    QVector<qint64> keys;
    const int first = batch_ > 0 ? batch_ : std::numeric_limits<int>::max();
    // Each key is taken from the cursor's first column.
    while (keys.size() < first && q->fetch())
        keys << q->value(0).toLongLong();
    return keys;
}

void Dataset::reorder(const QString &keySql)
{
    requireOpen();
    if (!isKeyset())
        throw fb::Error::client(QStringLiteral("%1: elenco senza chiavi").arg(def_.name));
    // A pending edit is saved first, since the current row moves to the first place in the new
    // order.
    if (isEditing())
        post();
    auto q = std::make_unique<fb::Statement>(*conn_, *tr_);
    q->prepare(keySql);
    executeSelect(q.get());
    QVector<qint64> keys = firstKeys(q.get());
    // The new cursor replaces select_ only after it has run, so a failing keySql leaves the old
    // order in place.
    select_ = std::move(q);
    keySql_ = keySql;
    keys_ = std::move(keys);
    dropPages();
    localTail_ = 0;
    current_ = keys_.isEmpty() ? -1 : 0;
    emit rowsReset();
    emit currentChanged(current_);
}

const fb::Row &Dataset::rowAt(int index) const
{
    if (!isKeyset())
        return rows_[index];
    // With 50 rows a page, index 123 is row 23 of page 2.
    const int page = index / pageRows_;
    const fb::Row *rows = loadPage(page);
    // A page that can't be read gives emptyRow_, so callers always get a row of the right size,
    // even if all null.
    return rows ? rows[index - page * pageRows_] : emptyRow_;
}

// One statement reads a page's rows by their keys; a key no longer in the table (deleted
// elsewhere, or appended here and not yet saved) gives an empty row.
const fb::Row *Dataset::loadPage(int page) const
{
    auto it = pages_.find(page);
    if (it != pages_.end()) {
        // clock_ grows on every use, so the page with the smallest used value is the least
        // recently used.
        it->used = ++clock_;
        return it->rows.constData();
    }
    const int from = page * pageRows_;
    const int to = std::min(int(keys_.size()), from + pageRows_);
    // Past the last key, or without a database, there is nothing to read.
    if (from >= to || !conn_ || !tr_)
        return nullptr;
    // at maps each key to its slot in the page, so the server may return the rows in any order.
    QHash<qint64, int> at;
    for (int i = from; i < to; ++i)
        at.insert(keys_[i], i - from);
    Page fresh;
    fresh.rows = QVector<fb::Row>(to - from, emptyRow_);
    for (int i = from; i < to; ++i)
        fresh.rows[i - from][keyColumn_] = QVariant(keys_[i]);   // a row gone still shows its key
    try {
        if (!page_ || !page_->isPrepared()) {
            QStringList markers;
            for (int i = 0; i < pageRows_; ++i)
                markers << QStringLiteral(":K%1").arg(i);
            page_ = std::make_unique<fb::Statement>(*conn_, *tr_);
            page_->prepare(QStringLiteral("select %1 from %2 where %3 in (%4)")
                               .arg(fields_.join(QLatin1String(", ")), def_.table, def_.keyField,
                                    markers.join(QLatin1String(", "))));
        }
        // Every marker is bound: a short last page fills the rest with null, which matches no key
        // in the IN list.
        for (int i = 0; i < pageRows_; ++i)
            page_->setParam(i, from + i < to ? QVariant(keys_[from + i]) : QVariant());
        page_->execute();
        while (page_->fetch()) {
            const auto pos = at.constFind(page_->value(keyColumn_).toLongLong());
            if (pos != at.constEnd())
                fresh.rows[*pos] = page_->row();
        }
    } catch (const fb::Error &) {
        // shown empty this time, read again when next shown
        if (page_)
            page_->close();
        return nullptr;
    }
    // Evicts least recently used pages until there is room: with pagesKept_ 3 and three pages
    // kept, the one with the oldest used goes.
    while (pages_.size() >= pagesKept_) {
        auto oldest = pages_.begin();
        for (auto p = pages_.begin(); p != pages_.end(); ++p)
            if (p->used < oldest->used)
                oldest = p;
        pages_.erase(oldest);
    }
    fresh.used = ++clock_;
    return pages_.insert(page, std::move(fresh))->rows.constData();
}

void Dataset::storeRow(int index, const fb::Row &row)
{
    if (!isKeyset()) {
        rows_[index] = row;
        return;
    }
    auto it = pages_.find(index / pageRows_);
    // A row whose page isn't kept is not stored here; the page is read from the server when next
    // shown.
    if (it != pages_.end())
        it->rows[index - it.key() * pageRows_] = row;
}

void Dataset::removeRowAt(int index)
{
    if (!isKeyset()) {
        rows_.removeAt(index);
        return;
    }
    keys_.removeAt(index);
    // Every later key moves down one place, so all cached pages are dropped.
    dropPages();
}

QVariant Dataset::keyAt(int index) const
{
    if (isKeyset())
        return QVariant(keys_[index]);
    // A plain dataset without a key column has no key to give.
    return keyColumn_ >= 0 ? rows_[index].value(keyColumn_) : QVariant();
}

void Dataset::close()
{
    // Statements are freed unless onMasterChanged() is reopening with the same SQL; then only the
    // cursor is closed.
    if (!keepStatements_)
        releaseStatements();
    else if (select_)
        select_->close();
    if (!isOpen())
        return;
    localTail_ = 0;
    rows_.clear();
    keys_.clear();
    dropPages();
    buffer_.clear();
    current_ = -1;
    setState(State::Inactive);
    emit closed();
    emit rowsReset();
    emit currentChanged(-1);
}

bool Dataset::canFetchMore() const { return isOpen() && select_ && select_->isOpen(); }

int Dataset::fetchMore(int count)
{
    if (!canFetchMore() || count <= 0)
        return 0;
    if (isKeyset()) {
        // Keys appended here since the open may come again from the cursor.
        QSet<qint64> local;
        // The last localTail_ keys were appended here; the still open cursor may deliver them
        // again, so they are skipped.
        for (int i = int(keys_.size()) - localTail_; i < keys_.size(); ++i)
            local.insert(keys_[i]);
        QVector<qint64> fetched;
        while (fetched.size() < count && select_->fetch()) {
            const qint64 k = select_->value(0).toLongLong();
            if (!local.contains(k))
                fetched << k;
        }
        if (fetched.isEmpty())
            return 0;
        // Fetched keys go before the local tail so appended rows stay last: with 100 keys of which
        // 2 are local, 30 fetched keys take places 98 to 127 and the local two move to 128 and
        // 129.
        const int at = int(keys_.size()) - localTail_;
        emit rowsAboutToBeInserted(at, at + int(fetched.size()) - 1);
        keys_.insert(at, fetched.size(), 0);
        std::copy(fetched.cbegin(), fetched.cend(), keys_.begin() + at);
        // With a local tail every position from at onward shifts, so all pages go; otherwise only
        // the page holding at, which may have been read short.
        if (localTail_ > 0)
            dropPages();
        else
            pages_.remove(at / pageRows_);   // the last page, perhaps short until now
        // current_ follows its row when the insert moved it.
        if (current_ >= at)
            current_ += int(fetched.size());
        emit rowsInserted();
        return int(fetched.size());
    }
    // Rows appended here since the open may come again from a cursor that scans the table.
    QSet<QString> local;   // keys as text: a QVariant has no hash
    if (keyColumn_ >= 0)
        for (int i = rows_.size() - localTail_; i < rows_.size(); ++i)
            local.insert(rows_[i][keyColumn_].toString());
    QVector<fb::Row> fetched;
    while (fetched.size() < count && select_->fetch()) {
        fb::Row r = select_->row();
        if (keyColumn_ >= 0 && !local.isEmpty() && local.contains(r[keyColumn_].toString()))
            continue;
        fetched << std::move(r);
    }
    if (fetched.isEmpty())
        return 0;
    const int at = rows_.size() - localTail_;
    emit rowsAboutToBeInserted(at, at + int(fetched.size()) - 1);
    rows_.insert(at, fetched.size(), fb::Row());
    for (int i = 0; i < fetched.size(); ++i)
        rows_[at + i] = std::move(fetched[i]);
    if (current_ >= at)
        current_ += int(fetched.size());
    emit rowsInserted();
    return int(fetched.size());
}

void Dataset::fetchAll()
{
    // Keys are small, so they come in larger batches than rows; batch_ is used where it is bigger.
    while (canFetchMore())
        fetchMore(std::max(batch_, isKeyset() ? 65536 : 4096));
}

bool Dataset::moveTo(int index)
{
    requireOpen();
    // Fetches just enough to reach index: with 10 rows loaded, index 14 asks for 5 more, or batch_
    // if larger.
    while (index >= recordCount() && canFetchMore())
        fetchMore(std::max(batch_, index - recordCount() + 1));
    if (index < 0 || index >= recordCount())
        return false;
    // A pending edit is saved before any move, even onto the current row; a failing post throws
    // and leaves current where it was.
    if (isEditing())
        post();
    if (index == current_)
        return true;
    current_ = index;
    emit currentChanged(current_);
    return true;
}

bool Dataset::next() { return moveTo(current_ + 1); }
bool Dataset::prior() { return moveTo(current_ - 1); }

bool Dataset::locate(const QString &field, const QVariant &value, Qt::CaseSensitivity cs)
{
    requireOpen();
    const int col = fieldIndex(field);
    if (col < 0)
        return false;
    // A key column in keyset mode is searched in keys_ without reading any page.
    if (isKeyset() && col == keyColumn_) {
        bool ok = false;
        const qint64 key = value.toLongLong(&ok);
        if (!ok)
            return false;
        for (int i = 0;; ++i) {
            // The search runs past the loaded keys by fetching more, giving false only when the
            // cursor gives no more.
            if (i >= keys_.size() && !(canFetchMore() && fetchMore(std::max(batch_, 4096)) > 0))
                return false;
            if (keys_[i] == key)
                return moveTo(i);
        }
    }
    for (int i = 0;; ++i) {
        if (i >= recordCount() && !(canFetchMore() && fetchMore(std::max(batch_, 1024)) > 0))
            return false;
        const QVariant v = rowAt(i).value(col);
        // Case is ignored only for text values with CaseInsensitive; otherwise QVariant equality
        // decides.
        const bool same = cs == Qt::CaseInsensitive && v.typeId() == QMetaType::QString
                              ? v.toString().compare(value.toString(), Qt::CaseInsensitive) == 0
                              : v == value;
        if (same)
            return moveTo(i);
    }
}

int Dataset::fieldIndex(const QString &field) const { return fields_.indexOf(field.toUpper()); }

QVariant Dataset::value(const QString &field) const
{
    const int col = fieldIndex(field);
    if (col < 0)
        return QVariant();
    // While editing, the value comes from buffer_, what has been typed, not from the stored row.
    if (isEditing())
        return buffer_.value(col);
    if (current_ < 0)
        return QVariant();
    return rowAt(current_).value(col);
}

QVariant Dataset::value(int row, int column) const
{
    if (row < 0 || row >= recordCount())
        return QVariant();
    if (isEditing() && row == current_)
        return buffer_.value(column);
    return rowAt(row).value(column);
}

// Ignores buffer_: the row as stored, even while it is being edited.
QVariant Dataset::storedValue(int row, int column) const
{
    if (row < 0 || row >= recordCount())
        return QVariant();
    return rowAt(row).value(column);
}

void Dataset::setValue(const QString &field, const QVariant &value)
{
    requireEditing();
    const int col = fieldIndex(field);
    if (col < 0)
        throw fb::Error::client(QStringLiteral("%1: campo sconosciuto %2").arg(def_.name, field));
    // A blank value becomes null, so an emptied edit stores NULL rather than an empty text.
    buffer_[col] = isBlankValue(value) ? QVariant() : value;
}

void Dataset::append()
{
    requireOpen();
    if (def_.readOnly)
        throw fb::Error::client(QStringLiteral("%1: dataset di sola lettura").arg(def_.name));
    if (isEditing())
        post();
    fb::Row row(fields_.size());
    // The key is drawn from the generator at once, before the row is posted, so keyset mode has a
    // key to place in keys_.
    if (!def_.generator.isEmpty() && keyColumn_ >= 0) {
        if (!generator_) {
            generator_ = std::make_unique<fb::Statement>(*conn_, *tr_);
            generator_->prepare(QStringLiteral("select GEN_ID(%1, 1) from RDB$DATABASE").arg(def_.generator));
        }
        generator_->execute();
        if (generator_->fetch())
            row[keyColumn_] = generator_->value(0);
        generator_->close();
    }
    if (copyMasterKey && master_) {
        const int col = fieldIndex(masterParam_);
        if (col >= 0 && isBlankValue(row[col]))
            row[col] = masterKey();
    }
    buffer_ = row;
    oldKey_ = QVariant();
    // a place in the grid while the row is typed
    if (isKeyset()) {
        // keys_ cannot hold a row without a key, so a keyset append needs a generator and a key
        // column.
        if (keyColumn_ < 0 || isBlankValue(row[keyColumn_]))
            throw fb::Error::client(QStringLiteral("%1: nessuna chiave per il nuovo record").arg(def_.name));
        keys_.append(row[keyColumn_].toLongLong());
        // Drops the last page so its next reading includes the new key, shown as an empty row with
        // that key until posted.
        pages_.remove((keys_.size() - 1) / pageRows_);
    } else {
        rows_.append(row);
    }
    // localTail_ counts the rows appended here rather than fetched, which fetchMore() keeps at the
    // end.
    ++localTail_;
    current_ = recordCount() - 1;
    setState(State::Insert);
    emit rowsReset();
    emit currentChanged(current_);
}

void Dataset::edit()
{
    requireOpen();
    if (isEditing())
        return;
    if (current_ < 0)
        throw fb::Error::client(QStringLiteral("%1: nessun record corrente").arg(def_.name));
    if (def_.readOnly)
        throw fb::Error::client(QStringLiteral("%1: dataset di sola lettura").arg(def_.name));
    if (isKeyset()) {
        // the row as it is now, not as it was when its page was read
        buffer_ = readRowByKey(keyAt(current_));
        if (buffer_.size() != fields_.size()) {
            buffer_.clear();
            throw fb::Error::client(QString::fromUtf8(RowGoneText));
        }
        rowAt(current_);   // its page is kept, so that a cancel shows the row as it was read now
        storeRow(current_, buffer_);
    } else {
        buffer_ = rowAt(current_);
    }
    // oldKey_ holds the key before any change, so post() finds the row even if the key field is
    // edited.
    oldKey_ = keyColumn_ >= 0 ? buffer_[keyColumn_] : QVariant();
    setState(State::Edit);
}

QString Dataset::insertSql() const
{
    QStringList params;
    for (const QString &f : fields_)
        params << QLatin1Char(':') + f;
    return QStringLiteral("insert into %1 (%2) values (%3)")
        .arg(def_.table, fields_.join(QLatin1String(", ")), params.join(QLatin1String(", ")));
}

QString Dataset::updateSql() const
{
    QStringList sets;
    for (const QString &f : fields_)
        sets << QStringLiteral("%1 = :%1").arg(f);
    // For fields ID and NAME with key ID: update T set ID = :ID, NAME = :NAME where ID = :OLD_ID.
    return QStringLiteral("update %1 set %2 where %3 = :OLD_%3")
        .arg(def_.table, sets.join(QLatin1String(", ")), def_.keyField);
}

QString Dataset::deleteSql() const
{
    return QStringLiteral("delete from %1 where %2 = :OLD_%2").arg(def_.table, def_.keyField);
}

QString Dataset::refreshSql() const
{
    return QStringLiteral("select %1 from %2 where %3 = :%3")
        .arg(fields_.join(QLatin1String(", ")), def_.table, def_.keyField);
}

fb::Row Dataset::readRowByKey(const QVariant &key)
{
    if (!refresh_) {
        refresh_ = std::make_unique<fb::Statement>(*conn_, *tr_);
        refresh_->prepare(refreshSql());
    }
    refresh_->setParam(def_.keyField, key);
    refresh_->execute();
    fb::Row row;
    if (refresh_->fetch())
        row = refresh_->row();
    refresh_->close();
    return row;
}

void Dataset::post()
{
    requireEditing();
    const bool inserting = state_ == State::Insert;
    // A reference to the member, so a statement prepared here is kept for later posts.
    std::unique_ptr<fb::Statement> &stmt = inserting ? insert_ : update_;
    if (!stmt) {
        auto s = std::make_unique<fb::Statement>(*conn_, *tr_);
        s->prepare(inserting ? insertSql() : updateSql());
        stmt = std::move(s);
    }
    for (int i = 0; i < fields_.size(); ++i)
        stmt->setParam(fields_[i], buffer_[i]);
    if (!inserting)
        stmt->setParam(QStringLiteral("OLD_") + def_.keyField, oldKey_);
    stmt->execute();
    // An update that found no row: another workstation deleted it. Nothing was saved, so the
    // edit and what was typed stay, as after any failed post.
    if (!inserting && stmt->affectedRows() == 0)
        throw fb::Error::client(QString::fromUtf8(RowDeletedText));

    // Read back what the server stored (conversions, cut texts, defaults).
    fb::Row stored = keyColumn_ >= 0 ? readRowByKey(buffer_[keyColumn_]) : fb::Row();
    // When the row can't be read back, with no key column or no row found, the buffer is stored as
    // typed.
    storeRow(current_, stored.size() == fields_.size() ? stored : buffer_);
    buffer_.clear();
    setState(State::Browse);
    emit rowChanged(current_);
}

void Dataset::cancel()
{
    if (!isEditing())
        return;
    if (state_ == State::Insert) {
        // An unposted insert lived only here: its row or key is removed and the tail shrinks, with
        // no statement run; current keeps its index or moves to the new last row.
        removeRowAt(current_);
        --localTail_;
        current_ = isEmpty() ? -1 : std::min(current_, recordCount() - 1);
        buffer_.clear();
        setState(State::Browse);
        emit rowsReset();
        emit currentChanged(current_);
        return;
    }
    buffer_.clear();
    setState(State::Browse);
    emit rowChanged(current_);
}

void Dataset::remove()
{
    requireOpen();
    if (current_ < 0)
        throw fb::Error::client(QStringLiteral("%1: nessun record corrente").arg(def_.name));
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    // A pending edit is dropped, not saved, before the delete.
    if (state_ == State::Edit)
        cancel();
    if (!delete_) {
        auto s = std::make_unique<fb::Statement>(*conn_, *tr_);
        s->prepare(deleteSql());
        delete_ = std::move(s);
    }
    delete_->setParam(QStringLiteral("OLD_") + def_.keyField, keyAt(current_));
    delete_->execute();
    // A current row inside the local tail was posted earlier, so deleting it also shrinks the
    // tail.
    if (current_ >= recordCount() - localTail_)
        --localTail_;
    removeRowAt(current_);
    current_ = isEmpty() ? -1 : std::min(current_, recordCount() - 1);
    emit rowsReset();
    emit currentChanged(current_);
}

void Dataset::refreshCurrent()
{
    requireOpen();
    if (current_ < 0 || keyColumn_ < 0)
        return;
    // Replaces the cached row with the one read now by key; if it is gone, the error is raised and
    // the cache stays as it was.
    const fb::Row row = readRowByKey(keyAt(current_));
    if (row.size() != fields_.size())
        throw fb::Error::client(QString::fromUtf8(RowGoneText));
    storeRow(current_, row);
    emit rowChanged(current_);
}
