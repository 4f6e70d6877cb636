/*
 * Wraps the Firebird OO client API in Connection, Transaction and Statement objects for Qt code,
 * and reports failures as fb::Error. A Connection owns the attachment and tracks every live
 * Transaction and Statement Impl, so detach can close cursors, free statements and roll back
 * transactions before it lets go of the attachment. Each Transaction tracks its statements,
 * closing their cursors on commit or rollback and unlinking itself from them when destroyed. A
 * Statement is prepared in a transaction, optionally with :name markers rewritten to '?'; its
 * parameters are packed into an input message whose shape follows the bound values, and it reads
 * rows through an output buffer described at prepare time. The Connection must outlive its
 * transactions and statements, because their destructors reach back into it.
 */
#include "fbapi.h"
#include "fbinternal.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QSet>

#include <algorithm>
#include <cstring>

using namespace Firebird;

namespace fb {

namespace detail {

IMaster *master()
{
    // Fetched on first use and cached; a function-local static is initialised once, even under
    // concurrent first calls.
    static IMaster *m = fb_get_master_interface();
    return m;
}

// Asked of the master interface on every call rather than cached.
IUtil *util() { return master()->getUtilInterface(); }



// Character set ids as the metadata reports them; kCharsetNone marks raw bytes for byte-array
// parameters and columns.
constexpr unsigned kCharsetNone = 0;
constexpr unsigned kCharsetUtf8 = 4;

// Builds an Error from a status vector in three passes: the gds codes, then SQLCODE and SQLSTATE,
// then the readable message lines.
Error fromStatus(const IStatus *status)
{
    std::vector<long> codes;
    const ISC_STATUS *v = status->getErrors();
    // The vector is a run of type words, each followed by its argument and ending at isc_arg_end.
    // A C-string argument takes two words (length and pointer) and every other type takes one, so
    // only gds codes are collected and the rest are skipped by their width.
    for (const ISC_STATUS *p = v; *p != isc_arg_end;) {
        const ISC_STATUS type = *p++;
        if (type == isc_arg_gds)
            codes.push_back(long(*p++));
        else if (type == isc_arg_cstring)
            p += 2;
        else
            ++p;
    }
    const int sqlcode = int(isc_sqlcode(v));
    // Five SQLSTATE characters plus the terminating zero.
    char state[6] = {0};
    fb_sqlstate(state, v);
    QString text;
    char line[1024];
    const ISC_STATUS *p = v;
    // fb_interpret advances p through the vector and yields one line per message until none is
    // left; two messages give two lines joined by a newline.
    while (fb_interpret(line, sizeof line, &p)) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QString::fromUtf8(line);
    }
    return Error(std::move(codes), sqlcode, QString::fromLatin1(state), text);
}




// Returns a new DPB builder holding only the connect fields that are set. The caller owns it and
// must dispose it; if filling it fails, it is disposed here before the exception is rethrown.
IXpbBuilder *dpbFor(ThrowStatusWrapper *st, const ConnectParams &p)
{
    IXpbBuilder *dpb = util()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0);
    try {
        // An empty field adds no tag at all.
        if (!p.user.isEmpty())
            dpb->insertString(st, isc_dpb_user_name, utf8(p.user).constData());
        if (!p.password.isEmpty())
            dpb->insertString(st, isc_dpb_password, utf8(p.password).constData());
        if (!p.role.isEmpty())
            dpb->insertString(st, isc_dpb_sql_role_name, utf8(p.role).constData());
        if (!p.charset.isEmpty())
            dpb->insertString(st, isc_dpb_lc_ctype, utf8(p.charset).constData());
        if (p.noDatabaseTriggers)
            dpb->insertInt(st, isc_dpb_no_db_triggers, 1);
    } catch (...) {
        dpb->dispose();
        throw;
    }
    return dpb;
}


QDate toQDate(ISC_DATE d)
{
    unsigned y, m, day;
    util()->decodeDate(d, &y, &m, &day);
    return QDate(int(y), int(m), int(day));
}

QTime toQTime(ISC_TIME t)
{
    unsigned h, m, s, frac;
    util()->decodeTime(t, &h, &m, &s, &frac);
    // For example, frac 12345 gives 1234 ms, dropping the last digit.
    return QTime(int(h), int(m), int(s), int(frac / 10));   // fractions are 1/10000 s
}

ISC_DATE fromQDate(const QDate &d) { return util()->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day())); }
ISC_TIME fromQTime(const QTime &t)
{
    // Milliseconds times ten go back to the engine's finer unit, so 1234 ms becomes 12340.
    return util()->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()), unsigned(t.msec()) * 10);
}

}  // namespace detail

using namespace detail;

// ------------------------------------------------------------------ Error

Error::Error(std::vector<long> codes, int sqlCode, QString sqlState, QString text)
    : codes_(std::move(codes)), sqlCode_(sqlCode), sqlState_(std::move(sqlState)), text_(std::move(text))
{
    what_ = text_.toUtf8();
}

// A client-side error carries no engine codes, an SQLCODE of 0 and an empty SQLSTATE, so hasCode
// is false for every code.
Error Error::client(const QString &text) { return Error({}, 0, QString(), text); }

// Searches every gds code in the vector, not just the first; kind() relies on this to see
// secondary codes.
bool Error::hasCode(long c) const { return std::find(codes_.begin(), codes_.end(), c) != codes_.end(); }

Error::Kind Error::kind() const
{
    // Classified by code(); only the io_error and bad_db_format cases look further down the
    // vector.
    switch (code()) {
    case isc::login: return Kind::LoginRefused;
    case isc::network_error: return Kind::ServerUnreachable;
    case isc::io_error:
    case isc::bad_db_format:
        // the same primary code for a missing file and for one that another engine holds
        return hasCode(isc::already_opened) ? Kind::FileHeldByAnotherEngine : Kind::CannotOpenFile;
    case isc::deadlock:
    case isc::lock_conflict: return Kind::RowInUse;
    case isc::no_meta_update: return Kind::MetadataUpdateFailed;
    default: return Kind::Other;
    }
}

// ------------------------------------------------------------------ named parameters

QString mapNamedParams(const QString &sql, QStringList *markerNames)
{
    // Rewrites each :name marker to '?' and, when markerNames is given, appends one entry per '?'
    // in the output: the upper-cased name, or empty for a '?' already written. Quoted text and
    // comments are copied untouched. For example, "a = :id or b = ':x' or c = ?" becomes "a = ? or
    // b = ':x' or c = ?" with markers ["ID", ""].
    QString out;
    out.reserve(sql.size());
    const int n = sql.size();
    auto isIdentStart = [](QChar c) { return c.isLetter() || c == QLatin1Char('_'); };
    // Names may continue with digits, '_' or '$' but must start with a letter or '_', so ":1" is
    // left as written.
    auto isIdent = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); };
    for (int i = 0; i < n;) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {   // literal or quoted name
            int j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    // A doubled quote inside is an escaped quote, so 'it''s' is copied as one
                    // literal.
                    if (j + 1 < n && sql[j + 1] == c) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            // An unterminated literal runs to the end of the text; min keeps j within it.
            j = std::min(j + 1, n);
            out += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            // A -- comment runs up to the newline, which is left for the next step to copy.
            int j = sql.indexOf(QLatin1Char('\n'), i);
            j = j < 0 ? n : j;
            out += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            int j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n && isIdentStart(sql[i + 1])) {
            int j = i + 1;
            while (j < n && isIdent(sql[j]))
                ++j;
            // Upper-cased so names match without regard to case; setParam and hasParam upper-case
            // too.
            if (markerNames)
                markerNames->append(sql.mid(i + 1, j - i - 1).toUpper());
            out += QLatin1Char('?');
            i = j;
        } else if (c == QLatin1Char('?')) {
            if (markerNames)
                markerNames->append(QString());
            out += c;
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// ------------------------------------------------------------------ Connection

struct Connection::Impl {
    Status st;
    // Null whenever not attached. attach and create refuse to run while it is set, and detach
    // clears it before detaching.
    IAttachment *att = nullptr;
    // Copied only after a successful attach or create, so a failed attempt keeps the previous
    // params.
    ConnectParams params;
    // Live transactions and statements, so that a detach can release their handles first.
    QSet<Transaction::Impl *> transactions;
    QSet<Statement::Impl *> statements;

    void requireAttached() const
    {
        if (!att)
            throw Error::client(QStringLiteral("Nessuna connessione al database"));
    }
};

struct Transaction::Impl {
    // Dereferenced again by the destructor, so the connection must still exist when the
    // transaction is destroyed.
    Connection *conn = nullptr;
    Status st;
    // Null before start, after commit or rollback, and after the connection's detach has rolled it
    // back.
    ITransaction *tra = nullptr;
    // Statements created on this transaction: commit and rollback close their cursors, and the
    // destructor clears their back pointer.
    QSet<Statement::Impl *> statements;

    void requireActive() const
    {
        if (!tra)
            throw Error::client(QStringLiteral("Nessuna transazione attiva"));
    }
    void releaseStatements();
};

struct Statement::Impl {
    Connection *conn = nullptr;
    Transaction *tr = nullptr;
    // Mutable because readColumn is const but reads blobs, which needs a status to report through.
    mutable Status st;
    IStatement *stmt = nullptr;
    IResultSet *cursor = nullptr;
    QString sql;
    // Statement type from the server; isSelect uses it to choose between opening a cursor and
    // executing.
    unsigned type = 0;
    int affected = 0;

    // parameters
    QStringList markerNames;    // one per '?', upper case, empty for a plain '?'
    QStringList names;          // distinct
    // The server's own input description; its builder is the starting point for each input
    // message.
    IMessageMetadata *inDescribed = nullptr;
    QVector<Value> values;      // one per marker
    QVector<QByteArray> text;   // a text value as UTF-8, made once per execute for its shape and its bytes
    struct InField {
        unsigned type, length, charset;
        int scale;
        bool operator==(const InField &o) const
        {
            return type == o.type && length == o.length && charset == o.charset && scale == o.scale;
        }
    };
    // described holds the server's type per parameter; inShape holds the types the current inMeta
    // was built with, and each execute compares against it to decide whether to rebuild.
    QVector<InField> described;
    QVector<InField> inShape;
    IMessageMetadata *inMeta = nullptr;
    struct Offsets { unsigned offset, nullOffset; };
    // Where each parameter's data and its null flag sit in inBuf, as read from inMeta.
    QVector<Offsets> inOffsets;
    std::vector<unsigned char> inBuf;

    // output
    IMessageMetadata *outMeta = nullptr;
    struct OutField {
        QString name;
        unsigned type, length, offset, nullOffset, charset;
        int scale, subType;
    };
    QVector<OutField> out;
    // Sized at prepare to the output message length and refilled by every fetch or singleton
    // execute.
    std::vector<unsigned char> outBuf;
    // True only while outBuf holds a row, which is after a successful fetch or after an execute
    // with output columns. value and row refuse otherwise.
    bool hasRow = false;

    // Drops every server handle and metadata reference. A failing close or free still releases the
    // interface, so the pointer can be cleared. sql, markers, values and output columns stay in
    // place for prepare to reset.
    void freeHandles()
    {
        ThrowStatusWrapper *s = &st;
        if (cursor) {
            try { cursor->close(s); } catch (const FbException &) { cursor->release(); }
            cursor = nullptr;
        }
        if (stmt) {
            try { stmt->free(s); } catch (const FbException &) { stmt->release(); }
            stmt = nullptr;
        }
        if (inMeta) { inMeta->release(); inMeta = nullptr; }
        if (inDescribed) { inDescribed->release(); inDescribed = nullptr; }
        if (outMeta) { outMeta->release(); outMeta = nullptr; }
        // Cleared along with inMeta, so the next execute builds a fresh input message.
        inShape.clear();
        hasRow = false;
    }

    void requirePrepared() const
    {
        if (!stmt)
            throw Error::client(QStringLiteral("Istruzione non preparata"));
    }

    InField shapeFor(int i);
    void buildInput();
    void writeParam(int i);
    Value readColumn(int i) const;
    QByteArray readBlob(const ISC_QUAD &id) const;
};

void Transaction::Impl::releaseStatements()
{
    // Statements prepared in this transaction keep their handles; only open cursors close.
    for (Statement::Impl *s : std::as_const(statements)) {
        if (s->cursor) {
            ThrowStatusWrapper *w = &s->st;
            // A failed close still releases the interface, so the cursor counts as closed either
            // way.
            try { s->cursor->close(w); } catch (const FbException &) { s->cursor->release(); }
            s->cursor = nullptr;
            s->hasRow = false;
        }
    }
}

Connection::Connection() : d(std::make_unique<Impl>()) {}

Connection::~Connection()
{
    try {
        detach();
    } catch (const Error &) {
        // nothing sensible to do while being destroyed
    }
}

void Connection::attach(const ConnectParams &params)
{
    if (d->att)
        throw Error::client(QStringLiteral("Connessione già aperta"));
    // The dispatcher and the DPB are released on both paths. On failure att stays null, so a later
    // attach may try again.
    guarded([&] {
        IXpbBuilder *dpb = dpbFor(&d->st, params);
        IProvider *prov = master()->getDispatcher();
        try {
            d->att = prov->attachDatabase(&d->st, utf8(params.database).constData(), dpb->getBufferLength(&d->st),
                                          dpb->getBuffer(&d->st));
        } catch (...) {
            prov->release();
            dpb->dispose();
            throw;
        }
        prov->release();
        dpb->dispose();
    });
    d->params = params;
}

void Connection::create(const ConnectParams &params, const QString &defaultCharset, int pageSize)
{
    if (d->att)
        throw Error::client(QStringLiteral("Connessione già aperta"));
    guarded([&] {
        IXpbBuilder *dpb = dpbFor(&d->st, params);
        IProvider *prov = master()->getDispatcher();
        try {
            // Dialect 3, the page size and the default charset are added on top of the connect
            // fields. They sit inside the try, so a failure still releases the builder.
            dpb->insertInt(&d->st, isc_dpb_sql_dialect, 3);
            dpb->insertInt(&d->st, isc_dpb_page_size, pageSize);
            dpb->insertString(&d->st, isc_dpb_set_db_charset, utf8(defaultCharset).constData());
            d->att = prov->createDatabase(&d->st, utf8(params.database).constData(), dpb->getBufferLength(&d->st),
                                          dpb->getBuffer(&d->st));
        } catch (...) {
            prov->release();
            dpb->dispose();
            throw;
        }
        prov->release();
        dpb->dispose();
    });
    d->params = params;
}

void Connection::detach()
{
    // Detaching twice does nothing.
    if (!d->att)
        return;
    // Statement handles go first and transactions roll back next, since both belong to the
    // attachment being closed. The objects stay registered; only their handles are gone.
    for (Statement::Impl *s : std::as_const(d->statements))
        s->freeHandles();
    for (Transaction::Impl *t : std::as_const(d->transactions)) {
        if (t->tra) {
            ThrowStatusWrapper *w = &t->st;
            try { t->tra->rollback(w); } catch (const FbException &) { t->tra->release(); }
            t->tra = nullptr;
        }
    }
    IAttachment *att = d->att;
    // Cleared before detaching, so a failed detach still leaves the connection detached. The
    // interface is then released and the status rethrown as an Error.
    d->att = nullptr;
    try {
        att->detach(&d->st);
    } catch (const FbException &e) {
        att->release();
        throw fromStatus(e.getStatus());
    }
}

bool Connection::isAttached() const { return d->att != nullptr; }

const ConnectParams &Connection::params() const { return d->params; }

QStringList Connection::attachedUserNames()
{
    d->requireAttached();
    QStringList names;
    guarded([&] {
        const unsigned char items[] = {isc_info_user_names, isc_info_end};
        // A 32 KiB reply buffer; parsing stops at the first item that isn't a user name.
        std::vector<unsigned char> buf(32 * 1024);
        d->att->getInfo(&d->st, sizeof items, items, unsigned(buf.size()), buf.data());
        // Each item is a tag, a two-byte length read by vax2, then a one-byte name length and the
        // name. p moves past the tag, the length word and len bytes.
        for (const unsigned char *p = buf.data(); p < buf.data() + buf.size() && *p == isc_info_user_names;) {
            const unsigned len = vax2(p + 1);
            const unsigned nameLen = p[3];
            names << QString::fromUtf8(reinterpret_cast<const char *>(p + 4), int(nameLen));
            p += 3 + len;
        }
    });
    return names;
}

void Connection::executeImmediate(Transaction &tr, const QString &sql)
{
    d->requireAttached();
    tr.d->requireActive();
    guarded([&] {
        // Runs the text once, with no parameters and no output, in the given transaction.
        d->att->execute(&d->st, tr.d->tra, 0, utf8(sql).constData(), SQL_DIALECT_V6, nullptr, nullptr, nullptr,
                        nullptr);
    });
}

// ------------------------------------------------------------------ Transaction

Transaction::Transaction(Connection &conn) : d(std::make_unique<Impl>())
{
    d->conn = &conn;
    // Registered so the connection's detach can roll it back.
    conn.d->transactions.insert(d.get());
}

Transaction::~Transaction()
{
    // An active transaction is rolled back, never committed, once its statements' cursors are
    // closed.
    if (d->tra) {
        d->releaseStatements();
        ThrowStatusWrapper *w = &d->st;
        try { d->tra->rollback(w); } catch (const FbException &) { d->tra->release(); }
        d->tra = nullptr;
    }
    // Statements that outlive the transaction lose their pointer, so their destructor skips it and
    // their prepare and execute throw a client error instead of reaching the freed Impl.
    for (Statement::Impl *s : std::as_const(d->statements))
        s->tr = nullptr;
    d->conn->d->transactions.remove(d.get());
}

QStringList Transaction::defaultParams()
{
    return {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
}

void Transaction::start(const QStringList &params)
{
    d->conn->d->requireAttached();
    if (d->tra)
        throw Error::client(QStringLiteral("Transazione già avviata"));
    // Names accepted by start, matched after trimming and lower-casing, each mapped to its TPB
    // tag; the order given in params is kept.
    static const struct { const char *name; unsigned char tag; } known[] = {
        {"read_committed", isc_tpb_read_committed}, {"rec_version", isc_tpb_rec_version},
        {"no_rec_version", isc_tpb_no_rec_version}, {"concurrency", isc_tpb_concurrency},
        {"consistency", isc_tpb_consistency},       {"nowait", isc_tpb_nowait},
        {"wait", isc_tpb_wait},                     {"read", isc_tpb_read},
        {"write", isc_tpb_write},
    };
    std::vector<unsigned char> tags;
    for (const QString &raw : params) {
        const QString p = raw.trimmed().toLower();
        // Blank entries are skipped, so {"", " Read_Committed "} gives a single read_committed
        // tag.
        if (p.isEmpty())
            continue;
        auto it = std::find_if(std::begin(known), std::end(known),
                               [&](const auto &k) { return p == QLatin1String(k.name); });
        if (it == std::end(known))
            throw Error::client(QStringLiteral("Parametro di transazione sconosciuto: %1").arg(raw));
        tags.push_back(it->tag);
    }
    // Any unknown name has already failed by this point, before a builder or a server call exists.
    guarded([&] {
        IXpbBuilder *tpb = util()->getXpbBuilder(&d->st, IXpbBuilder::TPB, nullptr, 0);
        try {
            for (unsigned char t : tags)
                tpb->insertTag(&d->st, t);
            d->tra = d->conn->d->att->startTransaction(&d->st, tpb->getBufferLength(&d->st), tpb->getBuffer(&d->st));
        } catch (...) {
            tpb->dispose();
            throw;
        }
        tpb->dispose();
    });
}

bool Transaction::isActive() const { return d->tra != nullptr; }

Connection &Transaction::connection() const { return *d->conn; }

void Transaction::commit()
{
    d->requireActive();
    d->releaseStatements();
    guarded([&] { d->tra->commit(&d->st); });
    // tra is cleared only after the server call succeeds, so a failed commit leaves the
    // transaction active for a rollback; the same holds for rollback.
    d->tra = nullptr;
}

void Transaction::rollback()
{
    d->requireActive();
    d->releaseStatements();
    guarded([&] { d->tra->rollback(&d->st); });
    d->tra = nullptr;
}

void Transaction::commitRetaining()
{
    d->requireActive();
    // Keeps the transaction and its open cursors alive; tra is unchanged.
    guarded([&] { d->tra->commitRetaining(&d->st); });
}

void Transaction::rollbackRetaining()
{
    d->requireActive();
    guarded([&] { d->tra->rollbackRetaining(&d->st); });
}

// ------------------------------------------------------------------ Statement

Statement::Statement(Connection &conn, Transaction &tr) : d(std::make_unique<Impl>())
{
    d->conn = &conn;
    d->tr = &tr;
    // Registered with both owners: the connection frees its handles on detach, and the transaction
    // closes its cursor and clears tr.
    conn.d->statements.insert(d.get());
    tr.d->statements.insert(d.get());
}

Statement::~Statement()
{
    d->freeHandles();
    d->conn->d->statements.remove(d.get());
    // tr is already null if the transaction was destroyed first.
    if (d->tr)
        d->tr->d->statements.remove(d.get());
}

void Statement::prepare(const QString &sql, Markers markers)
{
    d->conn->d->requireAttached();
    if (!d->tr)
        throw Error::client(QStringLiteral("Nessuna transazione attiva"));
    d->tr->d->requireActive();
    // Re-preparing drops the previous handles along with all bound values, names and column
    // descriptions.
    d->freeHandles();
    d->sql = sql;
    d->markerNames.clear();
    d->names.clear();
    d->values.clear();
    d->described.clear();
    d->out.clear();
    // Positional text is passed as written and leaves markerNames empty; the count check below
    // then fills it.
    const QString mapped = markers == Markers::Named ? mapNamedParams(sql, &d->markerNames) : sql;
    // names keeps each distinct marker in order of first appearance, so ":a + :b + :a" gives ["A",
    // "B"].
    for (const QString &n : std::as_const(d->markerNames))
        if (!n.isEmpty() && !d->names.contains(n))
            d->names << n;

    guarded([&] {
        ThrowStatusWrapper *st = &d->st;
        // Prepared in the statement's transaction, with metadata prefetched in the same call.
        d->stmt = d->conn->d->att->prepare(st, d->tr->d->tra, 0, utf8(mapped).constData(), SQL_DIALECT_V6,
                                           IStatement::PREPARE_PREFETCH_METADATA);
        d->type = d->stmt->getType(st);

        d->inDescribed = d->stmt->getInputMetadata(st);
        const unsigned nin = d->inDescribed->getCount(st);
        d->described.resize(int(nin));
        for (unsigned i = 0; i < nin; ++i)
            d->described[int(i)] = {d->inDescribed->getType(st, i), d->inDescribed->getLength(st, i),
                                    d->inDescribed->getCharSet(st, i), d->inDescribed->getScale(st, i)};
        // Every slot holds a default Value; writeParam sends a value as null when it is null or
        // invalid.
        d->values = QVector<Value>(int(nin));
        d->text = QVector<QByteArray>(int(nin));
        // A '?' count that differs from the server's means our scan misread the text (or the
        // text was taken as written); positional parameters only.
        if (int(nin) != d->markerNames.size()) {
            // For example, positional "select ? from t" has no markers but one input, so
            // markerNames becomes [""] and only setParam(int) can bind it.
            d->markerNames = QStringList();
            for (unsigned i = 0; i < nin; ++i)
                d->markerNames << QString();
            d->names.clear();
        }

        d->outMeta = d->stmt->getOutputMetadata(st);
        const unsigned nout = d->outMeta->getCount(st);
        for (unsigned i = 0; i < nout; ++i) {
            Impl::OutField f;
            const char *alias = d->outMeta->getAlias(st, i);
            // A column with no alias gets an empty name.
            f.name = QString::fromUtf8(alias ? alias : "");
            f.type = d->outMeta->getType(st, i);
            f.length = d->outMeta->getLength(st, i);
            f.offset = d->outMeta->getOffset(st, i);
            f.nullOffset = d->outMeta->getNullOffset(st, i);
            f.charset = d->outMeta->getCharSet(st, i);
            f.scale = d->outMeta->getScale(st, i);
            f.subType = d->outMeta->getSubType(st, i);
            d->out << f;
        }
        d->outBuf.assign(d->outMeta->getMessageLength(st), 0);
    });
}

bool Statement::isPrepared() const { return d->stmt != nullptr; }
const QString &Statement::sql() const { return d->sql; }
bool Statement::isSelect() const
{
    return d->type == isc_info_sql_stmt_select || d->type == isc_info_sql_stmt_select_for_upd;
}
const QStringList &Statement::paramNames() const { return d->names; }
int Statement::paramCount() const { return d->values.size(); }
bool Statement::hasParam(const QString &name) const { return d->names.contains(name.toUpper()); }

void Statement::setParam(const QString &name, const Value &v)
{
    d->requirePrepared();
    const QString n = name.toUpper();
    bool found = false;
    // Every marker with that name is set, so one value serves each repeat of :name, matched
    // without regard to case.
    for (int i = 0; i < d->markerNames.size(); ++i) {
        if (d->markerNames[i] == n) {
            d->values[i] = v;
            found = true;
        }
    }
    if (!found)
        throw Error::client(QStringLiteral("Parametro sconosciuto: %1").arg(name));
}

void Statement::setParam(int index, const Value &v)
{
    d->requirePrepared();
    if (index < 0 || index >= d->values.size())
        throw Error::client(QStringLiteral("Parametro %1 inesistente").arg(index));
    d->values[index] = v;
}

void Statement::clearParams()
{
    // Only the values are reset; the prepared statement and its handles stay.
    for (Value &v : d->values)
        v = Value();
}

Statement::Impl::InField Statement::Impl::shapeFor(int i)
{
    // Chooses the input type for one parameter from the bound value rather than from the server's
    // description, leaving conversion to the server. It also fills text[i] for values sent as
    // text.
    const InField &desc = described[i];
    const Value &v = values[i];
    text[i].clear();
    if (v.isNull() || !v.isValid()) {
        // A null sends no data: any shape will do, so the last one serves and the message
        // need not be built again when a column is null in one row and not in the next.
        return inMeta && i < inShape.size() ? inShape[i] : desc;
    }
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        // Every integer type goes as a 64-bit integer with scale 0, whatever the parameter's own
        // type.
        return {SQL_INT64, 8, 0, 0};
    case QMetaType::Bool:
        // A bool goes as BOOLEAN only to a BOOLEAN parameter, and otherwise as 0 or 1.
        if (desc.type == SQL_BOOLEAN)
            return {SQL_BOOLEAN, 1, 0, 0};
        return {SQL_INT64, 8, 0, 0};
    case QMetaType::Double:
    case QMetaType::Float:
        return {SQL_DOUBLE, 8, 0, 0};
    case QMetaType::QDate:
        return {SQL_TYPE_DATE, 4, 0, 0};
    case QMetaType::QTime:
        return {SQL_TYPE_TIME, 4, 0, 0};
    case QMetaType::QDateTime:
        return {SQL_TIMESTAMP, 8, 0, 0};
    case QMetaType::QByteArray: {
        const unsigned len = unsigned(v.toByteArray().size());
        // Bytes go as a varying field with no charset, sized to the data; an empty array still
        // gets length 1.
        return {SQL_VARYING, std::max(len, 1u), kCharsetNone, 0};
    }
    default: {
        // Text goes as UTF-8 and the server converts it to the column's type, so a text for a
        // number or date column is checked by the server, and one too long for its column
        // fails there with the server's own error.
        text[i] = v.toString().toUtf8();
        const unsigned len = unsigned(text[i].size());
        // For a UTF-8 text parameter the field is widened to the column's length, so values of
        // different lengths keep one shape. For example, desc.length 40 and "abc" give 40, while
        // "12" for an integer column gives 2. Empty text gets 1, and anything past 32765 is
        // capped.
        unsigned want = (desc.type == SQL_VARYING || desc.type == SQL_TEXT) && desc.charset == kCharsetUtf8
                            ? std::max(desc.length, len)
                            : len;
        want = std::max(want, 1u);
        if (want > 32765)
            want = 32765;
        return {SQL_VARYING, want, kCharsetUtf8, 0};
    }
    }
}

void Statement::Impl::buildInput()
{
    // Rebuilds the input metadata only when some parameter's shape has changed since the last
    // build; otherwise inMeta, the offsets and the buffer are reused.
    const int n = values.size();
    QVector<InField> shape(n);
    for (int i = 0; i < n; ++i)
        shape[i] = shapeFor(i);
    if (inMeta && shape == inShape)
        return;
    ThrowStatusWrapper *s = &st;
    // Starts from the server's description, so attributes not set below keep their described
    // values.
    IMetadataBuilder *b = inDescribed->getBuilder(s);
    try {
        for (int i = 0; i < n; ++i) {
            b->setType(s, unsigned(i), shape[i].type);
            b->setLength(s, unsigned(i), shape[i].length);
            b->setScale(s, unsigned(i), shape[i].scale);
            if (shape[i].type == SQL_VARYING || shape[i].type == SQL_TEXT)
                b->setCharSet(s, unsigned(i), shape[i].charset);
        }
        IMessageMetadata *m = b->getMetadata(s);
        // The builder is released as soon as the metadata exists; b is cleared so the catch cannot
        // release it twice.
        b->release();
        b = nullptr;
        if (inMeta)
            inMeta->release();
        // The old metadata is released only after the new one is built, so a failure leaves the
        // previous inMeta and inShape matching each other.
        inMeta = m;
    } catch (...) {
        if (b)
            b->release();
        throw;
    }
    inShape = shape;
    inOffsets.resize(n);
    for (int i = 0; i < n; ++i)
        inOffsets[i] = {inMeta->getOffset(s, unsigned(i)), inMeta->getNullOffset(s, unsigned(i))};
    // A fresh zeroed buffer of the new message length; writeParam fills every slot before each
    // execute.
    inBuf.assign(inMeta->getMessageLength(s), 0);
}

void Statement::Impl::writeParam(int i)
{
    const Value &v = values[i];
    unsigned char *base = inBuf.data();
    // Null flags are shorts at the offset the metadata gave: -1 marks null, 0 marks a value.
    short *nullFlag = reinterpret_cast<short *>(base + inOffsets[i].nullOffset);
    unsigned char *at = base + inOffsets[i].offset;
    if (v.isNull() || !v.isValid()) {
        *nullFlag = -1;
        return;
    }
    *nullFlag = 0;
    const InField &f = inShape[i];
    // Switches on the shape buildInput chose for this value, not on the column's type.
    switch (f.type) {
    case SQL_INT64: {
        // A bool bound to a non-boolean parameter lands here and goes as 0 or 1.
        ISC_INT64 x = v.metaType().id() == QMetaType::Bool ? ISC_INT64(v.toBool()) : ISC_INT64(v.toLongLong());
        std::memcpy(at, &x, sizeof x);
        break;
    }
    case SQL_BOOLEAN:
        *at = v.toBool() ? 1 : 0;
        break;
    case SQL_DOUBLE: {
        double x = v.toDouble();
        std::memcpy(at, &x, sizeof x);
        break;
    }
    case SQL_TYPE_DATE: {
        const QDate dt = v.toDate();
        // An invalid date goes as null rather than as an encoded value.
        if (!dt.isValid()) {
            *nullFlag = -1;
            break;
        }
        ISC_DATE x = fromQDate(dt);
        std::memcpy(at, &x, sizeof x);
        break;
    }
    case SQL_TYPE_TIME: {
        ISC_TIME x = fromQTime(v.toTime());
        std::memcpy(at, &x, sizeof x);
        break;
    }
    case SQL_TIMESTAMP: {
        const QDateTime dt = v.toDateTime();
        ISC_TIMESTAMP x;
        x.timestamp_date = fromQDate(dt.date());
        x.timestamp_time = fromQTime(dt.time());
        std::memcpy(at, &x, sizeof x);
        break;
    }
    case SQL_VARYING: {
        // Byte arrays are read again; anything else uses the UTF-8 text that shapeFor prepared
        // during this execute.
        const QByteArray bytes = v.metaType().id() == QMetaType::QByteArray ? v.toByteArray() : text[i];
        // Longer than the largest VARCHAR: send what fits; the server then reports the cut.
        const unsigned short len = static_cast<unsigned short>(std::min<qsizetype>(bytes.size(), f.length));
        // Varying layout: a two-byte length, then the bytes, with the rest of the slot left as it
        // is.
        std::memcpy(at, &len, 2);
        std::memcpy(at + 2, bytes.constData(), len);
        break;
    }
    default:
        throw Error::client(QStringLiteral("Tipo di parametro non gestito"));
    }
}

void Statement::execute()
{
    d->requirePrepared();
    if (!d->tr)
        throw Error::client(QStringLiteral("Nessuna transazione attiva"));
    d->tr->d->requireActive();
    // Re-executing closes the previous cursor first, and that close can itself throw.
    if (d->cursor)
        close();
    d->hasRow = false;
    d->affected = 0;
    guarded([&] {
        ThrowStatusWrapper *s = &d->st;
        // Input is rebuilt and every parameter written on each call, since values may have changed
        // since the last one.
        d->buildInput();
        for (int i = 0; i < d->values.size(); ++i)
            d->writeParam(i);
        // With no parameters, no input message is passed at all.
        IMessageMetadata *inMeta = d->values.isEmpty() ? nullptr : d->inMeta;
        void *inData = d->values.isEmpty() ? nullptr : d->inBuf.data();
        if (isSelect()) {
            // Rows are read later, by fetch, into outBuf.
            d->cursor = d->stmt->openCursor(s, d->tr->d->tra, inMeta, inData, d->outMeta, 0);
        } else {
            // A non-select with output columns returns its single row straight into outBuf, so
            // value and row work without fetch.
            const bool hasOutput = !d->out.isEmpty();
            d->stmt->execute(s, d->tr->d->tra, inMeta, inData, hasOutput ? d->outMeta : nullptr,
                             hasOutput ? d->outBuf.data() : nullptr);
            d->hasRow = hasOutput;
            // Set only for a non-select; a select leaves 0.
            d->affected = int(d->stmt->getAffectedRecords(s));
        }
    });
}

int Statement::affectedRows() const { return d->affected; }

bool Statement::fetch()
{
    if (!d->cursor)
        return false;
    // fetchNext returns RESULT_OK for a row, and anything else ends the set. The cursor is then
    // closed here, so isOpen turns false without an explicit close.
    const int rc = guarded([&] { return d->cursor->fetchNext(&d->st, d->outBuf.data()); });
    if (rc == IStatus::RESULT_OK) {
        d->hasRow = true;
        return true;
    }
    d->hasRow = false;
    close();
    return false;
}

QVector<Row> Statement::fetchAll()
{
    QVector<Row> rows;
    // Reads to the end, so the cursor is closed afterwards; a statement without a cursor gives an
    // empty list.
    while (fetch())
        rows << row();
    return rows;
}

void Statement::close()
{
    if (!d->cursor)
        return;
    IResultSet *c = d->cursor;
    // Cleared before the server call, so a failing close still leaves the statement closed; the
    // status is rethrown as an Error.
    d->cursor = nullptr;
    d->hasRow = false;
    try {
        c->close(&d->st);
    } catch (const FbException &e) {
        c->release();
        throw fromStatus(e.getStatus());
    }
}

bool Statement::isOpen() const { return d->cursor != nullptr; }

int Statement::columnCount() const { return d->out.size(); }

QString Statement::columnName(int i) const { return d->out.value(i).name; }

int Statement::columnIndex(const QString &name) const
{
    // A linear, case-insensitive search; the first match wins when two columns share a name.
    for (int i = 0; i < d->out.size(); ++i)
        if (d->out[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QByteArray Statement::Impl::readBlob(const ISC_QUAD &id) const
{
    QByteArray data;
    ThrowStatusWrapper *s = &st;
    ISC_QUAD blobId = id;
    // Opened in the statement's transaction, so that transaction must still exist and be active
    // while the row is read.
    IBlob *blob = conn->d->att->openBlob(s, tr->d->tra, &blobId, 0, nullptr);
    try {
        char chunk[16384];
        for (;;) {
            unsigned got = 0;
            // RESULT_SEGMENT marks part of a segment longer than the 16 KiB chunk. Both it and
            // RESULT_OK append data; any other result ends the loop.
            const int rc = blob->getSegment(s, sizeof chunk, chunk, &got);
            if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT)
                data.append(chunk, int(got));
            else
                break;
        }
        blob->close(s);
    } catch (...) {
        // The blob interface is released if reading or closing fails.
        blob->release();
        throw;
    }
    return data;
}

Value Statement::Impl::readColumn(int i) const
{
    const OutField &f = out[i];
    const unsigned char *base = outBuf.data();
    // A non-zero null flag gives a default Value.
    if (*reinterpret_cast<const short *>(base + f.nullOffset))
        return Value();
    const unsigned char *at = base + f.offset;
    // Applies a negative decimal scale by dividing: raw 12345 at scale -2 gives 123.45 as a
    // double, while scale 0 keeps the integer.
    auto scaled = [&](qint64 raw) -> Value {
        if (f.scale == 0)
            return Value(raw);
        double x = double(raw);
        for (int k = 0; k < -f.scale; ++k)
            x /= 10.0;
        return Value(x);
    };
    switch (f.type) {
    case SQL_VARYING: {
        unsigned short len;
        std::memcpy(&len, at, 2);
        const char *p = reinterpret_cast<const char *>(at + 2);
        // No charset or charset 1 stays as bytes; other charsets are read as UTF-8 text.
        return f.charset == kCharsetNone || f.charset == 1 ? Value(QByteArray(p, len)) : Value(QString::fromUtf8(p, len));
    }
    case SQL_TEXT: {
        int len = int(f.length);
        const char *p = reinterpret_cast<const char *>(at);
        if (f.charset == 1)   // OCTETS
            return Value(QByteArray(p, len));
        while (len > 0 && p[len - 1] == ' ')   // CHAR comes blank padded
            --len;
        return Value(QString::fromUtf8(p, len));
    }
    // Without a scale, SHORT and LONG come back as int.
    case SQL_SHORT: { ISC_SHORT x; std::memcpy(&x, at, sizeof x); return f.scale ? scaled(x) : Value(int(x)); }
    case SQL_LONG: { ISC_LONG x; std::memcpy(&x, at, sizeof x); return f.scale ? scaled(x) : Value(int(x)); }
    // INT64 always passes through scaled, so at scale 0 it stays a 64-bit integer.
    case SQL_INT64: { ISC_INT64 x; std::memcpy(&x, at, sizeof x); return scaled(x); }
    case SQL_FLOAT: { float x; std::memcpy(&x, at, sizeof x); return Value(double(x)); }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: { double x; std::memcpy(&x, at, sizeof x); return Value(x); }
    case SQL_TYPE_DATE: { ISC_DATE x; std::memcpy(&x, at, sizeof x); return Value(toQDate(x)); }
    case SQL_TYPE_TIME: { ISC_TIME x; std::memcpy(&x, at, sizeof x); return Value(toQTime(x)); }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP x;
        std::memcpy(&x, at, sizeof x);
        return Value(QDateTime(toQDate(x.timestamp_date), toQTime(x.timestamp_time)));
    }
    case SQL_BOOLEAN: return Value(*at != 0);
    case SQL_BLOB: {
        ISC_QUAD id;
        std::memcpy(&id, at, sizeof id);
        // The whole blob is read on every call, so reading the same column twice reads it from the
        // server twice.
        const QByteArray data = guarded([&] { return readBlob(id); });
        // Subtype 1 with a real charset is decoded as UTF-8 text; other blobs come back as bytes.
        if (f.subType == 1 && f.charset != kCharsetNone && f.charset != 1)
            return Value(QString::fromUtf8(data));
        return Value(data);
    }
    default:
        throw Error::client(QStringLiteral("Tipo di colonna non gestito: %1").arg(f.type));
    }
}

Value Statement::value(int i) const
{
    // The index is checked before the row, so a bad index is reported as such even when no row is
    // current.
    if (i < 0 || i >= d->out.size())
        throw Error::client(QStringLiteral("Colonna %1 inesistente").arg(i));
    if (!d->hasRow)
        throw Error::client(QStringLiteral("Nessuna riga corrente"));
    return d->readColumn(i);
}

Value Statement::value(const QString &name) const
{
    // Resolved through columnIndex, so it reads the first column whose name matches without regard
    // to case.
    const int i = columnIndex(name);
    if (i < 0)
        throw Error::client(QStringLiteral("Colonna sconosciuta: %1").arg(name));
    return value(i);
}

Row Statement::row() const
{
    if (!d->hasRow)
        throw Error::client(QStringLiteral("Nessuna riga corrente"));
    // Reads every column in order; any blob column is fetched from the server here.
    Row r(d->out.size());
    for (int i = 0; i < d->out.size(); ++i)
        r[i] = d->readColumn(i);
    return r;
}

// Shuts the client library down, giving the application-stopped reason.
void shutdown() { fb_shutdown(0, fb_shutrsn_app_stopped); }

namespace {
// Asked before the library shuts itself down: non-zero refuses. Only a signal's shutdown is
// refused; the program's own and the one at exit go ahead.
int refuseSignalShutdown(const int reason, const int, void *) { return reason == fb_shutrsn_signal ? 1 : 0; }
}  // namespace

void keepRunningOnSignals()
{
    // The lambda runs only on the first call, so repeated calls register the callback once;
    // registered records whether the library accepted it.
    static const bool registered = [] {
        ISC_STATUS_ARRAY status{};
        return fb_shutdown_callback(status, refuseSignalShutdown, fb_shut_confirmation, nullptr) == 0;
    }();
    (void)registered;
}

}  // namespace fb
