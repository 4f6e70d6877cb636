// The lines of a land registry supply, one after the other through one record reader (so that
// rows left from earlier lines are reused), with text columns cut to their widths.
//
// Input: the supply's lines, LF apart.
#include "core/cadastrerecord.h"

#include <cstdint>
#include <cstdlib>

using namespace cadastre;

namespace {

// Some texts cut narrow, one to a single character, one left uncut.
const QHash<QString, int> UnitWidths = {{"CATEGORIA", 3}, {"LOTTO", 1}, {"PIANO1", 4}};
const QHash<QString, int> IdentifierWidths = {{"SEZIONE", 3}, {"FOGLIO", 5}, {"SUBALTERNO", 1}};
const QHash<QString, int> AddressWidths = {{"TOPONIMO", 10}, {"CAP", 5}, {"KM", 1}};
const QHash<QString, int> HolderWidths = {{"COGNOME", 50}, {"SESSO", 1}, {"COD_FISCALE", 16}, {"SEDE", 2}};

// Answers 0 for a column the table's hash lacks, and check then puts no limit on that column;
// Holder falls through to the last return.
int widthOf(Table table, const QString &column)
{
    switch (table) {
    case Table::Unit: return UnitWidths.value(column);
    case Table::Identifier: return IdentifierWidths.value(column);
    case Table::Address: return AddressWidths.value(column);
    case Table::Holder: break;
    }
    return HolderWidths.value(column);
}

QVariant row0(const Record &r, qsizetype column)
{
    return r.rows.at(0).at(column);
}

void check(const Record &r)
{
    // Identifier and address records may hold up to their group counts, ignored and faulty ones
    // none, and every other kind at most one row.
    const int maxRows = r.kind == Record::Kind::Identifiers ? IdentifierGroups
                        : r.kind == Record::Kind::Addresses ? AddressGroups
                        : r.kind == Record::Kind::Ignored || r.kind == Record::Kind::Fault ? 0
                                                                                              : 1;
    // rows may be longer than rowCount because the reader keeps rows from earlier lines for reuse,
    // so only the first rowCount rows are checked.
    if (r.rowCount < 0 || r.rowCount > maxRows || r.rowCount > r.rows.size())
        abort();
    // A fault, and only a fault, carries a reason.
    if ((r.kind == Record::Kind::Fault) == r.reason.isEmpty())
        abort();
    if ((r.kind == Record::Kind::Unit || r.kind == Record::Kind::Person || r.kind == Record::Kind::Company) &&
        r.rowCount != 1)
        abort();
    if (r.kind == Record::Kind::Ignored || r.kind == Record::Kind::Fault)
        return;
    const Table table = r.table();
    const QStringList &names = columns(table);
    for (int i = 0; i < r.rowCount; ++i) {
        const QVector<QVariant> &row = r.rows[i];
        if (row.size() != names.size())
            abort();
        for (int c = 0; c < row.size(); ++c) {
            const QVariant &v = row[c];
            if (v.typeId() != QMetaType::QString)
                continue;
            const QString s = v.toString();
            const int width = widthOf(table, names[c]);
            if (s.isEmpty() || (width > 0 && s.size() > width))
                abort();   // an empty field is null; a text never exceeds its column
        }
    }
    // The last column of a unit row must be the date the reader was built with.
    if (r.kind == Record::Kind::Unit && row0(r, names.size() - 1) != QVariant(QDate(2024, 5, 6)))
        abort();
    // A person leaves DENOMINAZIONE null; a company leaves COGNOME null.
    if (r.kind == Record::Kind::Person && !row0(r, names.indexOf("DENOMINAZIONE")).isNull())
        abort();
    if (r.kind == Record::Kind::Company && !row0(r, names.indexOf("COGNOME")).isNull())
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One reader serves every line of the input, so rows left from earlier lines are reused.
    RecordReader reader(QDate(2024, 5, 6));
    reader.setWidths(Table::Unit, UnitWidths);
    reader.setWidths(Table::Identifier, IdentifierWidths);
    reader.setWidths(Table::Address, AddressWidths);
    reader.setWidths(Table::Holder, HolderWidths);
    const QByteArrayView bytes(data, qsizetype(size));
    // Using <= means the empty piece after a final LF is read too: "a\n" gives the lines "a" and
    // "".
    for (qsizetype from = 0; from <= bytes.size();) {
        qsizetype to = bytes.indexOf('\n', from);
        if (to < 0)
            to = bytes.size();
        const QByteArrayView line = bytes.sliced(from, to - from);
        const Record &r = reader.read(line);
        // Any record that has a type, a fault included, must report field 4 exactly as the line
        // holds it.
        if (r.kind != Record::Kind::Fault || !r.type.isEmpty()) {
            // the type is field 4 as the line holds it
            qsizetype f = 0, p = 0;
            // Steps past four '|', leaving p at the start of the next piece, or at -1 when a
            // separator is missing.
            for (; f < 4 && p >= 0; ++f)
                p = line.indexOf('|', p) < 0 ? -1 : line.indexOf('|', p) + 1;
            // The field ends at the next '|' or at the end of the line.
            const qsizetype end = p < 0 ? -1 : line.indexOf('|', p);
            if (p < 0 || r.type != line.sliced(p, (end < 0 ? line.size() : end) - p))
                abort();
        }
        check(r);
        // After the last line this passes the size and ends the loop.
        from = to + 1;
    }
    return 0;
}
