// Writing many rows: the bulk writer through the copy of a year, embedded and through a
// server, and the detail datasets that keep their statements from one master row to the next.
#include "support/testdb.h"

#include "core/progress.h"
#include "data/tdm.h"
#include "roll/yearcopy.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

constexpr int SourceYearId = 1;   // 2009
constexpr int TargetYearId = 2;   // 2010, the year open
constexpr int TargetRowKey = 500; // the one record 2010 holds before the copy
constexpr int GeneratorStart = 1000;
constexpr int SourceRows = 41;    // through a server: two full blocks and a few rows alone

struct Column {
    QString name;
    int type;     // RDB$FIELD_TYPE: 8 integer, 12 date, 37 varchar
    int length;   // characters, for text
};

// The roll's columns as the database describes them.
QList<Column> rollColumns(fb::Connection &conn)
{
    fb::Transaction tr(conn);
    tr.start();
    fb::Statement q(conn, tr);
    q.prepare(QStringLiteral("select trim(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, coalesce(f.RDB$CHARACTER_LENGTH, 0) "
                             "from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                             "where rf.RDB$RELATION_NAME = 'RUOLO' order by rf.RDB$FIELD_POSITION"));
    q.execute();
    QList<Column> cols;
    while (q.fetch())
        cols.append({q.value(0).toString(), q.value(1).toInt(), q.value(2).toInt()});
    return cols;
}

// A value for every kind of content a roll column holds: texts of every length with accents and
// quotes, empty texts (which a copy stores as null, as a record saved by hand would), nulls,
// dates, numbers; and every state: complete, draft, none.
QVariant sourceValue(const Column &col, int row, int c)
{
    if (col.name == QLatin1String("STATO")) {
        static const QVariant states[] = {QStringLiteral("C"), QStringLiteral("B"), QVariant(), QString("")};
        return states[row % 4];
    }
    if (col.name == QLatin1String("OCC_PERSONA"))
        return row % 3 == 2 ? QVariant() : QVariant(1 + row % 2);
    if ((row + c) % 7 == 0)
        return QVariant();
    switch (col.type) {
    case 8:
        return row * 100 + c;
    case 12:
        return QDate(2009, 1, 1).addDays(row * 37 + c);
    default: {
        if ((row + c) % 11 == 0)
            return QString("");
        const QString text = QStringLiteral("Città d'Ò %1-%2 €").arg(row).arg(c).repeated(8);
        return text.left(qMax(1, col.length - row % 3));
    }
    }
}

// What a copy of the value holds: an empty text is stored as null.
QVariant copied(const QVariant &v)
{
    return v.typeId() == QMetaType::QString && v.toString().isEmpty() ? QVariant() : v;
}

// Reports into fields; asks for the stop when the bar reaches stopAt.
struct TestProgress : Progress {
    int stopAt = -1;
    int maximum = -1;
    int value = 0;
    int resets = 0;
    void setMaximum(int max) override { maximum = max; }
    void setValue(int v) override { value = v; }
    void reset() override { ++resets; }
    bool stopRequested() override { return value == stopAt; }
};

struct Fixture {
    bool tcp;
    testdb::FreshDatabase db;
    QTemporaryDir folder;
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    std::unique_ptr<Tdm> dm;
    QList<Column> columns;
    QVector<fb::Row> source;   // the rows of 2009, in the order of their keys

    // sql: statements run as written before the data module connects (triggers...)
    explicit Fixture(bool overTcp, int rows = SourceRows, const QStringList &sql = {}) : tcp(overTcp)
    {
        {
            fb::Connection c;
            c.attach(testdb::embedded(db.path()));
            columns = rollColumns(c);
            fb::Transaction tr(c);
            tr.start();
            for (const char *s : {"insert into ENTI (ENTE_ID, ENTE_CODICE) values (1, 'D704')",
                                  "insert into ANNUALITA (ANNUALITA_ID, ANNO) values (1, 2009)",
                                  "insert into ANNUALITA (ANNUALITA_ID, ANNO) values (2, 2010)",
                                  "insert into ANNUALITA (ANNUALITA_ID, ANNO) values (3, 2011)",
                                  "insert into RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_COGNOME) values (500, 2, 'C', 'GIÀ')"})
                c.executeImmediate(tr, QString::fromUtf8(s));
            QStringList names, markers;
            for (const Column &col : std::as_const(columns)) {
                names << col.name;
                markers << QStringLiteral("?");
            }
            fb::Statement ins(c, tr);
            ins.prepare(QStringLiteral("insert into RUOLO (%1) values (%2)")
                            .arg(names.join(QLatin1String(", ")), markers.join(QLatin1String(", "))));
            for (int r = 0; r < rows; ++r) {
                fb::Row row(columns.size());
                for (int i = 0; i < columns.size(); ++i) {
                    const Column &col = columns[i];
                    row[i] = col.name == QLatin1String("RUOLO_ID")       ? QVariant(r + 1)
                             : col.name == QLatin1String("ANNUALITA_ID") ? QVariant(SourceYearId)
                                                                          : sourceValue(col, r, i);
                    ins.setParam(i, row[i]);
                }
                ins.execute();
                source << row;
            }
            c.executeImmediate(tr, QStringLiteral("SET GENERATOR GEN_RUOLO_ID TO %1").arg(GeneratorStart));
            for (const QString &s : sql)
                c.executeImmediate(tr, s);
            tr.commit();
            c.detach();
        }
        dm = std::make_unique<Tdm>(folder.path() + QLatin1Char('/'), &prompter, &desktop);
        dm->setWriteSettingsOnExit(false);
        if (tcp)
            dm->connectDatabase(ConnectionSettings::remote(testdb::server(), db.path()),
                                {QStringLiteral("SYSDBA"), testdb::sysdbaPassword()});
        else
            dm->connectDatabase(ConnectionSettings::embedded(db.path()), {QStringLiteral("SYSDBA"), QStringLiteral("x")});
        dm->OpenWorkingData();
        dm->IBttANNUALITA->locate(QStringLiteral("ANNO"), 2010);
    }

    // Another attachment, the way the data module's own goes.
    fb::ConnectParams attachment() const
    {
        return tcp ? testdb::remote(db.remoteName(), QStringLiteral("SYSDBA"), testdb::sysdbaPassword())
                   : testdb::embedded(db.path());
    }

    // Every row of a year as committed, in the order of the keys.
    QVector<fb::Row> stored(int yearId) const
    {
        fb::Connection c;
        c.attach(attachment());
        fb::Transaction tr(c);
        tr.start();
        fb::Statement q(c, tr);
        QStringList names;
        for (const Column &col : columns)
            names << col.name;
        q.prepare(QStringLiteral("select %1 from RUOLO where ANNUALITA_ID = :Y order by RUOLO_ID").arg(names.join(QLatin1String(", "))));
        q.setParam(QStringLiteral("Y"), yearId);
        q.execute();
        return q.fetchAll();
    }

    QVariant scalar(const QString &sql) const
    {
        fb::Connection c;
        c.attach(attachment());
        return testdb::scalar(c, sql);
    }

    // The server's own numbers for the data module's prepared statements whose text holds
    // `text`, from the monitoring tables seen by another attachment: a statement prepared again
    // gets a new number.
    QString statementIds(const QString &text) const
    {
        const QVariant me = dm->readValue(QStringLiteral("select current_connection from RDB$DATABASE"));
        return scalar(QStringLiteral("select list(MON$STATEMENT_ID, ',') from (select MON$STATEMENT_ID from MON$STATEMENTS "
                                     "where MON$ATTACHMENT_ID = %1 and MON$SQL_TEXT containing '%2' order by 1)")
                          .arg(me.toLongLong())
                          .arg(text))
            .toString();
    }

    int column(const QString &name) const
    {
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].name == name)
                return i;
        return -1;
    }
};

}  // namespace

class TestBulk : public QObject {
    Q_OBJECT

private slots:
    void copyKeepsEveryColumn_data();
    void copyKeepsEveryColumn();
    void copyShowsTheListOnce();
    void interruptedCopyLeavesNothing_data();
    void interruptedCopyLeavesNothing();
    void detailKeepsItsStatementsPrepared();

private:
    void bothWays();
};

void TestBulk::bothWays()
{
    QTest::addColumn<bool>("tcp");
    QTest::newRow("embedded") << false;
    QTest::newRow("TCP") << true;
}

void TestBulk::copyKeepsEveryColumn_data() { bothWays(); }

// The copy holds, row for row in the order of the source, every column of the earlier year
// except the key (drawn from the generator) and the year (the current one); states included.
void TestBulk::copyKeepsEveryColumn()
{
    QFETCH(bool, tcp);
    if (tcp)
        REQUIRE_TEST_SERVER();
    Fixture f(tcp);
    // through a server several rows go in each statement, embedded one
    QCOMPARE(f.dm->bulkInsert(QStringLiteral("RUOLO"), {QStringLiteral("STATO")})->rowsPerStatement() > 1, tcp);
    const QVector<fb::Row> before = f.stored(TargetYearId);
    QCOMPARE(before.size(), 1);

    TestProgress progress;
    QString error;
    QCOMPARE(int(yearcopy::copyYear(*f.dm, 2009, &progress, &error)), int(yearcopy::CopyResult::Copied));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(progress.maximum, SourceRows);
    QCOMPARE(progress.value, SourceRows);

    const QVector<fb::Row> after = f.stored(TargetYearId);
    QCOMPARE(after.size(), SourceRows + 1);
    QCOMPARE(after.first(), before.first());   // what the year held is untouched
    const int key = f.column(QStringLiteral("RUOLO_ID"));
    const int year = f.column(QStringLiteral("ANNUALITA_ID"));
    for (int r = 0; r < SourceRows; ++r) {
        const fb::Row &got = after[r + 1];
        const fb::Row &src = f.source[r];
        // keys distinct, drawn from the generator in the order of the rows
        QCOMPARE(got[key].toInt(), GeneratorStart + 1 + r);
        QCOMPARE(got[year].toInt(), TargetYearId);
        for (int c = 0; c < f.columns.size(); ++c) {
            if (c == key || c == year)
                continue;
            const QVariant want = copied(src[c]);
            QVERIFY2(got[c] == want && got[c].isNull() == want.isNull(),
                     qPrintable(QStringLiteral("row %1, %2: %3 instead of %4")
                                    .arg(r)
                                    .arg(f.columns[c].name, got[c].toString(), want.toString())));
        }
    }
    QCOMPARE(f.scalar(QStringLiteral("select gen_id(GEN_RUOLO_ID, 0) from RDB$DATABASE")).toInt(), GeneratorStart + SourceRows);
    QCOMPARE(f.stored(SourceYearId), f.source);   // the earlier year as it was

    // the list shows the year with its copies
    Dataset *roll = f.dm->IBttRUOLO;
    QVERIFY(roll->isOpen());
    roll->fetchAll();
    QCOMPARE(roll->recordCount(), SourceRows + 1);
}

// The rows go to the database, not through the list: the list is read again once at the end,
// not reset for each row (with a sorting view on it, each reset sorts the whole list again).
void TestBulk::copyShowsTheListOnce()
{
    Fixture f(false);
    Dataset *roll = f.dm->IBttRUOLO;
    QSignalSpy resets(roll, &Dataset::rowsReset);
    QSignalSpy inserts(roll, &Dataset::rowsAboutToBeInserted);
    QSignalSpy changes(roll, &Dataset::rowChanged);
    TestProgress progress;
    QCOMPARE(int(yearcopy::copyYear(*f.dm, 2009, &progress)), int(yearcopy::CopyResult::Copied));
    QVERIFY2(resets.size() <= 2, qPrintable(QString::number(resets.size())));   // closed and opened again
    QCOMPARE(inserts.size(), 0);
    QCOMPARE(changes.size(), 0);
    QCOMPARE(roll->recordCount(), SourceRows + 1);
}

void TestBulk::interruptedCopyLeavesNothing_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<int>("stopAt");    // -1: no stop
    QTest::addColumn<int>("refused");   // the source row the database refuses, -1: none
    for (bool tcp : {false, true}) {
        const char *way = tcp ? "TCP" : "embedded";
        QTest::addRow("%s, stop at the first row", way) << tcp << 1 << -1;
        QTest::addRow("%s, stop inside the second batch", way) << tcp << 20 << -1;
        QTest::addRow("%s, stop at the last row", way) << tcp << SourceRows << -1;
        QTest::addRow("%s, a row refused inside a batch", way) << tcp << -1 << 20;
        QTest::addRow("%s, the last row refused", way) << tcp << -1 << SourceRows - 1;
    }
}

// Stopped or failed, the copy is one unit of work: nothing of it stays, the year is as before,
// the list is open on it, and the data module goes on working.
void TestBulk::interruptedCopyLeavesNothing()
{
    QFETCH(bool, tcp);
    QFETCH(int, stopAt);
    QFETCH(int, refused);
    if (tcp)
        REQUIRE_TEST_SERVER();
    QStringList sql;
    if (refused >= 0)
        sql << QStringLiteral("CREATE EXCEPTION E_NO 'rifiutato'")
            << QStringLiteral("CREATE TRIGGER T_NO FOR RUOLO BEFORE INSERT AS BEGIN "
                              "IF (NEW.ANNUALITA_ID = 2 AND NEW.OCC_NOME = '%1') THEN EXCEPTION E_NO; END")
                   .arg(QStringLiteral("RIFIUTA"));
    Fixture f(tcp, SourceRows, sql);
    if (refused >= 0) {
        f.dm->execute(QStringLiteral("update RUOLO set OCC_NOME = 'RIFIUTA' where RUOLO_ID = :K"),
                      {{QStringLiteral("K"), refused + 1}});
        f.dm->commit();
    }
    const QVector<fb::Row> before = f.stored(TargetYearId);

    TestProgress progress;
    progress.stopAt = stopAt;
    QString error;
    const yearcopy::CopyResult result = yearcopy::copyYear(*f.dm, 2009, &progress, &error);
    QCOMPARE(int(result), int(stopAt > 0 ? yearcopy::CopyResult::Stopped : yearcopy::CopyResult::Failed));
    if (refused >= 0)
        QVERIFY2(error.contains(QLatin1String("rifiutato")), qPrintable(error));
    if (stopAt > 0)
        QCOMPARE(progress.value, stopAt);
    QVERIFY(progress.resets >= 1);

    // nothing of the copy, even after this workstation commits what it does next
    f.dm->commit();
    QCOMPARE(f.stored(TargetYearId), before);
    QCOMPARE(f.scalar(QStringLiteral("select count(*) from RUOLO")).toInt(), SourceRows + 1);
    Dataset *roll = f.dm->IBttRUOLO;
    QVERIFY(roll->isOpen());
    QCOMPARE(roll->state(), Dataset::State::Browse);
    QCOMPARE(roll->recordCount(), 1);

    // a copy asked again goes through whole
    if (stopAt > 0) {
        TestProgress again;
        QCOMPARE(int(yearcopy::copyYear(*f.dm, 2009, &again)), int(yearcopy::CopyResult::Copied));
        QCOMPARE(f.stored(TargetYearId).size(), SourceRows + 1);
    }
}

// A detail read again for each row of its master keeps its statements: the server sees the same
// prepared statements before and after the moves, and the detail follows the master all along.
void TestBulk::detailKeepsItsStatementsPrepared()
{
    Fixture f(false, 3);
    Dataset *years = f.dm->IBttANNUALITA;
    Dataset *roll = f.dm->IBttRUOLO;
    QVERIFY(roll->isOpen());
    QCOMPARE(roll->recordCount(), 1);   // 2010
    // an edit and a new row: the detail's update, insert and generator statements are prepared too
    roll->edit();
    roll->setValue(QStringLiteral("OCC_NOME"), QStringLiteral("ANNA"));
    roll->post();
    roll->append();
    roll->setValue(QStringLiteral("OCC_COGNOME"), QStringLiteral("NUOVO"));
    roll->post();
    QCOMPARE(roll->recordCount(), 2);
    const QString select = f.statementIds(QStringLiteral("from RUOLO where"));
    const QString writes = f.statementIds(QStringLiteral("RUOLO set")) + QLatin1Char('/') +
                           f.statementIds(QStringLiteral("insert into RUOLO")) + QLatin1Char('/') +
                           f.statementIds(QStringLiteral("GEN_RUOLO_ID"));
    QVERIFY(!select.isEmpty());
    QVERIFY2(!writes.startsWith(QLatin1Char('/')) && !writes.contains(QLatin1String("//")) && !writes.endsWith(QLatin1Char('/')),
             qPrintable(writes));

    for (const auto &[year, count] : {std::pair{2011, 0}, std::pair{2009, 3}, std::pair{2010, 2}, std::pair{2009, 3}}) {
        QVERIFY(years->locate(QStringLiteral("ANNO"), year));
        QCOMPARE(roll->recordCount(), count);
    }
    // a new row after the moves takes the current master's key
    roll->append();
    roll->setValue(QStringLiteral("OCC_COGNOME"), QStringLiteral("ANCORA"));
    roll->post();
    QCOMPARE(roll->value(QStringLiteral("ANNUALITA_ID")).toInt(), SourceYearId);
    roll->edit();
    roll->setValue(QStringLiteral("OCC_NOME"), QStringLiteral("LUCA"));
    roll->post();

    QCOMPARE(f.statementIds(QStringLiteral("from RUOLO where")), select);
    QCOMPARE(f.statementIds(QStringLiteral("RUOLO set")) + QLatin1Char('/') + f.statementIds(QStringLiteral("insert into RUOLO")) +
                 QLatin1Char('/') + f.statementIds(QStringLiteral("GEN_RUOLO_ID")),
             writes);

    // a detail whose master closes lets its statements go
    years->close();
    QVERIFY(!roll->isOpen());
    QCOMPARE(f.statementIds(QStringLiteral("from RUOLO where")), QString());
}

QTEST_MAIN(TestBulk)
#include "tst_bulk.moc"
