/*
 * Builds a year's one-line summary from three sources. read() counts the year's RUOLO rows by
 * STATO in one query under a snapshot. It adds the blocking-problem figure that rememberCheck()
 * stored in memory, then scans the supply folder for the year's newest run of files. text() turns
 * the result into the Italian line. The remembered checks sit in a process-wide hash keyed by
 * database name and year id, so read() sees a check only in the same run of the program and on the
 * same database, until a later rememberCheck() replaces it.
 */
#include "yearglance.h"

#include "data/tdm.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace yearglance {

namespace {

// The defaults, -1 and an invalid time, are what QHash::value() returns for a key never stored,
// and read() passes them on as "no check run".
struct Checked {
    int blocking = -1;
    QDateTime when;
};

// The last check of each year: the database's name and the year's key.
QHash<QString, Checked> &lastChecks()
{
    // Built on first use and kept for the life of the process; nothing ever removes an entry.
    static QHash<QString, Checked> checks;
    return checks;
}

QString checkKey(const Tdm &dm, const Annuality &year)
{
    const ConnectionSettings &c = dm.connectionSettings();
    // The database name from the connection's local flag, server and path, joined by "|" to the
    // year's id, e.g. "<name>|7" for year id 7; connections resolving to the same name share
    // entries.
    return Tdm::databaseName(c.local, c.server, c.path) + QLatin1Char('|') + QString::number(year.id);
}

}  // namespace

void rememberCheck(const Tdm &dm, const Annuality &year, int blockingRecords, const QDateTime &when)
{
    // insert() replaces an earlier entry for the same key, so only the latest check is kept.
    lastChecks().insert(checkKey(dm, year), {blockingRecords, when});
}

Glance read(Tdm &dm, const Annuality &year, const QString &supplyFolder, const QString &enteCode)
{
    Glance g;
    // The counts are read in a snapshot committed right after, so the four figures come from one
    // consistent state.
    std::unique_ptr<fb::Transaction> snapshot = dm.newSnapshot();
    fb::Statement q(snapshot->connection(), *snapshot);
    // One pass: count(*) gives all rows and each sum(iif(...)) counts one state; a STATO other
    // than C, B, null or empty is counted only in records.
    q.prepare(QStringLiteral("select count(*), sum(iif(STATO = 'C', 1, 0)), sum(iif(STATO = 'B', 1, 0)), "
                             "sum(iif(STATO is null or STATO = '', 1, 0)) from RUOLO where ANNUALITA_ID = :ANNUALITA_ID"));
    q.setParam(QStringLiteral("ANNUALITA_ID"), year.id);
    q.execute();
    // With no row fetched the Glance keeps its zeros.
    if (q.fetch()) {
        g.records = q.value(0).toInt();
        g.complete = q.value(1).toInt();
        g.drafts = q.value(2).toInt();
        g.withoutState = q.value(3).toInt();
    }
    q.close();
    snapshot->commit();
    const Checked checked = lastChecks().value(checkKey(dm, year));
    g.blocking = checked.blocking;
    g.checkedAt = checked.when;

    // the supply files of the year, the newest run's
    if (!enteCode.isEmpty()) {
        // Whole name, case-insensitive, code escaped: code M999 and year 2010 match
        // "m999_2010_12.txt", capturing "12".
        const QRegularExpression name(QStringLiteral("^%1_%2_(\\d+)\\.TXT$")
                                          .arg(QRegularExpression::escape(enteCode))
                                          .arg(year.year),
                                      QRegularExpression::CaseInsensitiveOption);
        QFileInfoList files;
        for (const QFileInfo &f : QDir(supplyFolder).entryInfoList(QDir::Files))
            if (name.match(f.fileName()).hasMatch())
                files << f;
        if (!files.isEmpty()) {
            QDateTime newest;
            for (const QFileInfo &f : files)
                newest = std::max(newest, f.lastModified());
            // Numeric order of the run number, so "_2" comes before "_10", which string order
            // would reverse.
            std::sort(files.begin(), files.end(), [&name](const QFileInfo &a, const QFileInfo &b) {
                return name.match(a.fileName()).captured(1).toInt() < name.match(b.fileName()).captured(1).toInt();
            });
            // A file counts in the newest run when at most 60 s older than the newest: with newest
            // at 01:33:00, one at 01:32:10 (50 s) is kept, one at 01:31:30 (90 s) is not.
            for (const QFileInfo &f : files)
                if (f.lastModified().secsTo(newest) <= 60)
                    g.lastFiles << f.fileName();
            g.lastWritten = newest;
        }
    }
    return g;
}

QString text(const Glance &g, int year)
{
    // Singular or plural only for complete and drafts, chosen by a count of exactly 1.
    QString s = QStringLiteral("Annualità %1: %2 record, %3 %4, %5 %6, %7 senza stato")
                    .arg(year)
                    .arg(g.records)
                    .arg(g.complete)
                    .arg(g.complete == 1 ? QStringLiteral("completo") : QStringLiteral("completi"))
                    .arg(g.drafts)
                    .arg(g.drafts == 1 ? QStringLiteral("bozza") : QStringLiteral("bozze"))
                    .arg(g.withoutState);
    // 0 still prints "0 con problemi bloccanti"; only -1 means no check.
    if (g.blocking >= 0)
        s += QStringLiteral(", %1 con problemi bloccanti (controllo del %2)")
                 .arg(g.blocking)
                 .arg(g.checkedAt.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    else
        s += QStringLiteral(", problemi bloccanti non controllati");
    if (g.lastWritten.isValid())
        s += QStringLiteral(" - ultima fornitura %1 (%2)")
                 .arg(g.lastWritten.toString(QStringLiteral("dd/MM/yyyy HH:mm")), g.lastFiles.join(QStringLiteral(", ")));
    else
        s += QStringLiteral(" - nessuna fornitura");
    return s;
}

}  // namespace yearglance
