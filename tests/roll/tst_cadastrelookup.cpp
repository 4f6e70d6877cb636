// The cadastral lookup of the record editor on a real database: the four searches with values
// that once broke a statement written with them, any number of units, the plans, and the editor's
// "Cerca", "Preleva Dati Catastali", "Riferimenti trovati" and "Dettaglio Immobile".
#include "support/rollstation.h"
#include "support/showings.h"
#include "support/testdb.h"

#include "core/cadastresearch.h"
#include "data/tdm.h"
#include "roll/cadastrelookup.h"
#include "roll/dlgriferimenti.h"
#include "roll/dlgruolo.h"
#include "roll/dlguiu.h"
#include "ui/captionbar.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>


using namespace cadastresearch;
Q_DECLARE_METATYPE(cadastresearch::Choice)

namespace {

// The archive: units, their holders, addresses and identifiers.
const char *const kArchive[] = {
    "insert into ENTI (ENTE_ID, ENTE_CODICE) values (1, 'D704')",
    "insert into ANNUALITA (ANNUALITA_ID, ANNO) values (1, 2010)",
    "insert into RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_CODICE_FISCALE, OCC_COGNOME, OCC_NOME, CAT_SEZIONE, "
    "CAT_FOGLIO, CAT_PARTICELLA, CAT_SUBALTERNO, CAT_TIPO_UNITA) values "
    "(1, 1, 'B', 'dnggpp60a01h501x', 'D''ANGELO', 'GIUSEPPE', 'Z', '99', '999', '9', 'F')",
    "insert into RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_CODICE_FISCALE, OCC_COGNOME, OCC_NOME) values "
    "(2, 1, 'B', 'RSSMRA70A01H501U', 'ROSSI', 'MARIO')",
    "SET GENERATOR GEN_RUOLO_ID TO 1000",
    "insert into UIU (ID_UIU, CATEGORIA, LOTTO, EDIFICIO, SCALA, INTERNO1, INTERNO2, PIANO1, PIANO2, PIANO3, PIANO4, "
    "SUPERFICIE, DATA_INS, ID_IMMOBILE) values (1, 'A02', 'L1', 'E1', 'B', '3', '4', 'T', '1', '2', '3', 95, "
    "'2004-05-06', 123456789012)",
    "insert into UIU (ID_UIU) values (2)",
    "insert into UIU (ID_UIU) values (3)",
    "insert into UIU (ID_UIU) values (4)",
    "insert into UIU (ID_UIU) values (5)",
    "insert into UIU (ID_UIU) values (7)",
    "insert into UIU (ID_UIU) values (8)",
    // holders
    "insert into INTESTATI (ID_INTESTATI, ID_UIU, COGNOME, NOME, COD_FISCALE, SESSO, DNASCITA) values "
    "(1, 1, 'D''ANGELO', 'GIUSEPPE', 'DNGGPP60A01H501X', 'M', '1960-01-01')",
    "insert into INTESTATI (ID_INTESTATI, ID_UIU, COGNOME) values (2, 2, 'ROSSI MARIO')",
    "insert into INTESTATI (ID_INTESTATI, ID_UIU, COGNOME, NOME) values (3, 3, 'ROSSI', 'MARIO')",
    "insert into INTESTATI (ID_INTESTATI, ID_UIU, COGNOME) values (4, 4, 'ROSSI LUCA')",
    "insert into INTESTATI (ID_INTESTATI, ID_UIU, DENOMINAZIONE, COD_FISCALE) values (5, 5, 'BETA SPA', '09876543210')",
    "insert into INTESTATI (ID_INTESTATI, ID_UIU, DENOMINAZIONE) values (7, 7, 'ALFA_BETA SRL')",
    "insert into INTESTATI (ID_INTESTATI, ID_UIU, DENOMINAZIONE) values (8, 8, 'ALFAXBETA SRL')",
    // a second holder of unit 1: the unit is listed once per address all the same
    "insert into INTESTATI (ID_INTESTATI, ID_UIU, COGNOME, NOME) values (9, 1, 'D''ANGELO', 'ANNA')",
    // addresses: unit 1 has two, unit 5 none
    "insert into INDIRIZZI (ID_INDIRIZZO, ID_UIU, TOPONIMO, DENOMINAZIONE, CIVICO1, CIVICO2, CIVICO3, LOCALITA, CAP, KM) "
    "values (1, 1, 'VIA', 'ROMA', '12', 'A', null, 'CENTRO', '47121', '1')",
    "insert into INDIRIZZI (ID_INDIRIZZO, ID_UIU, TOPONIMO, DENOMINAZIONE, CIVICO1) values (2, 1, 'PIAZZA', 'GARIBALDI', '1')",
    "insert into INDIRIZZI (ID_INDIRIZZO, ID_UIU, TOPONIMO, DENOMINAZIONE, CIVICO1) values (3, 2, 'VIA', 'DEL 50% SCONTO', '7')",
    "insert into INDIRIZZI (ID_INDIRIZZO, ID_UIU, TOPONIMO, DENOMINAZIONE, CIVICO1) values (4, 3, 'CORSO', 'ITALIA', '5')",
    "insert into INDIRIZZI (ID_INDIRIZZO, ID_UIU, TOPONIMO, DENOMINAZIONE, CIVICO1) values (5, 4, 'VIA', 'ROMA', '3')",
    "insert into INDIRIZZI (ID_INDIRIZZO, ID_UIU, TOPONIMO, DENOMINAZIONE, CIVICO1) values (6, 7, 'VIA', 'DEL 50 SCONTO', '8')",
    "insert into INDIRIZZI (ID_INDIRIZZO, ID_UIU, TOPONIMO, DENOMINAZIONE, CIVICO1) values (7, 8, 'VIA', 'TORINO', '2')",
    // identifiers: unit 1 one, unit 3 three
    "insert into IDENTIF (ID_IDENTIF, ID_UIU, SEZIONE, FOGLIO, PARTICELLA, DENOMINATORE, SUBALTERNO, EDIFICIALITA) values "
    "(1, 1, 'A', '12', '345', '0', '6', 'X')",
    "insert into IDENTIF (ID_IDENTIF, ID_UIU, SEZIONE, FOGLIO, PARTICELLA, SUBALTERNO) values (2, 3, null, '20', '100', '1')",
    "insert into IDENTIF (ID_IDENTIF, ID_UIU, SEZIONE, FOGLIO, PARTICELLA, SUBALTERNO) values (3, 3, 'B', '21', '101', '2')",
    "insert into IDENTIF (ID_IDENTIF, ID_UIU, SEZIONE, FOGLIO, PARTICELLA, SUBALTERNO) values (4, 3, 'C', '22', '102', '3')",
};

QStringList archive()
{
    QStringList out;
    for (const char *s : kArchive)
        out << QString::fromUtf8(s);
    return out;
}

struct Fixture : RollStation {
    explicit Fixture(const QStringList &more = {}) { open(archive() + more, 2010, 8); }

    // QVERIFY returns from this helper on a failed locate, so apri is then not called for a record
    // that was not found; on success the cursor of IBttRUOLO stands on the record that apri opens.
    void openRecord(int ruoloId)
    {
        QVERIFY(dm->IBttRUOLO->locate(QStringLiteral("RUOLO_ID"), ruoloId));
        ws->apri();
    }
    // Joins the editor's four identifier fields with slashes, in the order section, sheet, parcel,
    // subalterno: record 1 gives "Z/99/999/9" as the archive stores it, and four empty fields give
    // "///".
    QString identifiers() const
    {
        QStringList out;
        for (const char *c : {"CAT_SEZIONE", "CAT_FOGLIO", "CAT_PARTICELLA", "CAT_SUBALTERNO"})
            out << edit(c)->text();
        return out.join(QLatin1Char('/'));
    }
    // Lists one ID_UIU per row of QCerca, in the order of the rows, so a unit shown at two
    // addresses appears twice.
    QStringList units() const
    {
        QStringList out;
        Dataset *q = dm->QCerca;
        // fetchAll comes before recordCount because the rows come in batches: without it the count
        // would cover only the rows fetched so far, as anyNumberOfUnits checks.
        q->fetchAll();
        for (int i = 0; i < q->recordCount(); ++i)
            out << q->value(i, q->fieldIndex(QStringLiteral("ID_UIU"))).toString();
        return out;
    }
};

// A Values with only the surname set; every other field stays default-constructed.
Values surname(const QString &s)
{
    Values v;
    v.surname = s;
    return v;
}

// Acts on the next modal dialog that opens inside the current step, once it shows.
void onNextModal(const std::function<void(QDialog *)> &act)
{
    // A heap timer polls every 10 ms, since the dialog appears only after the caller goes on to
    // the click that opens it and blocks. It skips a dialog named dlgRuolo and one not yet
    // visible. It stops and is released before act runs, so act runs at most once per call.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!d || d->objectName() == QLatin1String("dlgRuolo") || !d->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(d);
    });
    timer->start();
}

// The plan Firebird chooses for a statement, prepared with its parameters as markers, read by
// isql on an embedded attachment.
QString planOf(const QString &dbPath, const QString &namedSql)
{
    // Starts isql-fb on the database path and, if it fails to start, returns an error text that
    // none of the callers' contains checks can match.
    QProcess isql;
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-nodbtriggers"), QStringLiteral("-user"),
                                          QStringLiteral("SYSDBA"), dbPath});
    if (!isql.waitForStarted())
        return QStringLiteral("error: isql-fb not started");
    // With PLANONLY on, isql prepares the statement and prints its plan without running it, so an
    // empty database still shows the plan the server chooses.
    isql.write("SET PLANONLY ON;\n");
    isql.write(fb::mapNamedParams(namedSql, nullptr).toUtf8() + ";\n");
    // Closing the input lets isql reach the end of its script and exit; the wait is bounded at 60
    // seconds.
    isql.closeWriteChannel();
    isql.waitForFinished(60000);
    // Standard output and error are read together, so a failed prepare reaches the assertion
    // messages. simplified() folds line breaks and runs of blanks into single spaces, so a plan
    // split over lines still matches the one-line patterns.
    return QString::fromUtf8(isql.readAllStandardOutput() + isql.readAllStandardError()).simplified();
}

}  // namespace

class TestCadastreLookup : public QObject {
    Q_OBJECT

private slots:
    void searches_data();
    void searches();
    void anyNumberOfUnits();
    void plansUseTheIndexes_data();
    void plansUseTheIndexes();

    void cercaInTheEditor();
    void prelevaOneIdentifier();
    void prelevaChoosesAmongThree_data();
    void prelevaChoosesAmongThree();
    void detailOfTheUnit();
};

// Each row runs one search on a fresh archive. values holds six texts in the order of its column
// comment. units is the comma-joined ID_UIU of the rows listed. A non-empty message means the
// search lists nothing, shows that text and leaves the earlier result in place.
void TestCadastreLookup::searches_data()
{
    QTest::addColumn<Choice>("choice");
    QTest::addColumn<QStringList>("values");   // fiscal code, surname, first name, company, street, number
    QTest::addColumn<bool>("firstNames");
    QTest::addColumn<QString>("units");        // ID_UIU of each row, in order
    QTest::addColumn<QString>("message");      // shown instead, the previous result kept

    // The stored code is lower case while the holder's is upper, so the match ignores letter case;
    // unit 1 comes twice because it has two addresses.
    QTest::newRow("fiscal code typed in lower case") << Choice::FiscalCode << QStringList{"dnggpp60a01h501x", "", "", "", "", ""}
                                                     << false << "1,1" << "";
    // 0987 begins only BETA SPA's code, and its unit 5 has no address, so no row is listed and no
    // message is shown.
    QTest::newRow("fiscal code prefix of a company") << Choice::FiscalCode << QStringList{"0987", "", "", "", "", ""}
                                                     << false << "" << "";
    // Holder 9 also bears the surname D'ANGELO, yet unit 1 is still listed once per address, not
    // once per holder.
    QTest::newRow("D'ANGELO") << Choice::Name << QStringList{"", "d'angelo", "", "", "", ""} << false << "1,1" << "";
    QTest::newRow("D'ANGELO GIUSEPPE with first names") << Choice::Name << QStringList{"", "D'ANGELO", "GIU", "", "", ""}
                                                        << true << "1,1" << "";
    QTest::newRow("a quote that matches nobody") << Choice::Name << QStringList{"", "D'ANGELOX", "", "", "", ""} << false
                                                 << "" << "Nessun voce individuata";
    QTest::newRow("a quote that would end the text") << Choice::Company
                                                     << QStringList{"", "", "", "X' or '1'='1", "", ""} << false << ""
                                                     << "Nessun voce individuata";
    // With the flag clear, MARIO is sought within the surname, and only holder 2 has "ROSSI MARIO"
    // in COGNOME; with the flag set it is sought in NOME, which only holder 3 has.
    QTest::newRow("ROSSI MARIO, flag clear: MARIO within the surname")
        << Choice::Name << QStringList{"", "ROSSI", "MARIO", "", "", ""} << false << "2" << "";
    QTest::newRow("ROSSI MARIO, flag set: MARIO as first name")
        << Choice::Name << QStringList{"", "ROSSI", "MARIO", "", "", ""} << true << "3" << "";
    // Holders 2, 3 and 4 all have surnames beginning ROSSI, whether the first name sits in COGNOME
    // or in NOME.
    QTest::newRow("ROSSI alone") << Choice::Name << QStringList{"", "rossi", "", "", "", ""} << true << "2,3,4" << "";
    // The blanks count as a surname given: every holder with a surname is found, that is units 1
    // (twice, for its addresses), 2, 3 and 4. Units 5, 7 and 8 have only company names.
    QTest::newRow("surname of blanks: every holder with a surname")
        << Choice::Name << QStringList{"", "   ", "", "", "", ""} << false << "1,1,2,3,4" << "";
    // An underscore typed is taken literally: "alfa_b" matches ALFA_BETA SRL (unit 7) but not
    // ALFAXBETA SRL (unit 8).
    QTest::newRow("underscore typed matches itself only") << Choice::Company << QStringList{"", "", "", "alfa_b", "", ""}
                                                          << false << "7" << "";
    QTest::newRow("percent typed matches itself only") << Choice::Company << QStringList{"", "", "", "%", "", ""} << false
                                                       << "" << "Nessun voce individuata";
    // The street "50%" matches only unit 2's "DEL 50% SCONTO"; unit 7's "DEL 50 SCONTO" lacks the
    // percent sign.
    QTest::newRow("percent within a street") << Choice::Address << QStringList{"", "", "", "", "50%", ""} << false << "2"
                                             << "";
    // Unit 1 is listed at both its addresses, PIAZZA GARIBALDI included, because one of them is on
    // ROMA; unit 4 is also on ROMA.
    QTest::newRow("street without number") << Choice::Address << QStringList{"", "", "", "", "roma", ""} << false
                                           << "1,1,4" << "";
    // Adding the number 1 drops unit 4, whose number is 3, and leaves unit 1 at both its
    // addresses.
    QTest::newRow("street and number") << Choice::Address << QStringList{"", "", "", "", "roma", "1"} << false << "1,1"
                                       << "";
    // BETA begins only BETA SPA; ALFA_BETA SRL and ALFAXBETA SRL contain it but do not begin with
    // it, and unit 5 has no address.
    QTest::newRow("a unit without address is not listed") << Choice::Company << QStringList{"", "", "", "BETA", "", ""}
                                                          << false << "" << "";
    // Each choice needs its own field: the message names the field the choice lacks, whatever else
    // is filled in.
    QTest::newRow("fiscal code missing") << Choice::FiscalCode << QStringList{"", "ROSSI", "", "", "", ""} << false << ""
                                         << "Codice fiscale non presente";
    QTest::newRow("surname missing") << Choice::Name << QStringList{"X", "", "MARIO", "", "", ""} << false << ""
                                     << "Cognome non presente";
    QTest::newRow("company missing") << Choice::Company << QStringList{"X", "", "", "", "", ""} << false << ""
                                     << "Ragione sociale non presente";
    QTest::newRow("street missing") << Choice::Address << QStringList{"X", "", "", "", "", "12"} << false << ""
                                    << "Indirizzo non presente";
}

// Searches through cadastre::search directly, without the editor, and checks both the rows listed
// and the messages shown.
void TestCadastreLookup::searches()
{
    QFETCH(Choice, choice);
    QFETCH(QStringList, values);
    QFETCH(bool, firstNames);
    QFETCH(QString, units);
    QFETCH(QString, message);
    Fixture f;
    // an earlier result, which a search that shows a message leaves in place
    QVERIFY(cadastre::search(*f.dm, Choice::Name, surname(QStringLiteral("ROSSI LUCA"))));
    QCOMPARE(f.units(), QStringList{QStringLiteral("4")});

    // The flag is read from the data module, so it has to be set before the search it should
    // govern.
    f.dm->cadastralFirstNames = firstNames;
    const Values v{values[0], values[1], values[2], values[3], values[4], values[5]};
    const bool listed = cadastre::search(*f.dm, choice, v);
    QCOMPARE(listed, message.isEmpty());
    if (message.isEmpty()) {
        QCOMPARE(f.messages(), QStringList());
        QCOMPARE(f.units().join(QLatin1Char(',')), units);
    } else {
        QCOMPARE(f.messages(), QStringList{message});
        QCOMPARE(f.units(), QStringList{QStringLiteral("4")});
    }
}

// Checks that a search finding 2000 units lists them all, even though the results arrive in
// batches.
void TestCadastreLookup::anyNumberOfUnits()
{
    // 2000 units of one family, far past the 1500 keys one list of a statement may hold
    Fixture f({QStringLiteral(
        "execute block as declare i integer = 100; begin while (i < 2100) do begin "
        "insert into UIU (ID_UIU) values (:i); "
        "insert into INTESTATI (ID_INTESTATI, ID_UIU, COGNOME) values (:i, :i, 'BIANCHI ' || :i); "
        "insert into INDIRIZZI (ID_INDIRIZZO, ID_UIU, DENOMINAZIONE, CIVICO1) values (:i, :i, 'VIA LUNGA', :i); "
        "i = i + 1; end end")});
    // The lower-case "bianchi" finds every holder from 'BIANCHI 100' to 'BIANCHI 2099' inserted by
    // the block.
    QVERIFY(cadastre::search(*f.dm, Choice::Name, surname(QStringLiteral("bianchi"))));
    // the rows come in batches
    QVERIFY(f.dm->QCerca->recordCount() < 2000);
    QVERIFY(f.dm->QCerca->canFetchMore());
    const QStringList units = f.units();
    QCOMPARE(units.size(), 2000);
    QCOMPARE(units.first(), QStringLiteral("100"));
    QCOMPARE(units.last(), QStringLiteral("2099"));
    // The set size shows that no unit came twice; each has one address, so each should be listed
    // once.
    QCOMPARE(QSet<QString>(units.begin(), units.end()).size(), 2000);
}

// index names the index the units must be found by; an empty value means the addresses themselves
// are read in full, as for a street alone.
void TestCadastreLookup::plansUseTheIndexes_data()
{
    QTest::addColumn<Choice>("choice");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<bool>("firstNames");
    QTest::addColumn<QString>("index");   // the index the units are found by; empty: read in full
    QTest::newRow("fiscal code") << Choice::FiscalCode << QStringList{"X", "", "", "", "", ""} << false
                                 << "IDX_INTESTATI_UCODFISC";
    QTest::newRow("surname") << Choice::Name << QStringList{"", "ROS", "", "", "", ""} << false << "IDX_INTESTATI_UCOGNOME";
    QTest::newRow("surname and first name") << Choice::Name << QStringList{"", "ROS", "MARIO", "", "", ""} << false
                                            << "IDX_INTESTATI_UCOGNOME";
    // the surname's index alone: a short first name would add thousands of holders to intersect
    QTest::newRow("surname and first name, first names flag set")
        << Choice::Name << QStringList{"", "ROS", "M", "", "", ""} << true << "IDX_INTESTATI_UCOGNOME";
    QTest::newRow("company") << Choice::Company << QStringList{"", "", "", "BETA", "", ""} << false
                             << "IDX_INTESTATI_UDENOM";
    // a street is matched anywhere within the name: no index can serve it, but the house number's can
    QTest::newRow("address and number") << Choice::Address << QStringList{"", "", "", "", "ROMA", "1"} << false
                                        << "IDX_INDIRIZZI_UCIVICO1";
    QTest::newRow("address alone") << Choice::Address << QStringList{"", "", "", "", "ROMA", ""} << false << "";
}

// Checks on an empty database, through isql, that the statements built for each search use the
// expected indexes.
void TestCadastreLookup::plansUseTheIndexes()
{
    QFETCH(Choice, choice);
    QFETCH(QStringList, values);
    QFETCH(bool, firstNames);
    QFETCH(QString, index);
    testdb::FreshDatabase db;
    // build takes the flag as an argument here rather than from a data module, so the statements
    // can be checked without a Fixture.
    const Search s = build(choice, Values{values[0], values[1], values[2], values[3], values[4], values[5]}, firstNames);
    QVERIFY(s.isValid());
    // Two statements are checked: the result statement, which lists the rows, and the probe
    // statement.
    const QString result = planOf(db.path(), cadastre::resultSql(s));
    const QString probe = planOf(db.path(), cadastre::probeSql(s));
    qInfo().noquote() << "result:" << result;
    qInfo().noquote() << "probe: " << probe;
    // from the units found to their addresses by the key
    QVERIFY2(result.contains(QLatin1String("A INDEX (IDX_INDIRIZZI_UIU)")), qPrintable(result));
    QVERIFY2(!result.contains(QLatin1String("A NATURAL")), qPrintable(result));
    if (index.isEmpty()) {
        QVERIFY2(result.contains(QLatin1String("U INDIRIZZI NATURAL")), qPrintable(result));
    } else {
        // The found table, aliased U, must be read through the expected index, and no other table
        // in the result may be read naturally.
        QVERIFY2(result.contains(QStringLiteral("U %1 INDEX (%2)").arg(s.table, index)), qPrintable(result));
        QVERIFY2(!result.contains(QLatin1String("NATURAL")), qPrintable(result));
        QVERIFY2(probe.contains(QStringLiteral("INDEX (%1)").arg(index)), qPrintable(probe));
        QVERIFY2(!probe.contains(QLatin1String("NATURAL")), qPrintable(probe));
    }
}

// Drives the editor's Cerca from the keyboard on record 1, then reopens the record. Showings runs
// the first queued step at the editor's first showing and the second at the next one.
void TestCadastreLookup::cercaInTheEditor()
{
    Fixture f;
    Showings s(f.editor.get());
    int rowsFirst = -1, rowsAfterReopen = -1;
    QString band;
    QStringList headers;
    // -2 is a value checkedId never returns (it gives -1 when nothing is checked), so a step that
    // never ran makes the final compare fail.
    int checkedOnShow = -2;
    s.then([&] {
        checkedOnShow = f.editor->cosaCercare->checkedId();
        f.dm->cadastralFirstNames = true;
        // by the keyboard: the choice "Cognome e/o Nome", then "Cerca"
        QApplication::setActiveWindow(f.editor.get());
        f.editor->cosaCercareChoices[0]->setFocus();
        // The Right arrow on the first radio button moves the check to the second choice.
        QTest::keyClick(f.editor->cosaCercareChoices[0], Qt::Key_Right);
        // Alt+C from wherever the focus is
        QTest::keyClick(f.editor->cosaCercareChoices[1], Qt::Key_C, Qt::AltModifier);
        // The shortcut's click comes a moment after the key, so the grid is polled until rows
        // appear.
        QTRY_VERIFY(f.editor->gridCerca->model()->rowCount() > 0);   // a shortcut clicks a moment later
        rowsFirst = f.editor->gridCerca->model()->rowCount();
        band = f.editor->findChild<QLabel *>(QStringLiteral("bandCerca"))->text();
        for (int c = 0; c < f.editor->gridCerca->model()->columnCount(); ++c)
            if (!f.editor->gridCerca->isColumnHidden(c))
                headers << f.editor->gridCerca->model()->headerData(c, Qt::Horizontal).toString();
        // reject closes the editor, which must also close QCerca; this is checked after openRecord
        // returns.
        f.editor->reject();
    });
    s.then([&] {
        rowsAfterReopen = f.editor->gridCerca->model()->rowCount();
        // Overwrites the value from the first step, so the final compare shows the choice made by
        // the keyboard surviving the reopen.
        checkedOnShow = f.editor->cosaCercare->checkedId();   // kept as the user left it
        f.editor->reject();
    });
    f.openRecord(1);
    // Record 1 names D'ANGELO, and unit 1 has two addresses.
    QCOMPARE(rowsFirst, 2);   // D'ANGELO's unit, at its two addresses
    QCOMPARE(band, QStringLiteral("Risultato della ricerca nell'archivio del Catasto (doppio-clic per i dettagli)"));
    QCOMPARE(headers, (QStringList{"Top.", "Denominazione", "Civ.1", "Civ.2", "Civ.3"}));
    QVERIFY(!f.dm->QCerca->isOpen());   // emptied on closing
    f.openRecord(1);
    QCOMPARE(rowsAfterReopen, 0);
    QCOMPARE(checkedOnShow, 1);
    QCOMPARE(s.unexpected, 0);
    QCOMPARE(f.messages(), QStringList());
}

// Cerca, then Preleva, on record 1, whose unit has a single identifier: the identifiers are copied
// straight into the editor without a choosing dialog.
void TestCadastreLookup::prelevaOneIdentifier()
{
    Fixture f;
    Showings s(f.editor.get());
    QString before, after, grid;
    s.then([&] {
        // the fiscal code is stored in lower case; the choice "Codice fiscale" is the first
        f.editor->bCerca->click();
        before = f.identifiers();
        f.editor->bPreleva->click();
        after = f.identifiers();
        f.editor->bSalva->click();   // a draft: the checks' question answered Yes
    });
    // The answer is queued before openRecord because openRecord returns only after the queued
    // steps have run, Salva's question included.
    f.prompter.answerNext(Prompter::Answer::Yes);
    f.openRecord(1);
    QCOMPARE(s.unexpected, 0);
    QCOMPARE(before, QStringLiteral("Z/99/999/9"));
    QCOMPARE(after, QStringLiteral("A/12/345/6"));
    QVERIFY(f.messages().contains(QStringLiteral("Identificativi inseriti")));
    // the rest of the record as it was; saved only by "Salva ed esci"
    QCOMPARE(f.stored(QStringLiteral("select CAT_SEZIONE || '/' || CAT_FOGLIO || '/' || CAT_PARTICELLA || '/' || "
                                     "CAT_SUBALTERNO || '/' || CAT_TIPO_UNITA from RUOLO where RUOLO_ID = 1"))
                 .toString(),
             QStringLiteral("A/12/345/6/F"));
}

// how picks the way the dialog is closed. Only a confirmed choice fills the fields and shows a
// message; closing or Esc leaves the four cleared fields empty, hence "///".
void TestCadastreLookup::prelevaChoosesAmongThree_data()
{
    QTest::addColumn<QString>("how");   // how "Riferimenti trovati" is left
    QTest::addColumn<QString>("identifiers");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("Conferma on the second row") << "conferma" << "B/21/101/2" << QStringList{"Identificativi inseriti"};
    QTest::newRow("Enter on the third row") << "enter" << "C/22/102/3" << QStringList{"Identificativi inseriti"};
    QTest::newRow("close box") << "closebox" << "///" << QStringList{};
    QTest::newRow("Esc") << "esc" << "///" << QStringList{};
}

// Record 2 names ROSSI MARIO, and with the first-names flag set the search finds unit 3, whose
// three identifiers come in the dialog's rows as 20/100/1, B/21/101/2 and C/22/102/3.
void TestCadastreLookup::prelevaChoosesAmongThree()
{
    QFETCH(QString, how);
    QFETCH(QString, identifiers);
    QFETCH(QStringList, messages);
    Fixture f;
    Showings s(f.editor.get());
    QString caption, after;
    int rows = -1;
    QStringList headers;
    s.then([&] {
        f.editor->cosaCercareChoices[1]->click();   // ROSSI MARIO, the first names flag clear: unit 2 ...
        f.dm->cadastralFirstNames = true;            // ... set: unit 3, with three identifiers
        f.editor->bCerca->click();
        // Armed before Preleva is clicked, because Preleva opens the dialog modally and does not
        // return until it has been closed.
        onNextModal([&](QDialog *d) {
            caption = d->windowTitle();
            auto *dlg = qobject_cast<TdlgRiferimenti *>(d);
            rows = dlg->grid->model()->rowCount();
            for (int c = 0; c < dlg->grid->model()->columnCount(); ++c)
                headers << dlg->grid->model()->headerData(c, Qt::Horizontal).toString();
            if (how == QLatin1String("conferma")) {
                // Row index 1 is the second row, B/21/101/2.
                dlg->grid->setCurrentIndex(dlg->grid->model()->index(1, 0));
                dlg->bConferma->click();
            } else if (how == QLatin1String("enter")) {
                // Two Down keys reach the third row, C/22/102/3, and Return confirms it like
                // Conferma.
                QTest::keyClick(dlg->grid, Qt::Key_Down);
                QTest::keyClick(dlg->grid, Qt::Key_Down);
                QTest::keyClick(dlg->grid, Qt::Key_Return);
            } else if (how == QLatin1String("closebox")) {
                dlg->captionBar()->closeButton->click();
            } else {
                QTest::keyClick(dlg->grid, Qt::Key_Escape);
            }
        });
        // the record's own identifiers were empty
        f.edit("CAT_SEZIONE")->clear();
        f.edit("CAT_FOGLIO")->clear();
        f.edit("CAT_PARTICELLA")->clear();
        f.edit("CAT_SUBALTERNO")->clear();
        f.editor->bPreleva->click();
        after = f.identifiers();
        f.editor->reject();
    });
    f.openRecord(2);
    QCOMPARE(s.unexpected, 0);
    QCOMPARE(caption, QStringLiteral("Riferimenti trovati"));
    QCOMPARE(rows, 3);
    QCOMPARE(headers, (QStringList{"Sez.", "Foglio", "Part.", "Sub.", "Denom."}));
    QCOMPARE(after, identifiers);
    QCOMPARE(f.messages(), messages);
    // The references' dataset must be closed however the dialog was left.
    QVERIFY(!f.dm->QRiferimenti->isOpen());
}

// Enter on a Cerca row opens the unit's detail dialog. The test reads its fields and grids, then
// checks that closing it restores the UIU dataset.
void TestCadastreLookup::detailOfTheUnit()
{
    Fixture f;
    Showings s(f.editor.get());
    QString caption;
    QMap<QString, QString> fields;
    int identif = -1, addresses = -1, holders = -1;
    bool readOnly = true;
    s.then([&] {
        f.editor->bCerca->click();   // D'ANGELO's fiscal code: unit 1
        onNextModal([&](QDialog *d) {
            caption = d->windowTitle();
            auto *dlg = qobject_cast<TdlgUIU *>(d);
            // readOnly starts true and is ANDed over every field, so a single editable field makes
            // it false.
            for (auto it = dlg->fields.cbegin(); it != dlg->fields.cend(); ++it) {
                fields.insert(it.key(), it.value()->text());
                readOnly = readOnly && it.value()->isReadOnly();
            }
            identif = dlg->gridIdentificativi->model()->rowCount();
            addresses = dlg->gridIndirizzi->model()->rowCount();
            holders = dlg->gridIntestati->model()->rowCount();
            // Chiudi must close the dialog for the Enter key below to return and the step to go on
            // to reject.
            dlg->bChiudi->click();
        });
        // Enter on the result row
        f.editor->gridCerca->setFocus();
        // Only rows for unit 1 are listed, so the Enter opens its detail whichever row is current.
        QTest::keyClick(f.editor->gridCerca, Qt::Key_Return);
        f.editor->reject();
    });
    f.openRecord(1);
    QCOMPARE(s.unexpected, 0);
    QCOMPARE(caption, QStringLiteral("Dettaglio Immobile"));
    QCOMPARE(fields.value("ID_IMMOBILE"), QStringLiteral("123456789012"));
    QCOMPARE(fields.value("CATEGORIA"), QStringLiteral("A02"));
    QCOMPARE(fields.value("PIANO4"), QStringLiteral("3"));
    QCOMPARE(fields.value("SUPERFICIE"), QStringLiteral("95"));
    // The stored date 2004-05-06 is shown as day/month/year, giving 06/05/2004.
    QCOMPARE(fields.value("DATA_INS"), QStringLiteral("06/05/2004"));
    QCOMPARE(fields.size(), 13);
    QVERIFY(readOnly);
    QCOMPARE(identif, 1);
    QCOMPARE(addresses, 2);
    // Two holders: GIUSEPPE and ANNA D'ANGELO, both of unit 1.
    QCOMPARE(holders, 2);
    QVERIFY(!f.dm->IBttUIU->isOpen());   // CloseCadastre
    // After closing, the dataset's statement is again the plain select of all units.
    QCOMPARE(f.dm->IBttUIU->definition().selectSql, QStringLiteral("select * from UIU"));
}

// QTEST_MAIN creates the application object and runs the private slots in the order they are
// declared. The moc include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestCadastreLookup)
#include "tst_cadastrelookup.moc"
