// Where the workspace's list stands after a round through the editor or a refused delete, and
// how the editor and the municipality dialog take the keyboard and the close box.
#include "support/showings.h"
#include "support/rollstation.h"
#include "support/testdb.h"

#include "admin/dlgenti.h"
#include "admin/dlgsellocalita.h"
#include "data/tdm.h"
#include "roll/dlgannualita.h"
#include "roll/dlgruolo.h"
#include "ui/captionbar.h"

#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <functional>

namespace {

// Five records of 2010 (keys 1 to 5, in this order under "Tutti"); the database refuses the
// surname RIFIUTATO and the deletion of record 4.
const char *const kSetup[] = {
    "insert into ENTI (ENTE_ID, ENTE_CODICE) values (1, 'D704')",
    "insert into ANNUALITA (ANNUALITA_ID, ANNO) values (1, 2009)",
    "insert into ANNUALITA (ANNUALITA_ID, ANNO) values (2, 2010)",
    "insert into RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_COGNOME) values (1, 2, 'C', 'BIANCHI')",
    "insert into RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_COGNOME) values (2, 2, 'C', 'ESPOSITO')",
    "insert into RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_COGNOME) values (3, 2, 'B', 'ROSSI')",
    "insert into RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_COGNOME) values (4, 2, 'C', 'VERDI')",
    "insert into RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_COGNOME) values (5, 2, 'C', 'ZANI')",
    "SET GENERATOR GEN_RUOLO_ID TO 1000",
    "CREATE EXCEPTION E_RIFIUTO 'rifiutato dal database'",
    "CREATE TRIGGER T_RUOLO_RIFIUTO FOR RUOLO BEFORE INSERT OR UPDATE AS BEGIN "
    "IF (NEW.OCC_COGNOME = 'RIFIUTATO') THEN EXCEPTION E_RIFIUTO; END",
    "CREATE TRIGGER T_RUOLO_NON_ELIMINARE FOR RUOLO BEFORE DELETE AS BEGIN "
    "IF (OLD.RUOLO_ID = 4) THEN EXCEPTION E_RIFIUTO; END",
};

struct Fixture : RollStation {
    Fixture()
    {
        QStringList setup;
        for (const char *s : kSetup)
            setup << QString::fromUtf8(s);
        open(setup, 2010, 8);
    }

    Dataset *roll() const { return dm->IBttRUOLO; }
    QVariant currentKey() const { return roll()->value(QStringLiteral("RUOLO_ID")); }
    // The record the grid's current row shows.
    QVariant gridKey() const
    {
        const int row = ws->grid->currentIndex().row();
        return row < 0 ? QVariant() : roll()->value(row, roll()->fieldIndex(QStringLiteral("RUOLO_ID")));
    }
    // Another workstation can change the record: nobody holds its lock.
    bool free(int key) const
    {
        fb::Connection c;
        c.attach(testdb::embedded(db.path()));
        fb::Transaction tr(c);
        tr.start();
        try {
            c.executeImmediate(tr, QStringLiteral("update RUOLO set STATO = STATO where RUOLO_ID = %1").arg(key));
        } catch (const fb::Error &) {
            return false;
        }
        tr.rollback();
        return true;
    }
};

}  // namespace

class TestWorkspaceRows : public QObject {
    Q_OBJECT

private slots:
    void cancelComesBackToTheRow_data();
    void cancelComesBackToTheRow();
    void refusedDeleteKeepsTheRow();
    void editorCloseBoxCancelsWithoutAsking();
    void enteEnterMovesOn();
};

void TestWorkspaceRows::cancelComesBackToTheRow_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("sorted");   // the grid sorted by surname, descending
    QTest::newRow("Apri") << "Apri" << false;
    QTest::newRow("Apri, sorted grid") << "Apri" << true;
    QTest::newRow("Apri, refused save") << "refused" << false;
    QTest::newRow("Nuovo") << "Nuovo" << false;
    QTest::newRow("Nuovo, sorted grid") << "Nuovo" << true;
}

// Cancelling the editor rolls back and reads the list again; the list is back on the record it
// was on, in the grid too, and the record's lock is gone.
void TestWorkspaceRows::cancelComesBackToTheRow()
{
    QFETCH(QString, how);
    QFETCH(bool, sorted);
    Fixture f;
    if (sorted)
        f.ws->grid->sortByColumn(1, Qt::DescendingOrder);
    QVERIFY(f.roll()->locate(QStringLiteral("RUOLO_ID"), 3));
    int runs = 0;
    f.ws->runEditor = [&] {
        if (how == QLatin1String("refused") && ++runs == 1) {
            f.roll()->setValue(QStringLiteral("OCC_COGNOME"), QStringLiteral("RIFIUTATO"));
            return int(QDialog::Accepted);
        }
        f.roll()->setValue(QStringLiteral("OCC_COGNOME"), QStringLiteral("SCARTATO"));
        return int(QDialog::Rejected);
    };
    if (how == QLatin1String("Nuovo"))
        f.ws->nuovo();
    else
        f.ws->apri();
    QCOMPARE(f.roll()->state(), Dataset::State::Browse);
    QVERIFY(f.roll()->isOpen());
    QCOMPARE(f.roll()->recordCount(), 5);
    QCOMPARE(f.currentKey(), QVariant(3));
    QCOMPARE(f.gridKey(), QVariant(3));
    QCOMPARE(f.roll()->value(QStringLiteral("OCC_COGNOME")).toString(), QStringLiteral("ROSSI"));
    QCOMPARE(f.stored(QStringLiteral("select count(*) from RUOLO where OCC_COGNOME in ('SCARTATO', 'RIFIUTATO')")).toInt(), 0);
    QVERIFY(f.free(3));
    const QStringList shown = f.prompter.texts();
    QCOMPARE(shown.size(), how == QLatin1String("refused") ? 1 : 0);
    if (!shown.isEmpty())
        QVERIFY2(shown[0].trimmed().startsWith(QLatin1String("Errore durante il salvataggio.")) &&
                     shown[0].contains(QLatin1String("rifiutato dal database")),
                 qPrintable(shown[0]));
}

// A delete the database refuses: its message, the record stays, and the list, read again,
// stays on it with the lock let go.
void TestWorkspaceRows::refusedDeleteKeepsTheRow()
{
    Fixture f;
    QVERIFY(f.roll()->locate(QStringLiteral("RUOLO_ID"), 4));
    f.prompter.answerNext(Prompter::Answer::Yes);
    f.ws->elimina();
    const QStringList shown = f.prompter.texts();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0], QStringLiteral("Eliminare ir record selezionato?"));
    QVERIFY2(shown[1].contains(QLatin1String("rifiutato dal database")), qPrintable(shown[1]));
    QCOMPARE(f.stored(QStringLiteral("select count(*) from RUOLO where RUOLO_ID = 4")).toInt(), 1);
    QVERIFY(f.roll()->isOpen());
    QCOMPARE(f.roll()->recordCount(), 5);
    QCOMPARE(f.currentKey(), QVariant(4));
    QCOMPARE(f.gridKey(), QVariant(4));
    QVERIFY(f.free(4));
}

// The editor's close box is Cancel at once: no question (Esc and "Annulla" ask), nothing saved.
void TestWorkspaceRows::editorCloseBoxCancelsWithoutAsking()
{
    Fixture f;
    Showings s(f.editor.get());
    QString typed;
    s.then([&] {
        auto *e = qobject_cast<QLineEdit *>(f.editor->editors.value(QStringLiteral("OCC_COGNOME")));
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, QStringLiteral("NERI"));
        typed = e->text();
        QTest::mouseClick(f.editor->captionBar()->closeButton, Qt::LeftButton);
    });
    QVERIFY(f.roll()->locate(QStringLiteral("RUOLO_ID"), 2));
    f.ws->apri();
    QCOMPARE(s.unexpected, 0);
    QCOMPARE(typed, QStringLiteral("NERI"));
    QVERIFY(!f.editor->isVisible());
    QCOMPARE(f.editor->result(), int(QDialog::Rejected));
    QCOMPARE(f.prompter.shown.size(), 0);
    QCOMPARE(f.stored(QStringLiteral("select OCC_COGNOME from RUOLO where RUOLO_ID = 2")).toString(), QStringLiteral("ESPOSITO"));
    QCOMPARE(f.currentKey(), QVariant(2));
}

// Enter in the municipality dialog moves on like Tab, field after field, and saves nothing.
void TestWorkspaceRows::enteEnterMovesOn()
{
    Fixture f;
    TdlgEnti dlg;
    dlg.setDataModule(f.dm.get());
    Showings s(&dlg);
    QStringList visited;
    s.then([&] {
        QLineEdit *e = dlg.fields.value(QStringLiteral("ENTE_DENOMINAZIONE_1"));
        e->setFocus();
        for (int i = 0; i < 3; ++i) {
            visited << dlg.focusWidget()->objectName();
            QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);
        }
        visited << dlg.focusWidget()->objectName();
        visited << (dlg.isVisible() ? QStringLiteral("open") : QStringLiteral("closed"));
        dlg.reject();
    });
    QVERIFY(f.dm->EditInDialog(f.dm->IBttEnti, runModal(&dlg)));
    QCOMPARE(s.unexpected, 0);
    QCOMPARE(visited, (QStringList{"ENTE_DENOMINAZIONE_1", "ENTE_CITTA", "ENTE_PROVINCIA", "ENTE_PROV", "open"}));
    QCOMPARE(f.prompter.shown.size(), 0);
}

QTEST_MAIN(TestWorkspaceRows)
#include "tst_workspacerows.moc"
