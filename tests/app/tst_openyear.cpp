// Two workstations open the same new year: both work on the one ANNUALITA row of that year.
#include "support/testdb.h"

#include "app/frmmain.h"
#include "data/tdm.h"

#include <QtTest>

namespace {

// One workstation: its own data module and main window on the shared database.
struct Workstation {
    QTemporaryDir folder;
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    std::unique_ptr<Tdm> dm;
    std::unique_ptr<TfrmMain> frm;
    QVariantList opened;   // ANNUALITA_ID current each time the workspace showed

    explicit Workstation(const QString &db)
    {
        dm = std::make_unique<Tdm>(folder.path() + QLatin1Char('/'), &prompter, &desktop);
        dm->setWriteSettingsOnExit(false);
        dm->connectDatabase(ConnectionSettings::embedded(db), {QStringLiteral("SYSDBA"), QStringLiteral("x")});
        dm->OpenWorkingData();
        frm = std::make_unique<TfrmMain>(dm.get());
        frm->showWorkspace = [this](int year) {
            QCOMPARE(dm->IBttANNUALITA->value(QStringLiteral("ANNO")).toInt(), year);
            QVERIFY(dm->IBttRUOLO->isOpen());
            opened << dm->IBttANNUALITA->value(QStringLiteral("ANNUALITA_ID"));
        };
    }
};

}  // namespace

class TestOpenYear : public QObject {
    Q_OBJECT

private slots:
    void twoWorkstationsOpenTheSameNewYear_data();
    void twoWorkstationsOpenTheSameNewYear();
};

void TestOpenYear::twoWorkstationsOpenTheSameNewYear_data()
{
    QTest::addColumn<bool>("createdMeanwhile");
    QTest::newRow("the second's list predates the year") << false;
    QTest::newRow("another workstation creates it while this one inserts") << true;
}

void TestOpenYear::twoWorkstationsOpenTheSameNewYear()
{
    QFETCH(bool, createdMeanwhile);
    testdb::FreshDatabase db;
    if (createdMeanwhile) {
        // Between this workstation's look and its insert, another one commits the year: the
        // insert then meets the unique key.
        testdb::execute(testdb::embedded(db.path()),
                        QStringLiteral("CREATE TRIGGER T_OTHER_WORKSTATION FOR ANNUALITA BEFORE INSERT AS BEGIN "
                                       "IF (NEW.ANNUALITA_ID <> 99) THEN IN AUTONOMOUS TRANSACTION DO "
                                       "INSERT INTO ANNUALITA (ANNUALITA_ID, ANNO) VALUES (99, NEW.ANNO); END"));
    }
    // both have read the years before either opens 2011
    Workstation first(db.path());
    Workstation second(db.path());
    first.frm->openYear(2011);
    second.frm->openYear(2011);
    first.frm->openYear(2011);   // and again: the same row

    QCOMPARE(first.prompter.texts(), QStringList());
    QCOMPARE(second.prompter.texts(), QStringList());
    QCOMPARE(first.opened.size(), 2);
    QCOMPARE(second.opened.size(), 1);
    QCOMPARE(second.opened[0], first.opened[0]);
    QCOMPARE(first.opened[1], first.opened[0]);
    fb::Connection c;
    c.attach(testdb::embedded(db.path()));
    QCOMPARE(testdb::scalar(c, QStringLiteral("select count(*) from ANNUALITA where ANNO = 2011")).toInt(), 1);
    QCOMPARE(testdb::scalar(c, QStringLiteral("select ANNUALITA_ID from ANNUALITA where ANNO = 2011")).toInt(),
             first.opened[0].toInt());
    if (createdMeanwhile)
        QCOMPARE(first.opened[0].toInt(), 99);
}

QTEST_MAIN(TestOpenYear)
#include "tst_openyear.moc"
