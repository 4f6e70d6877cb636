// The Firebird layer on a real embedded database: parameters, typed values, transactions and
// the errors it classifies.
#include "support/testdb.h"

#include <QtTest>

#include <tuple>

using fb::Value;

class TestFbApi : public QObject {
    Q_OBJECT

private slots:
    void mapNamedParams_data();
    void mapNamedParams();

    void valueRoundTrip_data();
    void valueRoundTrip();
    void textConvertedByServer_data();
    void textConvertedByServer();

    void namedParamsUsedTwice();
    void paramNullThenSet_data();
    void paramNullThenSet();
    void blockVariablesPreparedAsWritten_data();
    void blockVariablesPreparedAsWritten();
    void fetchOneByOneAndAll();
    void returningRow();
    void retainingKeepsTransactionOpen();
    void executeImmediateTakesTextLiterally();

    void errors_data();
    void errors();
    void missingFileIsCannotOpen();
    void unknownTransactionParameter();
    void statementOutlivesConnection();

private:
    void withScratchTable(const std::function<void(fb::Connection &, fb::Transaction &)> &body);
};

// Each row gives the SQL, the text expected back with every named marker replaced by '?', and the
// names in marker order.
void TestFbApi::mapNamedParams_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("mapped");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("detail by master key")
        << "select * from RUOLO where (ANNUALITA_ID = :ANNUALITA_ID)"
        << "select * from RUOLO where (ANNUALITA_ID = ?)" << QStringList{"ANNUALITA_ID"};
    // Names come back upper-cased, so :a and :A both map to A. Every occurrence keeps its own
    // entry, so three markers give three names.
    QTest::newRow("same name twice, any case")
        << "update T set A = :a where K = :OLD_K or A = :A"
        << "update T set A = ? where K = ? or A = ?" << QStringList{"A", "OLD_K", "A"};
    // Colons inside single-quoted literals, including one that follows a doubled quote, are left
    // alone. Only :z, outside the literals, becomes a marker.
    QTest::newRow("colon inside a literal")
        << "select ':x', 'it''s :y' from T where a = :z"
        << "select ':x', 'it''s :y' from T where a = ?" << QStringList{"Z"};
    // Double-quoted identifiers are skipped the same way as literals, so the text and the empty
    // name list both come back unchanged.
    QTest::newRow("colon inside a quoted name") << "select \"a:b\" from T" << "select \"a:b\" from T" << QStringList{};
    // A line comment runs to the newline, so :c stays as written and only :d on the next line is
    // mapped.
    QTest::newRow("line comment") << "-- :c\nselect 1 from T where a=:d"
                                  << "-- :c\nselect 1 from T where a=?" << QStringList{"D"};
    QTest::newRow("block comment") << "/* :e */ select :f from T" << "/* :e */ select ? from T" << QStringList{"F"};
    // A '?' already in the text counts as a marker and adds an empty name. This keeps the list
    // aligned with marker positions, so B is second.
    QTest::newRow("plain question mark") << "select * from T where a = ? and b = :b"
                                         << "select * from T where a = ? and b = ?" << QStringList{"", "B"};
    QTest::newRow("no parameter") << "select 1 from RDB$DATABASE" << "select 1 from RDB$DATABASE" << QStringList{};
    // Digits and underscores belong to the name, which is upper-cased to PAR_2.
    QTest::newRow("name with digits and underscore") << "where (x = :Par_2)" << "where (x = ?)" << QStringList{"PAR_2"};
    // A literal with no closing quote runs to the end of the text, so nothing after it is mapped.
    QTest::newRow("unclosed literal") << "select 'abc :x" << "select 'abc :x" << QStringList{};
}

// Checks both outputs of mapNamedParams: the rewritten text it returns and the name list it writes
// through the pointer.
void TestFbApi::mapNamedParams()
{
    QFETCH(QString, sql);
    QFETCH(QString, mapped);
    QFETCH(QStringList, names);
    QStringList got;
    QCOMPARE(fb::mapNamedParams(sql, &got), mapped);
    QCOMPARE(got, names);
}

// Gives body an empty table T on a fresh database. T is created and committed in a separate
// transaction, and body then gets a second, started transaction on the same connection. The
// database, connection and transactions are locals, so each data row starts from nothing.
void TestFbApi::withScratchTable(const std::function<void(fb::Connection &, fb::Transaction &)> &body)
{
    testdb::FreshDatabase db;
    fb::Connection conn;
    conn.attach(testdb::embedded(db.path()));
    {
        fb::Transaction ddl(conn);
        ddl.start();
        conn.executeImmediate(ddl, QStringLiteral(
            "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, I INTEGER, B BIGINT, S VARCHAR(20), C CHAR(5), "
            "D DATE, TM TIME, TS TIMESTAMP, N NUMERIC(15,2), DBL DOUBLE PRECISION)"));
        ddl.commit();
    }
    fb::Transaction tr(conn);
    tr.start();
    body(conn, tr);
}

// Each row names a column of T, the Value to bind and the Value expected when it is read back.
void TestFbApi::valueRoundTrip_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<Value>("in");
    QTest::addColumn<Value>("out");

    QTest::newRow("integer") << "I" << Value(42) << Value(42);
    QTest::newRow("negative integer") << "I" << Value(-7) << Value(-7);
    QTest::newRow("bigint") << "B" << Value(qlonglong(9000000000LL)) << Value(qlonglong(9000000000LL));
    // Non-ASCII text, including the euro sign and typographic quotes, must survive a trip through
    // VARCHAR(20).
    QTest::newRow("text with accents and euro") << "S" << Value(QStringLiteral("Forlì € ’x’")) << Value(QStringLiteral("Forlì € ’x’"));
    QTest::newRow("empty text stays empty") << "S" << Value(QString("")) << Value(QString(""));
    // C is CHAR(5), and the row expects "AB" back without trailing pad spaces.
    QTest::newRow("char comes back unpadded") << "C" << Value(QStringLiteral("AB")) << Value(QStringLiteral("AB"));
    QTest::newRow("date") << "D" << Value(QDate(2009, 3, 5)) << Value(QDate(2009, 3, 5));
    QTest::newRow("leap day") << "D" << Value(QDate(2008, 2, 29)) << Value(QDate(2008, 2, 29));
    QTest::newRow("time") << "TM" << Value(QTime(13, 45, 10, 120)) << Value(QTime(13, 45, 10, 120));
    QTest::newRow("timestamp") << "TS" << Value(QDateTime(QDate(2010, 12, 31), QTime(23, 59, 58)))
                               << Value(QDateTime(QDate(2010, 12, 31), QTime(23, 59, 58)));
    // NUMERIC(15,2) holds 1234.56 exactly at scale 2, and the slot compares it as a double.
    QTest::newRow("numeric with scale") << "N" << Value(1234.56) << Value(1234.56);
    QTest::newRow("double") << "DBL" << Value(0.125) << Value(0.125);
    QTest::newRow("null integer") << "I" << Value() << Value();
    QTest::newRow("null text") << "S" << Value() << Value();
    QTest::newRow("null date") << "D" << Value() << Value();
    // An invalid QDate is bound as SQL null and read back as a null Value.
    QTest::newRow("invalid date is null") << "D" << Value(QDate()) << Value();
}

// Lower-case names id and v bind the markers :ID and :V, so lookup by name ignores case here,
// while the select uses ID as written.
void TestFbApi::valueRoundTrip()
{
    QFETCH(QString, column);
    QFETCH(Value, in);
    QFETCH(Value, out);
    withScratchTable([&](fb::Connection &conn, fb::Transaction &tr) {
        fb::Statement ins(conn, tr);
        ins.prepare(QStringLiteral("insert into T (ID, %1) values (:ID, :V)").arg(column));
        ins.setParam(QStringLiteral("id"), 1);
        ins.setParam(QStringLiteral("v"), in);
        ins.execute();
        QCOMPARE(ins.affectedRows(), 1);

        fb::Statement sel(conn, tr);
        sel.prepare(QStringLiteral("select %1 from T where ID = :ID").arg(column));
        sel.setParam(QStringLiteral("ID"), 1);
        sel.execute();
        QVERIFY(sel.fetch());
        const Value got = sel.value(0);
        // Null-ness is compared first, and a null expectation ends the check before any value
        // comparison.
        QCOMPARE(got.isNull(), out.isNull());
        if (out.isNull())
            return;
        if (out.typeId() == QMetaType::Double)
            QCOMPARE(got.toDouble(), out.toDouble());
        else
            QCOMPARE(got, out);
    });
}

// Each row binds a plain QString into a column of another type and states the Value expected back.
void TestFbApi::textConvertedByServer_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Value>("out");

    QTest::newRow("digits into an integer") << "I" << "12" << Value(12);
    QTest::newRow("ISO date into a date") << "D" << "2009-03-05" << Value(QDate(2009, 3, 5));
    QTest::newRow("number into text keeps digits") << "S" << "0012" << Value(QStringLiteral("0012"));
}

// The parameter is always a QString, and the column type decides what comes back. For example,
// '12' reads back as integer 12, '2009-03-05' as a QDate, and '0012' in the VARCHAR keeps its
// leading zeros.
void TestFbApi::textConvertedByServer()
{
    QFETCH(QString, column);
    QFETCH(QString, text);
    QFETCH(Value, out);
    withScratchTable([&](fb::Connection &conn, fb::Transaction &tr) {
        fb::Statement ins(conn, tr);
        ins.prepare(QStringLiteral("insert into T (ID, %1) values (1, :V)").arg(column));
        ins.setParam(QStringLiteral("V"), text);
        ins.execute();
        fb::Statement sel(conn, tr);
        sel.prepare(QStringLiteral("select %1 from T").arg(column));
        sel.execute();
        QVERIFY(sel.fetch());
        QCOMPARE(sel.value(0), out);
    });
}

void TestFbApi::namedParamsUsedTwice()
{
    withScratchTable([&](fb::Connection &conn, fb::Transaction &tr) {
        fb::Statement ins(conn, tr);
        ins.prepare(QStringLiteral("insert into T (ID, I, B) values (:ID, :X, :X)"));
        QCOMPARE(ins.paramNames(), (QStringList{"ID", "X"}));
        QCOMPARE(ins.paramCount(), 3);
        ins.setParam(QStringLiteral("ID"), 1);
        ins.setParam(QStringLiteral("x"), 5);
        ins.execute();
        fb::Statement sel(conn, tr);
        sel.prepare(QStringLiteral("select I, B from T"));
        sel.execute();
        QVERIFY(sel.fetch());
        QCOMPARE(sel.value(0).toInt(), 5);
        // Columns can also be read by name, here given in lower case.
        QCOMPARE(sel.value(QStringLiteral("b")).toInt(), 5);
        // Binding a name the statement does not have throws fb::Error.
        QVERIFY_THROWS_EXCEPTION(fb::Error, ins.setParam(QStringLiteral("NOPE"), 1));
    });
}

// The last row binds text into the integer column.
void TestFbApi::paramNullThenSet_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<Value>("value");
    QTest::newRow("integer") << "I" << Value(7);
    QTest::newRow("text") << "S" << Value(QStringLiteral("Città"));
    QTest::newRow("date") << "D" << Value(QDate(2009, 12, 31));
    QTest::newRow("text into an integer") << "I" << Value(QStringLiteral("12"));
}

// One prepared statement, the parameter null, set, null and set again: each row gets its own.
void TestFbApi::paramNullThenSet()
{
    QFETCH(QString, column);
    QFETCH(Value, value);
    withScratchTable([&](fb::Connection &conn, fb::Transaction &tr) {
        fb::Statement ins(conn, tr);
        ins.prepare(QStringLiteral("insert into T (ID, %1) values (:ID, :V)").arg(column));
        // Odd ids bind null and even ids bind the value, giving ids 1 and 3 null and ids 2 and 4
        // the value. A null or value left over from the previous execute would therefore show up
        // in the next row.
        for (int id = 1; id <= 4; ++id) {
            ins.setParam(QStringLiteral("ID"), id);
            ins.setParam(QStringLiteral("V"), id % 2 ? Value() : value);
            ins.execute();
        }
        fb::Statement sel(conn, tr);
        sel.prepare(QStringLiteral("select ID, %1 from T order by ID").arg(column));
        sel.execute();
        const QVector<fb::Row> rows = sel.fetchAll();
        QCOMPARE(rows.size(), 4);
        const Value stored = column == QLatin1String("I") ? Value(value.toInt()) : value;
        for (const fb::Row &r : rows) {
            // Rows are ordered by ID, so odd ids must read null and even ids the stored value; a
            // failure message carries the ID.
            if (r[0].toInt() % 2)
                QVERIFY2(r[1].isNull(), qPrintable(r[0].toString()));
            else
                QCOMPARE(r[1], stored);
        }
    });
}

void TestFbApi::blockVariablesPreparedAsWritten_data()
{
    // The TCP row attaches through a server with the SYSDBA password and is gated by
    // REQUIRE_TEST_SERVER. The embedded row uses the file directly.
    QTest::addColumn<bool>("tcp");
    QTest::newRow("embedded") << false;
    QTest::newRow("TCP") << true;
}

// An EXECUTE BLOCK names its own parameters and variables with ':'; taken as written, it
// prepares, takes its '?' by position, and runs again with other values.
void TestFbApi::blockVariablesPreparedAsWritten()
{
    QFETCH(bool, tcp);
    if (tcp)
        REQUIRE_TEST_SERVER();
    testdb::FreshDatabase db;
    fb::Connection conn;
    conn.attach(tcp ? testdb::remote(db.remoteName(), QStringLiteral("SYSDBA"), testdb::sysdbaPassword())
                    : testdb::embedded(db.path()));
    fb::Transaction tr(conn);
    tr.start();
    fb::Statement block(conn, tr);
    // Markers::AsWritten leaves the text unmapped, so :I, :YEARS, :FIRST_YEAR and :STATE reach the
    // server as the block's own references. Only the three '?' are client parameters.
    block.prepare(QStringLiteral(
                      "execute block (FIRST_YEAR integer = ?, YEARS integer = ?, STATE type of column ANNUALITA.STATO = ?)\n"
                      "as\n"
                      "declare variable I integer = 0;\n"
                      "begin\n"
                      "  -- ':' before every name: the block's own, not the client's\n"
                      "  while (:I < :YEARS) do begin\n"
                      "    insert into ANNUALITA (ANNUALITA_ID, ANNO, STATO)\n"
                      "      values (gen_id(GEN_ANNUALITA_ID, 1), :FIRST_YEAR + :I, :STATE || ':I');\n"
                      "    I = :I + 1;\n"
                      "  end\n"
                      "end"),
                  fb::Statement::Markers::AsWritten);
    // The block has three positional parameters and no names, so binding by name throws.
    QCOMPARE(block.paramCount(), 3);
    QVERIFY(block.paramNames().isEmpty());
    QVERIFY_THROWS_EXCEPTION(fb::Error, block.setParam(QStringLiteral("YEARS"), 1));
    // Two runs of the same prepared block. 2010 with 3 years inserts 2010, 2011 and 2012; 2020
    // with 2 years inserts 2020 and 2021. ':I' inside the literal stays text, so every STATO ends
    // in ':I'.
    for (const auto &[first, years, state] : {std::tuple{2010, 3, "Città"}, std::tuple{2020, 2, "x"}}) {
        // Positional setParam counts from 0 in marker order.
        block.setParam(0, first);
        block.setParam(1, years);
        block.setParam(2, QString::fromUtf8(state));
        block.execute();
    }
    fb::Statement sel(conn, tr);
    // LIST joins all rows into one comma-separated string, and the inner query orders them by ANNO
    // so the expected string is stable.
    sel.prepare(QStringLiteral("select list(ANNO || '=' || STATO, ',') from (select ANNO, STATO from ANNUALITA order by ANNO)"));
    sel.execute();
    QVERIFY(sel.fetch());
    QCOMPARE(sel.value(0).toString(),
             QStringLiteral("2010=Città:I,2011=Città:I,2012=Città:I,2020=x:I,2021=x:I"));
}

void TestFbApi::fetchOneByOneAndAll()
{
    withScratchTable([&](fb::Connection &conn, fb::Transaction &tr) {
        fb::Statement ins(conn, tr);
        ins.prepare(QStringLiteral("insert into T (ID, S) values (:ID, :S)"));
        // Fifty rows, with S holding "riga 1" to "riga 50".
        for (int i = 1; i <= 50; ++i) {
            ins.setParam(QStringLiteral("ID"), i);
            ins.setParam(QStringLiteral("S"), QStringLiteral("riga %1").arg(i));
            ins.execute();
        }
        fb::Statement sel(conn, tr);
        sel.prepare(QStringLiteral("select ID, S from T order by ID"));
        // isSelect, columnCount and columnName are available after prepare, before any execute.
        QVERIFY(sel.isSelect());
        QCOMPARE(sel.columnCount(), 2);
        QCOMPARE(sel.columnName(1), QStringLiteral("S"));
        sel.execute();
        QVERIFY(sel.fetch());
        QCOMPARE(sel.value(0).toInt(), 1);
        QVERIFY(sel.fetch());
        QCOMPARE(sel.value(QStringLiteral("S")).toString(), QStringLiteral("riga 2"));
        // Two rows have already been fetched, so fetchAll returns the remaining 48, ending with ID
        // 50. It leaves the cursor closed, and a further fetch returns false.
        const QVector<fb::Row> rest = sel.fetchAll();
        QCOMPARE(rest.size(), 48);
        QCOMPARE(rest.last().at(0).toInt(), 50);
        QVERIFY(!sel.isOpen());
        QVERIFY(!sel.fetch());

        // executing again reopens from the start
        sel.execute();
        QCOMPARE(sel.fetchAll().size(), 50);
    });
}

void TestFbApi::returningRow()
{
    withScratchTable([&](fb::Connection &conn, fb::Transaction &tr) {
        fb::Statement ins(conn, tr);
        // An INSERT with RETURNING is not a select. Its one returned row is read with value()
        // straight after execute, without fetch: ID 7 and I * 2 = 6.
        ins.prepare(QStringLiteral("insert into T (ID, I) values (7, 3) returning ID, I * 2"));
        QVERIFY(!ins.isSelect());
        ins.execute();
        QCOMPARE(ins.value(0).toInt(), 7);
        QCOMPARE(ins.value(1).toInt(), 6);
    });
}

// 2010 is kept by commitRetaining, and 2011 and 2012 are each undone by rollbackRetaining, so only
// 2010 remains. The transaction stays active through all three and ends only at the final commit.
void TestFbApi::retainingKeepsTransactionOpen()
{
    testdb::FreshDatabase db;
    fb::Connection conn;
    conn.attach(testdb::embedded(db.path()));
    fb::Transaction tr(conn);
    tr.start();
    fb::Statement ins(conn, tr);
    ins.prepare(QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (:ID, :ANNO)"));
    ins.setParam(QStringLiteral("ID"), 1);
    ins.setParam(QStringLiteral("ANNO"), 2010);
    ins.execute();
    tr.commitRetaining();
    QVERIFY(tr.isActive());
    ins.setParam(QStringLiteral("ID"), 2);
    ins.setParam(QStringLiteral("ANNO"), 2011);
    ins.execute();
    tr.rollbackRetaining();
    QVERIFY(tr.isActive());

    // the same prepared statement still works after both
    ins.setParam(QStringLiteral("ID"), 3);
    ins.setParam(QStringLiteral("ANNO"), 2012);
    ins.execute();
    tr.rollbackRetaining();

    fb::Statement sel(conn, tr);
    sel.prepare(QStringLiteral("select ANNO from ANNUALITA order by ANNO"));
    sel.execute();
    const QVector<fb::Row> rows = sel.fetchAll();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().at(0).toInt(), 2010);
    tr.commit();
    QVERIFY(!tr.isActive());
}

void TestFbApi::executeImmediateTakesTextLiterally()
{
    testdb::FreshDatabase db;
    fb::Connection conn;
    conn.attach(testdb::embedded(db.path()));
    fb::Transaction tr(conn);
    tr.start();
    // ':V' and ':X' would be taken for parameters by a statement that parses them.
    conn.executeImmediate(tr, QStringLiteral("CREATE TABLE T2 (A VARCHAR(10) DEFAULT ':V')"));
    // Commits the new table while keeping tr active, so the block that follows can insert into T2.
    tr.commitRetaining();
    // :X here is the block's own variable. It inserts 4, stored as text in the VARCHAR, and the
    // second insert takes the column default ':V'.
    conn.executeImmediate(tr, QStringLiteral(
        "EXECUTE BLOCK AS DECLARE X INTEGER = 4; BEGIN INSERT INTO T2 (A) VALUES (:X); INSERT INTO T2 DEFAULT VALUES; END"));
    fb::Statement sel(conn, tr);
    sel.prepare(QStringLiteral("select A from T2 order by A"));
    sel.execute();
    const QVector<fb::Row> rows = sel.fetchAll();
    // "4" sorts before ":V", which fixes the row order checked below.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0][0].toString(), QStringLiteral("4"));
    QCOMPARE(rows[1][0].toString(), QStringLiteral(":V"));
}

// Each row gives the SQL, the server error code and the expected Kind. Only the metadata update
// failure is classified as something other than Kind::Other, and the syntax error and unknown
// table share one code.
void TestFbApi::errors_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<long>("code");
    QTest::addColumn<int>("kind");

    QTest::newRow("syntax error") << "selec * from ENTI" << 335544569L << int(fb::Error::Kind::Other);
    QTest::newRow("unknown table") << "select * from NO_SUCH_TABLE" << 335544569L << int(fb::Error::Kind::Other);
    // 'ROMA' is too long for ENTE_PROV in the delivered ENTI.
    QTest::newRow("text too long for its column")
        << "insert into ENTI (ENTE_ID, ENTE_PROV) values (1, 'ROMA')" << fb::isc::arith_except << int(fb::Error::Kind::Other);
    // H501 is already in the delivered COMUNI, so inserting it again violates the key.
    QTest::newRow("duplicate key")
        << "insert into COMUNI (CODICE, COMUNE, PROV) values ('H501', 'Roma', 'RM')" << fb::isc::unique_key_violation
        << int(fb::Error::Kind::Other);
    // RUOLO in the delivered database already has CAT_COD_AMM. This row starts with ALTER, so it
    // runs through executeImmediate.
    QTest::newRow("column already there")
        << "ALTER TABLE RUOLO ADD CAT_COD_AMM VARCHAR(4)" << fb::isc::no_meta_update
        << int(fb::Error::Kind::MetadataUpdateFailed);
}

// ALTER statements go through executeImmediate and everything else through a prepared statement;
// reaching QFAIL means nothing threw. Each error must come from the server with the expected code
// and Kind, a negative SQL code, a non-empty message and a five-character SQLSTATE.
void TestFbApi::errors()
{
    QFETCH(QString, sql);
    QFETCH(long, code);
    QFETCH(int, kind);
    testdb::FreshDatabase db;
    fb::Connection conn;
    conn.attach(testdb::embedded(db.path()));
    fb::Transaction tr(conn);
    tr.start();
    try {
        if (sql.startsWith(QLatin1String("ALTER"))) {
            conn.executeImmediate(tr, sql);
        } else {
            fb::Statement q(conn, tr);
            q.prepare(sql);
            q.execute();
        }
        QFAIL("no error");
    } catch (const fb::Error &e) {
        QVERIFY(e.isServerError());
        QCOMPARE(e.code(), code);
        QCOMPARE(int(e.kind()), kind);
        QVERIFY(e.sqlCode() < 0);
        QVERIFY(!e.message().isEmpty());
        QCOMPARE(e.sqlState().size(), 5);
    }
    // the transaction is still usable after a failed statement
    QCOMPARE(testdb::scalar(conn, QStringLiteral("select count(*) from VERSIONI")).toInt(), 3);
}

// The directory is new and empty, so the file cannot exist. Attaching must throw an error that
// reports it as cannot-open with io_error, and the connection must stay detached.
void TestFbApi::missingFileIsCannotOpen()
{
    QTemporaryDir dir;
    fb::Connection conn;
    try {
        conn.attach(testdb::embedded(dir.filePath(QStringLiteral("missing.fdb"))));
        QFAIL("attached to a missing file");
    } catch (const fb::Error &e) {
        QVERIFY(e.isCannotOpenFile());
        QCOMPARE(e.code(), fb::isc::io_error);
    }
    QVERIFY(!conn.isAttached());
}

void TestFbApi::unknownTransactionParameter()
{
    testdb::FreshDatabase db;
    fb::Connection conn;
    conn.attach(testdb::embedded(db.path()));
    fb::Transaction tr(conn);
    // The defaults are read_committed, rec_version and nowait.
    QCOMPARE(fb::Transaction::defaultParams(), (QStringList{"read_committed", "rec_version", "nowait"}));
    // An unknown word in the list makes start throw, and the transaction stays inactive.
    QVERIFY_THROWS_EXCEPTION(fb::Error, tr.start({QStringLiteral("read_committed"), QStringLiteral("sometimes")}));
    QVERIFY(!tr.isActive());
    // An explicit list replaces the defaults, and start then succeeds on the same object.
    tr.start({QStringLiteral("concurrency"), QStringLiteral("wait"), QStringLiteral("read")});
    QVERIFY(tr.isActive());
}

void TestFbApi::statementOutlivesConnection()
{
    testdb::FreshDatabase db;
    fb::Connection conn;
    conn.attach(testdb::embedded(db.path()));
    fb::Transaction tr(conn);
    tr.start();
    fb::Statement q(conn, tr);
    q.prepare(QStringLiteral("select * from COMUNI"));
    q.execute();
    QVERIFY(q.fetch());
    conn.detach();   // releases the cursor, the statement and the transaction first
    QVERIFY(!tr.isActive());
    QVERIFY(!q.isPrepared());
    // After detach, fetch returns false rather than throwing, while execute and commit both throw
    // fb::Error.
    QVERIFY(!q.fetch());
    QVERIFY_THROWS_EXCEPTION(fb::Error, q.execute());
    QVERIFY_THROWS_EXCEPTION(fb::Error, tr.commit());

    // and everything works again after a new attach
    conn.attach(testdb::embedded(db.path()));
    // The same Transaction and Statement objects are reused after the new attach, by starting and
    // preparing them again.
    tr.start();
    q.prepare(QStringLiteral("select count(*) from COMUNI"));
    q.execute();
    QVERIFY(q.fetch());
    QVERIFY(q.value(0).toInt() > 7000);
}

QTEST_GUILESS_MAIN(TestFbApi)
#include "tst_fbapi.moc"
