// One line of the land registry's supply into the rows of the cadastral archive: the record
// types, the groups of identifiers and addresses with their limits and the complete-group rule,
// the typed columns (whole numbers, the date of birth), texts as they stand, the faults.
#include "core/cadastrerecord.h"

#include <QtTest>

using namespace cadastre;

namespace {

// The fixed date given to every RecordReader here, so the DATA_INS column of unit rows compares as
// d:2011-05-17 instead of the real current date.
const QDate Today(2011, 5, 17);

// A line from its fields.
QByteArray line(const QByteArrayList &fields) { return fields.join('|'); }

// A unit record of 22 fields; field i (when i < 22) replaced by the given text.
QByteArray unit(const QHash<int, QByteArray> &set = {}, int fields = 22)
{
    // Fields default to F<i>. Fields 2, 4 and 7 then get values that parse: a 13-digit property
    // id, type "1" and surface 85, unless the caller sets them. The callers here pass 8 or more
    // fields, which the indexed writes below need.
    QByteArrayList f;
    for (int i = 0; i < fields; ++i)
        f << set.value(i, "F" + QByteArray::number(i));
    // Field 4 is the record type, and "1" is what the table expects to come out as
    // Record::Kind::Unit.
    f[4] = set.value(4, "1");
    if (!set.contains(2))
        f[2] = "1234567890123";
    if (!set.contains(7))
        f[7] = "85";
    return line(f);
}

// A record of type `type` with fields 0-4, then `groups` complete groups of `size` fields
// (G<group>.<field>), then `extra` fields more.
QByteArray groups(const QByteArray &type, int size, int groups, int extra = 0)
{
    // Fields 0-3 are filler that no row shows, and field 4 is the type. Field i of group g
    // therefore sits at index 5 + (g-1)*size + i. For example, with size 6 the second group's
    // field 1 is index 12.
    QByteArrayList f{"D704", "X", "Y", "Z", type};
    for (int g = 1; g <= groups; ++g)
        for (int i = 0; i < size; ++i)
            f << "G" + QByteArray::number(g) + "." + QByteArray::number(i);
    // Extra fields are labelled E<i>, so any of them leaking into a row would fail the comparison.
    for (int i = 0; i < extra; ++i)
        f << "E" + QByteArray::number(i);
    return line(f);
}

// A value as the table shows it: ~ null, i: int, l: 64-bit, d: date, texts as they are.
QString shown(const QVariant &v)
{
    // Nulls are checked first, so an empty field shows as ~ whatever type the column has.
    if (v.isNull())
        return QStringLiteral("~");
    // The prefix tells a 32-bit column from a 64-bit one: surface 85 must show i:85 and the
    // property id l:1234567890123. A column read at the wrong width fails.
    switch (v.typeId()) {
    case QMetaType::Int:
        return QStringLiteral("i:") + v.toString();
    case QMetaType::LongLong:
        return QStringLiteral("l:") + v.toString();
    case QMetaType::QDate:
        return QStringLiteral("d:") + v.toDate().toString(Qt::ISODate);
    default:
        // Texts come out unchanged, keeping leading and trailing blanks, which the " A/2 " case
        // relies on.
        return v.toString();
    }
}

// Stops at rowCount rather than at the size of rows, so only the rows counted by the current read
// are compared.
QStringList shownRows(const Record &r)
{
    QStringList out;
    for (int i = 0; i < r.rowCount; ++i) {
        QStringList cells;
        for (const QVariant &v : r.rows.at(i))
            cells << shown(v);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

QString groupRow(int g, const QList<int> &fields)
{
    QStringList cells;
    for (int i : fields)
        cells << QStringLiteral("G%1.%2").arg(g).arg(i);
    return cells.join(QLatin1Char('|'));
}

}  // namespace

// Lets QTest::addColumn and QFETCH carry a Record::Kind.
Q_DECLARE_METATYPE(Record::Kind)

class TestCadastreRecord : public QObject {
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void columnsAndTables();
    void rowsAreReused();
};

// Each row gives a line, the expected kind, the rows as shown() prints them and, for faults, a
// fragment that the reason must contain.
void TestCadastreRecord::read_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<Record::Kind>("kind");
    QTest::addColumn<QStringList>("rows");     // each row's values in the order of its columns
    QTest::addColumn<QString>("reason");       // Fault: a part of the reason

    using K = Record::Kind;
    const QString today = QStringLiteral("d:2011-05-17");
    const QList<int> identifier{0, 1, 2, 3, 4, 5};
    // An address group is 12 fields wide but gives 10 columns, as many as columns(Table::Address)
    // has.
    const QList<int> address{0, 1, 2, 3, 4, 5, 6, 9, 10, 11};   // +7 and +8 are not read

    // Units.
    QTest::newRow("unit: the columns read, DATA_INS today")
        << unit() << K::Unit
        << QStringList{QStringLiteral("l:1234567890123|F5|i:85|F13|F14|F15|F16|F17|F18|F19|F20|F21|") + today}
        << QString();
    QTest::newRow("unit: texts as they stand, empty ones null, more fields ignored")
        << unit({{5, " A/2 "}, {13, ""}, {21, "T"}}, 30) << K::Unit
        << QStringList{QStringLiteral("l:1234567890123| A/2 |i:85|~|F14|F15|F16|F17|F18|F19|F20|T|") + today}
        << QString();
    // " -7 " becomes -7, so numbers are read past surrounding blanks while texts keep theirs.
    QTest::newRow("unit: empty surface is null, blanks around numbers taken")
        << unit({{2, " -7 "}, {7, ""}}) << K::Unit
        << QStringList{QStringLiteral("l:-7|F5|~|F13|F14|F15|F16|F17|F18|F19|F20|F21|") + today} << QString();
    // The joined line ends in "|", and the fault names field 21. An empty last field is therefore
    // counted as absent, while field 13 emptied mid-line reads as null.
    QTest::newRow("unit: 21 fields (PIANO4 empty at a final bar)")
        << unit({{21, ""}}, 22) << K::Fault << QStringList() << QStringLiteral("campo 21 (PIANO4)");
    // Fields 8-12 are never read, so the first missing field reported is 13.
    QTest::newRow("unit: 8 fields") << unit({}, 8) << K::Fault << QStringList() << QStringLiteral("campo 13 (LOTTO)");
    QTest::newRow("unit: surface not whole") << unit({{7, "12.5"}}) << K::Fault << QStringList()
                                             << QStringLiteral("campo 7 (SUPERFICIE) non è un numero intero: \"12.5\"");
    // 2147483648 is one past the largest 32-bit int. The next row shows -2147483648, the smallest,
    // being accepted.
    QTest::newRow("unit: surface beyond 32 bits") << unit({{7, "2147483648"}}) << K::Fault << QStringList()
                                                  << QStringLiteral("SUPERFICIE");
    QTest::newRow("unit: surface at 32 bits") << unit({{7, "-2147483648"}}) << K::Unit
                                              << QStringList{QStringLiteral(
                                                     "l:1234567890123|F5|i:-2147483648|F13|F14|F15|F16|F17|F18|F19|F20|F21|") +
                                                             today}
                                              << QString();
    QTest::newRow("unit: property id empty") << unit({{2, ""}}) << K::Fault << QStringList()
                                             << QStringLiteral("campo 2 (ID_IMMOBILE) non è un numero intero");
    QTest::newRow("unit: property id with a letter") << unit({{2, "12A"}}) << K::Fault << QStringList()
                                                     << QStringLiteral("ID_IMMOBILE");
    // One past the largest 64-bit value. The next row accepts the largest itself.
    QTest::newRow("unit: property id beyond 64 bits") << unit({{2, "9223372036854775808"}}) << K::Fault << QStringList()
                                                      << QStringLiteral("ID_IMMOBILE");
    QTest::newRow("unit: property id at 64 bits")
        << unit({{2, "9223372036854775807"}}) << K::Unit
        << QStringList{QStringLiteral("l:9223372036854775807|F5|i:85|F13|F14|F15|F16|F17|F18|F19|F20|F21|") + today}
        << QString();
    // An undefined byte makes the whole record a fault rather than a replacement character. Byte
    // 0x80, in the next row, becomes U+20AC.
    QTest::newRow("unit: a byte Windows-1252 leaves undefined")
        << unit({{14, "A\x81"}}) << K::Fault << QStringList() << QStringLiteral("campo 14 (EDIFICIO)");
    QTest::newRow("unit: the euro sign is a character like any other")
        << unit({{14, "\x80"}}) << K::Unit
        << QStringList{QStringLiteral("l:1234567890123|F5|i:85|F13|\u20ac|F15|F16|F17|F18|F19|F20|F21|") + today}
        << QString();

    // Identifiers.
    QStringList ten;
    // Ten rows are expected both from twelve groups and from ten groups plus one stray field.
    // Reading stops after ten identifier groups, so the surplus is neither shown nor faulted.
    for (int g = 1; g <= 10; ++g)
        ten << groupRow(g, identifier);
    QTest::newRow("identifiers: one group") << groups("2", 6, 1) << K::Identifiers
                                            << QStringList{groupRow(1, identifier)} << QString();
    QTest::newRow("identifiers: twelve groups give ten") << groups("2", 6, 12) << K::Identifiers << ten << QString();
    QTest::newRow("identifiers: after the tenth group nothing is looked at")
        << groups("2", 6, 10, 1) << K::Identifiers << ten << QString();
    // Group 1 fills 5-10 and the extra field fills 11, so group 2 lacks index 12.
    QTest::newRow("identifiers: ending after the first field of the second group")
        << groups("2", 6, 1, 1) << K::Fault << QStringList()
        << QStringLiteral("gruppo 2 del record di tipo 2 è incompleto: manca il campo 12 (FOGLIO)");
    // Fields 5-9 exist, so field 10 of group 1 is missing. A partial group is a fault, while the
    // next row, with no group fields at all, reads as Identifiers with no rows.
    QTest::newRow("identifiers: ending inside the first group")
        << groups("2", 6, 0, 5) << K::Fault << QStringList() << QStringLiteral("manca il campo 10 (EDIFICIALITA)");
    QTest::newRow("identifiers: no group at all") << groups("2", 6, 0) << K::Identifiers << QStringList() << QString();
    // Fields 5-10 are "", F, P, "", "", S; each empty one becomes null in its own column.
    QTest::newRow("identifiers: empty fields null")
        << QByteArray("D704|X|Y|Z|2||F|P|||S") << K::Identifiers << QStringList{QStringLiteral("~|F|P|~|~|S")}
        << QString();

    // Addresses.
    QStringList four;
    for (int g = 1; g <= 4; ++g)
        four << groupRow(g, address);
    QTest::newRow("addresses: one group, +7 and +8 not read") << groups("3", 12, 1) << K::Addresses
                                                              << QStringList{groupRow(1, address)} << QString();
    QTest::newRow("addresses: five groups give four") << groups("3", 12, 5) << K::Addresses << four << QString();
    // Group 1 fills 5-16 and the 11 extras fill 17-27, while group 2 needs 17-28: 28 is missing.
    QTest::newRow("addresses: second group short of one")
        << groups("3", 12, 1, 11) << K::Fault << QStringList()
        << QStringLiteral("gruppo 2 del record di tipo 3 è incompleto: manca il campo 28 (CAP)");
    // Fields 5-12 exist and index 13 is offset +8, which is never read. A group must still be
    // complete in its unread fields.
    QTest::newRow("addresses: a group cut inside the fields not read")
        << groups("3", 12, 0, 8) << K::Fault << QStringList() << QStringLiteral("manca il campo 13 (non letto)");

    // Holders: ID_SOGGETTO|COGNOME|NOME|SESSO|DNASCITA|LUOGONASC|COD_FISCALE|DENOMINAZIONE|SEDE
    QTest::newRow("person") << QByteArray("D704|X|Y|Z|5|77|D'ANGELO|MARIA |F|05031970|FORLI'|DNGMRA70C45D704X|more")
                            << K::Person
                            << QStringList{QStringLiteral("l:77|D'ANGELO|MARIA |F|d:1970-03-05|FORLI'|DNGMRA70C45D704X|~|~")}
                            << QString();
    // The date is read as ddmmyyyy (05031970 became 1970-03-05 above). An impossible date becomes
    // null instead of a fault.
    QTest::newRow("person: 31 February leaves the date empty")
        << QByteArray("D704|X|Y|Z|5|77|ROSSI|ANNA|F|31022000|FORLI'|CF") << K::Person
        << QStringList{QStringLiteral("l:77|ROSSI|ANNA|F|~|FORLI'|CF|~|~")} << QString();
    QTest::newRow("person: no date") << QByteArray("D704|X|Y|Z|5|77|ROSSI||F||FORLI'|CF") << K::Person
                                     << QStringList{QStringLiteral("l:77|ROSSI|~|F|~|FORLI'|CF|~|~")} << QString();
    // As with units, an empty last field after the final bar counts as missing.
    QTest::newRow("person: without the fiscal code field")
        << QByteArray("D704|X|Y|Z|5|77|ROSSI|ANNA|F|31022000|FORLI'|") << K::Fault << QStringList()
        << QStringLiteral("record di tipo 5 non ha il campo 11 (COD_FISCALE)");
    QTest::newRow("person: subject id not a number")
        << QByteArray("D704|X|Y|Z|5|A77|ROSSI|ANNA|F|31022000|FORLI'|CF") << K::Fault << QStringList()
        << QStringLiteral("campo 5 (ID_SOGGETTO) non è un numero intero: \"A77\"");
    // Company fields 5-8 (id, name, seat, fiscal code) fill holder columns 0, 7, 8 and 6. The five
    // person columns stay null.
    QTest::newRow("company") << QByteArray("D704|X|Y|Z|6|88|EDILIZIA S.R.L.|CESENA|01234567890") << K::Company
                             << QStringList{QStringLiteral("l:88|~|~|~|~|~|01234567890|EDILIZIA S.R.L.|CESENA")}
                             << QString();
    QTest::newRow("company: without the fiscal code") << QByteArray("D704|X|Y|Z|6|88|EDILIZIA S.R.L.|CESENA") << K::Fault
                                                      << QStringList() << QStringLiteral("campo 8 (COD_FISCALE)");

    // Other types, short lines.
    QTest::newRow("type 4 ignored") << QByteArray("D704|X|Y|Z|4") << K::Ignored << QStringList() << QString();
    // Type 9 gives no rows even though its fields look like groups.
    QTest::newRow("unknown type ignored") << groups("9", 6, 2) << K::Ignored << QStringList() << QString();
    // The type field is compared as it stands, without trimming.
    QTest::newRow("type is exact: ' 1' is none") << QByteArray("D704|X|Y|Z| 1") << K::Ignored << QStringList()
                                                 << QString();
    // At least five fields are needed, since field 4 holds the type.
    QTest::newRow("four fields") << QByteArray("D704|X|Y|Z") << K::Fault << QStringList()
                                 << QStringLiteral("la riga ha 4 campi, ne servono almeno 5");
    // The final bar adds no field here either, so the count stays 4.
    QTest::newRow("four fields and a final bar") << QByteArray("D704|X|Y|Z|") << K::Fault << QStringList()
                                                 << QStringLiteral("4 campi");
    QTest::newRow("blank line") << QByteArray("") << K::Fault << QStringList() << QStringLiteral("la riga è vuota");
}

// Each row gets a fresh reader.
void TestCadastreRecord::read()
{
    QFETCH(QByteArray, line);
    QFETCH(Record::Kind, kind);
    QFETCH(QStringList, rows);
    QFETCH(QString, reason);

    RecordReader reader(Today);
    const Record &r = reader.read(line);
    QCOMPARE(r.kind, kind);
    QCOMPARE(shownRows(r), rows);
    // The fragment only has to appear somewhere in the reason. Every other kind must give an empty
    // reason.
    if (kind == Record::Kind::Fault)
        QVERIFY2(r.reason.contains(reason), qPrintable(r.reason));
    else
        QVERIFY(r.reason.isEmpty());
}

void TestCadastreRecord::columnsAndTables()
{
    // Texts cut to their column's width, in characters of the code page.
    RecordReader reader(Today);
    // Holder widths: COGNOME 5 and SESSO 1. "D'ANGELO" becomes "D'ANG" and "FF" becomes "F". NOME
    // has no width set here and comes out whole.
    reader.setWidths(Table::Holder, {{QStringLiteral("COGNOME"), 5}, {QStringLiteral("SESSO"), 1}});
    const Record &r = reader.read("D704|X|Y|Z|5|1|D'ANGELO|\xC8VA|FF||||x");
    QCOMPARE(r.kind, Record::Kind::Person);
    QCOMPARE(shownRows(r), QStringList{QStringLiteral("l:1|D'ANG|ÈVA|F|~|~|~|~|~")});
    // A byte the code page leaves undefined beyond the width is cut away before it matters.
    reader.setWidths(Table::Unit, {{QStringLiteral("EDIFICIO"), 2}});
    // With width 2, "AB\x81" keeps "AB". Compare the "A\x81" row in read(), which is a fault.
    QCOMPARE(reader.read(unit({{14, "AB\x81"}})).kind, Record::Kind::Unit);

    // Units have 13 columns, the last being DATA_INS, addresses 10 and holders 9. No table lists
    // ID_UIU, and every table has a name.
    QCOMPARE(columns(Table::Unit).size(), 13);
    QCOMPARE(columns(Table::Unit).last(), QStringLiteral("DATA_INS"));
    QCOMPARE(columns(Table::Address).size(), 10);
    QCOMPARE(columns(Table::Holder).size(), 9);
    for (Table t : {Table::Unit, Table::Identifier, Table::Address, Table::Holder}) {
        QVERIFY(!columns(t).contains(QStringLiteral("ID_UIU")));
        QVERIFY(!tableName(t).isEmpty());
    }
}

void TestCadastreRecord::rowsAreReused()
{
    // One reader for a whole file: a short record after a long one gives only its own rows, and
    // a holder of the other kind keeps nothing of the one before.
    RecordReader reader(Today);
    // Three identifier groups give rowCount 3.
    QCOMPARE(reader.read(groups("2", 6, 3)).rowCount, 3);
    const Record &one = reader.read(groups("2", 6, 1));
    // The next, shorter record must report 1, not the 3 left from before.
    QCOMPARE(one.rowCount, 1);
    reader.read("D704|X|Y|Z|5|77|ROSSI|ANNA|F|01012000|FORLI'|CF");
    // A company read right after a person must still show null in all five person columns.
    QCOMPARE(shownRows(reader.read("D704|X|Y|Z|6|88|DITTA|SEDE|CF")),
             QStringList{QStringLiteral("l:88|~|~|~|~|~|CF|DITTA|SEDE")});
    // A blank line is a fault and must give no rows.
    QCOMPARE(reader.read("").rowCount, 0);
}

// Runs without creating an application object.
QTEST_APPLESS_MAIN(TestCadastreRecord)
#include "tst_cadastrerecord.moc"
