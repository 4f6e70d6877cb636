/*
 * Implements the roll operations used by the workspace and the editor as free functions over a Tdm
 * or a Dataset. Tab statements add a filter and an order from a fixed table to BaseStatement,
 * whose :ANNUALITA_ID the caller binds. searchCriteria builds the (column, prefix) pairs that
 * findRow tests row by row after fetching the whole dataset. copyYear and openAnnuality write
 * through dm's transaction and commit it, and lookupFiscalCode reads through the statement IBQ1
 * returns.
 */
#include "rollops.h"

#include "data/busycursor.h"
#include "data/progress.h"
#include "data/tdm.h"

namespace rollops {

const char *const BaseStatement = "select * from RUOLO where (ANNUALITA_ID = :ANNUALITA_ID)";

namespace {
// filter and order are SQL fragments that go on their own lines after the base statement; a null
// filter means the bare statement with no order.
struct Tab {
    const char *caption;
    const char *filter;
    const char *order;
};
// The position of each entry is the tab index used by tabStatement and the order of tabCaptions.
// The letter ranges have an exclusive upper bound, e.g. "E-H" takes surnames from 'E' up to, but
// not including, 'I'.
const Tab tabs[] = {
    {"Incompleti", "and ((STATO <> 'C') or (STATO IS NULL))", "order by OCC_COGNOME, OCC_RAGSOC"},
    {"A-D", "and (OCC_COGNOME >= 'A') and (OCC_COGNOME < 'E')", "order by OCC_COGNOME"},
    {"E-H", "and (OCC_COGNOME >= 'E') and (OCC_COGNOME < 'I')", "order by OCC_COGNOME"},
    {"I-L", "and (OCC_COGNOME >= 'I') and (OCC_COGNOME < 'M')", "order by OCC_COGNOME"},
    {"M-P", "and (OCC_COGNOME >= 'M') and (OCC_COGNOME < 'Q')", "order by OCC_COGNOME"},
    {"Q-T", "and (OCC_COGNOME >= 'Q') and (OCC_COGNOME < 'U')", "order by OCC_COGNOME"},
    {"U-Z", "and (OCC_COGNOME >= 'U')", "order by OCC_COGNOME"},
    {"Ditte", "and (OCC_RAGSOC <> '') and (OCC_RAGSOC IS NOT NULL)", "order by OCC_RAGSOC"},
    {"Tutti", nullptr, nullptr},
    {"Completi", "and (STATO = 'C')", "order by OCC_COGNOME, OCC_RAGSOC"},
};
}  // namespace

QStringList tabCaptions()
{
    QStringList out;
    for (const Tab &t : tabs)
        out << QString::fromLatin1(t.caption);
    return out;
}

QString tabStatement(int tab)
{
    QString sql = QString::fromLatin1(BaseStatement);
    // An index out of range, or "Tutti" with its null filter, gives the base statement with no
    // filter and no order. For example, tab 2 gives BaseStatement, a newline, the E-H filter, a
    // newline, then "order by OCC_COGNOME".
    if (tab < 0 || tab >= int(std::size(tabs)) || !tabs[tab].filter)
        return sql;
    return sql + QLatin1Char('\n') + QString::fromLatin1(tabs[tab].filter) + QLatin1Char('\n') +
           QString::fromLatin1(tabs[tab].order);
}

QList<QPair<QString, QString>> searchCriteria(const QString &surnameOrCompany, const QString &name,
                                            const QString &fiscalCode, bool company)
{
    QList<QPair<QString, QString>> c;
    // Each value is trimmed and blank ones are dropped, e.g. "  Ro " becomes ("OCC_COGNOME", "Ro")
    // and an empty name adds nothing.
    auto add = [&c](const char *column, const QString &text) {
        if (!text.trimmed().isEmpty())
            c << qMakePair(QString::fromLatin1(column), text.trimmed());
    };
    // A company is searched by its company name only and the name box is ignored; the fiscal code
    // is added in both cases.
    if (company) {
        add("OCC_RAGSOC", surnameOrCompany);
    } else {
        add("OCC_COGNOME", surnameOrCompany);
        add("OCC_NOME", name);
    }
    add("OCC_CODICE_FISCALE", fiscalCode);
    return c;
}

int findRow(Dataset *roll, const QList<QPair<QString, QString>> &criteria)
{
    // With no criteria, every row would pass the loop below, so -1 is answered instead.
    if (criteria.isEmpty() || !roll->isOpen())
        return -1;
    // Every record is fetched so that recordCount covers the whole result and the search reaches
    // rows not yet read.
    roll->fetchAll();
    QList<int> columns;
    for (const auto &c : criteria)
        columns << roll->fieldIndex(c.first);
    for (int row = 0; row < roll->recordCount(); ++row) {
        bool all = true;
        // A column the dataset lacks (fieldIndex below 0) fails its criterion. The test is a
        // case-blind prefix, e.g. "ros" matches "ROSSO".
        for (int i = 0; i < criteria.size() && all; ++i)
            all = columns[i] >= 0 &&
                  roll->value(row, columns[i]).toString().startsWith(criteria[i].second, Qt::CaseInsensitive);
        if (all)
            return row;
    }
    return -1;
}

QStringList yearsBefore(int year)
{
    QStringList out;
    // e.g. 2011 gives "2008", "2009", "2010"; any year up to 2008 gives an empty list.
    for (int y = 2008; y < year; ++y)
        out << QString::number(y);
    return out;
}

const char *const CopyStoppedText = "Operazione interrotta dall'Utente: nessun record è stato copiato.";

CopyResult copyYear(Tdm &dm, int fromYear, Progress *progress, QString *error)
{
    Dataset *roll = dm.IBttRUOLO;
    // Cancels a pending edit, rolls back dm's transaction and re-reads the roll. Database errors
    // in here are swallowed so that the caller sees the stop or the first failure.
    auto undo = [&] {
        if (roll->isEditing())
            roll->cancel();
        try {
            dm.rollback();
            roll->close();
            roll->open();
        } catch (const fb::Error &) {
        }
        if (progress)
            progress->reset();
    };
    try {
        // Earlier pending work is committed first, so undo's rollback takes away only the copied
        // rows.
        dm.commit();
        fb::Statement q(dm.ibDataBase, *dm.ibTransaction);
        q.prepare(QStringLiteral("select R.* from RUOLO R join ANNUALITA A on (R.ANNUALITA_ID = A.ANNUALITA_ID) "
                                 "where (A.ANNO = :anno)"));
        q.setParam(QStringLiteral("anno"), fromYear);
        q.execute();
        QStringList columns;
        // Upper-cased so that the key and year columns below are recognised whatever case the
        // server reports.
        for (int i = 0; i < q.columnCount(); ++i)
            columns << q.columnName(i).toUpper();
        // All source rows are read before the first append, so their count is the progress
        // maximum.
        const QVector<fb::Row> rows = q.fetchAll();
        if (progress)
            progress->setMaximum(int(rows.size()));
        int done = 0;
        for (const fb::Row &row : rows) {
            roll->append();
            for (int i = 0; i < columns.size(); ++i) {
                // The key and the year are not copied, so each new row keeps what the roll gives
                // it on append.
                if (columns[i] == QLatin1String("RUOLO_ID") || columns[i] == QLatin1String("ANNUALITA_ID"))
                    continue;
                if (roll->fieldIndex(columns[i]) >= 0)
                    roll->setValue(columns[i], row[i]);
            }
            roll->post();
            if (progress) {
                progress->setValue(++done);
                // Stop is asked after each posted row, and a stop undoes the rows already posted,
                // e.g. a stop after 40 of 100 leaves none of the 40.
                if (progress->stopRequested()) {
                    undo();
                    return CopyResult::Stopped;
                }
            }
        }
        // The roll is re-read, then the whole copy is committed as one.
        roll->close();
        roll->open();
        if (progress)
            progress->reset();
        dm.commit();
        return CopyResult::Copied;
    } catch (const fb::Error &e) {
        if (error)
            *error = e.message();
        undo();
        return CopyResult::Failed;
    }
}

namespace {
std::optional<qint64> annualityId(Tdm &dm, int year)
{
    fb::Statement q(dm.ibDataBase, *dm.ibTransaction);
    q.prepare(QStringLiteral("select ANNUALITA_ID from ANNUALITA where (ANNO = :anno)"));
    q.setParam(QStringLiteral("anno"), year);
    q.execute();
    // No row gives nullopt; otherwise the first row's key is answered.
    if (!q.fetch())
        return std::nullopt;
    return q.value(0).toLongLong();
}
}  // namespace

Annuality openAnnuality(Tdm &dm, int year)
{
    BusyCursor cursor;
    // the database, not this workstation's list, tells whether the year exists
    std::optional<qint64> id = annualityId(dm, year);
    // A missing year is inserted with a key from GEN_ANNUALITA_ID and committed at once.
    if (!id) {
        try {
            fb::Statement insert(dm.ibDataBase, *dm.ibTransaction);
            insert.prepare(QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) "
                                          "values (gen_id(GEN_ANNUALITA_ID, 1), :anno) returning ANNUALITA_ID"));
            insert.setParam(QStringLiteral("anno"), year);
            insert.execute();
            id = insert.value(0).toLongLong();
            dm.commit();
        } catch (const fb::Error &e) {
            // another workstation has created it since the look: that row is the year's
            if (!e.hasCode(fb::isc::unique_key_violation))
                throw;
            id = annualityId(dm, year);
            // A throw inside the handler rethrows the unique-key violation when the row still
            // cannot be found.
            if (!id)
                throw;
        }
    }
    Dataset *years = dm.IBttANNUALITA;
    // The year must also be the current row of IBttANNUALITA. When the open list lacks it, the
    // list is reopened and searched once more, and a second miss throws.
    if (!years->isOpen())
        years->open();
    if (!years->locate(QStringLiteral("ANNO"), year)) {
        years->close();
        years->open();
        if (!years->locate(QStringLiteral("ANNO"), year))
            throw fb::Error::client(QStringLiteral("Annualità %1 non trovata.").arg(year));
    }
    return {*id, year};
}

std::optional<Subject> lookupFiscalCode(Tdm &dm, const QString &code)
{
    BusyCursor cursor;
    fb::Statement &q = dm.IBQ1();
    // The statement is closed before it is prepared again, ending any earlier use of it.
    q.close();
    q.prepare(QStringLiteral("select RUOLO_ID, OCC_PERSONA, OCC_COGNOME, OCC_NOME, OCC_RAGSOC, OCC_COMUNE_SEDE, "
                             "OCC_COMUNE_SEDE_COD, OCC_PROV_SEDE\nfrom RUOLO where(OCC_CODICE_FISCALE = :cf)"));
    q.setParam(QStringLiteral("cf"), code);
    q.execute();
    const QVector<fb::Row> rows = q.fetchAll();
    // When several records hold the code, the first returned row is used; the statement has no
    // order.
    if (rows.isEmpty())
        return std::nullopt;
    const fb::Row &r = rows.first();
    Subject s;
    s.ruoloId = r[0];
    // A 16-character code gives "1", and any other length gives "2", e.g. 11 characters.
    s.kind = code.size() == 16 ? QStringLiteral("1") : QStringLiteral("2");
    s.code = code;
    s.cognome = r[2];
    s.nome = r[3];
    s.ragsoc = r[4];
    s.comuneSede = r[5];
    s.comuneSedeCod = r[6];
    s.provSede = r[7];
    return s;
}

}  // namespace rollops
