// The schema file: the exact text written, and what the tag scanner makes of files written here
// and elsewhere.
#include "core/schemafile.h"

#include <QtTest>

using namespace importing;

namespace {

// A schema with a non-ASCII name and two fields, given as nome, tipo, sepchar, filtro, then per
// item ordine, inizio, lunghezza, nome campo, formato.
SchemaFile twoFields()
{
    return {QString::fromUtf16(u"Tassa Forl\u00ec \u20ac"), "1", ";", "",
            {{"1", "0", "0", "OCC_COGNOME", ""}, {"12", "0", "0", "OCC_DATA_INIZIO", "GGMMAAAA"}}};
}

QString shown(const QString &value)
{
    // A null value prints as <null> and an empty one as nothing, so an absent attribute and an
    // attribute set to "" describe differently.
    return value.isNull() ? QStringLiteral("<null>") : value;
}

// The schema in one line, a null value shown as <null>: what a test compares.
QString describe(const std::optional<SchemaFile> &schema)
{
    // "nothing" stands for a file the reader rejected or one with no schema element.
    if (!schema)
        return QStringLiteral("nothing");
    QStringList parts{shown(schema->nome), shown(schema->tipo), shown(schema->sepchar), shown(schema->filtro)};
    QString out = parts.join(QLatin1Char('|'));
    for (const SchemaFileItem &item : schema->items)
        out += QStringLiteral(" [") +
               QStringList{shown(item.ordine), shown(item.inizio), shown(item.lunghezza), shown(item.nomeCampo),
                           shown(item.formato)}
                   .join(QLatin1Char('|')) +
               QLatin1Char(']');
    return out;
}

}  // namespace

class TestSchemaFile : public QObject {
    Q_OBJECT

private slots:
    void written_data();
    void written();
    void roundTrip_data();
    void roundTrip();
    void read_data();
    void read();
    void number_data();
    void number();
};

void TestSchemaFile::written_data()
{
    QTest::addColumn<SchemaFile>("schema");
    QTest::addColumn<QByteArray>("bytes");

    // Exact output: CRLF after every line, two-space indent, attributes in fixed order and each
    // item self-closed with " />"; the two non-ASCII characters take one byte each in
    // Windows-1252.
    QTest::newRow("two fields, Windows-1252") << twoFields()
        << QByteArray("<schema nome=\"Tassa Forl\xec \x80\" tipo=\"1\" sepchar=\";\" filtro=\"\">\r\n"
                      "  <item ordine=\"1\" inizio=\"0\" lunghezza=\"0\" nome_campo=\"OCC_COGNOME\" formato=\"\" />\r\n"
                      "  <item ordine=\"12\" inizio=\"0\" lunghezza=\"0\" nome_campo=\"OCC_DATA_INIZIO\" formato=\"GGMMAAAA\" />\r\n"
                      "</schema>\r\n");
    // Without items the schema is one self-closed line, and a null sepchar is written as an empty
    // value.
    QTest::newRow("no fields: one line") << SchemaFile{"Vuoto", "2", QString(), "ab", {}}
        << QByteArray("<schema nome=\"Vuoto\" tipo=\"2\" sepchar=\"\" filtro=\"ab\" />\r\n");
    // Double quote, <, > and & become entities; the apostrophe is written as it is, since values
    // sit inside double quotes.
    QTest::newRow("\" < > & as entities, ' as it is")
        << SchemaFile{"a \"b\" <c> & d's", "1", "&", "<", {}}
        << QByteArray("<schema nome=\"a &quot;b&quot; &lt;c&gt; &amp; d's\" tipo=\"1\" sepchar=\"&amp;\" filtro=\"&lt;\" />\r\n");
}

void TestSchemaFile::written()
{
    QFETCH(SchemaFile, schema);
    QFETCH(QByteArray, bytes);

    // Compares bytes, so encoding, line ends and spacing all count.
    QCOMPARE(writeSchemaFile(schema), bytes);
}

void TestSchemaFile::roundTrip_data()
{
    QTest::addColumn<SchemaFile>("schema");

    // Writing then reading must give back every value, compared through describe() so a null
    // turning into "" would fail.
    QTest::newRow("two fields") << twoFields();
    // A blank separator must survive the round trip rather than be dropped as whitespace.
    QTest::newRow("no fields, blank separator") << SchemaFile{"Spazi", "1", " ", "", {}};
    // Text that already looks like an entity, "&amp;", must be escaped again on writing so the
    // reader gives back the literal text.
    QTest::newRow("& < > \" and an entity's text")
        << SchemaFile{"R&D <2009> \"bis\"", "1", "\"", "&amp;", {{"1", "0", "0", "A>B", "&lt;"}}};
    QTest::newRow("apostrophe, slash at the end") << SchemaFile{"dell'anno/", "2", "", "x/", {{"0", "1", "5", "N", "GG/MM/AA"}}};
}

void TestSchemaFile::roundTrip()
{
    QFETCH(SchemaFile, schema);

    QCOMPARE(describe(readSchemaFile(writeSchemaFile(schema))), describe(schema));
}

void TestSchemaFile::read_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("schema");

    // The declaration and unrelated elements are skipped and the schema is found at any depth; its
    // name is read from a Windows-1252 byte.
    QTest::newRow("declaration, nested in other elements")
        << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<archivio><altro a=\"1\" />\r\n"
                      "<gruppo><schema nome=\"Forl\xec\" tipo=\"2\" sepchar=\"\" filtro=\"\">"
                      "<item ordine=\"0\" inizio=\"1\" lunghezza=\"5\" nome_campo=\"OCC_NOME\" formato=\"\"/>"
                      "</schema></gruppo></archivio>")
        << QString::fromUtf16(u"Forl\u00ec|2|| [0|1|5|OCC_NOME|]");
    // Tag names are matched with case, so <Schema> is not a schema.
    QTest::newRow("Schema is not schema") << QByteArray("<Schema nome=\"N\" tipo=\"1\" sepchar=\";\" filtro=\"\" />")
                                          << "nothing";
    QTest::newRow("no schema element") << QByteArray("<schemi><item ordine=\"1\"/></schemi>") << "nothing";
    QTest::newRow("empty file") << QByteArray() << "nothing";
    // Each direct child of schema becomes a field whatever its tag; a missing attribute is null
    // and an unknown one is ignored, on the schema and on the fields.
    QTest::newRow("any child is a field; missing attributes null, unknown ignored")
        << QByteArray("<schema nome=\"N\" colore=\"rosso\"><campo ordine=\"3\" nome_campo=\"OCC_COGNOME\" peso=\"1\"/>"
                      "<item></item></schema>")
        << "N|<null>|<null>|<null> [3|<null>|<null>|OCC_COGNOME|<null>] [<null>|<null>|<null>|<null>|<null>]";
    // Only direct children count: the item nested inside gruppo adds no field.
    QTest::newRow("grandchildren are not fields")
        << QByteArray("<schema nome=\"N\"><gruppo ordine=\"1\"><item ordine=\"2\"/></gruppo></schema>")
        << "N|<null>|<null>|<null> [1|<null>|<null>|<null>|<null>]";
    // The inner schema is just a child, so it yields a field with every attribute null; the item
    // after the first schema closes and the second schema are ignored.
    QTest::newRow("the first schema only; after it nothing is a field")
        << QByteArray("<a><schema nome=\"uno\"><schema nome=\"figlio\"/></schema><item ordine=\"9\"/>"
                      "<schema nome=\"due\"/></a>")
        << "uno|<null>|<null>|<null> [<null>|<null>|<null>|<null>|<null>]";
    // Inside tags CR, LF and tab act as blanks; in values a CR LF pair becomes one blank and a tab
    // another, so "a\tb\r\nc" reads as "a b c".
    QTest::newRow("CR LF and tabs inside tags are blanks")
        << QByteArray("<schema\r\n\tnome=\"N\"\ttipo=\"1\"\r\n sepchar=\";\" filtro=\"a\tb\r\nc\">\r\n"
                      "  <item\tordine=\"1\"\r\ninizio=\"0\" lunghezza=\"0\" nome_campo=\"X\" formato=\"\"\r\n/>\r\n"
                      "</schema\r\n>\r\n")
        << "N|1|;|a b c [1|0|0|X|]";
    QTest::newRow("blanks around =") << QByteArray("<schema nome = \"N\"  />") << "N|<null>|<null>|<null>";
    // The five named entities are decoded; an unknown entity or an & without its semicolon stays
    // as written.
    QTest::newRow("entities decoded, other & kept")
        << QByteArray("<schema nome=\"&quot;&lt;&gt;&amp;&apos;\" filtro=\"R&D &x; &amp\"/>")
        << "\"<>&'|<null>|<null>|R&D &x; &amp";
    // Comments are skipped whole, even when they hold a tag or a >.
    QTest::newRow("comments skipped")
        << QByteArray("<!-- <schema nome=\"no\"/> --><schema nome=\"si\"/><!-- > -->") << "si|<null>|<null>|<null>";
    // Malformed input rejects the whole file, even when a complete schema came before the fault,
    // as with the unterminated comment.
    QTest::newRow("unterminated tag") << QByteArray("<schema nome=\"N\" tipo=\"1\"") << "nothing";
    QTest::newRow("unterminated comment") << QByteArray("<schema nome=\"N\"/><!-- ") << "nothing";
    QTest::newRow("value without its closing quote") << QByteArray("<schema nome=\"N />") << "nothing";
    QTest::newRow("attribute without a value") << QByteArray("<schema nome />") << "nothing";
    QTest::newRow("value without quotes") << QByteArray("<schema nome=N />") << "nothing";
    // End tags must close the open element: a stray or mismatched end tag, or an element left
    // open, rejects the file.
    QTest::newRow("an end tag closing nothing") << QByteArray("</a><schema nome=\"N\"/>") << "nothing";
    QTest::newRow("an end tag closing another element") << QByteArray("<a><schema nome=\"N\"/></b>") << "nothing";
    QTest::newRow("an element never closed") << QByteArray("<schema nome=\"N\">\r\n  <item ordine=\"1\" />\r\n")
                                             << "nothing";
    // A tag ends at the first >, even inside quotes, so a value holding a raw > breaks the tag;
    // values must reach the file with > escaped, as the writer does.
    QTest::newRow("an unescaped > from elsewhere cuts the tag") << QByteArray("<schema nome=\"a>b\" />") << "nothing";
}

void TestSchemaFile::read()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, schema);

    QCOMPARE(describe(readSchemaFile(bytes)), schema);
}

void TestSchemaFile::number_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("valid");

    // Signed decimal integers, with optional blanks around them, within the 32-bit int range.
    QTest::newRow("12") << "12" << 12 << true;
    QTest::newRow("blanks around") << " 7 " << 7 << true;
    QTest::newRow("negative") << "-3" << -3 << true;
    QTest::newRow("plus") << "+4" << 4 << true;
    QTest::newRow("smallest") << "-2147483648" << std::numeric_limits<int>::min() << true;
    QTest::newRow("largest") << "2147483647" << std::numeric_limits<int>::max() << true;
    QTest::newRow("beyond 32 bits") << "2147483648" << 0 << false;
    QTest::newRow("far beyond") << "99999999999" << 0 << false;
    // 18446744073709551621 is 2^64 + 5: a 64-bit accumulator that wrapped would land on 5, a valid
    // int, so the row checks that overflow is caught rather than wrapped.
    QTest::newRow("2^64 + 5, beyond 64 bits") << "18446744073709551621" << 0 << false;
    // Empty, null, a lone sign, letters, a decimal point, an inner blank and a hexadecimal prefix
    // are all rejected.
    QTest::newRow("empty") << "" << 0 << false;
    QTest::newRow("null") << QString() << 0 << false;
    QTest::newRow("sign alone") << "-" << 0 << false;
    QTest::newRow("word") << "abc" << 0 << false;
    QTest::newRow("decimal") << "1.5" << 0 << false;
    QTest::newRow("blank inside") << "1 2" << 0 << false;
    QTest::newRow("hexadecimal") << "0x10" << 0 << false;
}

void TestSchemaFile::number()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QFETCH(bool, valid);

    // The value is checked only when the text was accepted.
    const std::optional<int> n = schemaNumber(text);
    QCOMPARE(n.has_value(), valid);
    if (n)
        QCOMPARE(*n, value);
}

QTEST_APPLESS_MAIN(TestSchemaFile)
#include "tst_schemafile.moc"
