/*
 * Turns one '|'-delimited line of a cadastre file into a Record of rows for one of four tables,
 * whose column order columns(table) fixes. RecordReader::read splits the line into fields_, picks
 * the kind by field 4, checks that every field that kind reads exists, then makes rows with
 * nextRow and fills each column through take, which converts a field by its column's kind. The
 * reader keeps one record_ and reuses it, so the Record read returns is overwritten by the next
 * read. Text is cut to width only after setWidths. Any failure makes the record a Fault with a
 * reason and no rows.
 */
#include "cadastrerecord.h"

#include "importline.h"

#include <limits>
#include <optional>

namespace cadastre {

namespace {

// A column a record reads, and the field (of the line, or within the group) it reads it from.
struct Source {
    const char *column;
    int field;
};

const Source UnitSources[] = {
    {"ID_IMMOBILE", 2}, {"CATEGORIA", 5}, {"SUPERFICIE", 7}, {"LOTTO", 13},  {"EDIFICIO", 14}, {"SCALA", 15},
    {"INTERNO1", 16},   {"INTERNO2", 17}, {"PIANO1", 18},    {"PIANO2", 19}, {"PIANO3", 20},   {"PIANO4", 21},
};
// Equals one past field 21, the highest field UnitSources reads.
constexpr int UnitFields = 22;   // a unit record has at least this many
// Fields here are offsets within a group, not within the line: groups start at field 5 and step by
// the group size.
const Source IdentifierSources[] = {{"SEZIONE", 0},     {"FOGLIO", 1},     {"PARTICELLA", 2},
                                    {"DENOMINATORE", 3}, {"SUBALTERNO", 4}, {"EDIFICIALITA", 5}};
// Offsets 7 and 8 of an address group are read by no column.
const Source AddressSources[] = {{"COD_TOPONIMO", 0}, {"TOPONIMO", 1}, {"DENOMINAZIONE", 2}, {"CODICE", 3},
                                 {"CIVICO1", 4},      {"CIVICO2", 5},  {"CIVICO3", 6},       {"LOCALITA", 9},
                                 {"KM", 10},          {"CAP", 11}};
// Holders: the columns of both kinds, each kind reading some of them.
const char *const HolderColumns[] = {"ID_SOGGETTO", "COGNOME",     "NOME",          "SESSO", "DNASCITA",
                                     "LUOGONASC",   "COD_FISCALE", "DENOMINAZIONE", "SEDE"};
// Indexes both HolderColumns and a holder row, so its order must match HolderColumns.
enum HolderSlot { IdSoggetto, Cognome, Nome, Sesso, DNascita, LuogoNasc, CodFiscale, Denominazione, Sede };
struct HolderSource {
    HolderSlot slot;
    int field;
};
// A person and a company both fill IdSoggetto and CodFiscale, from different fields; the slots a
// kind lacks stay null.
const HolderSource PersonSources[] = {{IdSoggetto, 5}, {Cognome, 6},   {Nome, 7},       {Sesso, 8},
                                      {DNascita, 9},   {LuogoNasc, 10}, {CodFiscale, 11}};
const HolderSource CompanySources[] = {{IdSoggetto, 5}, {Denominazione, 6}, {Sede, 7}, {CodFiscale, 8}};

// The number of entries of a built-in array, as int, at compile time.
template <typename T, size_t N>
constexpr int count(const T (&)[N])
{
    return int(N);
}

QStringList names(const Source *sources, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QString::fromLatin1(sources[i].column);
    return out;
}

// The bytes Windows-1252 leaves undefined: the database's code page cannot hold them.
bool isUndefinedByte(char c)
{
    const uchar u = uchar(c);
    return u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 || u == 0x9D;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A whole number, blanks around it allowed (the database's own conversion takes them): an
// optional sign and digits, within [min, max]. Nothing when the text is no such number or blank.
std::optional<qint64> wholeNumber(QByteArrayView bytes, qint64 min, qint64 max)
{
    // Trims blanks at both ends before anything else.
    qsizetype from = 0, to = bytes.size();
    while (from < to && isBlank(bytes[from]))
        ++from;
    while (to > from && isBlank(bytes[to - 1]))
        --to;
    bool negative = false;
    if (from < to && (bytes[from] == '+' || bytes[from] == '-')) {
        negative = bytes[from] == '-';
        ++from;
    }
    // Blank text, or a sign alone, is no number.
    if (from == to)
        return std::nullopt;
    // Accumulated negative: the lowest value has no positive counterpart.
    qint64 v = 0;
    for (qsizetype i = from; i < to; ++i) {
        const char c = bytes[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        const int d = c - '0';
        // v is never positive, so this checks before v * 10 - d can pass the lowest value. Example
        // "-9223372036854775808": after 18 digits v = -922337203685477580 and d = 8; (min + 8) /
        // 10 equals v, so the step is taken and v becomes exactly min.
        if (v < (std::numeric_limits<qint64>::min() + d) / 10)
            return std::nullopt;
        v = v * 10 - d;
    }
    // The same digits without '-' also reach min here and are refused, because their positive
    // value does not fit.
    if (!negative) {
        if (v == std::numeric_limits<qint64>::min())
            return std::nullopt;
        v = -v;
    }
    // For Integer columns take passes the qint32 bounds, so " 3000000000 " is refused while a
    // BigInt column takes it.
    if (v < min || v > max)
        return std::nullopt;
    return v;
}

// True for an empty field too.
bool isBlankField(QByteArrayView bytes)
{
    for (char c : bytes)
        if (!isBlank(c))
            return false;
    return true;
}

}  // namespace

// Unit columns are UnitSources in order followed by DATA_INS, so index count(UnitSources), that is
// 12, is DATA_INS.
const QStringList &columns(Table table)
{
    static const QStringList unit = [] {
        QStringList l = names(UnitSources, count(UnitSources));
        l << QStringLiteral("DATA_INS");
        return l;
    }();
    static const QStringList identifier = names(IdentifierSources, count(IdentifierSources));
    static const QStringList address = names(AddressSources, count(AddressSources));
    static const QStringList holder = [] {
        QStringList l;
        for (const char *c : HolderColumns)
            l << QString::fromLatin1(c);
        return l;
    }();
    switch (table) {
    case Table::Unit:
        return unit;
    case Table::Identifier:
        return identifier;
    case Table::Address:
        return address;
    case Table::Holder:
        break;
    }
    return holder;
}

QString tableName(Table table)
{
    switch (table) {
    case Table::Unit:
        return QStringLiteral("UIU");
    case Table::Identifier:
        return QStringLiteral("IDENTIF");
    case Table::Address:
        return QStringLiteral("INDIRIZZI");
    case Table::Holder:
        break;
    }
    return QStringLiteral("INTESTATI");
}

// Fault and Ignored records also answer Table::Unit here.
Table Record::table() const
{
    switch (kind) {
    case Kind::Identifiers:
        return Table::Identifier;
    case Kind::Addresses:
        return Table::Address;
    case Kind::Person:
    case Kind::Company:
        return Table::Holder;
    default:
        return Table::Unit;
    }
}

// One descriptor per column of each table, sized from columns(t); only these five are marked, the
// rest keep the kind a Column starts with.
RecordReader::RecordReader(const QDate &today)
    : today_(today)
{
    for (Table t : {Table::Unit, Table::Identifier, Table::Address, Table::Holder})
        columns_[int(t)].resize(columns(t).size());
    columns_[int(Table::Unit)][0].kind = Column::Kind::BigInt;    // ID_IMMOBILE
    columns_[int(Table::Unit)][2].kind = Column::Kind::Integer;   // SUPERFICIE
    columns_[int(Table::Unit)][count(UnitSources)].kind = Column::Kind::Date;   // DATA_INS
    columns_[int(Table::Holder)][IdSoggetto].kind = Column::Kind::BigInt;
    columns_[int(Table::Holder)][DNascita].kind = Column::Kind::Date;
}

// A column missing from widths gets 0, which take treats as no cut.
void RecordReader::setWidths(Table table, const QHash<QString, int> &widths)
{
    const QStringList &names = columns(table);
    for (int i = 0; i < names.size(); ++i)
        columns_[int(table)][i].width = widths.value(names[i], 0);
}

void RecordReader::fault(const QString &reason)
{
    record_.kind = Record::Kind::Fault;
    // Rows already made are dropped by count only; the vector is kept for reuse.
    record_.rowCount = 0;
    record_.reason = reason;
}

// A row may come back from an earlier read with stale values, so callers must set every column:
// unit and group rows fill them all, holder rows are cleared first.
QVector<QVariant> &RecordReader::nextRow(Table table)
{
    if (record_.rows.size() <= record_.rowCount)
        record_.rows.resize(record_.rowCount + 1);
    QVector<QVariant> &row = record_.rows[record_.rowCount++];
    row.resize(columns(table).size());
    return row;
}

// The value of field `field` for the column at columnIndex of table; false (and the record a
// fault) when it cannot be stored there. The field exists.
bool RecordReader::take(int field, const Column &column, int columnIndex, Table table, QVariant &out)
{
    // Callers check beforehand that the field exists.
    QByteArrayView bytes = fields_.at(field);
    const QString &name = columns(table).at(columnIndex);
    switch (column.kind) {
    case Column::Kind::Text: {
        // Only an empty field is null; a field of blanks stays text.
        if (bytes.isEmpty()) {
            out = QVariant();
            return true;
        }
        // The cut comes before the byte check, so a byte beyond the width raises no fault.
        if (column.width > 0 && bytes.size() > column.width)
            bytes = bytes.first(column.width);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            if (isUndefinedByte(bytes[i])) {
                const uchar u = uchar(bytes[i]);
                // For byte 0x81 the reason reads "... di codice 129 (0x81) ...".
                fault(QStringLiteral("il campo %1 (%2) contiene il carattere di codice %3 (0x%4), che la codifica "
                                     "Windows-1252 non definisce e il database non può memorizzare")
                          .arg(field)
                          .arg(name)
                          .arg(u)
                          .arg(u, 2, 16, QLatin1Char('0')));
                return false;
            }
        out = importing::decodeField(bytes);
        return true;
    }
    case Column::Kind::Integer:
    case Column::Kind::BigInt: {
        const bool big = column.kind == Column::Kind::BigInt;
        // A blank Integer field is null, but a blank BigInt field fails wholeNumber and faults.
        if (!big && isBlankField(bytes)) {
            out = QVariant();
            return true;
        }
        const auto v = big ? wholeNumber(bytes, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max())
                           : wholeNumber(bytes, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
        if (!v) {
            fault(QStringLiteral("il campo %1 (%2) non è un numero intero: \"%3\"")
                      .arg(field)
                      .arg(name, importing::decodeField(bytes)));
            return false;
        }
        out = big ? QVariant(qlonglong(*v)) : QVariant(int(*v));
        return true;
    }
    case Column::Kind::Date:
        // no valid date leaves the column empty
        out = importing::convertValue(importing::decodeField(bytes), QLatin1String(importing::DateDDMMYYYY));
        return true;
    }
    return false;
}

const Record &RecordReader::read(QByteArrayView line)
{
    // Clears what the previous line left before anything can return.
    record_.rowCount = 0;
    record_.reason.clear();
    record_.kind = Record::Kind::Ignored;
    importing::splitDelimited(line, '|', fields_);
    const int n = int(fields_.size());
    if (n < MinimumFields) {
        record_.type.clear();
        fault(n == 0 ? QStringLiteral("la riga è vuota")
                     : (n == 1 ? QStringLiteral("la riga ha 1 campo, ne servono almeno %1").arg(MinimumFields)
                              : QStringLiteral("la riga ha %1 campi, ne servono almeno %2").arg(n).arg(MinimumFields)));
        return record_;
    }
    // Copied so the type outlives the line's bytes.
    record_.type = fields_.at(4).toByteArray();
    const QByteArrayView type = fields_.at(4);
    auto missing = [&](int field, const QString &column) {
        fault(QStringLiteral("il record di tipo %1 non ha il campo %2 (%3)")
                  .arg(importing::decodeField(type))
                  .arg(field)
                  .arg(column));
    };

    if (type == "1") {
        const Table t = Table::Unit;
        for (const Source &s : UnitSources)
            if (s.field >= n) {
                missing(s.field, QString::fromLatin1(s.column));
                return record_;
            }
        if (n < UnitFields) {
            missing(UnitFields - 1, columns(t).at(count(UnitSources) - 1));
            return record_;
        }
        QVector<QVariant> &row = nextRow(t);
        for (int i = 0; i < count(UnitSources); ++i)
            if (!take(UnitSources[i].field, columns_[int(t)][i], i, t, row[i]))
                return record_;
        // Every unit row gets the date the reader was built with.
        row[count(UnitSources)] = today_;
        record_.kind = Record::Kind::Unit;
        return record_;
    }

    if (type == "2" || type == "3") {
        const bool identifiers = type == "2";
        const Table t = identifiers ? Table::Identifier : Table::Address;
        const int size = identifiers ? IdentifierGroupSize : AddressGroupSize;
        const int groups = identifiers ? IdentifierGroups : AddressGroups;
        const Source *sources = identifiers ? IdentifierSources : AddressSources;
        const int sourceCount = identifiers ? count(IdentifierSources) : count(AddressSources);
        // Groups are read while whole ones remain; a line ending on a group boundary gives fewer
        // rows with no fault, and a line of exactly 5 fields gives none.
        for (int g = 0, first = 5; g < groups && first < n; ++g, first += size) {
            // A partial group faults at its first missing field. Example: group 1 begins at 5 and
            // the line has 8 fields, so field 8 is offset 3, DENOMINATORE for identifiers or
            // CODICE for addresses; an offset no source reads is named "non letto".
            if (first + size > n) {
                // the group's first missing field, and the column it would fill if it is read
                const int field = n;
                QString column = QStringLiteral("non letto");
                for (int i = 0; i < sourceCount; ++i)
                    if (sources[i].field == field - first)
                        column = QString::fromLatin1(sources[i].column);
                fault(QStringLiteral("il gruppo %1 del record di tipo %2 è incompleto: manca il campo %3 (%4)")
                          .arg(g + 1)
                          .arg(importing::decodeField(type))
                          .arg(field)
                          .arg(column));
                return record_;
            }
            QVector<QVariant> &row = nextRow(t);
            for (int i = 0; i < sourceCount; ++i)
                if (!take(first + sources[i].field, columns_[int(t)][i], i, t, row[i]))
                    return record_;
        }
        record_.kind = identifiers ? Record::Kind::Identifiers : Record::Kind::Addresses;
        return record_;
    }

    if (type == "5" || type == "6") {
        const bool person = type == "5";
        const Table t = Table::Holder;
        const HolderSource *sources = person ? PersonSources : CompanySources;
        const int sourceCount = person ? count(PersonSources) : count(CompanySources);
        // Checked before nextRow, so a missing field leaves no holder row behind.
        for (int i = 0; i < sourceCount; ++i)
            if (sources[i].field >= n) {
                missing(sources[i].field, QString::fromLatin1(HolderColumns[sources[i].slot]));
                return record_;
            }
        QVector<QVariant> &row = nextRow(t);
        for (QVariant &v : row)
            v = QVariant();
        for (int i = 0; i < sourceCount; ++i) {
            const int slot = sources[i].slot;
            if (!take(sources[i].field, columns_[int(t)][slot], slot, t, row[slot]))
                return record_;
        }
        record_.kind = person ? Record::Kind::Person : Record::Kind::Company;
        return record_;
    }
    // Any other type keeps its type with no rows and is skipped.
    return record_;   // Ignored
}

}  // namespace cadastre
