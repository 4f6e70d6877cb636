#include "rolltabs.h"

#include <algorithm>
#include <iterator>

namespace rolltabs {

const char *const BaseStatement = "select * from RUOLO where (ANNUALITA_ID = :ANNUALITA_ID)";

namespace {
const char *const SurnameIndex = "IDX_RUOLO_ANNO_COGNOME";
const char *const SurnameDescIndex = "IDX_RUOLO_ANNO_COGNOME_D";
const char *const CompanyIndex = "IDX_RUOLO_ANNO_RAGSOC";

struct Tab {
    const char *caption;
    const char *filter;
    const char *order;
    const char *orderIndex;   // the index that holds the order, beginning with the year
    // The same rows as the filter, said so that the index can start at the first of them
    // (companies: past the persons' empty names, which come first in the index).
    const char *keyBound = nullptr;
};
const Tab tabs[] = {
    {"Incompleti", "and ((STATO <> 'C') or (STATO IS NULL))", "order by OCC_COGNOME, OCC_RAGSOC", SurnameIndex},
    {"A-D", "and (OCC_COGNOME >= 'A') and (OCC_COGNOME < 'E')", "order by OCC_COGNOME", SurnameIndex},
    {"E-H", "and (OCC_COGNOME >= 'E') and (OCC_COGNOME < 'I')", "order by OCC_COGNOME", SurnameIndex},
    {"I-L", "and (OCC_COGNOME >= 'I') and (OCC_COGNOME < 'M')", "order by OCC_COGNOME", SurnameIndex},
    {"M-P", "and (OCC_COGNOME >= 'M') and (OCC_COGNOME < 'Q')", "order by OCC_COGNOME", SurnameIndex},
    {"Q-T", "and (OCC_COGNOME >= 'Q') and (OCC_COGNOME < 'U')", "order by OCC_COGNOME", SurnameIndex},
    {"U-Z", "and (OCC_COGNOME >= 'U')", "order by OCC_COGNOME", SurnameIndex},
    {"Ditte", "and (OCC_RAGSOC <> '') and (OCC_RAGSOC IS NOT NULL)", "order by OCC_RAGSOC", CompanyIndex,
     "and (OCC_RAGSOC > '')"},
    {"Tutti", nullptr, nullptr, nullptr},
    {"Completi", "and (STATO = 'C')", "order by OCC_COGNOME, OCC_RAGSOC", SurnameIndex},
};

const char *const KeyBase = "select RUOLO_ID from RUOLO where (ANNUALITA_ID = :ANNUALITA_ID)";

bool isTab(int tab) { return tab >= 0 && tab < int(std::size(tabs)); }

// A tab's filter for its keys, with its bound.
QString filterOf(int tab)
{
    QString f = QLatin1Char('\n') + QString::fromLatin1(tabs[tab].filter);
    if (tabs[tab].keyBound)
        f += QLatin1Char(' ') + QString::fromLatin1(tabs[tab].keyBound);
    return f;
}

QString withPlan(const char *index)
{
    return index ? QStringLiteral("\nplan (RUOLO order %1)").arg(QString::fromLatin1(index)) : QString();
}

// The columns a search compares through an index of their own whose key begins with the year
// (IDX_RUOLO_UCOGNOME, IDX_RUOLO_URAGSOC).
const char *const yearPrefixed[] = {"OCC_COGNOME", "OCC_RAGSOC"};
}  // namespace

QStringList tabCaptions()
{
    QStringList out;
    for (const Tab &t : tabs)
        out << QString::fromLatin1(t.caption);
    return out;
}

QString tabStatement(int tab)
{
    QString sql = QString::fromLatin1(BaseStatement);
    if (tab < 0 || tab >= int(std::size(tabs)) || !tabs[tab].filter)
        return sql;
    return sql + QLatin1Char('\n') + QString::fromLatin1(tabs[tab].filter) + QLatin1Char('\n') +
           QString::fromLatin1(tabs[tab].order);
}

QString tabKeyStatement(int tab)
{
    QString sql = QString::fromLatin1(KeyBase);
    if (!isTab(tab) || !tabs[tab].filter)
        return sql;
    return sql + filterOf(tab) + withPlan(tabs[tab].orderIndex) + QLatin1Char('\n') + QString::fromLatin1(tabs[tab].order);
}

QString sortedKeyStatement(int tab, const QString &column, bool descending)
{
    static const QStringList sortable = {"OCC_CODICE_FISCALE", "OCC_COGNOME",     "OCC_NOME",
                                         "OCC_RAGSOC",         "OCC_COMUNE_SEDE", "OCC_PROV_SEDE"};
    const QString c = column.toUpper();
    if (!sortable.contains(c))
        return tabKeyStatement(tab);
    QString sql = QString::fromLatin1(KeyBase);
    if (isTab(tab) && tabs[tab].filter)
        sql += filterOf(tab);
    // By surname, or ascending by company name, the year's index gives the order; any other the
    // server sorts the tab's keys with the column, a short record each.
    if (c == QLatin1String("OCC_COGNOME"))
        return sql + withPlan(descending ? SurnameDescIndex : SurnameIndex) +
               QStringLiteral("\norder by OCC_COGNOME%1").arg(descending ? QStringLiteral(" desc") : QString());
    if (!descending && c == QLatin1String("OCC_RAGSOC"))
        return sql + withPlan(CompanyIndex) + QStringLiteral("\norder by OCC_RAGSOC");
    // equal values by key, the same order every time the statement runs
    const QString dir = descending ? QStringLiteral(" desc") : QString();
    return sql + QStringLiteral("\norder by %1%2, RUOLO_ID%2").arg(c, dir);
}

// Wider than any text column the search looks in.
constexpr int SearchValueWidth = 255;

QString searchKeyStatement(const QList<QPair<QString, QString>> &criteria)
{
    if (criteria.isEmpty())
        return QString();
    QString sql = QString::fromLatin1(KeyBase);
    for (int i = 0; i < criteria.size(); ++i) {
        const QString c = criteria[i].first.toUpper();
        if (c.isEmpty() || !std::all_of(c.cbegin(), c.cend(), [](QChar ch) {
                return (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')) || ch == QLatin1Char('_') || ch.isDigit();
            }))
            return QString();
        bool prefixed = false;
        for (const auto &p : yearPrefixed)
            prefixed = prefixed || c == QLatin1String(p);
        // the very expression of the column's index, else the server cannot use it; the value
        // as wide as any box's, not its column's: one longer than the column finds nothing
        if (prefixed)
            sql += QStringLiteral("\nand ((ANNUALITA_ID || '|' || UPPER(%1)) starting with (:ANNUALITA_ID || '|' || "
                                  "UPPER(CAST(:V%2 AS VARCHAR(%3)))))")
                       .arg(c)
                       .arg(i)
                       .arg(SearchValueWidth);
        else
            sql += QStringLiteral("\nand (UPPER(%1) starting with UPPER(CAST(:V%2 AS VARCHAR(%3))))").arg(c).arg(i).arg(SearchValueWidth);
    }
    return sql;
}

QList<QPair<QString, QString>> searchCriteria(const QString &surnameOrCompany, const QString &name,
                                            const QString &fiscalCode, bool company)
{
    QList<QPair<QString, QString>> c;
    auto add = [&c](const char *column, const QString &text) {
        if (!text.trimmed().isEmpty())
            c << qMakePair(QString::fromLatin1(column), text.trimmed());
    };
    if (company) {
        add("OCC_RAGSOC", surnameOrCompany);
    } else {
        add("OCC_COGNOME", surnameOrCompany);
        add("OCC_NOME", name);
    }
    add("OCC_CODICE_FISCALE", fiscalCode);
    return c;
}

QStringList yearsBefore(int year)
{
    QStringList out;
    for (int y = 2008; y < year; ++y)
        out << QString::number(y);
    return out;
}

}  // namespace rolltabs
