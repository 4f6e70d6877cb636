#pragma once
// A benchmark's data module attached to its database as the command line attaches it (embedded,
// as SYSDBA), with year 2010 of that database, which the benchmark's populate step filled.

#include "data/annuality.h"
#include "benchinfo.h"
#include "data/tdm.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

namespace bench {

struct YearSetup {
    QTemporaryDir folder;   // the program folder
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    Tdm dm;
    Annuality year;

    // filler: the benchmark whose populate step makes the year, named when the year is missing
    YearSetup(const QString &database, const char *filler) : dm(folder.path() + QLatin1Char('/'), &prompter, &desktop)
    {
        dm.setWriteSettingsOnExit(false);
        dm.connectDatabase(ConnectionSettings::embedded(database), {QStringLiteral("SYSDBA"), QString()});
        const QVariant id = dm.readValue(QStringLiteral("select ANNUALITA_ID from ANNUALITA where ANNO = 2010"));
        if (id.isNull())
            throw fb::Error::client(
                QStringLiteral("no year 2010 in %1 (%2 populate fills it)").arg(database, QString::fromLatin1(filler)));
        year = Annuality{id.toLongLong(), 2010};
    }
};

// The command line of a benchmark on a year, and its run:
//   NAME populate DATABASE ROWS            the year made by populate
//   NAME time DATABASE [ROUNDS]            timeRounds, 5 rounds unless told
//   NAME memory DATABASE BARE|WORK         one run of the bare side (false) or of the work (true)
//                                          in a process of its own, then its peak memory
// Answers the exit code: 2 for wrong use, 1 for a database error.
struct YearBench {
    const char *name;
    const char *bare;   // the memory mode of the yardstick, e.g. "fetch"
    const char *work;   // that of the work measured, e.g. "write"
    std::function<int(const QString &database, int rows)> populate;
    std::function<void(YearSetup &s, int rounds, QTextStream &out)> timeRounds;
    std::function<void(YearSetup &s, bool work)> runOnce;
    const char *workLabel;   // "supply files": the memory figure's label

    int main(int argc, char *argv[]) const
    {
        QCoreApplication app(argc, argv);
        QTextStream out(stdout), err(stderr);
        const QStringList a = app.arguments();
        const QString mode = a.value(1);
        const bool ok = (mode == QLatin1String("populate") && a.size() == 4 && a[3].toInt() > 0) ||
                        (mode == QLatin1String("time") && (a.size() == 3 || (a.size() == 4 && a[3].toInt() > 0))) ||
                        (mode == QLatin1String("memory") && a.size() == 4 &&
                         (a[3] == QLatin1String(bare) || a[3] == QLatin1String(work)));
        if (!ok) {
            err << "usage: " << name << " populate DATABASE ROWS | " << name << " time DATABASE [ROUNDS] | " << name
                << " memory DATABASE " << bare << '|' << work << Qt::endl;
            return 2;
        }
        int rc = 0;
        try {
            if (mode == QLatin1String("populate")) {
                rc = populate(a[2], a[3].toInt());
            } else {
                YearSetup s(a[2], name);
                out << conditions(a[2], QStringLiteral("SYSDBA"), QString());
                if (mode == QLatin1String("time")) {
                    out << Qt::endl;
                    timeRounds(s, a.size() == 4 ? a[3].toInt() : 5, out);
                } else {
                    out << ", peak memory: VmHWM of /proc/self/status read at the end of a process that made one run"
                        << Qt::endl;
                    const bool measured = a[3] == QLatin1String(work);
                    runOnce(s, measured);
                    figure(out,
                           QStringLiteral("peak memory, ") + (measured ? QString::fromLatin1(workLabel) : QStringLiteral("bare fetch")),
                           peakResidentMb(), 1, QStringLiteral("MB"));
                }
            }
        } catch (const fb::Error &e) {
            err << name << ": " << e.message() << Qt::endl;
            rc = 1;
        }
        fb::shutdown();
        return rc;
    }
};

}  // namespace bench
