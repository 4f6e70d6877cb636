// The import of a municipality's file through a schema, to be set against the raw insert of the
// same rows: importing::runImport reading the file (fixed width with GGMMAAAA dates, or
// delimited with a GG/MM/AAAA date and a date as text), converting every value and writing
// through the bulk writer, in the unit of work of the session's transaction or of a
// transaction of its own; and the same rows, converted before the clock starts, through one
// prepared INSERT reused in one transaction.
//   import_rate import DATABASE fixed|delimited ROWS session|own [replace]
//   import_rate insert DATABASE fixed|delimited ROWS
// replace: the year already holds ROWS records (imported before the clock starts), which the
// timed import deletes first, as "Elimina tutti i dati prima di importare" does.
// DATABASE is a fresh copy of the delivered database (a bare path: embedded; "host/port:path"
// through a server); user and password from ISC_USER / ISC_PASSWORD.
#include "benchinfo.h"

#include "core/progress.h"
#include "core/wincp.h"
#include "data/tdm.h"
#include "import/importer.h"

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

constexpr int YearId = 2;   // 2010

// One field of the file: its column, its width in a fixed-width line, its format by layout.
struct Column {
    const char *name;
    int width;
    const char *fixedFormat;
    const char *delimitedFormat;
};
const Column Columns[] = {
    {"OCC_CODICE_FISCALE", 16, "", ""},
    {"OCC_COGNOME", 30, "", ""},
    {"OCC_NOME", 20, "", ""},
    {"OCC_PERSONA", 1, "", ""},
    {"OCC_DATA_INIZIO", 8, "GGMMAAAA", ""},   // delimited: a date as text, read by the column
    {"OCC_DATA_FINE", 10, "GGMMAAAA", "GG/MM/AAAA"},
    {"INDIRIZZO", 40, "", ""},
    {"NUM_CIVICO", 5, "", ""},
    {"CAT_FOGLIO", 5, "", ""},
    {"CAT_PARTICELLA", 6, "", ""},
    {"CAT_SUBALTERNO", 4, "", ""},
    {"DOM_CAP", 5, "", ""},
};
constexpr int ColumnCount = int(sizeof(Columns) / sizeof(Columns[0]));

const char *const Surnames[] = {"ROSSI", "BIANCHI", "ESPOSITO", "VERDI", "ZANELLA", "MARINÒ", "GALLI", "COSTA"};
const char *const Names[] = {"MARIO", "ANNA MARIA", "NICCOLÒ", "LUCA", "CHIARA", "JOSÉ"};
const char *const Streets[] = {"VIA DEI MILLE", "CORSO GIUSEPPE GARIBALDI", "PIAZZA DELLA LIBERTÀ", "VIALE ITALIA"};

// Row r as the roll stores it: texts, dates (null where the file leaves the end date empty),
// the kind of subject.
fb::Row logicalRow(int r)
{
    fb::Row v(ColumnCount);
    v[0] = QStringLiteral("RSSMRA70A01D%1K").arg(r % 1000, 3, 10, QLatin1Char('0'));
    v[1] = QStringLiteral("%1 %2").arg(QString::fromUtf8(Surnames[r % 8])).arg(r);
    v[2] = QString::fromUtf8(Names[r % 6]);
    v[3] = 1 + (r % 4) / 3;
    v[4] = QDate(2000, 1, 1).addDays(r % 3000);
    v[5] = r % 5 == 0 ? QVariant(QDate(2009, 1, 1).addDays(r % 300)) : QVariant();
    v[6] = QString::fromUtf8(Streets[r % 4]);
    v[7] = QString::number(r % 300 + 1);
    v[8] = QString::number(r % 200 + 1);
    v[9] = QString::number(r % 5000 + 1);
    v[10] = QString::number(r % 30);
    v[11] = QStringLiteral("47%1").arg(r % 1000, 3, 10, QLatin1Char('0'));
    return v;
}

// The normalisation after the import clears the name of a subject that is not a natural
// person: so the rows the raw insert writes are what the import leaves.
void normalised(fb::Row &v)
{
    if (v[3].toInt() != 1) {
        v[1] = QVariant();
        v[2] = QVariant();
    }
}

QByteArray fileLine(const fb::Row &v, bool fixed)
{
    QByteArray line;
    for (int c = 0; c < ColumnCount; ++c) {
        QString text;
        if (v[c].typeId() == QMetaType::QDate)
            text = v[c].toDate().toString(fixed ? QStringLiteral("ddMMyyyy") : QStringLiteral("dd/MM/yyyy"));
        else if (!v[c].isNull())
            text = v[c].toString();
        if (fixed) {
            line += wincp::encode(text.leftJustified(Columns[c].width, QLatin1Char(' '), true));
        } else {
            if (c > 0)
                line += ';';
            line += wincp::encode(text);
        }
    }
    return line + "\r\n";
}

// The years, and the schema of the layout; answers its key.
int prepare(const QString &database, bool fixed)
{
    fb::Connection c;
    c.attach({database, user(), password(), QString()});
    fb::Transaction tr(c);
    tr.start();
    for (const char *s : {"insert into ENTI (ENTE_ID, ENTE_CODICE) values (1, 'D704')",
                          "insert into ANNUALITA (ANNUALITA_ID, ANNO) values (1, 2009)",
                          "insert into ANNUALITA (ANNUALITA_ID, ANNO) values (2, 2010)",
                          "insert into SPEC_IMPORT (ID_SPEC_IMPORT, NOME, TIPO, SEPCHAR) values (1, 'BENCH', '%1', ';')"})
        c.executeImmediate(tr, QString::fromLatin1(s).arg(fixed ? 2 : 1));
    fb::Statement ins(c, tr);
    ins.prepare(QStringLiteral("insert into SPEC_IMPORT_ITEM (ID_SPEC_IMPORT_ITEM, ID_SPEC_IMPORT, ORDINE, INIZIO, LUNGHEZZA, "
                               "NOME_CAMPO, FORMATO) values (:K, 1, :O, :I, :L, :N, :F)"));
    int start = 1;
    for (int i = 0; i < ColumnCount; ++i) {
        ins.setParam(QStringLiteral("K"), i + 1);
        ins.setParam(QStringLiteral("O"), i + 1);
        ins.setParam(QStringLiteral("I"), start);
        ins.setParam(QStringLiteral("L"), Columns[i].width);
        ins.setParam(QStringLiteral("N"), QString::fromLatin1(Columns[i].name));
        ins.setParam(QStringLiteral("F"), QString::fromLatin1(fixed ? Columns[i].fixedFormat : Columns[i].delimitedFormat));
        ins.execute();
        start += Columns[i].width;
    }
    tr.commit();
    c.detach();
    return 1;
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

int import(const QString &database, bool fixed, int rows, bool own, bool replace, QTextStream &out)
{
    const QString conditions = bench::conditions(database, user(), password());
    const int schema = prepare(database, fixed);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ruolo.txt"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            throw fb::Error::client(QStringLiteral("cannot write %1").arg(path));
        for (int r = 0; r < rows; ++r)
            f.write(fileLine(logicalRow(r), fixed));
    }
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    Tdm dm(folder.path() + QLatin1Char('/'), &prompter, &desktop);
    dm.setWriteSettingsOnExit(false);
    dm.connectDatabase(where(database), {user(), password()});
    dm.OpenWorkingData();
    dm.IBttANNUALITA->locate(QStringLiteral("ANNO"), 2010);
    importing::Request request;
    request.year = {YearId, 2010};
    request.schemaId = schema;
    request.file = path;
    request.ownTransaction = own;
    Unattended progress;
    if (replace) {
        if (importing::runImport(dm, request, &progress).kind != importing::Outcome::Kind::Imported)
            throw fb::Error::client(QStringLiteral("the first import failed: %1").arg(prompter.texts().join(QLatin1Char(' '))));
        request.deleteFirst = true;
    }
    out << conditions << ", " << rows << " lines of " << ColumnCount << " fields, "
        << (fixed ? "fixed width" : "delimited") << ", on " << (own ? "a transaction of its own" : "the session's transaction")
        << (replace ? ", the year's as many records deleted first" : "") << Qt::endl;
    QElapsedTimer t;
    // the reading and the conversions alone, nothing written: what the import adds to the insert
    t.start();
    const importing::CheckReport check = importing::checkFile(dm, schema, path, &progress);
    const double checkSecs = t.nsecsElapsed() / 1e9;
    if (check.wouldImport != rows)
        throw fb::Error::client(QStringLiteral("the check failed: %1").arg(check.error));
    t.restart();
    const importing::Outcome outcome = importing::runImport(dm, request, &progress);
    const double secs = t.nsecsElapsed() / 1e9;
    if (outcome.kind != importing::Outcome::Kind::Imported || outcome.imported != rows)
        throw fb::Error::client(QStringLiteral("the import failed: %1").arg(prompter.texts().join(QLatin1Char(' '))));
    bench::figure(out,
                  QStringLiteral("%1 %2 import%3, %4")
                      .arg(kind(database), QLatin1String(fixed ? "fixed" : "delimited"),
                           QLatin1String(replace ? " replacing" : ""), QLatin1String(own ? "own" : "session")),
                  rows / secs, 0, QStringLiteral("rows/s"));
    bench::figure(out, QStringLiteral("%1 check, reading and converting only").arg(QLatin1String(fixed ? "fixed" : "delimited")),
                  rows / checkSecs, 0, QStringLiteral("rows/s"));
    dm.disconnectDatabase();
    return 0;
}

int insert(const QString &database, bool fixed, int rows, QTextStream &out)
{
    prepare(database, fixed);
    fb::Connection conn;
    conn.attach({database, user(), password(), QString()});
    out << bench::conditions(conn, database) << ", the same " << rows << " rows converted beforehand, one prepared INSERT"
        << Qt::endl;
    QStringList names{QStringLiteral("RUOLO_ID"), QStringLiteral("ANNUALITA_ID")}, markers{QStringLiteral("?"), QStringLiteral("?")};
    for (const Column &c : Columns) {
        names << QString::fromLatin1(c.name);
        markers << QStringLiteral("?");
    }
    std::vector<fb::Row> values(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        fb::Row v = logicalRow(r);
        normalised(v);
        v.prepend(YearId);
        v.prepend(r + 1);
        values[size_t(r)] = v;
    }
    fb::Transaction tr(conn);
    tr.start();
    fb::Statement ins(conn, tr);
    ins.prepare(QStringLiteral("insert into RUOLO (%1) values (%2)").arg(names.join(QLatin1String(", ")), markers.join(QLatin1String(", "))));
    QElapsedTimer t;
    t.start();
    for (const fb::Row &v : values) {
        for (int c = 0; c < v.size(); ++c)
            ins.setParam(c, v[c]);
        ins.execute();
    }
    tr.commitRetaining();
    const double secs = t.nsecsElapsed() / 1e9;
    bench::figure(out, QStringLiteral("%1 %2 insert").arg(kind(database), QLatin1String(fixed ? "fixed" : "delimited")),
                  rows / secs, 0, QStringLiteral("rows/s"));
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
    const QString layout = a.value(3);
    const int rows = a.value(4).toInt();
    const bool layoutOk = layout == QLatin1String("fixed") || layout == QLatin1String("delimited");
    const bool ok = layoutOk && rows > 0 &&
                    ((mode == QLatin1String("insert") && a.size() == 5) ||
                     (mode == QLatin1String("import") && (a.size() == 6 || (a.size() == 7 && a[6] == QLatin1String("replace"))) &&
                      (a[5] == QLatin1String("session") || a[5] == QLatin1String("own"))));
    if (!ok) {
        err << "usage: import_rate import DATABASE fixed|delimited ROWS session|own [replace] | "
               "import_rate insert DATABASE fixed|delimited ROWS"
            << Qt::endl;
        return 2;
    }
    int rc = 0;
    try {
        const bool fixed = layout == QLatin1String("fixed");
        rc = mode == QLatin1String("insert")
                 ? insert(a[2], fixed, rows, out)
                 : import(a[2], fixed, rows, a[5] == QLatin1String("own"), a.size() == 7, out);
    } catch (const fb::Error &e) {
        err << "import_rate: " << e.message() << Qt::endl;
        rc = 1;
    }
    fb::shutdown();
    return rc;
}
