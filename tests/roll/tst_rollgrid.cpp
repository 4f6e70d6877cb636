// The workspace's list keeps a year's keys and reads its rows by pages as they are shown. With
// batches and pages of a row or two every edge is crossed: scrolling to the end and back,
// sorting by a column (against a local sort of the same rows), opening, saving, deleting and
// adding records.
#include "support/rollstation.h"
#include "support/testdb.h"

#include "core/rolltabs.h"
#include "data/tdm.h"
#include "roll/dlgannualita.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

#include <algorithm>

namespace {

// 2010: keys 1 to 23, surnames repeated, accented, in lower case and missing; 2009: two more.
struct Person {
    const char *stato, *cognome, *nome, *ragsoc, *cf, *comune, *prov;
};
const Person people[] = {
    {"C", "ROSSI", "MARIO", nullptr, "RSSMRA70A01H501U", "ROMA", "RM"},
    {"C", "ROSSI", "ANNA", nullptr, "RSSNNA80A41H501X", "MILANO", "MI"},
    {"B", "BIANCHI", "LUCA", nullptr, nullptr, "ROMA", "RM"},
    {"C", nullptr, nullptr, "ACME SRL", "01234567890", "TORINO", "TO"},
    {"C", "ÈRCOLI", "PIA", nullptr, "RCLPIA70A41D704X", "FORLÌ", "FC"},
    {"C", "ESPOSITO", nullptr, nullptr, "SPSNNA80A41F839X", "NAPOLI", "NA"},
    {nullptr, "ZANI", "ÀGATA", nullptr, nullptr, nullptr, nullptr},
    {"C", "ROSSETTI", "ANNA", nullptr, "RSSNNA75B41H501Y", "ROMA", "RM"},
    {"C", "D'AMICO", "GINO", nullptr, "DMCGNI60C03D704Z", "L'AQUILA", "AQ"},
    {"C", nullptr, nullptr, "ÒMEGA SPA", "09876543210", "ROMA", "RM"},
    {"C", "VERDI", "ELIO", nullptr, "VRDLEI50A01B639W", "CANTÙ", "CO"},
    {"C", "ROSSI", "MARIO", nullptr, "RSSMRA70A01H501U", "ROMA", "RM"},
    {"B", "ABATE", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"C", "MANCINI", "SARA", nullptr, "MNCSRA85C41F205V", "MILANO", "MI"},
    {"C", nullptr, nullptr, "BETA SNC", "11122233344", "MILANO", "MI"},
    {"C", "GALLI", "ENZO", nullptr, "GLLNZE66D01H501K", "ROMA", "RM"},
    {"C", "rossi", "luca", nullptr, "rssLCU70A01H501U", "roma", "rm"},
    {"C", "PERRONE", "UGO", nullptr, "PRRGUO58E01A662J", "BARI", "BA"},
    {"C", "COSTA", "IVO", nullptr, "CSTVIO77L01A662P", "BARI", "BA"},
    {"C", "FERRARI", "ADA", nullptr, "FRRDAA90M41L219Q", "TORINO", "TO"},
    {"C", "MORO", "OTTO", nullptr, "MROTTO49T01F839S", "NAPOLI", "NA"},
    {"C", "ROSSI", "MARIO", nullptr, "RSSMRA70A01H501U", "ROMA", "RM"},
    {"C", "SALA", "NINA", nullptr, nullptr, nullptr, "MI"},
};
const int YearRows = int(std::size(people));

QString literal(const char *v)
{
    if (!v)
        return QStringLiteral("null");
    return QLatin1Char('\'') + QString::fromUtf8(v).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

QStringList setup()
{
    QStringList s = {"insert into ENTI (ENTE_ID, ENTE_CODICE) values (1, 'D704')",
                     "insert into ANNUALITA (ANNUALITA_ID, ANNO) values (1, 2009)",
                     "insert into ANNUALITA (ANNUALITA_ID, ANNO) values (2, 2010)",
                     "insert into RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_COGNOME) values (101, 1, 'C', 'ROSSI')",
                     "insert into RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_COGNOME) values (102, 1, 'C', 'AAA')",
                     "SET GENERATOR GEN_RUOLO_ID TO 1000"};
    for (int i = 0; i < YearRows; ++i) {
        const Person &p = people[i];
        s << QStringLiteral("insert into RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_COGNOME, OCC_NOME, OCC_RAGSOC, "
                            "OCC_CODICE_FISCALE, OCC_COMUNE_SEDE, OCC_PROV_SEDE) values (%1, 2, %2, %3, %4, %5, %6, %7, %8)")
                 .arg(i + 1)
                 .arg(literal(p.stato), literal(p.cognome), literal(p.nome), literal(p.ragsoc), literal(p.cf),
                      literal(p.comune), literal(p.prov));
    }
    return s;
}

const QStringList columns = {"OCC_CODICE_FISCALE", "OCC_COGNOME", "OCC_NOME", "OCC_RAGSOC", "OCC_COMUNE_SEDE", "OCC_PROV_SEDE"};

struct Fixture : RollStation {
    explicit Fixture(int tab)
    {
        open(setup(), 2010, tab);
        // a row or two at a time, two pages of two rows kept
        roll()->close();
        roll()->setFetchBatch(1);
        roll()->setPaging(2, 2);
        ws->applyTab(tab);
        ws->show();
        QVERIFY(QTest::qWaitForWindowExposed(ws.get()));
    }
    Dataset *roll() const { return dm->IBttRUOLO; }
    QVariant currentKey() const { return roll()->isEmpty() ? QVariant() : roll()->keyAt(roll()->currentIndex()); }
    QVariant gridKey() const
    {
        const int row = ws->grid->currentIndex().row();
        return row < 0 ? QVariant() : roll()->keyAt(row);
    }
    // Rows of a statement of the year, as (key, column) pairs, in its order.
    QList<QPair<qint64, QString>> query(const QString &sql, const QString &column = QString()) const
    {
        fb::Statement q(*roll()->connection(), *roll()->transaction());
        q.prepare(sql);
        q.setParam(QStringLiteral("ANNUALITA_ID"), 2);
        q.execute();
        QList<QPair<qint64, QString>> out;
        while (q.fetch())
            out << qMakePair(q.value(0).toLongLong(), column.isEmpty() ? QString() : q.value(column).toString());
        return out;
    }
    // What the grid shows in a column, every row read.
    QStringList shown(int column) const
    {
        roll()->fetchAll();
        QStringList out;
        for (int r = 0; r < ws->grid->model()->rowCount(); ++r)
            out << ws->grid->model()->index(r, column).data().toString();
        return out;
    }
    QList<qint64> listedKeys() const
    {
        roll()->fetchAll();
        QList<qint64> out;
        for (int r = 0; r < roll()->recordCount(); ++r)
            out << roll()->keyAt(r).toLongLong();
        return out;
    }
};

}  // namespace

class TestRollGrid : public QObject {
    Q_OBJECT
private slots:
    void scrollToTheEndAndBack_data();
    void scrollToTheEndAndBack();
    void sortLikeALocalSort_data();
    void sortLikeALocalSort();
    void recordWorkKeepsTheRow_data();
    void recordWorkKeepsTheRow();
    void searchBeyondTheRowsRead();
};

void TestRollGrid::scrollToTheEndAndBack_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("sortColumn");   // -1: the tab's order
    QTest::newRow("Tutti") << 8 << -1;
    QTest::newRow("Incompleti") << 0 << -1;
    QTest::newRow("Q-T") << 5 << -1;
    QTest::newRow("Tutti by Nome") << 8 << 2;
}

void TestRollGrid::scrollToTheEndAndBack()
{
    QFETCH(int, tab);
    QFETCH(int, sortColumn);
    Fixture f(tab);
    if (sortColumn >= 0)
        f.ws->grid->sortByColumn(sortColumn, Qt::DescendingOrder);
    const auto expected = f.query(QString(f.roll()->keyStatement()).replace(QLatin1String("select RUOLO_ID from"),
                                                                   QLatin1String("select RUOLO_ID, OCC_COGNOME from")),
                                  QStringLiteral("OCC_COGNOME"));
    QVERIFY(!expected.isEmpty());
    QVERIFY(f.roll()->recordCount() < expected.size());   // only the first batch at the start

    // Ctrl+End until the end stays put: every key read, the last row current in the list and grid
    f.ws->grid->setFocus();
    for (int i = 0; i < 2 * YearRows && (f.roll()->canFetchMore() || f.roll()->currentIndex() != f.roll()->recordCount() - 1); ++i) {
        QTest::keyClick(f.ws->grid, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::processEvents();
    }
    QCOMPARE(f.roll()->recordCount(), expected.size());
    QCOMPARE(f.currentKey(), QVariant(expected.last().first));
    QCOMPARE(f.gridKey(), QVariant(expected.last().first));
    // every row as the database orders it, pages read and dropped along the way
    for (int r = 0; r < expected.size(); ++r) {
        QCOMPARE(f.roll()->keyAt(r).toLongLong(), expected[r].first);
        QCOMPARE(f.roll()->value(r, f.roll()->fieldIndex(QStringLiteral("OCC_COGNOME"))).toString(), expected[r].second);
    }
    // and back from the end, row by row, then to the top
    const int up = std::min(3, int(expected.size()) - 1);
    for (int i = 0; i < up; ++i)
        QTest::keyClick(f.ws->grid, Qt::Key_Up);
    const int at = int(expected.size()) - 1 - up;
    QCOMPARE(f.currentKey(), QVariant(expected[at].first));
    QCOMPARE(f.roll()->value(QStringLiteral("OCC_COGNOME")).toString(), expected[at].second);
    QTest::keyClick(f.ws->grid, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(f.currentKey(), QVariant(expected.first().first));
    QCOMPARE(f.gridKey(), QVariant(expected.first().first));
    QCOMPARE(f.ws->grid->model()->index(0, 1).data().toString(), expected.first().second);
}

void TestRollGrid::sortLikeALocalSort_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::newRow("Tutti, Cognome (from the index): empty, lower case, repeated") << 8 << 1 << false;
    QTest::newRow("Tutti, Cognome descending") << 8 << 1 << true;
    QTest::newRow("Tutti, Nome: empty values and accents") << 8 << 2 << false;
    QTest::newRow("Tutti, Comune descending: accents") << 8 << 4 << true;
    QTest::newRow("Tutti, Prov.: equal keys") << 8 << 5 << false;
    QTest::newRow("Ditte, Rag. sociale (from the index)") << 7 << 3 << false;
    QTest::newRow("Q-T, Cod. fiscale descending") << 5 << 0 << true;
    QTest::newRow("Incompleti, Comune") << 0 << 4 << false;
}

// The server's order is the one a local sort of the same rows gives: an empty value first
// (last when descending), then by character.
void TestRollGrid::sortLikeALocalSort()
{
    QFETCH(int, tab);
    QFETCH(int, column);
    QFETCH(bool, descending);
    Fixture f(tab);
    const QString field = columns[column];
    const auto tabRows = f.query(rolltabs::tabStatement(tab), field);
    QStringList local;
    QList<qint64> keys;
    for (const auto &r : tabRows) {
        local << r.second;
        keys << r.first;
    }
    std::stable_sort(local.begin(), local.end(), [](const QString &a, const QString &b) {
        if (a.isEmpty() != b.isEmpty())
            return a.isEmpty();
        return QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
    if (descending)
        std::reverse(local.begin(), local.end());

    f.ws->grid->setCurrentIndex(f.ws->grid->model()->index(std::min(2, f.roll()->recordCount() - 1), 0));
    f.ws->grid->sortByColumn(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    QCOMPARE(f.ws->grid->currentIndex().row(), f.roll()->currentIndex());
    QCOMPARE(f.gridKey(), f.currentKey());
    QCOMPARE(f.shown(column), local);
    QList<qint64> listed = f.listedKeys();
    std::sort(listed.begin(), listed.end());
    std::sort(keys.begin(), keys.end());
    QCOMPARE(listed, keys);
    // back to the tab's order
    f.ws->grid->sortByColumn(-1, Qt::AscendingOrder);
    QCOMPARE(f.roll()->keyStatement(), rolltabs::tabKeyStatement(tab));
}

void TestRollGrid::recordWorkKeepsTheRow_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("sorted");   // by Nome, descending
    for (bool sorted : {false, true}) {
        const char *s = sorted ? ", sorted" : "";
        QTest::newRow(qPrintable(QStringLiteral("save%1").arg(QLatin1String(s)))) << "save" << sorted;
        QTest::newRow(qPrintable(QStringLiteral("cancel%1").arg(QLatin1String(s)))) << "cancel" << sorted;
        QTest::newRow(qPrintable(QStringLiteral("delete%1").arg(QLatin1String(s)))) << "delete" << sorted;
        QTest::newRow(qPrintable(QStringLiteral("new%1").arg(QLatin1String(s)))) << "new" << sorted;
    }
}

// A record far down the list, past the first batch and the pages kept: after the editor or a
// deletion the list and the grid stand on the same row, showing what the database holds.
void TestRollGrid::recordWorkKeepsTheRow()
{
    QFETCH(QString, how);
    QFETCH(bool, sorted);
    Fixture f(8);
    if (sorted)
        f.ws->grid->sortByColumn(2, Qt::DescendingOrder);
    const qint64 key = 20;   // FERRARI ADA
    QVERIFY(f.roll()->locate(QStringLiteral("RUOLO_ID"), key));
    const int row = f.roll()->currentIndex();
    QVERIFY(row > 2);
    const int count = f.roll()->recordCount();
    f.ws->runEditor = [&] {
        f.roll()->setValue(QStringLiteral("OCC_NOME"), QStringLiteral("ZOE"));
        if (how == QLatin1String("new"))
            f.roll()->setValue(QStringLiteral("OCC_COGNOME"), QStringLiteral("NUOVI"));
        return how == QLatin1String("cancel") ? int(QDialog::Rejected) : int(QDialog::Accepted);
    };
    if (how == QLatin1String("delete")) {
        f.prompter.answerNext(Prompter::Answer::Yes);
        f.ws->elimina();
        QCOMPARE(f.stored(QStringLiteral("select count(*) from RUOLO where RUOLO_ID = 20")).toInt(), 0);
        QCOMPARE(f.roll()->recordCount(), count - 1);
        QCOMPARE(f.roll()->currentIndex(), row);   // the next record takes the row
        QVERIFY(!f.listedKeys().contains(key));
    } else if (how == QLatin1String("new")) {
        f.ws->nuovo();
        const QVariant added = f.currentKey();
        QVERIFY(added.toLongLong() > 1000);
        QCOMPARE(f.stored(QStringLiteral("select OCC_COGNOME from RUOLO where RUOLO_ID = %1").arg(added.toLongLong())).toString(),
                 QStringLiteral("NUOVI"));
        QCOMPARE(f.ws->grid->model()->index(f.roll()->currentIndex(), 1).data().toString(), QStringLiteral("NUOVI"));
    } else {
        f.ws->apri();
        QCOMPARE(f.currentKey(), QVariant(key));
        QCOMPARE(f.roll()->currentIndex(), row);
        const QString nome = how == QLatin1String("save") ? QStringLiteral("ZOE") : QStringLiteral("ADA");
        QCOMPARE(f.stored(QStringLiteral("select OCC_NOME from RUOLO where RUOLO_ID = 20")).toString(), nome);
        QCOMPARE(f.ws->grid->model()->index(row, 2).data().toString(), nome);
    }
    QCOMPARE(f.roll()->state(), Dataset::State::Browse);
    QCOMPARE(f.gridKey(), f.currentKey());
    QCOMPARE(f.ws->grid->currentIndex().row(), f.roll()->currentIndex());
    // the rows around it are still the right ones
    const int at = f.roll()->currentIndex();
    for (int r = std::max(0, at - 2); r < std::min(f.roll()->recordCount(), at + 3); ++r) {
        const qint64 k = f.roll()->keyAt(r).toLongLong();
        QCOMPARE(f.ws->grid->model()->index(r, 1).data().toString(),
                 f.stored(QStringLiteral("select OCC_COGNOME from RUOLO where RUOLO_ID = %1").arg(k)).toString());
    }
}

// The search asks the server for the matching keys and finds the first of them in the tab's
// order among keys not yet read, letter case ignored, accented capitals included.
void TestRollGrid::searchBeyondTheRowsRead()
{
    Fixture f(8);
    QCOMPARE(f.roll()->recordCount(), 1);
    const auto find = [&](const QString &surname, const QString &name, bool company) {
        f.ws->cCognome->setText(surname);
        f.ws->cNome->setText(name);
        f.ws->cPersonaNonFisica->setChecked(company);
        f.ws->cerca();
        return f.currentKey().toLongLong();
    };
    QCOMPARE(find(QStringLiteral("rossi"), QStringLiteral("mar"), false), qint64(1));
    QCOMPARE(find(QStringLiteral("mor"), QString(), false), qint64(21));
    QCOMPARE(find(QStringLiteral("ROSSI"), QStringLiteral("LUCA"), false), qint64(17));   // "rossi luca"
    QCOMPARE(find(QStringLiteral("èrc"), QString(), false), qint64(5));
    QCOMPARE(find(QStringLiteral("òmega"), QString(), true), qint64(10));
    QCOMPARE(f.gridKey(), QVariant(qint64(10)));
    // not in this year: the row stays, the message is shown
    f.prompter.shown.clear();
    QCOMPARE(find(QStringLiteral("AAA"), QString(), false), qint64(10));
    QCOMPARE(f.messages(), QStringList{QStringLiteral("Nessuna corrispondenza trovata")});
}

QTEST_MAIN(TestRollGrid)
#include "tst_rollgrid.moc"
