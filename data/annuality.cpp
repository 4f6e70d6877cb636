#include "annuality.h"

#include "busycursor.h"
#include "tdm.h"

#include <optional>

namespace {
std::optional<qint64> annualityId(Tdm &dm, int year)
{
    fb::Statement q(dm.ibDataBase, *dm.ibTransaction);
    q.prepare(QStringLiteral("select ANNUALITA_ID from ANNUALITA where (ANNO = :anno)"));
    q.setParam(QStringLiteral("anno"), year);
    q.execute();
    if (!q.fetch())
        return std::nullopt;
    return q.value(0).toLongLong();
}
}  // namespace

Annuality openAnnuality(Tdm &dm, int year)
{
    BusyCursor cursor;
    // the database, not this workstation's list, tells whether the year exists
    std::optional<qint64> id = annualityId(dm, year);
    if (!id) {
        try {
            fb::Statement insert(dm.ibDataBase, *dm.ibTransaction);
            insert.prepare(QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) "
                                          "values (gen_id(GEN_ANNUALITA_ID, 1), :anno) returning ANNUALITA_ID"));
            insert.setParam(QStringLiteral("anno"), year);
            insert.execute();
            id = insert.value(0).toLongLong();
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
    if (!years->locate(QStringLiteral("ANNO"), year)) {
        years->close();
        years->open();
        if (!years->locate(QStringLiteral("ANNO"), year))
            throw fb::Error::client(QStringLiteral("Annualità %1 non trovata.").arg(year));
    }
    return {*id, year};
}
