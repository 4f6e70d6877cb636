/*
 * Runs the record editor's cadastral lookups through the data module's datasets. search first
 * probes for any matching unit with probeSql and only then reopens QCerca on resultSql, so a
 * failed search leaves the old result in place. takeIdentifiers reads a unit's IDENTIF rows into
 * QRiferimenti and copies one row's identifiers into IBttRUOLO. openUnit narrows IBttUIU to one
 * unit and closeUnit restores the whole-table select, so each openUnit call needs a closeUnit
 * after it.
 */
#include "cadastrelookup.h"

#include "data/busycursor.h"
#include "data/tdm.h"

using namespace cadastresearch;

namespace cadastre {

namespace {
const char *const UiuSelect = "select * from UIU";
const char *const OneUiuSelect = "select * from UIU where (ID_UIU = :ID_UIU)";
}  // namespace

QString probeSql(const Search &s)
{
    return QStringLiteral("select first 1 1 from %1 where %2").arg(s.table, s.condition);
}

QString resultSql(const Search &s)
{
    // Driven from the units found, through the index of their condition, to their addresses
    // by ID_UIU; an "in (select ...)" would be driven from every address instead.
    return QStringLiteral("select a.ID_UIU, a.TOPONIMO, a.DENOMINAZIONE, a.CIVICO1, a.CIVICO2, a.CIVICO3\n"
                          "from (select distinct ID_UIU from %1 where %2) u\n"
                          "join INDIRIZZI a on a.ID_UIU = u.ID_UIU\n"
                          "order by a.ID_UIU, a.ID_INDIRIZZO")
        .arg(s.table, s.condition);
}

bool search(Tdm &dm, Choice choice, const Values &values)
{
    const Search s = build(choice, values, dm.cadastralFirstNames);
    if (!s.isValid()) {
        dm.ShowInfo(s.missing);
        return false;
    }
    BusyCursor cursor;
    Tdm::Params params;
    for (const auto &p : s.params)
        params << p;
    // The probe returns at most one row, and a null value here is taken as no unit matching.
    if (dm.readValue(probeSql(s), params).isNull()) {
        dm.ShowInfo(QString::fromUtf8(NothingFound));
        return false;
    }
    Dataset *q = dm.QCerca;
    q->close();
    q->setSelectSql(resultSql(s));
    // The same named parameters as the probe, bound after the new statement is set.
    for (const auto &p : s.params)
        q->setParam(p.first, p.second);
    q->open();
    return true;
}

bool takeIdentifiers(Tdm &dm, const QVariant &idUiu, const std::function<bool()> &choose)
{
    Dataset *r = dm.QRiferimenti;
    r->close();
    r->setSelectSql(QStringLiteral("select * from IDENTIF where (ID_UIU = :id)"));
    r->setParam(QStringLiteral("id"), idUiu);
    r->open();
    // All rows are fetched first, so recordCount below counts every identifier of the unit.
    r->fetchAll();
    bool use = false;
    if (r->recordCount() == 1)
        use = true;
    else if (r->recordCount() > 1)
        use = choose && choose() && r->currentIndex() >= 0;
    if (!use) {
        r->close();
        return false;
    }
    Dataset *roll = dm.IBttRUOLO;
    roll->setValue(QStringLiteral("CAT_SEZIONE"), r->value(QStringLiteral("SEZIONE")));
    roll->setValue(QStringLiteral("CAT_FOGLIO"), r->value(QStringLiteral("FOGLIO")));
    roll->setValue(QStringLiteral("CAT_PARTICELLA"), r->value(QStringLiteral("PARTICELLA")));
    roll->setValue(QStringLiteral("CAT_SUBALTERNO"), r->value(QStringLiteral("SUBALTERNO")));
    r->close();
    dm.ShowInfo(QString::fromUtf8(IdentifiersCopied));
    return true;
}

bool openUnit(Tdm &dm, const QVariant &idUiu)
{
    // UIU is read for this one unit: the whole archive would come row by row to be located.
    Dataset *uiu = dm.IBttUIU;
    // An already open UIU keeps its statement; locate then positions it on the unit either way.
    if (!uiu->isOpen()) {
        uiu->setSelectSql(QString::fromLatin1(OneUiuSelect));
        uiu->setParam(QStringLiteral("ID_UIU"), idUiu);
    }
    dm.OpenCadastre();
    return uiu->locate(QStringLiteral("ID_UIU"), idUiu);
}

void closeUnit(Tdm &dm)
{
    dm.CloseCadastre();
    // Restores the whole-table select that openUnit may have replaced.
    dm.IBttUIU->setSelectSql(QString::fromLatin1(UiuSelect));
}

}  // namespace cadastre
