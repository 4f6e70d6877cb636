#include "dataset.h"

#include <QSet>

#include <limits>

namespace {
bool copyMasterKey = false;

bool isBlankValue(const QVariant &v)
{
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

void Dataset::setDatabase(fb::Connection *conn, fb::Transaction *tr)
{
    close();
    conn_ = conn;
    tr_ = tr;
}

void Dataset::setMaster(Dataset *master, const QString &paramName)
{
    if (master_)
        disconnect(master_, nullptr, this, nullptr);
    master_ = master;
    masterParam_ = paramName.toUpper();
    if (master_) {
        connect(master_, &Dataset::currentChanged, this, &Dataset::onMasterChanged);
        connect(master_, &Dataset::rowChanged, this, [this](int index) {
            if (index == master_->currentIndex())
                onMasterChanged();
        });
        connect(master_, &Dataset::closed, this, &Dataset::onMasterChanged);
    }
}

void Dataset::setParam(const QString &name, const QVariant &value) { params_.insert(name.toUpper(), value); }

QVariant Dataset::masterKey() const
{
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
    keepStatements_ = true;
    close();
    keepStatements_ = false;
    try {
        open();
    } catch (...) {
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
    if (!select_ || !select_->isPrepared() || select_->sql() != def_.selectSql) {
        releaseStatements();
        select_ = std::make_unique<fb::Statement>(*conn_, *tr_);
        select_->prepare(def_.selectSql);
    }
    fb::Statement *q = select_.get();
    for (const QString &p : q->paramNames()) {
        if (master_ && p == masterParam_)
            q->setParam(p, masterKey());
        else
            q->setParam(p, params_.value(p));
    }
    q->execute();
    QStringList fields;
    for (int i = 0; i < q->columnCount(); ++i)
        fields << q->columnName(i).toUpper();
    QVector<fb::Row> rows;
    const int first = batch_ > 0 ? batch_ : std::numeric_limits<int>::max();
    while (rows.size() < first && q->fetch())
        rows << q->row();

    fields_ = fields;
    keyColumn_ = fields_.indexOf(def_.keyField.toUpper());
    rows_ = std::move(rows);
    localTail_ = 0;
    current_ = rows_.isEmpty() ? -1 : 0;
    setState(State::Browse);
    emit opened();
    emit rowsReset();
    emit currentChanged(current_);
}

void Dataset::close()
{
    if (!keepStatements_)
        releaseStatements();
    else if (select_)
        select_->close();
    if (!isOpen())
        return;
    localTail_ = 0;
    rows_.clear();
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
    while (canFetchMore())
        fetchMore(std::max(batch_, 4096));
}

bool Dataset::moveTo(int index)
{
    requireOpen();
    while (index >= rows_.size() && canFetchMore())
        fetchMore(std::max(batch_, index - int(rows_.size()) + 1));
    if (index < 0 || index >= rows_.size())
        return false;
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
    for (int i = 0;; ++i) {
        if (i >= rows_.size() && !(canFetchMore() && fetchMore(std::max(batch_, 1024)) > 0))
            return false;
        const QVariant &v = rows_[i][col];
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
    if (isEditing())
        return buffer_.value(col);
    if (current_ < 0)
        return QVariant();
    return rows_[current_].value(col);
}

QVariant Dataset::value(int row, int column) const
{
    if (row < 0 || row >= rows_.size())
        return QVariant();
    if (isEditing() && row == current_)
        return buffer_.value(column);
    return rows_[row].value(column);
}

QVariant Dataset::storedValue(int row, int column) const
{
    if (row < 0 || row >= rows_.size())
        return QVariant();
    return rows_[row].value(column);
}

void Dataset::setValue(const QString &field, const QVariant &value)
{
    requireEditing();
    const int col = fieldIndex(field);
    if (col < 0)
        throw fb::Error::client(QStringLiteral("%1: campo sconosciuto %2").arg(def_.name, field));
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
    rows_.append(row);   // a place in the grid while the row is typed
    ++localTail_;
    current_ = rows_.size() - 1;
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
    buffer_ = rows_[current_];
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
    rows_[current_] = stored.size() == fields_.size() ? stored : buffer_;
    buffer_.clear();
    setState(State::Browse);
    emit rowChanged(current_);
}

void Dataset::cancel()
{
    if (!isEditing())
        return;
    if (state_ == State::Insert) {
        rows_.removeAt(current_);
        --localTail_;
        current_ = rows_.isEmpty() ? -1 : std::min(current_, int(rows_.size()) - 1);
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
    if (state_ == State::Edit)
        cancel();
    if (!delete_) {
        auto s = std::make_unique<fb::Statement>(*conn_, *tr_);
        s->prepare(deleteSql());
        delete_ = std::move(s);
    }
    delete_->setParam(QStringLiteral("OLD_") + def_.keyField, rows_[current_][keyColumn_]);
    delete_->execute();
    if (current_ >= rows_.size() - localTail_)
        --localTail_;
    rows_.removeAt(current_);
    current_ = rows_.isEmpty() ? -1 : std::min(current_, int(rows_.size()) - 1);
    emit rowsReset();
    emit currentChanged(current_);
}

void Dataset::refreshCurrent()
{
    requireOpen();
    if (current_ < 0 || keyColumn_ < 0)
        return;
    const fb::Row row = readRowByKey(rows_[current_][keyColumn_]);
    if (row.size() != fields_.size())
        throw fb::Error::client(QStringLiteral("Record non trovato: potrebbe essere stato eliminato da un altro utente."));
    rows_[current_] = row;
    emit rowChanged(current_);
}
