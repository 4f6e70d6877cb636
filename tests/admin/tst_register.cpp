// The access register in the control panel, on a real database: the order, an open access, the
// sorting by a header, the grouping panel, and the rows the database itself writes for an
// embedded attachment.
#include "support/datastation.h"

#include "admin/frmadmin.h"
#include "admin/registerpage.h"
#include "data/tdm.h"

#include <QHeaderView>
#include <QMimeData>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

namespace {

// Accesses of 2009 and 2010, before any of today's (the test's own attachments come first).
const char *const kSetup[] = {
    "insert into SYS_LOG (NOVEM_LOG_ID, USER_NAME, USER_NAME_EXT, HOST_NAME, DATA_IN, TIME_IN, DATA_OUT, TIME_OUT) values "
    "(-1, 'ROSSI', 'Rossi Mario', '10.0.0.5', '2009-03-05', '08:30:00', '2009-03-05', '12:00:00')",
    "insert into SYS_LOG (NOVEM_LOG_ID, USER_NAME, USER_NAME_EXT, HOST_NAME, DATA_IN, TIME_IN, DATA_OUT, TIME_OUT) values "
    "(-2, 'BIANCHI', 'Bianchi Laura', '10.0.0.7', '2009-03-05', '14:10:00', '2009-03-05', '15:00:00')",
    "insert into SYS_LOG (NOVEM_LOG_ID, USER_NAME, USER_NAME_EXT, HOST_NAME, DATA_IN, TIME_IN) values "
    "(-3, 'ROSSI', 'Rossi Mario', '10.0.0.5', '2010-01-11', '09:00:00')",
};

const QStringList FixtureRows = {
    "ROSSI | Rossi Mario | 10.0.0.5 | 11/01/2010 | 09:00:00 |  | ",
    "BIANCHI | Bianchi Laura | 10.0.0.7 | 05/03/2009 | 14:10:00 | 05/03/2009 | 15:00:00",
    "ROSSI | Rossi Mario | 10.0.0.5 | 05/03/2009 | 08:30:00 | 05/03/2009 | 12:00:00",
};

struct Fixture : DataStation {
    Fixture()
    {
        QStringList setup;
        for (const char *s : kSetup)
            setup << QString::fromUtf8(s);
        openDatabase(setup);
    }
};

// The rows of the fixture's accesses, as shown (groups' captions kept): the test's own
// attachments (SYSDBA, today), and a group of them, left out.
QStringList fixtureRows(const TRegisterPage &page)
{
    QStringList out;
    int skipDeeperThan = -1;   // inside a group of today's accesses
    for (const QString &row : page.shownRows()) {
        const int depth = row.size() - row.trimmed().size();
        if (skipDeeperThan >= 0 && depth > skipDeeperThan)
            continue;
        skipDeeperThan = -1;
        const bool today = row.contains(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
        if (row.contains(QLatin1String("SYSDBA")) || today) {
            if (!row.contains(QLatin1String(" | ")))
                skipDeeperThan = depth;
            continue;
        }
        out << row;
    }
    return out;
}

}  // namespace

class TestRegister : public QObject {
    Q_OBJECT

private slots:
    void newestFirstWithAnOpenAccess();
    void sortByHeader();
    void grouping();
    void dropOnThePanelGroups();
    void onlyThePageAskedFor();
    void embeddedAttachmentIsLogged();
};

void TestRegister::newestFirstWithAnOpenAccess()
{
    Fixture f;
    TRegisterPage page(f.dm.get());
    QCOMPARE(fixtureRows(page), FixtureRows);
    // the register is open for the page's time only
    QVERIFY(f.dm->IBqrLog->isOpen());
    QCOMPARE(page.frozenView->header()->count(), TRegisterPage::ColumnCount);
}

void TestRegister::sortByHeader()
{
    Fixture f;
    TRegisterPage page(f.dm.get());
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QHeaderView *h = page.frozenView->header();
    const QPoint utente(h->sectionViewportPosition(TRegisterPage::Utente) + 5, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, utente);
    QCOMPARE(fixtureRows(page), (QStringList{FixtureRows[1], FixtureRows[0], FixtureRows[2]}));
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, utente);
    QCOMPARE(fixtureRows(page).first(), FixtureRows[0]);
    QCOMPARE(fixtureRows(page).last(), FixtureRows[1]);
    // the exit's date: the open access first
    page.sortByColumn(TRegisterPage::DataOut, Qt::AscendingOrder);
    QCOMPARE(fixtureRows(page).first(), FixtureRows[0]);
}

void TestRegister::grouping()
{
    Fixture f;
    TRegisterPage page(f.dm.get());
    page.setGrouping({TRegisterPage::Utente});
    QCOMPARE(fixtureRows(page), (QStringList{"Utente: ROSSI (2)", "  " + FixtureRows[0], "  " + FixtureRows[2],
                                             "Utente: BIANCHI (1)", "  " + FixtureRows[1]}));
    page.setGrouping({TRegisterPage::Utente, TRegisterPage::DataIn});
    QCOMPARE(fixtureRows(page).mid(0, 5),
             (QStringList{"Utente: ROSSI (2)", "  Data entrata: 11/01/2010 (1)", "    " + FixtureRows[0],
                          "  Data entrata: 05/03/2009 (1)", "    " + FixtureRows[2]}));
    // a group closed in one band is closed in the other
    const QModelIndex rossi = page.sorted->index(0, 0);
    page.frozenView->collapse(rossi);
    QVERIFY(!page.view->isExpanded(rossi));
    // its button in the panel takes the grouping away, from the keyboard too
    auto *chip = page.groupPanel->findChild<QToolButton *>(QStringLiteral("groupChip%1").arg(TRegisterPage::Utente));
    QVERIFY(chip);
    chip->click();
    QCOMPARE(page.grouping(), QList<int>{TRegisterPage::DataIn});
    page.setGrouping({});
    QCOMPARE(fixtureRows(page), FixtureRows);
}

void TestRegister::dropOnThePanelGroups()
{
    Fixture f;
    TRegisterPage page(f.dm.get());
    QMimeData mime;
    mime.setData(QStringLiteral("application/x-korvalen-register-column"), QByteArray::number(TRegisterPage::Host));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page.groupPanel, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page.groupPanel, &drop);
    QCOMPARE(page.grouping(), QList<int>{TRegisterPage::Host});
    QVERIFY(fixtureRows(page).contains(QStringLiteral("Host remoto: 10.0.0.5 (2)")));
    // anything else dropped there is refused
    QMimeData text;
    text.setText(QStringLiteral("3"));
    QDragEnterEvent other(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page.groupPanel, &other);
    QVERIFY(!other.isAccepted());
}

void TestRegister::onlyThePageAskedFor()
{
    Fixture f;
    {
        TfrmAdmin window(f.dm.get(), TfrmAdmin::Page::Register);
        QVERIFY(window.registerPage);
        QVERIFY(!window.usersPage);
        QVERIFY(!window.maintenancePage);
        QCOMPARE(window.windowTitle(), QStringLiteral("Pannello di controllo"));
    }
    // closed with the window
    QVERIFY(!f.dm->IBqrLog->isOpen());
}

// The delivered database records an embedded attachment too: user, start, and its end once it
// has closed; it has no remote host.
void TestRegister::embeddedAttachmentIsLogged()
{
    Fixture f;
    const QVariant before = f.dm->readValue(QStringLiteral("select max(NOVEM_LOG_ID) from SYS_LOG"));
    {
        fb::Connection other;
        other.attach(testdb::embedded(f.db.path()));
        other.detach();
    }
    const QString row = f.dm
                            ->readValue(QStringLiteral("select USER_NAME || '|' || coalesce(HOST_NAME, '') || '|' || "
                                                       "iif(DATA_IN = current_date, 'today', 'other') || '|' || "
                                                       "iif(DATA_OUT is null, 'open', 'closed') from SYS_LOG "
                                                       "where NOVEM_LOG_ID = (select max(NOVEM_LOG_ID) from SYS_LOG)"))
                            .toString();
    QVERIFY(f.dm->readValue(QStringLiteral("select max(NOVEM_LOG_ID) from SYS_LOG")).toLongLong() > before.toLongLong());
    QCOMPARE(row, QStringLiteral("SYSDBA||today|closed"));
}

QTEST_MAIN(TestRegister)
#include "tst_register.moc"
