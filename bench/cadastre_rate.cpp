// The load of a cadastral supply, to be set against the raw insert of the same rows:
// cadastre::loadArchive reading the file twice (count, then write), cutting each line into typed
// rows, drawing each unit's key as its row goes in and writing the other rows through the bulk
// writer, in the session's transaction; and the same rows, cut before the clock starts, through
// one prepared INSERT per table with the keys given by the client, in one transaction.
//   cadastre_rate supply FILE LINES           writes a generated supply of LINES lines
//   cadastre_rate load DATABASE FILE [empty]  loads it (empty: into an archive of as many rows,
//                                             emptied first), then prints the rate and this
//                                             process's peak resident size (VmHWM of
//                                             /proc/self/status, read at the end)
//   cadastre_rate insert DATABASE FILE        the raw insert of the file's rows
// A unit takes five lines: the unit, its identifiers (two groups), its address, a person and a
// company. DATABASE is a fresh copy of the delivered database (a bare path: embedded;
// "host/port:path" through a server); user and password from ISC_USER / ISC_PASSWORD.
#include "benchinfo.h"

#include "core/cadastrerecord.h"
#include "core/importline.h"
#include "core/progress.h"
#include "data/tdm.h"
#include "import/cadastreload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <vector>

namespace {

QString user() { return qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA")); }
QString password() { return qEnvironmentVariable("ISC_PASSWORD"); }
QString kind(const QString &database) { return bench::isRemote(database) ? QStringLiteral("TCP") : QStringLiteral("embedded"); }

const char *const Surnames[] = {"ROSSI", "BIANCHI", "D'ANGELO", "VERDI", "ZANELLA", "MARIN\xd2", "GALLI", "COSTA"};
const char *const Names[] = {"MARIO", "ANNA MARIA", "NICCOL\xd2", "LUCA", "CHIARA", "JOS\xc9"};
const char *const Streets[] = {"DEI MILLE", "GIUSEPPE GARIBALDI", "DELLA LIBERT\xc0", "ITALIA"};

QByteArray num(qint64 v) { return QByteArray::number(v); }
QByteArray lineOf(const QByteArrayList &fields) { return fields.join('|') + "\r\n"; }

// The five lines of unit u. The last field of each line is never empty: a bar at the very end
// of a line gives no field after it.
QByteArray unitLines(int u)
{
    const QByteArray n = num(u);
    QByteArray s;
    s += lineOf({"D704", "T", num(100000000 + u), "U", "1", "A/" + num(u % 9 + 1), "2", num(40 + u % 160), "", "", "", "",
                 "", "L" + num(u % 7), "E", QByteArray(1, "ABC"[u % 3]), num(u % 20), "", num(u % 6), "", "", "T"});
    s += lineOf({"D704", "T", n, "U", "2", "", num(u % 200 + 1), num(u % 5000 + 1), "", num(u % 30), "S", "",
                 num(u % 200 + 1), num(u % 5000 + 2), "", num(u % 30 + 1), "S"});
    s += lineOf({"D704", "T", n, "U", "3", "V" + num(u % 900), "VIA", Streets[u % 4], num(u % 900), num(u % 300 + 1), "",
                 "", "", "", "FORL\xcc", "", "47121"});
    s += lineOf({"D704", "T", n, "U", "5", num(200000000 + u), QByteArray(Surnames[u % 8]) + " " + n, Names[u % 6],
                 QByteArray(1, "MF"[u % 2]), QDate(1930, 1, 1).addDays(u % 25000).toString(QStringLiteral("ddMMyyyy")).toLatin1(),
                 "FORL\xcc", "RSSMRA70A01D" + num(u % 1000).rightJustified(3, '0') + "K"});
    s += lineOf({"D704", "T", n, "U", "6", num(300000000 + u), "EDILIZIA " + n + " S.R.L.", "CESENA", "0" + num(1000000000 + u)});
    return s;
}
constexpr int LinesPerUnit = 5;

int supply(const QString &path, qint64 lines, QTextStream &out)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw fb::Error::client(QStringLiteral("cannot write %1").arg(path));
    for (int u = 0; qint64(u) * LinesPerUnit < lines; ++u)
        f.write(unitLines(u));
    out << "written " << path << Qt::endl;
    return 0;
}

void prepare(const QString &database)
{
    fb::Connection c;
    c.attach({database, user(), password(), QString()});
    fb::Transaction tr(c);
    tr.start();
    c.executeImmediate(tr, QStringLiteral("insert into ENTI (ENTE_ID, ENTE_CODICE) values (1, 'D704')"));
    tr.commit();
    c.detach();
}

struct Unattended : Progress {
    void setMaximum(int) override {}
    void setValue(int) override {}
    void reset() override {}
    bool stopRequested() override { return false; }
};

ConnectionSettings where(const QString &database)
{
    return bench::isRemote(database)
               ? ConnectionSettings::remote(database.section(QLatin1Char(':'), 0, 0), database.section(QLatin1Char(':'), 1))
               : ConnectionSettings::embedded(database);
}

int load(const QString &database, const QString &path, bool empty, QTextStream &out)
{
    const QString conditions = bench::conditions(database, user(), password());
    prepare(database);
    QTemporaryDir folder;
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    Tdm dm(folder.path() + QLatin1Char('/'), &prompter, &desktop);
    dm.setWriteSettingsOnExit(false);
    dm.connectDatabase(where(database), {user(), password()});
    dm.OpenWorkingData();
    Unattended progress;
    if (empty && cadastre::loadArchive(dm, path, false, &progress).kind != cadastre::Outcome::Kind::Loaded)
        throw fb::Error::client(QStringLiteral("the first load failed: %1").arg(prompter.texts().join(QLatin1Char(' '))));
    prompter.clear();
    QElapsedTimer t;
    t.start();
    const cadastre::Outcome o = cadastre::loadArchive(dm, path, empty, &progress);
    const double secs = t.nsecsElapsed() / 1e9;
    if (o.kind != cadastre::Outcome::Kind::Loaded)
        throw fb::Error::client(QStringLiteral("the load failed: %1").arg(prompter.texts().join(QLatin1Char(' '))));
    const qint64 rows = o.units + o.identifiers + o.addresses + o.holders;
    out << conditions << ", a supply of " << o.lines << " lines (" << o.units << " units, " << rows << " rows)"
        << (empty ? ", an archive of as many rows emptied first" : "") << Qt::endl;
    const QString label = QStringLiteral("%1 load%2 of %3 lines").arg(kind(database), QLatin1String(empty ? " emptying first" : "")).arg(o.lines);
    bench::figure(out, label, rows / secs, 0, QStringLiteral("rows/s"));
    bench::figure(out, label + QStringLiteral(", peak memory"), bench::peakResidentMb(), 1, QStringLiteral("MB"));
    dm.disconnectDatabase();
    return 0;
}

int insert(const QString &database, const QString &path, QTextStream &out)
{
    prepare(database);
    fb::Connection conn;
    conn.attach({database, user(), password(), QString()});
    // The rows as the load stores them, with their keys, made before the clock starts.
    using cadastre::Table;
    const Table tables[] = {Table::Unit, Table::Identifier, Table::Address, Table::Holder};
    std::vector<fb::Row> rows[4];
    qint64 keys[4] = {0, 0, 0, 0};
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw fb::Error::client(QStringLiteral("cannot read %1").arg(path));
        importing::LineReader reader(f);
        cadastre::RecordReader records;
        QByteArray line;
        qint64 unit = 0;
        while (reader.next(line)) {
            const cadastre::Record &r = records.read(line);
            if (r.kind == cadastre::Record::Kind::Fault || r.kind == cadastre::Record::Kind::Ignored)
                continue;
            const int t = int(r.table());
            for (int i = 0; i < r.rowCount; ++i) {
                fb::Row v = r.rows.at(i);
                if (r.kind == cadastre::Record::Kind::Unit) {
                    unit = ++keys[t];
                    v.prepend(unit);
                } else {
                    v.prepend(unit);
                    v.prepend(++keys[t]);
                }
                rows[t].push_back(std::move(v));
            }
        }
    }
    qint64 total = 0;
    for (const auto &r : rows)
        total += qint64(r.size());
    out << bench::conditions(conn, database) << ", the same " << total
        << " rows cut beforehand, one prepared INSERT per table, keys given" << Qt::endl;
    const char *const keyFields[] = {"ID_UIU", "ID_IDENTIF", "ID_INDIRIZZO", "ID_INTESTATI"};
    fb::Transaction tr(conn);
    tr.start();
    std::unique_ptr<fb::Statement> ins[4];
    for (Table t : tables) {
        QStringList names{QString::fromLatin1(keyFields[int(t)])};
        if (t != Table::Unit)
            names << QStringLiteral("ID_UIU");
        names << cadastre::columns(t);
        QStringList markers;
        for (int i = 0; i < names.size(); ++i)
            markers << QStringLiteral("?");
        ins[int(t)] = std::make_unique<fb::Statement>(conn, tr);
        ins[int(t)]->prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                                 .arg(cadastre::tableName(t), names.join(QLatin1String(", ")), markers.join(QLatin1String(", "))),
                             fb::Statement::Markers::AsWritten);
    }
    // In file order, as the load writes them: a unit, then the rows that follow it.
    size_t next[4] = {0, 0, 0, 0};
    QElapsedTimer t;
    t.start();
    auto put = [&](int table) {
        const fb::Row &v = rows[table][next[table]++];
        for (int c = 0; c < v.size(); ++c)
            ins[table]->setParam(c, v[c]);
        ins[table]->execute();
    };
    for (size_t u = 0; u < rows[0].size(); ++u) {
        const qint64 key = rows[0][u][0].toLongLong();
        put(0);
        for (int table = 1; table < 4; ++table)
            while (next[table] < rows[table].size() && rows[table][next[table]][1].toLongLong() == key)
                put(table);
    }
    tr.commitRetaining();
    const double secs = t.nsecsElapsed() / 1e9;
    bench::figure(out, QStringLiteral("%1 insert").arg(kind(database)), total / secs, 0, QStringLiteral("rows/s"));
    tr.commit();
    conn.detach();
    return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    QTextStream out(stdout), err(stderr);
    const QString mode = a.value(1);
    const bool ok = (mode == QLatin1String("supply") && a.size() == 4 && a[3].toLongLong() > 0) ||
                    (mode == QLatin1String("load") && (a.size() == 4 || (a.size() == 5 && a[4] == QLatin1String("empty")))) ||
                    (mode == QLatin1String("insert") && a.size() == 4);
    if (!ok) {
        err << "usage: cadastre_rate supply FILE LINES | cadastre_rate load DATABASE FILE [empty] | "
               "cadastre_rate insert DATABASE FILE"
            << Qt::endl;
        return 2;
    }
    int rc = 0;
    try {
        if (mode == QLatin1String("supply"))
            rc = supply(a[2], a[3].toLongLong(), out);
        else if (mode == QLatin1String("load"))
            rc = load(a[2], a[3], a.size() == 5, out);
        else
            rc = insert(a[2], a[3], out);
    } catch (const fb::Error &e) {
        err << "cadastre_rate: " << e.message() << Qt::endl;
        rc = 1;
    }
    fb::shutdown();
    return rc;
}
