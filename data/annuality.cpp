/*
 * Resolves a reporting year to the id of its ANNUALITA row, creating the row through the
 * GEN_ANNUALITA_ID generator when the database has none. annualityId is the lookup the three entry
 * points share. openAnnuality also leaves IBttANNUALITA positioned on the year. openYearRoll sets
 * the cadastral first-names flag first, then calls openAnnuality and opens the roll dataset.
 * findAnnuality only looks.
 */
#include "annuality.h"

#include "busycursor.h"
#include "tdm.h"

#include <optional>

namespace {
std::optional<qint64> annualityId(Tdm &dm, int year)
{
    const QVariant id = dm.readValue(QStringLiteral("select ANNUALITA_ID from ANNUALITA where (ANNO = :anno)"),
                                     {{QStringLiteral("anno"), year}});
    if (id.isNull())
        return std::nullopt;
    return id.toLongLong();
}
}  // namespace

Annuality openAnnuality(Tdm &dm, int year)
{
    BusyCursor cursor;
    // the database, not this workstation's list, tells whether the year exists
    std::optional<qint64> id = annualityId(dm, year);
    if (!id) {
        // The insert is committed at once so other workstations can see the row. On a unique-key
        // violation this workstation lost a race and re-reads the other's row. Any other error, or
        // a row still not found, rethrows the caught error.
        try {
            id = dm.readValue(QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) "
                                             "values (gen_id(GEN_ANNUALITA_ID, 1), :anno) returning ANNUALITA_ID"),
                              {{QStringLiteral("anno"), year}})
                     .toLongLong();
            dm.commit();
        } catch (const fb::Error &e) {
            // another workstation has created it since the look: that row is the year's
            if (!e.hasCode(fb::isc::unique_key_violation))
                throw;
            id = annualityId(dm, year);
            if (!id)
                throw;
        }
    }
    Dataset *years = dm.IBttANNUALITA;
    if (!years->isOpen())
        years->open();
    // The dataset may have been opened before the row existed, for instance when it was just
    // created here or elsewhere. So a failed locate closes and reopens it once to reread before
    // failing with a client error.
    if (!years->locate(QStringLiteral("ANNO"), year)) {
        years->close();
        years->open();
        if (!years->locate(QStringLiteral("ANNO"), year))
            throw fb::Error::client(QStringLiteral("Annualità %1 non trovata.").arg(year));
    }
    return {*id, year};
}

Annuality openYearRoll(Tdm &dm, int year)
{
    BusyCursor cursor;
    dm.cadastralFirstNames =
        dm.readValue(QStringLiteral("select count(*) from INTESTATI where (NOME IS not NULL) or (NOME <> '')")).toInt() > 0;
    const Annuality a = openAnnuality(dm, year);
    dm.IBttRUOLO->open();
    return a;
}

std::optional<Annuality> findAnnuality(Tdm &dm, int year)
{
    const std::optional<qint64> id = annualityId(dm, year);
    if (!id)
        return std::nullopt;
    return Annuality{*id, year};
}
