#pragma once
// The one layer over Firebird's client library. Nothing outside data/firebird includes a
// Firebird header: the rest of the program sees these classes, Qt values and fb::Error.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <QVector>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace fb {

// ISC codes the program tells apart.
namespace isc {
constexpr long login = 335544472;            // user name or password refused
constexpr long network_error = 335544721;    // no server answers at that address
constexpr long io_error = 335544344;         // the database file cannot be opened
constexpr long bad_db_format = 335544323;    // the file is not a Firebird database
constexpr long already_opened = 335545107;   // the file is held by another process's embedded engine
constexpr long deadlock = 335544336;         // row held by another transaction (update conflict)
constexpr long lock_conflict = 335544345;    // lock conflict on a reserved table
constexpr long no_meta_update = 335544351;   // unsuccessful metadata update
constexpr long no_priv = 335544352;          // no permission
constexpr long unique_key_violation = 335544665;
constexpr long arith_except = 335544321;     // arithmetic or string truncation
}  // namespace isc

// Every failure of this layer: a server error with its whole status vector, or a fault found
// on the client side before the server was asked (then codes() is empty).
class Error : public std::exception {
public:
    enum class Kind {
        Other,
        LoginRefused,
        ServerUnreachable,
        CannotOpenFile,            // missing, unreadable, or not a Firebird database
        FileHeldByAnotherEngine,   // another process's embedded engine (or a server) has the file open
        RowInUse,
        MetadataUpdateFailed
    };

    Error(std::vector<long> codes, int sqlCode, QString sqlState, QString text);
    static Error client(const QString &text);

    const std::vector<long> &codes() const { return codes_; }
    long code() const { return codes_.empty() ? 0 : codes_.front(); }  // the primary code
    bool hasCode(long c) const;
    int sqlCode() const { return sqlCode_; }
    const QString &sqlState() const { return sqlState_; }
    const QString &message() const { return text_; }   // the server's text, one line per entry
    bool isServerError() const { return !codes_.empty(); }

    Kind kind() const;
    bool isLoginRefused() const { return kind() == Kind::LoginRefused; }
    bool isServerUnreachable() const { return kind() == Kind::ServerUnreachable; }
    bool isCannotOpenFile() const { return kind() == Kind::CannotOpenFile; }
    bool isRowInUse() const { return kind() == Kind::RowInUse; }
    bool isMetadataUpdateFailed() const { return kind() == Kind::MetadataUpdateFailed; }

    const char *what() const noexcept override { return what_.constData(); }

private:
    std::vector<long> codes_;
    int sqlCode_ = 0;
    QString sqlState_;
    QString text_;
    QByteArray what_;
};

struct ConnectParams {
    QString database;       // "host[/port]:path" through a server, a bare path for embedded
    QString user;
    QString password;
    QString role;           // empty: no role
    QString charset = QStringLiteral("UTF8");
    bool noDatabaseTriggers = false;  // owner and SYSDBA only
};

class Transaction;

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void attach(const ConnectParams &params);
    // Creates a dialect-3 database and leaves this connection attached to it.
    void create(const ConnectParams &params, const QString &defaultCharset = QStringLiteral("WIN1252"),
                int pageSize = 8192);
    void detach();          // also ends open transactions' attachment; quiet when not attached
    bool isAttached() const;
    const ConnectParams &params() const;

    // The user names of the attachments to this database, as the server tells them
    // (one entry per attachment; an ordinary user sees only itself).
    QStringList attachedUserNames();

    // Runs a statement exactly as written: no parameters, nothing parsed (DDL, SET GENERATOR).
    void executeImmediate(Transaction &tr, const QString &sql);

private:
    friend class Transaction;
    friend class Statement;
    struct Impl;
    std::unique_ptr<Impl> d;
};

class Transaction {
public:
    explicit Transaction(Connection &conn);
    ~Transaction();     // rolls back an active transaction
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // The system's own parameters: read_committed, rec_version, nowait.
    static QStringList defaultParams();
    // Parameters by their usual names: read_committed, rec_version, no_rec_version,
    // concurrency, consistency, nowait, wait, read, write.
    void start(const QStringList &params = defaultParams());
    bool isActive() const;

    void commit();
    void rollback();
    void commitRetaining();
    void rollbackRetaining();

    Connection &connection() const;

private:
    friend class Connection;
    friend class Statement;
    struct Impl;
    std::unique_ptr<Impl> d;
};

using Value = QVariant;   // null, int / qlonglong, double, QString, QByteArray, QDate, QTime, QDateTime, bool
using Row = QVector<Value>;

// A prepared statement. The SQL may name parameters as :NAME (case does not matter, a name may
// occur more than once); they are sent to the server as '?'.
class Statement {
public:
    Statement(Connection &conn, Transaction &tr);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // How prepare reads the text. Named: each :NAME becomes a '?' the caller sets by name.
    // AsWritten: the text goes to the server untouched, so the :NAME of an EXECUTE BLOCK or of
    // other PSQL stay its own variables; the parameters are the '?' markers, set by position.
    enum class Markers { Named, AsWritten };
    void prepare(const QString &sql, Markers markers = Markers::Named);
    bool isPrepared() const;
    const QString &sql() const;
    bool isSelect() const;                 // a statement that opens a cursor

    const QStringList &paramNames() const; // distinct names, in order of first appearance
    int paramCount() const;                // '?' markers sent to the server
    bool hasParam(const QString &name) const;
    void setParam(const QString &name, const Value &v);
    void setParam(int index, const Value &v);   // by marker position, from 0
    void clearParams();                         // every parameter null

    // A select opens its cursor; anything else runs at once, and a statement with output
    // (RETURNING, EXECUTE PROCEDURE) makes its one output row current.
    void execute();
    int affectedRows() const;

    bool fetch();                          // next row; false at the end (the cursor closes)
    QVector<Row> fetchAll();               // every remaining row
    void close();                          // close the cursor, keep the statement prepared
    bool isOpen() const;

    int columnCount() const;
    QString columnName(int i) const;       // the alias as the server describes it
    int columnIndex(const QString &name) const;   // -1 when absent; case does not matter
    Value value(int i) const;
    Value value(const QString &name) const;
    Row row() const;

private:
    friend class Connection;
    friend class Transaction;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Replaces each :NAME outside quotes and comments with '?'; names are returned upper case in
// the order their markers appear.
QString mapNamedParams(const QString &sql, QStringList *markerNames);

// Lets the client library end its threads; call once when the program ends.
void shutdown();

// The client library catches SIGINT and SIGTERM itself and, left alone, shuts down from a
// thread of its own: every connection dies under the program ("connection shutdown"), or the
// program crashes. After this call it refuses that shutdown and the signals are the program's:
// handlers installed with sigaction before the first connection are called from the library's
// own. Once is enough; later calls do nothing.
void keepRunningOnSignals();

}  // namespace fb
