/*
 * Builds the fixed-width records of the supply file. text(), date() and number() format single
 * fields, and MunicipalityLookup turns municipality codes into padded names and provinces.
 * header(), footer() and detail() join fields in the receiver's order, and line() encodes a
 * finished record as Windows-1252 with CR LF. detail() reads columns through a callback, and
 * detailColumns() lists the same names it asks for.
 */
#include "supplyrecord.h"

#include "core/wincp.h"

#include <QDate>

namespace supply {

namespace {
// A control character (below 0x20, and DEL) is a blank in the file: a line break or a tab
// stored in a name can never split or shift a record.
inline char16_t shown(char16_t c) { return c < 0x20 || c == 0x7F ? u' ' : c; }

// Appends a text field of width n to a record, with no string of its own on the way: control
// characters blanked, then cut, trimmed of blanks, only a-z upper-cased, and padded.
void appendText(QString &record, const QVariant &value, int n)
{
    const QString s = value.isNull() ? QString() : value.toString();
    int from = 0, to = std::min(int(s.size()), n);   // cut first: a value with leading blanks loses its end
    // Trimming moves indices inside the cut window: for "  abcd" with n 4 the window "  ab"
    // shrinks to "ab", which is written "AB" and padded to "AB  ".
    while (from < to && shown(s.at(from).unicode()) == u' ')
        ++from;
    while (to > from && shown(s.at(to - 1).unicode()) == u' ')
        --to;
    for (int i = from; i < to; ++i) {
        const char16_t c = shown(s.at(i).unicode());
        // Only ASCII a-z move by the fixed distance to A-Z; accented and other characters pass
        // through unchanged.
        record += QChar(c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c);
    }
    // to - from characters were appended, so the padding makes the field exactly n long.
    for (int i = to - from; i < n; ++i)
        record += QLatin1Char(' ');
}
}  // namespace

QString text(const QVariant &value, int n)
{
    QString s;
    s.reserve(n);
    appendText(s, value, n);
    return s;
}

QString date(const QVariant &value)
{
    const QDate d = value.toDate();
    // A null value, or one whose toDate() is invalid, still fills its eight positions.
    if (value.isNull() || !d.isValid())
        return QString(8, QLatin1Char(' '));
    return QStringLiteral("%1%2%3")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year(), 4, 10, QLatin1Char('0'));
}

// rightJustified pads but never cuts: 7 becomes "0007", 2023 stays "2023", and 12345 keeps all
// five digits.
QString number(int value) { return QString::number(value).rightJustified(4, QLatin1Char('0')); }

void MunicipalityLookup::add(const QString &code, const QString &name, const QString &province)
{
    const QString key = code.toUpper();
    // Keys are upper-cased so lookups ignore case, and a later row with the same code is dropped.
    if (!map_.contains(key))
        map_.insert(key, qMakePair(name, province));
}

QString MunicipalityLookup::name(const QString &code) const
{
    // An empty code is never looked up and always yields blanks.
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
    // Header and footer differ only in their first character; with a four-digit year the
    // 8-character prefix and 16+102+60+40+2+4+135+1 give 368.
    return text(e.codiceFiscale, 16) + QString(102, QLatin1Char(' ')) + text(e.denominazione, 60) +
           text(e.citta, 40) + text(e.prov, 2) + number(anno - 1) + QString(135, QLatin1Char(' ')) + QLatin1Char('A');
}
}  // namespace

QString header(const Ente &ente, int anno) { return QStringLiteral("0SMRIF34") + headerBody(ente, anno); }

QString footer(const Ente &ente, int anno) { return QStringLiteral("9SMRIF34") + headerBody(ente, anno); }

QString detail(const Columns &value, const MunicipalityLookup &comuni)
{
    QString r;
    r.reserve(RecordLength);
    auto t = [&](const char *column, int n) { appendText(r, value(column), n); };
    const QString amm = value("CAT_COD_AMM").toString();
    const QString comune = value("CAT_COD_COMUNE").toString();
    const QVariant absence = value("TIPO_ASSENZA");
    // Any non-empty TIPO_ASSENZA puts 23 blanks where the cadastral identifiers go, so the record
    // stays 368 long either way.
    const bool noIdentifiers = !absence.isNull() && !absence.toString().isEmpty();

    r += QLatin1Char('1');
    t("OCC_CODICE_FISCALE", 16);
    t("OCC_COGNOME", 26);
    t("OCC_NOME", 25);
    t("OCC_RAGSOC", 50);
    t("OCC_COMUNE_SEDE", 40);
    t("OCC_PROV_SEDE", 2);
    t("TITOLO_OCCUPAZIONE", 1);
    t("NATURA_OCCUPAZIONE", 1);
    r += date(value("OCC_DATA_INIZIO"));
    r += date(value("OCC_DATA_FINE"));
    t("IMM_DEST_USO", 1);
    r += comuni.name(amm);
    r += comuni.province(amm);
    // The municipality name appears a second time only when CAT_COD_COMUNE differs from
    // CAT_COD_AMM.
    r += comune != amm ? comuni.name(comune) : QString(20, QLatin1Char(' '));
    t("CAT_COD_COMUNE", 5);
    if (noIdentifiers) {
        r += QString(23, QLatin1Char(' '));
    } else {
        t("CAT_TIPO_UNITA", 1);
        t("CAT_SEZIONE", 3);
        t("CAT_FOGLIO", 5);
        t("CAT_PARTICELLA", 5);
        t("CAT_EST_PARTICELLA", 4);
        t("CAT_TIPO_PARTICELLA", 1);
        t("CAT_SUBALTERNO", 4);
    }
    t("INDIRIZZO", 30);
    t("NUM_CIVICO", 6);
    t("INTERNO", 2);
    t("SCALA", 1);
    t("TIPO_ASSENZA", 1);
    // The fields so far add up to 289 characters; 78 blanks and the closing "A" make 368.
    r += QString(78, QLatin1Char(' '));
    r += QLatin1Char('A');
    return r;
}

const QList<const char *> &detailColumns()
{
    static const QList<const char *> columns = {
        "OCC_CODICE_FISCALE", "OCC_COGNOME",      "OCC_NOME",           "OCC_RAGSOC",     "OCC_COMUNE_SEDE",
        "OCC_PROV_SEDE",      "TITOLO_OCCUPAZIONE", "NATURA_OCCUPAZIONE", "OCC_DATA_INIZIO", "OCC_DATA_FINE",
        "IMM_DEST_USO",       "CAT_COD_AMM",      "CAT_COD_COMUNE",     "TIPO_ASSENZA",   "CAT_TIPO_UNITA",
        "CAT_SEZIONE",        "CAT_FOGLIO",       "CAT_PARTICELLA",     "CAT_EST_PARTICELLA", "CAT_TIPO_PARTICELLA",
        "CAT_SUBALTERNO",     "INDIRIZZO",        "NUM_CIVICO",         "INTERNO",        "SCALA"};
    return columns;
}

// encode() writes one byte per character, turning the ones Windows-1252 lacks into '?', so a
// 368-character record becomes 370 bytes.
QByteArray line(const QString &record) { return wincp::encode(record) + "\r\n"; }

}  // namespace supply
