// The supply-file writer against a plain fetch of the same rows on the same connection.
//   supply_rate DATABASE      (a database whose year 2010 holds the records: large_year populate)
#include "data/tdm.h"
#include "roll/supplyfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    if (app.arguments().size() < 2) {
        err << "usage: supply_rate DATABASE" << Qt::endl;
        return 2;
    }
    try {
        QTemporaryDir folder;
        ScriptedPrompter prompter;
        ScriptedDesktop desktop;
        Tdm dm(folder.path() + QLatin1Char('/'), &prompter, &desktop);
        dm.setWriteSettingsOnExit(false);
        dm.connectDatabase(app.arguments()[1], Tdm::connectionParams(QStringLiteral("SYSDBA"), QString()));
        dm.OpenWorkingData();
        dm.IBttANNUALITA->locate(QStringLiteral("ANNO"), 2010);
        const QVariant id = dm.IBttANNUALITA->value(QStringLiteral("ANNUALITA_ID"));

        auto plainFetch = [&] {
            fb::Statement q(dm.ibDataBase, *dm.ibTransaction);
            q.prepare(QStringLiteral("select * from RUOLO where (ANNUALITA_ID = :aid)"));
            q.setParam(QStringLiteral("aid"), id);
            q.execute();
            return int(q.fetchAll().size());
        };
        plainFetch();   // both runs start from a warm cache
        QElapsedTimer t;
        t.start();
        const int rows = plainFetch();
        const double fetch = t.nsecsElapsed() / 1e9;

        t.restart();
        const supply::Outcome o = supply::write(dm, id, 2010, folder.path(), nullptr);
        const double writer = t.nsecsElapsed() / 1e9;
        if (o.kind != supply::Outcome::Kind::Written) {
            err << "supply_rate: " << o.error << Qt::endl;
            return 1;
        }
        out << QStringLiteral("%1 records: plain fetch %2 s, supply files %3 s (%4 files), ratio %5")
                   .arg(rows)
                   .arg(fetch, 0, 'f', 2)
                   .arg(writer, 0, 'f', 2)
                   .arg(o.files.size())
                   .arg(writer / fetch, 0, 'f', 2)
            << Qt::endl;
    } catch (const fb::Error &e) {
        err << "supply_rate: " << e.message() << Qt::endl;
        return 1;
    }
    fb::shutdown();
    return 0;
}
