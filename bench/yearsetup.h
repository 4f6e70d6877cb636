#pragma once
// A benchmark's data module attached to its database as the command line attaches it (embedded,
// as SYSDBA), with year 2010 of that database, which the benchmark's populate step filled.

#include "data/annuality.h"
#include "data/tdm.h"

#include <QTemporaryDir>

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

}  // namespace bench
