/*
 * Upgrades the database schema in one run. run() reads the old version and commits.
 * metadataPhase() then executes each step parsed from the embedded script, and documentsPhase()
 * adjusts data and writes the current version's row. Every outcome becomes one line through the
 * log callback. Any failure makes errorWord_ nonzero, and a phase starts only while that word is
 * still zero. parseSteps() turns the script text into Step records, which steps() parses once and
 * caches; missingIndexes() reuses those records to find index steps whose index the database
 * lacks. All statements run on the Tdm's main transaction, which each phase commits or rolls back.
 */
#include "schemaupgrade.h"

#include "busycursor.h"
#include "tdm.h"

#include <QDate>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

namespace {
// The banner line above and below each phase heading in the log.
const char *const Stars = "**************************************";

// Wall-clock time for the start and end log lines, as hours:minutes:seconds.
QString now() { return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")); }
}  // namespace

SchemaUpgrade::SchemaUpgrade(Tdm *dm, std::function<void(const QString &)> log) : dm_(dm), log_(std::move(log)) {}

QList<SchemaUpgrade::Step> SchemaUpgrade::parseSteps(const QString &text)
{
    // A line such as "-- step 4: New columns" opens a step with version 4 and caption "New
    // columns"; the caption runs to the end of the line.
    static const QRegularExpression opening(QStringLiteral("^-- step (\\d+): (.+)$"));
    // Captures the column name of a line that starts with ADD in any case and with no leading
    // blanks; "add foo integer" gives FOO once it is upper-cased below.
    static const QRegularExpression added(QStringLiteral("^ADD\\s+(\\w+)\\s"), QRegularExpression::CaseInsensitiveOption);
    // "-- index: CAPTION": a step that creates one index of the current version; database/build.sh
    // leaves it out, the tables' own file creates the same index.
    static const QRegularExpression indexOpening(QStringLiteral("^-- index: (.+)$"));
    // Captures the index name after CREATE, an optional sort direction and INDEX; "create desc
    // index ix_a on ..." gives IX_A once it is upper-cased.
    static const QRegularExpression created(QStringLiteral("^CREATE\\s+(?:(?:ASC|ASCENDING|DESC|DESCENDING)\\s+)?INDEX\\s+(\\w+)\\s"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Highest numbered step seen. It starts at 1, so index steps in a script with no numbered step
    // get version 1.
    int highest = 1;
    QList<Step> list;
    bool inStep = false;
    QStringList lines;
    // A statement may span several lines. Its lines gather in lines until one of them ends with
    // ";".
    for (QString line : text.split(QLatin1Char('\n'))) {
        // A CRLF file leaves a trailing \r after splitting on \n. Without this chop, the caption
        // and the statement would keep it.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QRegularExpressionMatch m = opening.match(line);
        if (m.hasMatch()) {
            highest = qMax(highest, m.captured(1).toInt());
            // The fields follow Step's order: description, statement, columns, version, index.
            list.append({m.captured(2), QString(), {}, m.captured(1).toInt(), QString()});
            inStep = true;
            lines.clear();
            continue;
        }
        const QRegularExpressionMatch ix = indexOpening.match(line);
        if (ix.hasMatch()) {
            // A version of -1 marks an index step until the loop at the end gives it one.
            list.append({ix.captured(1), QString(), {}, -1, QString()});   // the version comes at the end
            inStep = true;
            lines.clear();
            continue;
        }
        // Text before the first opening or after a step's ";" is skipped, and so are comment and
        // blank lines inside a step.
        if (!inStep || line.startsWith(QLatin1String("--")) || line.trimmed().isEmpty())
            continue;
        lines << line;
        const QRegularExpressionMatch c = added.match(line);
        // list.last() is the step opened most recently, which always exists while inStep is true.
        if (c.hasMatch())
            list.last().columns << c.captured(1).toUpper();
        const QRegularExpressionMatch ci = created.match(line);
        if (ci.hasMatch())
            list.last().index = ci.captured(1).toUpper();
        // Example: "ADD FOO INTEGER;  " closes the step. The trailing blanks are chopped first, so
        // the next chop removes exactly the ";" and leaves "...ADD FOO INTEGER".
        if (line.trimmed().endsWith(QLatin1Char(';'))) {
            QString statement = lines.join(QLatin1Char('\n'));
            while (statement.endsWith(QLatin1Char(' ')) || statement.endsWith(QLatin1Char('\t')))
                statement.chop(1);
            statement.chop(1);   // the ";" belongs to the file, not to the statement
            list.last().statement = statement;
            // If a new opening comes before any ";", the earlier step keeps an empty statement.
            inStep = false;
        }
    }
    // Index steps take the highest step version in the file wherever they stand; steps 2 and 5
    // give an index step version 5.
    for (Step &step : list)
        if (step.version < 0)
            step.version = highest;
    return list;
}

// Parsed on the first call only. Later calls reuse the static list, including the missingIndexes
// check made at each login.
const QList<SchemaUpgrade::Step> &SchemaUpgrade::steps()
{
    // database/sql/02_upgrade_steps.sql, the file database/build.sh builds the database from,
    // embedded by the build
    static const QList<Step> list = [] {
        QFile f(QStringLiteral(":/database/02_upgrade_steps.sql"));
        // An unreadable resource yields an empty list. metadataPhase reports that as a failure
        // instead of upgrading nothing.
        if (!f.open(QIODevice::ReadOnly))
            return QList<Step>();
        return parseSteps(QString::fromUtf8(f.readAll()));
    }();
    return list;
}

QString SchemaUpgrade::codes(long code, int sqlCode) const
{
    // Both error codes are formatted with the default locale's digit grouping and joined by one
    // space.
    const QLocale loc;
    return loc.toString(qlonglong(code)) + QLatin1Char(' ') + loc.toString(qlonglong(sqlCode));
}

// True only when every named column exists in RUOLO; an empty list gives true. One prepared query
// is run again for each name and closed before the next, and the first absent column ends the
// check.
bool SchemaUpgrade::columnsPresent(const QStringList &columns)
{
    auto stmt = dm_->newStatement();
    fb::Statement &q = *stmt;
    q.prepare(QStringLiteral("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'RUOLO' "
                             "and trim(RDB$FIELD_NAME) = :NAME"));
    for (const QString &c : columns) {
        q.setParam(QStringLiteral("NAME"), c);
        q.execute();
        const bool present = q.fetch() && q.value(0).toInt() > 0;
        q.close();
        if (!present)
            return false;
    }
    return true;
}

// readValue gives a null value when no row comes back, so a non-null value means the index exists.
// The name arrives upper-cased by parseSteps.
bool SchemaUpgrade::indexPresent(Tdm *dm, const QString &name)
{
    return !dm->readValue(QStringLiteral("select 1 from RDB$INDICES where RDB$INDEX_NAME = :NAME"),
                          {{QStringLiteral("NAME"), name}})
                .isNull();
}

QStringList SchemaUpgrade::missingIndexes(Tdm *dm)
{
    QStringList missing;
    // Only index steps count. A database that already has every such index yields an empty list.
    for (const Step &s : steps())
        if (!s.index.isEmpty() && !indexPresent(dm, s.index))
            missing << s.index;
    return missing;
}

// Runs one step's statement on the main transaction and logs "=> OK", "=> OK*" (already applied)
// or "=> ERROR" with both codes. No fb::Error escapes, so the loop in metadataPhase always goes on
// to the next step.
void SchemaUpgrade::executeStep(const Step &step)
{
    try {
        dm_->executeImmediate(step.statement);
        log_(step.description + QStringLiteral(" => OK"));
    } catch (const fb::Error &e) {
        if (!e.isServerError())
            return;   // not the server's: no line, the error word untouched
        // The server says "unsuccessful metadata update" both for a column already there and for
        // a change it refused (a missing right): only the first counts as already applied.
        bool applied = false;
        if (e.code() == fb::isc::no_meta_update) {
            try {
                // Column steps are checked against RUOLO's fields and index steps against the
                // system index table. A check that itself fails counts as not applied.
                applied = step.index.isEmpty() ? columnsPresent(step.columns) : indexPresent(dm_, step.index);
            } catch (const fb::Error &) {
                applied = false;
            }
        }
        if (applied) {
            log_(step.description + QStringLiteral(" => OK*"));
        } else {
            // The remaining steps still run, but this nonzero word makes run() skip
            // documentsPhase.
            errorWord_ |= 1;
            log_(step.description + QStringLiteral(" => ERROR ") + codes(e.code(), e.sqlCode()));
        }
    }
}

void SchemaUpgrade::metadataPhase()
{
    log_(QString::fromLatin1(Stars));
    log_(QStringLiteral("* META DATI %1                        *").arg(1));
    log_(QString::fromLatin1(Stars));
    try {
        // An empty step list counts as a failure, not as nothing to do.
        if (steps().isEmpty())
            throw fb::Error::client(QStringLiteral("Passi di aggiornamento non disponibili"));
        for (const Step &s : steps())
            executeStep(s);
        // A single commit after all the steps, so their changes are committed together.
        dm_->commit();
    } catch (const fb::Error &e) {
        if (e.isServerError())
            log_(QStringLiteral("Codice Errore: ") + codes(e.code(), e.sqlCode()));
        // This point is reached only from the empty list or a failed commit, with the word at 0 or
        // 1 (the steps set only bit 1). It therefore always ends at 145.
        errorWord_ = quint16(errorWord_ | 1);
        errorWord_ = quint16(errorWord_ + 144);
        // Undoes whatever the steps left uncommitted; a second failure here is swallowed.
        dm_->quietRollback();
    }
}

// Changes data after the schema. A version 1 database gets its ENTI name prefixed, then the
// VERSIONI row of the current version is inserted or updated and committed. Any fb::Error sets bit
// 1 and rolls back everything since the last commit.
void SchemaUpgrade::documentsPhase()
{
    try {
        log_(QString());
        log_(QString::fromLatin1(Stars));
        log_(QStringLiteral("* AGGIORNAMENTO DOCUMENTI            *"));
        log_(QString::fromLatin1(Stars));
        // Opening and closing the template dataset reads that table under the new schema; a
        // failure lands in the catch below.
        dm_->IBttDocTemplate->open();
        dm_->IBttDocTemplate->close();

        auto stmt = dm_->newStatement();
        fb::Statement &q = *stmt;
        if (oldVersion_ == 1) {
            q.close();
            q.prepare(QStringLiteral("select ENTE_ID, ENTE_DENOMINAZIONE from ENTI"));
            q.execute();
            // Only the first ENTI row is looked at. Its id and name are read before close() so
            // that the same statement can be prepared again for the update.
            if (q.fetch()) {
                const QVariant id = q.value(0);
                const QString value = q.value(1).toString();
                q.close();
                // Example: "ABC" becomes "Comune di ABC". A blank name, or one that starts with
                // that prefix in any case after trimming, is left as it is.
                if (!value.trimmed().isEmpty() &&
                    !value.trimmed().toUpper().startsWith(QLatin1String("COMUNE DI"))) {
                    q.prepare(QStringLiteral("update ENTI set ENTE_DENOMINAZIONE = :DEN where ENTE_ID = :ID"));
                    q.setParam(QStringLiteral("DEN"), QStringLiteral("Comune di ") + value);
                    q.setParam(QStringLiteral("ID"), id);
                    q.execute();
                }
            }
            q.close();
        }

        q.close();
        q.prepare(QStringLiteral("select count(*) from VERSIONI where VERSIONE_ID = :V"));
        q.setParam(QStringLiteral("V"), Tdm::SchemaVersion);
        q.execute();
        // An existing row for this version is updated, otherwise one is inserted; the log line
        // marks the update with OK*.
        const bool exists = q.fetch() && q.value(0).toInt() > 0;
        q.close();
        // The one :V value sets the new id and also picks the row to update.
        q.prepare(exists ? QStringLiteral("update VERSIONI set VERSIONE_ID = :V, COMMENTO = :C, DATA = :D "
                                          "where VERSIONE_ID = :V")
                         : QStringLiteral("insert into VERSIONI (VERSIONE_ID, COMMENTO, DATA) values (:V, :C, :D)"));
        q.setParam(QStringLiteral("V"), Tdm::SchemaVersion);
        q.setParam(QStringLiteral("C"), QStringLiteral("Versione %1").arg(Tdm::SchemaVersion));
        q.setParam(QStringLiteral("D"), QDate::currentDate());
        q.execute();
        log_(exists ? QStringLiteral("Impostazione Versione DataBase => OK*")
                    : QStringLiteral("Impostazione Versione DataBase => OK"));
        dm_->commit();
    } catch (const fb::Error &) {
        errorWord_ |= 1;
        dm_->quietRollback();
    }
}

// Returns the error word. It is 0 on success, 1 after a failed opening commit, step or document
// phase, and 145 after a failed metadata phase.
quint16 SchemaUpgrade::run()
{
    // The busy cursor lasts for the whole run and is restored when the scope ends.
    BusyCursor cursor;
    // 1.
    try {
        // A version that cannot be read counts as 0, so the ENTI renaming kept for version 1 does
        // not run.
        oldVersion_ = dm_->GetSchemaVersion();
    } catch (const fb::Error &) {
        oldVersion_ = 0;
    }
    errorWord_ = 0;
    // 2.
    log_(QStringLiteral("Inizio aggiornamento alle ore ") + now() + QStringLiteral(" ..."));
    try {
        // Commits what the session had pending, so the upgrade starts from a clean transaction. If
        // this fails, both phases are skipped.
        dm_->commit();
    } catch (const fb::Error &) {
        errorWord_ |= 1;
    }
    // 3. and 4.
    if (errorWord_ == 0)
        metadataPhase();
    if (errorWord_ == 0) {
        // 5.
        log_(QString::fromLatin1(Stars));
        log_(QStringLiteral("*           RUOLI & PRIVILEGI        *"));
        log_(QString::fromLatin1(Stars));
        // Optional hook that lets the dialog redraw before the document phase.
        if (repaint)
            repaint();
        // 6.
        documentsPhase();
    }
    // 7.
    if (errorWord_ != 0) {
        // Either outcome ends with a box through the Tdm's prompter; the word itself reaches only
        // the log.
        log_(QStringLiteral("Errore durante l'aggiornamento (Codice Errore=%1).").arg(errorWord_));
        dm_->platformBox(QStringLiteral("Avviso"), QStringLiteral("Errore durante l'aggiornamento."),
                         PromptMessage::Icon::Error);
    } else {
        log_(QStringLiteral("Fine aggiornamento alle ore ") + now());
        log_(QStringLiteral("Aggiornamento eseguito con successo."));
        dm_->platformBox(QStringLiteral("Avviso"),
                         QStringLiteral("Aggiornamento del database alla versione %1\reseguito con successo.")
                             .arg(Tdm::SchemaVersion),
                         PromptMessage::Icon::Information);
    }
    return errorWord_;
}
