// The delivered database, read back from the system tables of freshly built copies.
#include "support/testdb.h"

#include <QtTest>

namespace {

// Returns a table's column names in position order. They are trimmed because system-table names
// are padded, and an unknown table gives an empty list. The helper opens its own transaction on
// the given connection.
QStringList columnsOf(fb::Connection &conn, const QString &table)
{
    fb::Transaction tr(conn);
    tr.start();
    fb::Statement q(conn, tr);
    q.prepare(QStringLiteral("select trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS "
                             "where RDB$RELATION_NAME = :T order by RDB$FIELD_POSITION"));
    q.setParam(QStringLiteral("T"), table);
    q.execute();
    QStringList cols;
    while (q.fetch())
        cols << q.value(0).toString();
    return cols;
}

// Runs sql and returns the first column of every row as trimmed text, in the order the query
// yields them.
QStringList list(fb::Connection &conn, const QString &sql)
{
    fb::Transaction tr(conn);
    tr.start();
    fb::Statement q(conn, tr);
    q.prepare(sql);
    q.execute();
    QStringList out;
    while (q.fetch())
        out << q.value(0).toString().trimmed();
    return out;
}

// Holds the ten RUOLO columns that the upgrades add. upgradeColumnTypes_data pairs them by index
// with its lengths, and olderVersions_data uses the whole list as what version 1 lacks.
const QStringList upgradeColumns = {"DOM_INDIRIZZO", "DOM_CITTA", "DOM_PROV", "DOM_NUMCIV", "DOM_NUMCIVL",
                                    "DOM_CAP", "DOM_FRAZIONE", "DOM_KM", "CAT_COD_AMM", "TIPO_ASSENZA"};

}  // namespace

// One database, built up to version 3 and attached once in initTestCase, serves the slots that
// only read. Slots that write or need an older version build their own database.
class TestSchema : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void tableColumns_data();
    void tableColumns();
    void upgradeColumnTypes_data();
    void upgradeColumnTypes();
    void primaryKeys_data();
    void primaryKeys();
    void generatorsStartAtOne_data();
    void generatorsStartAtOne();
    void databaseDialectAndCharset();
    void versionRows();
    void municipalities();
    void expressionIndexes_data();
    void expressionIndexes();
    void accessRegisterStartsEmpty();
    void olderVersions_data();
    void olderVersions();

private:
    // Held by pointer so the database is built in initTestCase, not when QTest constructs the
    // object.
    std::unique_ptr<testdb::FreshDatabase> db_;
    fb::Connection conn_;
};

void TestSchema::initTestCase()
{
    // The argument 3 builds the database up to version 3, which has all the upgrade columns.
    db_ = std::make_unique<testdb::FreshDatabase>(3);
    conn_.attach(testdb::embedded(db_->path()));
}

void TestSchema::cleanupTestCase() { conn_.detach(); }

// Each row lists a table's columns in position order; RUOLO has 39.
void TestSchema::tableColumns_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");

    QTest::newRow("ENTI") << "ENTI" << QStringList{
        "ENTE_ID", "ENTE_DENOMINAZIONE", "ENTE_INDIRIZZO", "ENTE_CAP", "ENTE_CITTA", "ENTE_PROV", "ENTE_PROVINCIA",
        "ENTE_TEL", "ENTE_FAX", "ENTE_EMAIL", "ENTE_CHIAVE", "ENTE_CODICE", "ENTE_URL_AMM", "ENTE_DENOMINAZIONE_1",
        "ENTE_CODICE_FISCALE"};
    QTest::newRow("ANNUALITA") << "ANNUALITA" << QStringList{"ANNUALITA_ID", "ANNO", "STATO"};
    QTest::newRow("RUOLO") << "RUOLO" << QStringList{
        "RUOLO_ID", "ANNUALITA_ID", "STATO", "OCC_PERSONA", "OCC_CODICE_FISCALE", "OCC_COGNOME", "OCC_NOME",
        "OCC_RAGSOC", "OCC_COMUNE_SEDE", "OCC_PROV_SEDE", "TITOLO_OCCUPAZIONE", "NATURA_OCCUPAZIONE",
        "OCC_DATA_INIZIO", "OCC_DATA_FINE", "IMM_DEST_USO", "CAT_COD_COMUNE", "CAT_TIPO_UNITA", "CAT_SEZIONE",
        "CAT_FOGLIO", "CAT_PARTICELLA", "CAT_EST_PARTICELLA", "CAT_TIPO_PARTICELLA", "CAT_SUBALTERNO", "INDIRIZZO",
        "NUM_CIVICO", "INTERNO", "SCALA", "COD_PARTITA", "OCC_COMUNE_SEDE_COD", "DOM_INDIRIZZO", "DOM_CITTA",
        "DOM_PROV", "DOM_NUMCIV", "DOM_NUMCIVL", "DOM_CAP", "DOM_FRAZIONE", "DOM_KM", "CAT_COD_AMM", "TIPO_ASSENZA"};
    QTest::newRow("SPEC_IMPORT") << "SPEC_IMPORT"
                                 << QStringList{"ID_SPEC_IMPORT", "NOME", "TIPO", "SEPCHAR", "FILTRO"};
    QTest::newRow("SPEC_IMPORT_ITEM") << "SPEC_IMPORT_ITEM" << QStringList{
        "ID_SPEC_IMPORT_ITEM", "ID_SPEC_IMPORT", "ORDINE", "INIZIO", "LUNGHEZZA", "NOME_CAMPO", "FORMATO"};
    QTest::newRow("UIU") << "UIU" << QStringList{
        "ID_UIU", "CATEGORIA", "LOTTO", "EDIFICIO", "SCALA", "INTERNO1", "INTERNO2", "PIANO1", "PIANO2", "PIANO3",
        "PIANO4", "SUPERFICIE", "DATA_INS", "ID_IMMOBILE"};
    QTest::newRow("IDENTIF") << "IDENTIF" << QStringList{
        "ID_IDENTIF", "ID_UIU", "SEZIONE", "FOGLIO", "PARTICELLA", "DENOMINATORE", "SUBALTERNO", "EDIFICIALITA"};
    QTest::newRow("INDIRIZZI") << "INDIRIZZI" << QStringList{
        "ID_INDIRIZZO", "ID_UIU", "COD_TOPONIMO", "TOPONIMO", "DENOMINAZIONE", "CODICE", "CIVICO1", "CIVICO2",
        "CIVICO3", "LOCALITA", "KM", "CAP"};
    QTest::newRow("INTESTATI") << "INTESTATI" << QStringList{
        "ID_INTESTATI", "ID_UIU", "COGNOME", "NOME", "SESSO", "DNASCITA", "LUOGONASC", "COD_FISCALE",
        "DENOMINAZIONE", "SEDE", "ID_SOGGETTO"};
    QTest::newRow("COMUNI") << "COMUNI" << QStringList{"CODICE", "COMUNE", "PROV"};
    QTest::newRow("SYS_PASSWORD") << "SYS_PASSWORD" << QStringList{"USER_NAME", "LAST_CHANGE"};
    QTest::newRow("SYS_LOG") << "SYS_LOG" << QStringList{
        "NOVEM_LOG_ID", "USER_NAME", "USER_NAME_EXT", "HOST_NAME", "DATA_IN", "TIME_IN", "DATA_OUT", "TIME_OUT"};
    QTest::newRow("VERSIONI") << "VERSIONI" << QStringList{"VERSIONE_ID", "COMMENTO", "DATA"};
    QTest::newRow("DOC_TEMPLATE") << "DOC_TEMPLATE"
                                  << QStringList{"DOC_TEMPLATE_ID", "DOC_DATA", "DOC_DESCRIZIONE", "DOC_CODICE"};
}

// The comparison is exact, so a missing, extra or reordered column fails.
void TestSchema::tableColumns()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QCOMPARE(columnsOf(conn_, table), columns);
}

void TestSchema::upgradeColumnTypes_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("length");
    // The lengths pair by index with upgradeColumns: for example DOM_INDIRIZZO takes 100, DOM_CAP
    // 5, DOM_FRAZIONE 30 and TIPO_ASSENZA 1.
    const int lengths[] = {100, 4, 2, 6, 2, 5, 30, 6, 4, 1};
    for (int i = 0; i < upgradeColumns.size(); ++i)
        QTest::newRow(qPrintable(upgradeColumns[i])) << upgradeColumns[i] << lengths[i];
}

void TestSchema::upgradeColumnTypes()
{
    QFETCH(QString, column);
    QFETCH(int, length);
    fb::Transaction tr(conn_);
    tr.start();
    fb::Statement q(conn_, tr);
    // The column's type, length and character set live on its domain row in RDB$FIELDS, reached
    // through RDB$FIELD_SOURCE.
    q.prepare(QStringLiteral(
        "select f.RDB$FIELD_TYPE, f.RDB$CHARACTER_LENGTH, f.RDB$CHARACTER_SET_ID from RDB$RELATION_FIELDS rf "
        "join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
        "where rf.RDB$RELATION_NAME = 'RUOLO' and rf.RDB$FIELD_NAME = :C"));
    q.setParam(QStringLiteral("C"), column);
    q.execute();
    QVERIFY(q.fetch());
    QCOMPARE(q.value(0).toInt(), 37);          // VARCHAR
    QCOMPARE(q.value(1).toInt(), length);
    QCOMPARE(q.value(2).toInt(), 53);          // the database default, WIN1252
}

void TestSchema::primaryKeys_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::newRow("ENTI") << "ENTI" << "ENTE_ID";
    QTest::newRow("ANNUALITA") << "ANNUALITA" << "ANNUALITA_ID";
    QTest::newRow("RUOLO") << "RUOLO" << "RUOLO_ID";
    QTest::newRow("SPEC_IMPORT") << "SPEC_IMPORT" << "ID_SPEC_IMPORT";
    QTest::newRow("SPEC_IMPORT_ITEM") << "SPEC_IMPORT_ITEM" << "ID_SPEC_IMPORT_ITEM";
    QTest::newRow("UIU") << "UIU" << "ID_UIU";
    QTest::newRow("IDENTIF") << "IDENTIF" << "ID_IDENTIF";
    QTest::newRow("INDIRIZZI") << "INDIRIZZI" << "ID_INDIRIZZO";
    QTest::newRow("INTESTATI") << "INTESTATI" << "ID_INTESTATI";
    QTest::newRow("COMUNI") << "COMUNI" << "CODICE";
    QTest::newRow("SYS_PASSWORD") << "SYS_PASSWORD" << "USER_NAME";
    QTest::newRow("SYS_LOG") << "SYS_LOG" << "NOVEM_LOG_ID";
    QTest::newRow("VERSIONI") << "VERSIONI" << "VERSIONE_ID";
    QTest::newRow("DOC_TEMPLATE") << "DOC_TEMPLATE" << "DOC_TEMPLATE_ID";
}

// Collects every segment of the table's PRIMARY KEY index. A compound key would give more than one
// name and fail the single-entry comparison.
void TestSchema::primaryKeys()
{
    QFETCH(QString, table);
    QFETCH(QString, key);
    fb::Transaction tr(conn_);
    tr.start();
    fb::Statement q(conn_, tr);
    q.prepare(QStringLiteral(
        "select trim(s.RDB$FIELD_NAME) from RDB$RELATION_CONSTRAINTS c "
        "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = c.RDB$INDEX_NAME "
        "where c.RDB$RELATION_NAME = :T and c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"));
    q.setParam(QStringLiteral("T"), table);
    q.execute();
    QStringList keys;
    while (q.fetch())
        keys << q.value(0).toString();
    QCOMPARE(keys, QStringList{key});
}

void TestSchema::generatorsStartAtOne_data()
{
    QTest::addColumn<QString>("generator");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::newRow("GEN_ANNUALITA_ID") << "GEN_ANNUALITA_ID" << "ANNUALITA" << "ANNUALITA_ID";
    QTest::newRow("GEN_RUOLO_ID") << "GEN_RUOLO_ID" << "RUOLO" << "RUOLO_ID";
    QTest::newRow("GEN_SPEC_IMPORT_ID") << "GEN_SPEC_IMPORT_ID" << "SPEC_IMPORT" << "ID_SPEC_IMPORT";
    QTest::newRow("GEN_SPEC_IMPORT_ITEM_ID") << "GEN_SPEC_IMPORT_ITEM_ID" << "SPEC_IMPORT_ITEM" << "ID_SPEC_IMPORT_ITEM";
    QTest::newRow("GEN_UIU_ID") << "GEN_UIU_ID" << "UIU" << "ID_UIU";
    QTest::newRow("GEN_IDENTIF_ID") << "GEN_IDENTIF_ID" << "IDENTIF" << "ID_IDENTIF";
    QTest::newRow("GEN_INDIRIZZI_ID") << "GEN_INDIRIZZI_ID" << "INDIRIZZI" << "ID_INDIRIZZO";
    QTest::newRow("GEN_INTESTATI_ID") << "GEN_INTESTATI_ID" << "INTESTATI" << "ID_INTESTATI";
}

// Uses its own fresh database so these GEN_ID calls leave the shared one's generators untouched.
// The first two calls must return 1 and 2, and inserting each as the key must succeed.
void TestSchema::generatorsStartAtOne()
{
    QFETCH(QString, generator);
    QFETCH(QString, table);
    QFETCH(QString, key);
    testdb::FreshDatabase db;
    fb::Connection conn;
    conn.attach(testdb::embedded(db.path()));
    fb::Transaction tr(conn);
    tr.start();
    fb::Statement next(conn, tr);
    next.prepare(QStringLiteral("select GEN_ID(%1, 1) from RDB$DATABASE").arg(generator));
    fb::Statement ins(conn, tr);
    ins.prepare(QStringLiteral("insert into %1 (%2) values (:K)").arg(table, key));
    for (int expected = 1; expected <= 2; ++expected) {
        next.execute();
        QVERIFY(next.fetch());
        QCOMPARE(next.value(0).toInt(), expected);
        // The cursor is closed after its one row, before the statement runs again.
        next.close();
        ins.setParam(QStringLiteral("K"), expected);
        ins.execute();
    }
    tr.commit();
}

void TestSchema::databaseDialectAndCharset()
{
    QCOMPARE(testdb::scalar(conn_, QStringLiteral("select MON$SQL_DIALECT from MON$DATABASE")).toInt(), 3);
    QCOMPARE(testdb::scalar(conn_, QStringLiteral("select trim(RDB$CHARACTER_SET_NAME) from RDB$DATABASE")).toString(),
             QStringLiteral("WIN1252"));
}

void TestSchema::versionRows()
{
    // order by 1 sorts on the concatenated string.
    QCOMPARE(list(conn_, QStringLiteral("select VERSIONE_ID || ' ' || COMMENTO from VERSIONI order by 1")),
             (QStringList{"1 Versione 1", "2 Versione 2", "3 Versione 3"}));
}

void TestSchema::municipalities()
{
    QVERIFY(testdb::scalar(conn_, QStringLiteral("select count(*) from COMUNI")).toInt() > 7800);
    // Both sides are upper-cased, so the lower-case 'd704' still finds its row.
    QCOMPARE(list(conn_, QStringLiteral("select COMUNE || '|' || PROV from COMUNI where UPPER(CODICE) = UPPER('d704')")),
             QStringList{QStringLiteral("Forlì|FC")});
    QCOMPARE(list(conn_, QStringLiteral("select COMUNE || '|' || PROV from COMUNI where CODICE = 'H501'")),
             QStringList{QStringLiteral("Roma|RM")});
    // every code is four characters and every row has a name and a province
    QCOMPARE(testdb::scalar(conn_, QStringLiteral("select count(*) from COMUNI where CHAR_LENGTH(CODICE) <> 4 "
                                                  "or COMUNE is null or CHAR_LENGTH(PROV) <> 2")).toInt(), 0);
}

void TestSchema::expressionIndexes_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("expression");
    QTest::newRow("holder surname") << "INTESTATI" << "UPPER(COGNOME)";
    QTest::newRow("holder first name") << "INTESTATI" << "UPPER(NOME)";
    QTest::newRow("holder company name") << "INTESTATI" << "UPPER(DENOMINAZIONE)";
    QTest::newRow("holder fiscal code") << "INTESTATI" << "UPPER(COD_FISCALE)";
    QTest::newRow("street name") << "INDIRIZZI" << "UPPER(DENOMINAZIONE)";
}

// Each index source is normalised by removing parentheses, trimming the ends and upper-casing. For
// example, "(UPPER(COGNOME))" becomes "UPPERCOGNOME", which matches "UPPER(COGNOME)" with its
// parentheses removed. A failure message lists every source found.
void TestSchema::expressionIndexes()
{
    QFETCH(QString, table);
    QFETCH(QString, expression);
    fb::Transaction tr(conn_);
    tr.start();
    fb::Statement q(conn_, tr);
    q.prepare(QStringLiteral("select RDB$EXPRESSION_SOURCE from RDB$INDICES where RDB$RELATION_NAME = :T "
                             "and RDB$EXPRESSION_SOURCE is not null"));
    q.setParam(QStringLiteral("T"), table);
    q.execute();
    QStringList sources;
    while (q.fetch())
        sources << q.value(0).toString().remove(QLatin1Char('(')).remove(QLatin1Char(')')).trimmed().toUpper();
    QVERIFY2(sources.contains(QString(expression).remove(QLatin1Char('(')).remove(QLatin1Char(')'))),
             qPrintable(sources.join(QLatin1String(", "))));
}

void TestSchema::accessRegisterStartsEmpty()
{
    // only this test's own attachment may be there
    QCOMPARE(testdb::scalar(conn_, QStringLiteral("select count(*) from SYS_LOG")).toInt(), 1);
}

// Version 1 lacks all ten upgrade columns and version 2 only the last two. VERSIONI holds one row
// per version applied.
void TestSchema::olderVersions_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<QStringList>("versions");
    QTest::newRow("version 1") << 1 << upgradeColumns << QStringList{"1"};
    QTest::newRow("version 2") << 2 << QStringList{"CAT_COD_AMM", "TIPO_ASSENZA"} << QStringList{"1", "2"};
}

void TestSchema::olderVersions()
{
    QFETCH(int, version);
    QFETCH(QStringList, absent);
    QFETCH(QStringList, versions);
    testdb::FreshDatabase db(version);
    fb::Connection conn;
    conn.attach(testdb::embedded(db.path()));
    const QStringList cols = columnsOf(conn, QStringLiteral("RUOLO"));
    // Each upgrade column must be present exactly when the row does not list it as absent.
    for (const QString &c : upgradeColumns)
        QCOMPARE(cols.contains(c), !absent.contains(c));
    // RUOLO has 39 columns at version 3, so this expects 29 at version 1 and 37 at version 2.
    QCOMPARE(cols.size(), 39 - absent.size());
    QCOMPARE(list(conn, QStringLiteral("select VERSIONE_ID from VERSIONI order by 1")), versions);
    // ENTI must hold exactly one row, whose denomination is not empty and does not start with
    // "Comune di" in any letter case.
    const QStringList denominations = list(conn, QStringLiteral("select ENTE_DENOMINAZIONE from ENTI"));
    QCOMPARE(denominations.size(), 1);
    QVERIFY(!denominations.first().isEmpty());
    QVERIFY(!denominations.first().startsWith(QLatin1String("Comune di"), Qt::CaseInsensitive));
}

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
