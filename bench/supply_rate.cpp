// The supply-file writer against a bare fetch of the rows it reads: the same statement, the same
// columns, walked through the Firebird layer without turning a single value into a Qt value.
// Between them, the same fetch into Qt values shows what that conversion costs. The three
// alternate, ROUNDS times, after one run of each to warm the caches.
//   supply_rate DATABASE [ROUNDS]    (a database whose year 2010 holds the records: large_year populate)
#include "benchinfo.h"

#include "data/tdm.h"
#include "roll/supplyfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

namespace {

// the writer's own statement
const char *const Rows = "select * from RUOLO where (ANNUALITA_ID = :aid)";

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        err << "usage: supply_rate DATABASE [ROUNDS]" << Qt::endl;
        return 2;
    }
    const QString database = args[1];
    const int rounds = qMax(1, args.value(2, QStringLiteral("5")).toInt());
    try {
        QTemporaryDir folder;
        ScriptedPrompter prompter;
        ScriptedDesktop desktop;
        Tdm dm(folder.path() + QLatin1Char('/'), &prompter, &desktop);
        dm.setWriteSettingsOnExit(false);
        dm.connectDatabase(ConnectionSettings::embedded(database), {QStringLiteral("SYSDBA"), QString()});
        dm.OpenWorkingData();

        // the bare fetch has a connection of its own: it needs nothing of the data module
        fb::Connection conn;
        conn.attach({database, QStringLiteral("SYSDBA"), QString(), QString()});
        out << bench::conditions(conn, database) << Qt::endl;
        fb::Transaction tr(conn);
        tr.start();
        QVariant id;
        {
            fb::Statement q(conn, tr);
            q.prepare(QStringLiteral("select ANNUALITA_ID from ANNUALITA where ANNO = 2010"));
            q.execute();
            if (!q.fetch()) {
                err << "supply_rate: no year 2010 in " << database << " (large_year populate fills it)" << Qt::endl;
                return 1;
            }
            id = q.value(0);
            q.close();
        }

        int rows = 0, columns = 0;
        auto bareFetch = [&] {
            fb::Statement q(conn, tr);
            q.prepare(QString::fromLatin1(Rows));
            q.setParam(QStringLiteral("aid"), id);
            q.execute();
            columns = q.columnCount();
            int n = 0;
            while (q.fetch())
                ++n;
            rows = n;
        };
        auto qtFetch = [&] {
            fb::Statement q(conn, tr);
            q.prepare(QString::fromLatin1(Rows));
            q.setParam(QStringLiteral("aid"), id);
            q.execute();
            return q.fetchAll().size();
        };
        int files = 0, run = 0;
        auto writer = [&] {
            const QString dir = folder.filePath(QStringLiteral("out%1").arg(run++));
            QDir().mkpath(dir);
            const supply::Outcome o = supply::writeYear(dm, Annuality{id.toLongLong(), 2010}, dir, nullptr);
            if (o.kind != supply::Outcome::Kind::Written)
                throw fb::Error::client(o.error);
            files = int(o.files.size());
            QDir(dir).removeRecursively();
        };
        auto seconds = [](const std::function<void()> &f) {
            QElapsedTimer t;
            t.start();
            f();
            return t.nsecsElapsed() / 1e9;
        };

        bareFetch();
        qtFetch();
        writer();
        out << rows << " records of " << columns << " columns, written into " << files
            << (files == 1 ? " file" : " files") << Qt::endl;
        for (int r = 0; r < rounds; ++r) {
            const double bare = seconds(bareFetch);
            const double qt = seconds(qtFetch);
            const double write = seconds(writer);
            bench::figure(out, QStringLiteral("bare fetch"), bare, 4, QStringLiteral("s"));
            bench::figure(out, QStringLiteral("fetch into Qt values"), qt, 4, QStringLiteral("s"));
            bench::figure(out, QStringLiteral("supply files"), write, 4, QStringLiteral("s"));
            bench::figure(out, QStringLiteral("supply files / bare fetch"), write / bare, 2, QStringLiteral("x"));
        }
        tr.commit();
        conn.detach();
    } catch (const fb::Error &e) {
        err << "supply_rate: " << e.message() << Qt::endl;
        return 1;
    }
    fb::shutdown();
    return 0;
}
