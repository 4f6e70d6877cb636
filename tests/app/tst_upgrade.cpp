// The schema upgrade on real databases of versions 1 and 2, its log, and its dialog.
#include "support/testdb.h"

#include "app/dlgdbupgrade.h"
#include "app/dlglogin.h"
#include "data/schemaupgrade.h"
#include "data/tdm.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// A data module connected as the given user, with no working data and no window, which is enough
// for SchemaUpgrade to run on its connection. Tests drop it before reading the file through their
// own connection.
struct Station {
    QTemporaryDir folder;
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    std::unique_ptr<Tdm> dm;
    Station(const QString &db, const QString &user = QStringLiteral("SYSDBA"))
    {
        dm = std::make_unique<Tdm>(folder.path() + QLatin1Char('/'), &prompter, &desktop);
        dm->ini().user = user;
        dm->connectDatabase(ConnectionSettings::embedded(db), {user, QStringLiteral("x")});
    }
};

// Runs one statement on its own connection to the file.
void sql(const QString &db, const QString &statement) { testdb::execute(testdb::embedded(db), statement); }

// Returns the first column of the first row of the query, through a connection that lives only for
// this call.
QVariant value(const QString &db, const QString &query)
{
    fb::Connection c;
    c.attach(testdb::embedded(db));
    return testdb::scalar(c, query);
}

// Formats an error code and an SQL code with the default locale, separated by a space, as the
// upgrade's log writes them after " => ERROR ".
QString codes(long code, int sqlCode)
{
    return QLocale().toString(qlonglong(code)) + QLatin1Char(' ') + QLocale().toString(qlonglong(sqlCode));
}

// The login and the real upgrade dialog on one data module; the dialog runs and is closed with
// "Chiudi" as soon as it shows.
struct LoginWithUpgrade {
    QTemporaryDir folder;
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    // Declared after the folder and the scripted helpers, so those exist when the data module is
    // built from them.
    Tdm dm{folder.path() + QLatin1Char('/'), &prompter, &desktop};
    TdlgLogin login;
    TdlgDBUpgrade dlg;
    bool mainShown = false;

    LoginWithUpgrade(const QString &db, const QString &user)
    {
        login.setDataModule(&dm);
        dlg.setDataModule(&dm);
        // The login's upgrade hook opens the real dialog modally. The zero-delay timer fires
        // inside exec(), runs the upgrade and clicks Chiudi, so the hook's result is whether the
        // dialog accepted on that click.
        login.runUpgrade = [this] {
            QTimer::singleShot(0, &dlg, [this] {
                dlg.runUpgrade();
                dlg.bChiudi->click();
            });
            return dlg.exec() == QDialog::Accepted;
        };
        // Instead of opening a window, records whether the data module's RUOLO has the
        // TIPO_ASSENZA column, that is, whether the working data was opened on the upgraded
        // schema.
        login.showMainWindow = [this] { mainShown = dm.IBttRUOLO->fieldIndex(QStringLiteral("TIPO_ASSENZA")) >= 0; };
        login.show();
        // The login is filled in for a local connection to the file, with the given user and the
        // password "x".
        login.cDBConnectionLocal->setChecked(true);
        login.cDBConnectionRemote->setChecked(false);
        login.cDBPath->setText(db);
        login.cUser->setText(user);
        login.cPassword->setText(QStringLiteral("x"));
    }
};

// Log lines name each step by its description, followed by one of three outcomes. " => OK" means
// it ran, " => OK*" means its change was already there, and " => ERROR " plus the codes means it
// was refused.
const char *const step2 = "Aggiornamento tabella RUOLO alla versione 2";
const char *const step3 = "Aggiornamento tabella RUOLO alla versione 3";

// What a database's own tables look like, one line per item, from its system tables: every
// column with its type, length, scale, character set, collation, nullability and default; every
// index and constraint; every right of the program's role. The versions' rows are data, not
// schema, and stay out.
QStringList schemaOf(const QString &db)
{
    fb::Connection c;
    c.attach(testdb::embedded(db));
    fb::Transaction tr(c);
    tr.start();
    QStringList out;
    // Runs one query and adds a line per row: the kind, then every field as text joined by "|".
    // SQL nulls become "null" and values are trimmed, since names in the system tables come
    // blank-padded.
    auto collect = [&](const QString &kind, const QString &sql) {
        fb::Statement q(c, tr);
        q.prepare(sql);
        q.execute();
        while (q.fetch()) {
            QStringList fields;
            for (const QVariant &v : q.row())
                fields << (v.isNull() ? QStringLiteral("null") : v.toString().trimmed());
            out << kind + QLatin1Char(' ') + fields.join(QLatin1Char('|'));
        }
    };
    // Columns of user tables only, ordered by table and position. Collation and nullability come
    // from the column if it sets them and from its domain otherwise; the source texts are cast to
    // strings so they compare as text.
    collect(QStringLiteral("column"), QStringLiteral(
        "select rf.RDB$RELATION_NAME, rf.RDB$FIELD_POSITION, rf.RDB$FIELD_NAME, f.RDB$FIELD_TYPE, f.RDB$FIELD_SUB_TYPE, "
        "f.RDB$FIELD_LENGTH, f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_SCALE, f.RDB$FIELD_PRECISION, f.RDB$CHARACTER_SET_ID, "
        "coalesce(rf.RDB$COLLATION_ID, f.RDB$COLLATION_ID), coalesce(rf.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0), "
        "cast(coalesce(rf.RDB$DEFAULT_SOURCE, f.RDB$DEFAULT_SOURCE) as varchar(1000)), "
        "cast(f.RDB$COMPUTED_SOURCE as varchar(1000)) "
        "from RDB$RELATION_FIELDS rf join RDB$RELATIONS r on r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME "
        "join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
        "where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 order by 1, 2"));
    // Indexes with their flags and expression, and their fields in segment order gathered into one
    // comma-separated value.
    collect(QStringLiteral("index"), QStringLiteral(
        "select i.RDB$RELATION_NAME, i.RDB$INDEX_NAME, coalesce(i.RDB$UNIQUE_FLAG, 0), coalesce(i.RDB$INDEX_TYPE, 0), "
        "coalesce(i.RDB$INDEX_INACTIVE, 0), cast(i.RDB$EXPRESSION_SOURCE as varchar(1000)), "
        "(select list(trim(s.RDB$FIELD_NAME)) from (select RDB$FIELD_NAME from RDB$INDEX_SEGMENTS "
        " where RDB$INDEX_NAME = i.RDB$INDEX_NAME order by RDB$FIELD_POSITION) s) "
        "from RDB$INDICES i where coalesce(i.RDB$SYSTEM_FLAG, 0) = 0 order by 1, 2"));
    // Constraints of every table whose name does not begin with a system prefix.
    collect(QStringLiteral("constraint"), QStringLiteral(
        "select RDB$RELATION_NAME, RDB$CONSTRAINT_TYPE, RDB$INDEX_NAME from RDB$RELATION_CONSTRAINTS "
        "where RDB$RELATION_NAME not starting with 'RDB$' and RDB$RELATION_NAME not starting with 'MON$' "
        "and RDB$RELATION_NAME not starting with 'SEC$' order by 1, 2, 3"));
    // The role's rights, ordered by object, field and privilege.
    collect(QStringLiteral("right"), QStringLiteral(
        "select RDB$RELATION_NAME, RDB$FIELD_NAME, RDB$PRIVILEGE, RDB$GRANT_OPTION from RDB$USER_PRIVILEGES "
        "where RDB$USER = 'KORVALEN_ROLE' order by 1, 2, 3"));
    tr.commit();
    c.detach();
    return out;
}

}  // namespace

class TestUpgrade : public QObject {
    Q_OBJECT

private slots:
    void fromVersion1_data();
    void fromVersion1();
    void fromVersion2();
    void versionRowWrittenByHand();
    void stepRefusedForLackOfRights_data();
    void stepRefusedForLackOfRights();
    void upgradedSchemaEqualsDelivered_data();
    void upgradedSchemaEqualsDelivered();
    void lookupIndexesGainedAtLogin_data();
    void lookupIndexesGainedAtLogin();

    void dialogRunsOnceOnActivation();
    void dialogClosesWithOkOnlyAfterCleanRun();
    void loginRunsTheDialog();
    void nonAdministratorIsRefusedBeforeAnyStep();
};

// The version 1 upgrade prefixes the entity's name with "Comune di " unless it already begins with
// "comune di", in any case and after leading blanks. The rest is kept untouched, so " Forlì "
// becomes "Comune di  Forlì " with both blanks, while blanks only and null stay as they are.
void TestUpgrade::fromVersion1_data()
{
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<QVariant>("after");
    QTest::newRow("gains the prefix") << QVariant(QStringLiteral("Rivalta Ligure"))
                                      << QVariant(QStringLiteral("Comune di Rivalta Ligure"));
    QTest::newRow("kept untrimmed") << QVariant(QStringLiteral(" Forlì ")) << QVariant(QStringLiteral("Comune di  Forlì "));
    QTest::newRow("a word that only begins like it") << QVariant(QStringLiteral("Comunello"))
                                                     << QVariant(QStringLiteral("Comune di Comunello"));
    QTest::newRow("already there, lower case") << QVariant(QStringLiteral("comune di Bagnacavallo"))
                                               << QVariant(QStringLiteral("comune di Bagnacavallo"));
    QTest::newRow("already there, upper case after blanks") << QVariant(QStringLiteral("  COMUNE DI LUGO"))
                                                            << QVariant(QStringLiteral("  COMUNE DI LUGO"));
    QTest::newRow("blanks only") << QVariant(QStringLiteral("   ")) << QVariant(QStringLiteral("   "));
    QTest::newRow("empty") << QVariant() << QVariant();
}

void TestUpgrade::fromVersion1()
{
    QFETCH(QVariant, before);
    QFETCH(QVariant, after);
    testdb::FreshDatabase db(1);
    // A null QVariant sets the name to SQL null; any other value is quoted into the update.
    if (before.isNull())
        sql(db.path(), QStringLiteral("update ENTI set ENTE_DENOMINAZIONE = null"));
    else
        sql(db.path(), QStringLiteral("update ENTI set ENTE_DENOMINAZIONE = '%1'").arg(before.toString()));
    Station s(db.path());
    QStringList log;
    SchemaUpgrade up(s.dm.get(), [&](const QString &l) { log << l; });
    // run() returns the error word, which is 0 on a clean run; oldVersion() returns the version
    // found.
    QCOMPARE(up.run(), quint16(0));
    QCOMPARE(up.oldVersion(), 1);

    QVERIFY(log.first().startsWith(QLatin1String("Inizio aggiornamento alle ore ")));
    QVERIFY(log.first().endsWith(QLatin1String(" ...")));
    // The start line is "Inizio aggiornamento alle ore " (30 characters) followed by the time, so
    // mid(30, 8) is the hh:mm:ss part.
    QVERIFY(QTime::fromString(log.first().mid(30, 8), QStringLiteral("hh:mm:ss")).isValid());
    QVERIFY(log.contains(QString::fromLatin1(step2) + QStringLiteral(" => OK")));
    QVERIFY(log.contains(QString::fromLatin1(step3) + QStringLiteral(" => OK")));
    QVERIFY(log.contains(QStringLiteral("*           RUOLI & PRIVILEGI        *")));
    QVERIFY(log.contains(QStringLiteral("Impostazione Versione DataBase => OK")));
    // The end time comes just before the final success line.
    QVERIFY(log.at(log.size() - 2).startsWith(QLatin1String("Fine aggiornamento alle ore ")));
    QCOMPARE(log.last(), QStringLiteral("Aggiornamento eseguito con successo."));
    QCOMPARE(s.prompter.shown.size(), 1);
    QCOMPARE(s.prompter.shown[0].caption, QStringLiteral("Avviso"));
    // A single information prompt, its two lines joined by a carriage return.
    QCOMPARE(s.prompter.shown[0].text, QStringLiteral("Aggiornamento del database alla versione 3\reseguito con successo."));
    QCOMPARE(s.prompter.shown[0].icon, PromptMessage::Icon::Information);
    // The data module is dropped before the checks read the file through their own connection.
    s.dm.reset();

    QCOMPARE(value(db.path(), QStringLiteral("select ENTE_DENOMINAZIONE from ENTI")), after);
    // The new version row carries the comment "Versione 3" and today's date.
    QCOMPARE(value(db.path(), QStringLiteral("select COMMENTO from VERSIONI where VERSIONE_ID = 3")).toString(),
             QStringLiteral("Versione 3"));
    QCOMPARE(value(db.path(), QStringLiteral("select DATA from VERSIONI where VERSIONE_ID = 3")).toDate(),
             QDate::currentDate());
    // the new columns are usable
    sql(db.path(), QStringLiteral("update RUOLO set DOM_CAP = '47121', TIPO_ASSENZA = 'A'"));
}

void TestUpgrade::fromVersion2()
{
    // Version 2 already has step 2's change. The log marks it OK* and still runs step 3 after it,
    // and the entity's name, changed only from version 1, stays as it was.
    testdb::FreshDatabase db(2);
    Station s(db.path());
    QStringList log;
    SchemaUpgrade up(s.dm.get(), [&](const QString &l) { log << l; });
    QCOMPARE(up.run(), quint16(0));
    const int at2 = log.indexOf(QString::fromLatin1(step2) + QStringLiteral(" => OK*"));
    const int at3 = log.indexOf(QString::fromLatin1(step3) + QStringLiteral(" => OK"));
    QVERIFY(at2 >= 0);
    QVERIFY(at3 > at2);
    s.dm.reset();
    QCOMPARE(value(db.path(), QStringLiteral("select ENTE_DENOMINAZIONE from ENTI")).toString(),
             QStringLiteral("Rivalta Ligure"));
    QCOMPARE(value(db.path(), QStringLiteral("select count(*) from VERSIONI where VERSIONE_ID = 3")).toInt(), 1);
}

void TestUpgrade::versionRowWrittenByHand()
{
    // A version 1 database with a version 3 row added by hand.
    testdb::FreshDatabase db(1);
    sql(db.path(), QStringLiteral("insert into VERSIONI (VERSIONE_ID, COMMENTO) values (3, 'a mano')"));
    Station s(db.path());
    QVERIFY(!s.dm->NeedsUpgrade());   // such a database is never upgraded at login...
    QStringList log;
    SchemaUpgrade up(s.dm.get(), [&](const QString &l) { log << l; });
    QCOMPARE(up.run(), quint16(0));   // ...but a run edits the row it finds
    // The version row already exists, so it is edited rather than inserted, and the log marks it
    // OK*.
    QVERIFY(log.contains(QStringLiteral("Impostazione Versione DataBase => OK*")));
    // oldVersion follows the table's row rather than the columns: 3 here.
    QCOMPARE(up.oldVersion(), 3);
    s.dm.reset();
    QCOMPARE(value(db.path(), QStringLiteral("select COMMENTO from VERSIONI where VERSIONE_ID = 3")).toString(),
             QStringLiteral("Versione 3"));
    // not version 1 any more by the table: the denomination is left alone
    QCOMPARE(value(db.path(), QStringLiteral("select ENTE_DENOMINAZIONE from ENTI")).toString(),
             QStringLiteral("Rivalta Ligure"));
}

// On version 1, step 2 is refused too. On version 2 its change is already there and it is marked
// OK*, while step 3 is refused in both rows.
void TestUpgrade::stepRefusedForLackOfRights_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("step2Outcome");
    QTest::newRow("version 1: both refused") << 1 << "ERROR";
    QTest::newRow("version 2: only the missing step fails") << 2 << "OK*";
}

void TestUpgrade::stepRefusedForLackOfRights()
{
    QFETCH(int, version);
    QFETCH(QString, step2Outcome);
    testdb::FreshDatabase db(version);
    // a user of the role, not the database's owner: no right to alter RUOLO
    sql(db.path(), QStringLiteral("GRANT KORVALEN_ROLE TO MROSSI"));
    Station s(db.path(), QStringLiteral("MROSSI"));
    QStringList log;
    SchemaUpgrade up(s.dm.get(), [&](const QString &l) { log << l; });
    // The refusal turns into error word 1.
    QCOMPARE(up.run(), quint16(1));

    // The refused line carries Firebird's no-metadata-update code and SQL code -607, formatted as
    // the log writes them.
    const QString refused = QStringLiteral(" => ERROR ") + codes(fb::isc::no_meta_update, -607);
    if (step2Outcome == QLatin1String("ERROR"))
        QVERIFY2(log.contains(QString::fromLatin1(step2) + refused), qPrintable(log.join(QLatin1Char('\n'))));
    else
        QVERIFY(log.contains(QString::fromLatin1(step2) + QStringLiteral(" => OK*")));
    QVERIFY2(log.contains(QString::fromLatin1(step3) + refused), qPrintable(log.join(QLatin1Char('\n'))));
    // The roles-and-rights section is absent from the log of a run that failed a step.
    QVERIFY(!log.contains(QStringLiteral("*           RUOLI & PRIVILEGI        *")));
    QCOMPARE(log.last(), QStringLiteral("Errore durante l'aggiornamento (Codice Errore=1)."));
    QCOMPARE(s.prompter.shown.size(), 1);
    QCOMPARE(s.prompter.shown[0].text, QStringLiteral("Errore durante l'aggiornamento."));
    QCOMPARE(s.prompter.shown[0].caption, QStringLiteral("Avviso"));
    QCOMPARE(s.prompter.shown[0].icon, PromptMessage::Icon::Error);
    s.dm.reset();
    // No version 3 row is written.
    QCOMPARE(value(db.path(), QStringLiteral("select count(*) from VERSIONI where VERSIONE_ID = 3")).toInt(), 0);
}

void TestUpgrade::upgradedSchemaEqualsDelivered_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("from version 1") << 1;
    QTest::newRow("from version 2") << 2;
}

// The upgrade at login and database/build.sh read their steps from one file; an older database
// brought up to date must come out exactly as the delivered one, whatever either reader makes of
// that file.
void TestUpgrade::upgradedSchemaEqualsDelivered()
{
    QFETCH(int, version);
    // The step list must be non-empty and end at Tdm::SchemaVersion, so a full run of it targets
    // the version being compared against.
    QVERIFY(!SchemaUpgrade::steps().isEmpty());
    QCOMPARE(SchemaUpgrade::steps().last().version, Tdm::SchemaVersion);
    testdb::FreshDatabase old(version);
    {
        // The Station lives only in this block, so its connection is gone before schemaOf attaches
        // to the file.
        Station s(old.path());
        SchemaUpgrade up(s.dm.get(), [](const QString &) {});
        QCOMPARE(up.run(), quint16(0));
    }
    testdb::FreshDatabase delivered(Tdm::SchemaVersion);
    const QStringList upgraded = schemaOf(old.path());
    const QStringList expected = schemaOf(delivered.path());
    QVERIFY(expected.size() > 100);   // the columns of every table, and more
    // Comparing by index, with value() giving an empty string past either end, reports the first
    // differing line, and a missing or extra line shows up at its position. For instance, with 150
    // upgraded lines and 151 expected, index 150 compares "" with the last expected line.
    for (int i = 0; i < qMax(upgraded.size(), expected.size()); ++i)
        QCOMPARE(upgraded.value(i), expected.value(i));
}

void TestUpgrade::lookupIndexesGainedAtLogin_data()
{
    // The indexes to drop before the login: all nine of the lookup's, just one, the two identifier
    // keys, or the workspace's five.
    QTest::addColumn<QStringList>("dropped");
    QTest::newRow("all of them") << QStringList{"IDX_IDENTIF_UIU", "IDX_INDIRIZZI_UIU", "IDX_INTESTATI_UIU",
                                                "IDX_INTESTATI_UCOGNOME", "IDX_INTESTATI_UNOME", "IDX_INTESTATI_UDENOM",
                                                "IDX_INTESTATI_UCODFISC", "IDX_INDIRIZZI_UDENOM",
                                                "IDX_INDIRIZZI_UCIVICO1"};
    QTest::newRow("one") << QStringList{"IDX_INTESTATI_UCOGNOME"};
    QTest::newRow("the identifier keys") << QStringList{"IDX_IDENTIF_CHIAVE", "IDX_RUOLO_CHIAVE"};
    QTest::newRow("the workspace's orders and search") << QStringList{"IDX_RUOLO_ANNO_COGNOME", "IDX_RUOLO_ANNO_COGNOME_D", "IDX_RUOLO_ANNO_RAGSOC",
                                                                      "IDX_RUOLO_UCOGNOME", "IDX_RUOLO_URAGSOC"};
}

// A database of the current version built before the cadastral lookup's indexes: the login
// upgrades it, creating only what is missing, and it comes out as the delivered one.
void TestUpgrade::lookupIndexesGainedAtLogin()
{
    QFETCH(QStringList, dropped);
    // A current-version database with the chosen indexes dropped.
    testdb::FreshDatabase db(Tdm::SchemaVersion);
    for (const QString &index : dropped)
        sql(db.path(), QStringLiteral("DROP INDEX %1").arg(index));
    {
        Station s(db.path());
        // Missing indexes alone make the database need an upgrade, and missingIndexes() lists
        // exactly the dropped ones, in the same order.
        QVERIFY(s.dm->NeedsUpgrade());
        QCOMPARE(SchemaUpgrade::missingIndexes(s.dm.get()), dropped);
    }
    {
        // Each of these blocks releases its connection before the next one attaches.
        LoginWithUpgrade f(db.path(), QStringLiteral("SYSDBA"));
        f.login.connetti();
        QVERIFY(f.dlg.hasRun());
        QVERIFY(f.mainShown);
        const QStringList log = f.dlg.logLines();
        QCOMPARE(log.last(), QStringLiteral("Aggiornamento eseguito con successo."));
        // Step 3's columns are already there, so it is marked OK*.
        QVERIFY(log.contains(QString::fromLatin1(step3) + QStringLiteral(" => OK*")));
        int created = 0, present = 0;
        // For every step that creates an index, the log must mark it OK if its index was dropped
        // and created anew, and OK* if it was already there; the two counters tally each case.
        for (const SchemaUpgrade::Step &step : SchemaUpgrade::steps()) {
            if (step.index.isEmpty())
                continue;
            const QString outcome = dropped.contains(step.index) ? QStringLiteral(" => OK") : QStringLiteral(" => OK*");
            QVERIFY2(log.contains(step.description + outcome), qPrintable(log.join(QLatin1Char('\n'))));
            // The conditional picks which counter to increment.
            ++(dropped.contains(step.index) ? created : present);
        }
        QCOMPARE(created, dropped.size());
        // the lookup's nine indexes, the two identifier keys, the workspace's five
        QCOMPARE(present, 16 - dropped.size());
    }
    {
        Station s(db.path());
        // After the login, no upgrade is needed any more.
        QVERIFY(!s.dm->NeedsUpgrade());
    }
    testdb::FreshDatabase delivered(Tdm::SchemaVersion);
    // The result matches a freshly delivered database, line for line.
    QCOMPARE(schemaOf(db.path()), schemaOf(delivered.path()));
}

void TestUpgrade::dialogRunsOnceOnActivation()
{
    // The dialog runs the upgrade when it becomes active, and only the first time.
    testdb::FreshDatabase db(1);
    Station s(db.path());
    TdlgDBUpgrade dlg;
    dlg.setDataModule(s.dm.get());
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    // QTRY_VERIFY keeps processing events until the run has happened or the wait times out.
    QTRY_VERIFY(dlg.hasRun());
    const QStringList lines = dlg.logLines();
    QVERIFY(lines.first().startsWith(QLatin1String("Inizio aggiornamento")));
    QCOMPARE(lines.last(), QStringLiteral("Aggiornamento eseguito con successo."));
    const QFontMetrics fm(dlg.log->font());   // fixed pitch: every character as wide
    QCOMPARE(fm.horizontalAdvance(QLatin1Char('i')), fm.horizontalAdvance(QLatin1Char('W')));
    QCOMPARE(dlg.log->lineWrapMode(), QPlainTextEdit::NoWrap);
    // another activation runs nothing again
    dlg.hide();
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    QTest::qWait(50);
    // The log is the same after the second activation, and there is still only the single prompt
    // of the first run.
    QCOMPARE(dlg.logLines(), lines);
    QCOMPARE(s.prompter.shown.size(), 1);
}

// Chiudi closes with Accepted only when the run ended with error word 0; a role user's refused
// run, with error word 1, closes with Rejected.
void TestUpgrade::dialogClosesWithOkOnlyAfterCleanRun()
{
    {
        // Each case has its own database, data module and dialog, all destroyed at the end of its
        // block.
        testdb::FreshDatabase db(1);
        Station s(db.path());
        TdlgDBUpgrade dlg;
        dlg.setDataModule(s.dm.get());
        dlg.runUpgrade();
        dlg.bChiudi->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }
    {
        testdb::FreshDatabase db(1);
        sql(db.path(), QStringLiteral("GRANT KORVALEN_ROLE TO MROSSI"));
        Station s(db.path(), QStringLiteral("MROSSI"));
        TdlgDBUpgrade dlg;
        dlg.setDataModule(s.dm.get());
        dlg.runUpgrade();
        QCOMPARE(dlg.errorWord(), quint16(1));
        dlg.bChiudi->click();
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }
}

void TestUpgrade::loginRunsTheDialog()
{
    // A version 1 login runs the dialog, then opens the working data on the upgraded schema,
    // without ending the program.
    testdb::FreshDatabase db(1);
    LoginWithUpgrade f(db.path(), QStringLiteral("SYSDBA"));
    f.login.connetti();
    QVERIFY(f.dlg.hasRun());
    QVERIFY(f.mainShown);
    QVERIFY(!f.login.terminated());
}

void TestUpgrade::nonAdministratorIsRefusedBeforeAnyStep()
{
    testdb::FreshDatabase db(1);
    sql(db.path(), QStringLiteral("GRANT KORVALEN_ROLE TO MROSSI"));
    LoginWithUpgrade f(db.path(), QStringLiteral("mrossi"));
    f.login.connetti();
    // told before any step runs: the upgrade dialog never opens
    QVERIFY(!f.dlg.hasRun());
    QVERIFY(f.dlg.log->toPlainText().isEmpty());
    // The only prompt, captioned for the database upgrade, mentions SYSDBA. The login then ends
    // without showing the main window and hides itself.
    QCOMPARE(f.prompter.shown.size(), 1);
    QCOMPARE(f.prompter.shown[0].caption, QStringLiteral("Aggiornamento Database"));
    QVERIFY(f.prompter.shown[0].text.contains(QLatin1String("SYSDBA")));
    QVERIFY(f.login.terminated());
    QVERIFY(!f.mainShown);
    QVERIFY(!f.login.isVisible());
    // The connection is closed before the file is read: it stays at version 1, with no
    // TIPO_ASSENZA column in RUOLO.
    f.dm.disconnectDatabase();
    QCOMPARE(value(db.path(), QStringLiteral("select max(VERSIONE_ID) from VERSIONI")).toInt(), 1);
    QCOMPARE(value(db.path(), QStringLiteral("select count(*) from RDB$RELATION_FIELDS "
                                             "where RDB$RELATION_NAME = 'RUOLO' and RDB$FIELD_NAME = 'TIPO_ASSENZA'"))
                 .toInt(),
             0);
}

QTEST_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
