#pragma once
// How many records a workspace tab of the year holds (tab -1: the whole year), counted in the
// transaction given, so that a count and the rows read after it agree.

#include "core/rolltabs.h"
#include "data/annuality.h"
#include "data/firebird/fbapi.h"

inline int tabRecordCount(fb::Transaction &tr, const Annuality &year, int tab)
{
    fb::Statement count(tr.connection(), tr);
    count.prepare(QStringLiteral("select count(*) from (") + rolltabs::tabStatement(tab) + QStringLiteral(")"));
    count.setParam(QStringLiteral("ANNUALITA_ID"), year.id);
    count.execute();
    return count.fetch() ? count.value(0).toInt() : 0;
}
