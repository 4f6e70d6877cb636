/*
 * Builds the fixed-width records of the supply file: header, details and footer, each turned into
 * bytes by line. text, date and number fit single fields to their widths, and MunicipalityLookup
 * gives a code's name and province already padded to 20 and 2 characters. detail reads every
 * column through the Columns callback, so any source of the current record can feed it. Header and
 * footer share one body and differ only in their first character.
 */
#include "supplyrecord.h"

#include "data/wincp.h"

#include <QDate>

namespace supply {

QString text(const QVariant &value, int n)
{
    QString s = value.isNull() ? QString() : value.toString();
    s.truncate(n);   // cut first: a value with leading blanks loses its end
    int from = 0, to = int(s.size());
    // Characters up to 0x20 (blank and control characters) go at both ends, after the cut: text("
    // ab", 2) cuts to " a", trims to "a" and returns "A ".
    while (from < to && s.at(from).unicode() <= 0x20)
        ++from;
    while (to > from && s.at(to - 1).unicode() <= 0x20)
        --to;
    s = s.mid(from, to - from);
    // Only ASCII a-z are raised; accented letters stay as they are.
    for (QChar &c : s)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - ('a' - 'A'));
    return s.leftJustified(n, QLatin1Char(' '));
}

// Day, month, four-digit year, e.g. 5 March 2023 gives "05032023"; null or invalid gives 8 blanks.
QString date(const QVariant &value)
{
    const QDate d = value.toDate();
    if (value.isNull() || !d.isValid())
        return QString(8, QLatin1Char(' '));
    return QStringLiteral("%1%2%3")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year(), 4, 10, QLatin1Char('0'));
}

// Pads to at least four digits (7 gives "0007") but never cuts a longer number.
QString number(int value) { return QString::number(value).rightJustified(4, QLatin1Char('0')); }

// Codes are keyed upper-case, and the first entry for a code wins; later duplicates are ignored.
void MunicipalityLookup::add(const QString &code, const QString &name, const QString &province)
{
    const QString key = code.toUpper();
    if (!map_.contains(key))
        map_.insert(key, qMakePair(name, province));
}

QString MunicipalityLookup::name(const QString &code) const
{
    // An empty or unknown code gives blanks of the field's width.
    auto it = code.isEmpty() ? map_.end() : map_.find(code.toUpper());
    return it == map_.end() ? QString(20, QLatin1Char(' ')) : text(it->first, 20);
}

QString MunicipalityLookup::province(const QString &code) const
{
    auto it = code.isEmpty() ? map_.end() : map_.find(code.toUpper());
    return it == map_.end() ? QString(2, QLatin1Char(' ')) : text(it->second, 2);
}

namespace {
QString headerBody(const Ente &e, int anno)
{
    // The year written is the one before anno: anno 2024 writes "2023". With a four-digit year the
    // header comes to 368 characters, as a detail does.
    return text(e.codiceFiscale, 16) + QString(102, QLatin1Char(' ')) + text(e.denominazione, 60) +
           text(e.citta, 40) + text(e.prov, 2) + number(anno - 1) + QString(135, QLatin1Char(' ')) + QLatin1Char('A');
}
}  // namespace

QString header(const Ente &ente, int anno) { return QStringLiteral("0SMRIF34") + headerBody(ente, anno); }

QString footer(const Ente &ente, int anno) { return QStringLiteral("9SMRIF34") + headerBody(ente, anno); }

QString detail(const Columns &value, const MunicipalityLookup &comuni)
{
    auto t = [&](const char *column, int n) { return text(value(column), n); };
    const QString amm = value("CAT_COD_AMM").toString();
    const QString comune = value("CAT_COD_COMUNE").toString();
    const QVariant absence = value("TIPO_ASSENZA");
    // Any non-empty absence type blanks the 23 characters of cadastral identifiers
    // (1+3+5+5+4+1+4).
    const bool noIdentifiers = !absence.isNull() && !absence.toString().isEmpty();

    QString r;
    r.reserve(RecordLength);
    r += QLatin1Char('1');
    r += t("OCC_CODICE_FISCALE", 16);
    r += t("OCC_COGNOME", 26);
    r += t("OCC_NOME", 25);
    r += t("OCC_RAGSOC", 50);
    r += t("OCC_COMUNE_SEDE", 40);
    r += t("OCC_PROV_SEDE", 2);
    r += t("TITOLO_OCCUPAZIONE", 1);
    r += t("NATURA_OCCUPAZIONE", 1);
    r += date(value("OCC_DATA_INIZIO"));
    r += date(value("OCC_DATA_FINE"));
    r += t("IMM_DEST_USO", 1);
    r += comuni.name(amm);
    r += comuni.province(amm);
    // The cadastral municipality's name is written only where it differs from the administering
    // one.
    r += comune != amm ? comuni.name(comune) : QString(20, QLatin1Char(' '));
    r += t("CAT_COD_COMUNE", 5);
    if (noIdentifiers) {
        r += QString(23, QLatin1Char(' '));
    } else {
        r += t("CAT_TIPO_UNITA", 1);
        r += t("CAT_SEZIONE", 3);
        r += t("CAT_FOGLIO", 5);
        r += t("CAT_PARTICELLA", 5);
        r += t("CAT_EST_PARTICELLA", 4);
        r += t("CAT_TIPO_PARTICELLA", 1);
        r += t("CAT_SUBALTERNO", 4);
    }
    r += t("INDIRIZZO", 30);
    r += t("NUM_CIVICO", 6);
    r += t("INTERNO", 2);
    r += t("SCALA", 1);
    r += t("TIPO_ASSENZA", 1);
    r += QString(78, QLatin1Char(' '));
    r += QLatin1Char('A');
    return r;
}

QByteArray line(const QString &record) { return wincp::encode(record) + "\r\n"; }

}  // namespace supply
