#include "rolltabs.h"

#include <iterator>

namespace rolltabs {

const char *const BaseStatement = "select * from RUOLO where (ANNUALITA_ID = :ANNUALITA_ID)";

namespace {
struct Tab {
    const char *caption;
    const char *filter;
    const char *order;
};
const Tab tabs[] = {
    {"Incompleti", "and ((STATO <> 'C') or (STATO IS NULL))", "order by OCC_COGNOME, OCC_RAGSOC"},
    {"A-D", "and (OCC_COGNOME >= 'A') and (OCC_COGNOME < 'E')", "order by OCC_COGNOME"},
    {"E-H", "and (OCC_COGNOME >= 'E') and (OCC_COGNOME < 'I')", "order by OCC_COGNOME"},
    {"I-L", "and (OCC_COGNOME >= 'I') and (OCC_COGNOME < 'M')", "order by OCC_COGNOME"},
    {"M-P", "and (OCC_COGNOME >= 'M') and (OCC_COGNOME < 'Q')", "order by OCC_COGNOME"},
    {"Q-T", "and (OCC_COGNOME >= 'Q') and (OCC_COGNOME < 'U')", "order by OCC_COGNOME"},
    {"U-Z", "and (OCC_COGNOME >= 'U')", "order by OCC_COGNOME"},
    {"Ditte", "and (OCC_RAGSOC <> '') and (OCC_RAGSOC IS NOT NULL)", "order by OCC_RAGSOC"},
    {"Tutti", nullptr, nullptr},
    {"Completi", "and (STATO = 'C')", "order by OCC_COGNOME, OCC_RAGSOC"},
};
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
