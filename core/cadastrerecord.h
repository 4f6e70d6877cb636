#pragma once
// One line of the land registry's supply ("fornitura") as the cadastral archive takes it: its
// record type and the rows it gives the tables UIU, IDENTIF, INDIRIZZI and INTESTATI, every
// value typed as its column holds it. Lines are Windows-1252 bytes cut at "|" as the delimited
// lines of an import are (importline.h); each field a table reads is decoded once.
//
// Field 4 is the record type:
//   "1" a unit: one UIU row (fields 2, 5, 7, 13 to 21; at least 22 fields);
//   "2" identifiers: one IDENTIF row per group of 6 fields from field 5, up to 10 groups;
//   "3" addresses: one INDIRIZZI row per group of 12 fields from field 5, up to 4 groups;
//   "5" a natural person, "6" any other holder: one INTESTATI row.
// A group is taken while its first field exists and must then be complete. Any other type is
// ignored. Texts are kept as they stand (no trimming), cut to their column's width; an empty
// field is null.

#include <QByteArrayView>
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace cadastre {

enum class Table { Unit, Identifier, Address, Holder };

// The columns of each table's rows, in the order the rows carry their values. The key and
// ID_UIU are the loader's, never the line's. A unit's row ends with DATA_INS.
const QStringList &columns(Table table);
QString tableName(Table table);   // "UIU", "IDENTIF", "INDIRIZZI", "INTESTATI"

constexpr int MinimumFields = 5;
constexpr int IdentifierGroupSize = 6, IdentifierGroups = 10;
constexpr int AddressGroupSize = 12, AddressGroups = 4;

struct Record {
    enum class Kind {
        Unit,          // rows: one of Table::Unit
        Identifiers,   // rows: one per group taken, Table::Identifier
        Addresses,     // Table::Address
        Person,        // one of Table::Holder, the company's columns null
        Company,       // one of Table::Holder, the person's columns null
        Ignored,       // any other type: no rows
        Fault,         // the line cannot be stored: reason says why
    };
    Kind kind = Kind::Ignored;
    QVector<QVector<QVariant>> rows;   // rows[0 .. rowCount): the others are left from earlier lines
    int rowCount = 0;
    QString reason;                    // Fault: Italian, for the user
    QByteArray type;                   // field 4 as the line holds it (empty for a short line)

    Table table() const;               // of the rows; meaningless for Ignored and Fault
};

// Reads lines one after the other into one Record, reusing its rows and its scratch.
class RecordReader {
public:
    // today: DATA_INS of the units. widths: the text columns' widths by table and column name
    // (a column not named is not cut).
    explicit RecordReader(const QDate &today = QDate::currentDate());
    void setWidths(Table table, const QHash<QString, int> &widths);

    // The line, without its end.
    const Record &read(QByteArrayView line);

private:
    struct Column {
        enum class Kind { Text, Integer, BigInt, Date } kind = Kind::Text;
        int width = 0;   // texts: 0 not cut
    };
    bool take(int field, const Column &column, int columnIndex, Table table, QVariant &out);
    void fault(const QString &reason);
    QVector<QVariant> &nextRow(Table table);

    QDate today_;
    QVector<Column> columns_[4];
    QVector<QByteArrayView> fields_;
    Record record_;
};

}  // namespace cadastre
