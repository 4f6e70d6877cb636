#include "cadastreload.h"

#include "core/cadastrerecord.h"
#include "core/importline.h"
#include "data/busycursor.h"
#include "data/tdm.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <limits>
#include <memory>
#include <optional>

namespace cadastre {

namespace {

// How often the counter moves and Stop is asked: every this many lines, or sooner when this much
// time has gone by.
constexpr int ReportEveryLines = 100;
constexpr qint64 ReportEveryMs = 50;

// The archive's tables with their keys and generators, in the order the emptying goes through
// them; the unit's first.
struct Archive {
    const char *table;
    const char *key;
    const char *generator;
};
constexpr std::array<Archive, 4> ArchiveTables{{{"UIU", "ID_UIU", "GEN_UIU_ID"},
                                                {"IDENTIF", "ID_IDENTIF", "GEN_IDENTIF_ID"},
                                                {"INDIRIZZI", "ID_INDIRIZZO", "GEN_INDIRIZZI_ID"},
                                                {"INTESTATI", "ID_INTESTATI", "GEN_INTESTATI_ID"}}};

int clampToInt(qint64 v) { return int(qMin<qint64>(v, std::numeric_limits<int>::max())); }

// The rows of an emptying load, in its transaction, numbered from 1 as they were drawn: each key
// less its generator's value before the run (before, in the order of ArchiveTables), the units'
// keys in the other tables too. When the new keys could meet keys not yet renumbered, through
// negative keys. Answers how many keys each generator gave the run.
std::array<qint64, 4> renumberFromOne(Tdm &dm, const std::array<qint64, 4> &before)
{
    std::array<qint64, 4> drawn{};
    for (size_t i = 0; i < ArchiveTables.size(); ++i)
        drawn[i] = dm.readValue(QStringLiteral("select gen_id(%1, 0) from RDB$DATABASE")
                                    .arg(QLatin1String(ArchiveTables[i].generator)))
                       .toLongLong() -
                   before[i];
    const QString unitKey = QLatin1String(ArchiveTables[0].key);
    for (size_t i = 0; i < ArchiveTables.size(); ++i) {
        const Archive &a = ArchiveTables[i];
        const QString table = QLatin1String(a.table), key = QLatin1String(a.key);
        const qint64 unitShift = i > 0 ? before[0] : 0;
        if (before[i] == 0 && unitShift == 0)
            continue;   // drawn from 1 already
        // old keys run up to before[i], the new ones from before[i] + 1: less before[i], they
        // land on keys of this run still to be renumbered only when it drew more than that
        const bool twoSteps = before[i] > 0 && drawn[i] > before[i];
        QString shift = QStringLiteral("update %1 set %2 = %2 - %3").arg(table, key).arg(before[i]);
        if (twoSteps)
            shift = QStringLiteral("update %1 set %2 = %3 - %2").arg(table, key).arg(before[i]);
        if (unitShift != 0)
            shift += QStringLiteral(", %1 = %1 - %2").arg(unitKey).arg(unitShift);
        dm.execute(shift);
        if (twoSteps)
            dm.execute(QStringLiteral("update %1 set %2 = -%2").arg(table, key));
    }
    return drawn;
}

// After the commit of an emptying load: each generator where a run from 0 would have left it.
// Until then it stands above every key; a failure here leaves it there, which costs nothing but
// numbers.
void setGeneratorsBack(Tdm &dm, const std::array<qint64, 4> &drawn)
{
    try {
        for (size_t i = 0; i < ArchiveTables.size(); ++i)
            dm.execute(QStringLiteral("SET GENERATOR %1 TO %2").arg(QLatin1String(ArchiveTables[i].generator)).arg(drawn[i]));
        dm.commit();
    } catch (const fb::Error &) {
        dm.quietRollback();
    }
}

// Paces the counter and the question of Stop: never per line.
class Pacer {
public:
    explicit Pacer(Progress *p) : p_(p) { timer_.start(); }
    // After each line; answers true when a stop was asked. showValue: setValue(line) too.
    bool tick(qint64 line, bool showValue = true)
    {
        if (!p_)
            return false;
        if (++since_ < ReportEveryLines && timer_.elapsed() < ReportEveryMs)
            return false;
        return report(line, showValue);
    }
    bool report(qint64 line, bool showValue = true)
    {
        since_ = 0;
        timer_.restart();
        if (!p_)
            return false;
        if (showValue)
            p_->setValue(clampToInt(line));
        return p_->stopRequested();
    }

private:
    Progress *p_;
    QElapsedTimer timer_;
    int since_ = 0;
};

// The municipality's cadastral code as the data module holds it: the municipality row of its
// dataset when it is open (with what is being typed there), else the row in the database.
QString enteCode(Tdm &dm)
{
    Dataset *ente = dm.IBttEnti;
    if (ente && ente->isOpen() && !ente->isEmpty())
        return ente->value(QStringLiteral("ENTE_CODICE")).toString();
    return dm.readValue(QStringLiteral("select first 1 ENTE_CODICE from ENTI order by ENTE_ID")).toString();
}

// A table's bulk writer and the lines whose rows it still holds for its next batch.
struct Sink {
    std::unique_ptr<BulkInsert> writer;
    fb::Row row;                  // the record's columns, then ID_UIU
    QVector<qint64> pending;      // lines of the rows queued
    qint64 written = 0;

    void add(const QVector<QVariant> &values, const QVariant &unit, qint64 line)
    {
        const int n = int(values.size());
        for (int i = 0; i < n; ++i)
            row[i] = values[i];
        row[n] = unit;
        pending << line;
        writer->add(row);
        ++written;
        if (writer->queued() == 0)
            pending.clear();
    }
    void flush()
    {
        writer->flush();
        pending.clear();
    }
};

const char *const NothingLoadedText = "\rNessun dato è stato importato: l'archivio catasto è rimasto com'era.";

QString failureMessage(const Outcome &out)
{
    // a stop the user asked for is no error: said as it is, without the line it came at
    if (out.kind == Outcome::Kind::Stopped) {
        const qsizetype note = out.reason.indexOf(QLatin1Char('\r'));   // the counters not put back
        return QString::fromUtf8(StoppedText) + (note < 0 ? QString() : out.reason.mid(note));
    }
    QString s = QString::fromUtf8(FailedText);
    if (out.line > 0)
        s += QStringLiteral("\rRiga %1: %2").arg(out.line).arg(out.reason);
    else if (!out.reason.isEmpty())
        s += QLatin1Char('\r') + out.reason;
    return s + QString::fromUtf8(NothingLoadedText);
}

QString doneMessage(const Outcome &out)
{
    QString s = QStringLiteral("Importazione dell'archivio catasto terminata: %1 righe lette.\r"
                               "Unità immobiliari: %2\rIdentificativi catastali: %3\rIndirizzi: %4\rIntestatari: %5")
                    .arg(out.lines)
                    .arg(out.units)
                    .arg(out.identifiers)
                    .arg(out.addresses)
                    .arg(out.holders);
    if (out.skipped > 0)
        s += QStringLiteral("\rRecord precedenti la prima unità immobiliare, non importati: %1").arg(out.skipped);
    return s;
}

}  // namespace

QString progressText(qint64 line, qint64 lines)
{
    return QStringLiteral("Lettura %1 di %2").arg(line).arg(lines);
}

Outcome loadArchive(Tdm &dm, const QString &file, bool emptyFirst, Progress *progress)
{
    Outcome out;
    auto refuse = [&](Outcome::Kind kind, const char *text) {
        if (progress)
            progress->reset();
        out.kind = kind;
        dm.ShowWarning(QString::fromUtf8(text));
        return out;
    };
    auto failEarly = [&](Outcome::Kind kind, const QString &reason) {
        if (progress)
            progress->reset();
        out.kind = kind;
        out.reason = reason;
        dm.ShowWarning(failureMessage(out));
        return out;
    };

    // 1. The municipality's code.
    QString code;
    try {
        code = enteCode(dm);
    } catch (const fb::Error &e) {
        return failEarly(Outcome::Kind::Failed, e.message());
    }
    if (code.size() != 4)
        return refuse(Outcome::Kind::EnteCodeInvalid, EnteCodeText);
    // 2. The file.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return refuse(Outcome::Kind::NoFile, NoFileText);

    // 3. The first pass: the lines counted, the first one kept for its code. Nothing of the
    // file stays in memory but the line being read.
    QByteArray firstLine;
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return failEarly(Outcome::Kind::Failed,
                             QStringLiteral("Il file %1 non può essere letto: %2").arg(file, f.errorString()));
        if (progress)
            progress->setMaximum(0);
        BusyCursor hourglass(BusyCursor::Kind::Hourglass);
        importing::LineReader reader(f);
        QByteArray line;
        Pacer pacer(progress);
        while (reader.next(line)) {
            if (reader.lineNumber() == 1)
                firstLine = line;
            if (pacer.tick(reader.lineNumber(), false)) {
                out.kind = Outcome::Kind::Stopped;
                out.lines = reader.lineNumber();
                out.reason = QStringLiteral("Importazione interrotta dall'Utente durante la lettura del file: "
                                            "l'archivio non è stato modificato.");
                if (progress)
                    progress->reset();
                dm.ShowWarning(failureMessage(out));
                return out;
            }
        }
        if (reader.failed())
            return failEarly(Outcome::Kind::Failed, QStringLiteral("Lettura del file %1 non riuscita dopo la riga %2: %3")
                                                        .arg(file)
                                                        .arg(reader.lineNumber())
                                                        .arg(reader.errorString()));
        out.lines = reader.lineNumber();
    }
    // 4. and 5.
    if (out.lines < 2)
        return refuse(Outcome::Kind::NoData, NoDataText);
    if (importing::decodeField(QByteArrayView(firstLine).first(qMin<qsizetype>(4, firstLine.size()))) != code)
        return refuse(Outcome::Kind::OtherEnte, OtherEnteText);
    firstLine = QByteArray();

    // The generators as they stand before the run: what the run draws is not undone by a roll
    // back, so a run that empties the archive and does not commit puts them back itself.
    std::array<qint64, 4> generators{};
    try {
        if (emptyFirst)
            for (size_t i = 0; i < ArchiveTables.size(); ++i)
                generators[i] = dm.readValue(QStringLiteral("select gen_id(%1, 0) from RDB$DATABASE")
                                                 .arg(QLatin1String(ArchiveTables[i].generator)))
                                    .toLongLong();
    } catch (const fb::Error &e) {
        return failEarly(Outcome::Kind::Failed, e.message());
    }

    // The way out of a failure or a stop: everything since the commit below goes, and the
    // generators come back.
    auto undo = [&](Outcome::Kind kind) {
        out.kind = kind;
        out.units = out.identifiers = out.addresses = out.holders = 0;
        dm.quietRollback();
        if (emptyFirst) {
            try {
                for (size_t i = 0; i < ArchiveTables.size(); ++i)
                    dm.execute(QStringLiteral("SET GENERATOR %1 TO %2")
                                   .arg(QLatin1String(ArchiveTables[i].generator))
                                   .arg(generators[i]));
                dm.commit();
            } catch (const fb::Error &e) {
                dm.quietRollback();
                out.reason += QStringLiteral("\rI contatori dell'archivio catasto non sono stati ripristinati: %1")
                                  .arg(e.message());
            }
        }
        if (progress)
            progress->reset();
        dm.ShowWarning(failureMessage(out));
        return out;
    };

    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return failEarly(Outcome::Kind::Failed,
                         QStringLiteral("Il file %1 non può essere letto: %2").arg(file, f.errorString()));
    BusyCursor hourglass(BusyCursor::Kind::Hourglass);
    if (progress)
        progress->setMaximum(clampToInt(out.lines));

    Sink *current = nullptr;   // the writer being given a row, for a fault in its batch
    qint64 lineNo = 0;
    qint64 skipped = 0;
    try {
        // 6. What went before is committed; the unit of work starts here.
        dm.commit();
        // 7. An emptied archive's keys start again from 1. A generator set back is set back for
        // everybody at once, whatever becomes of the transaction: had the process ended before
        // the commit, the old rows would stand above their generators. So the new rows take
        // keys above the old ones, are numbered from 1 just before the commit (renumberFromOne),
        // and the generators go back once they are committed (setGeneratorsBack).
        if (emptyFirst) {
            BusyCursor cursor(BusyCursor::Kind::DatabaseWait);
            for (const Archive &a : ArchiveTables)
                dm.execute(QStringLiteral("DELETE from %1").arg(QLatin1String(a.table)));
        }

        // The unit's key is drawn as its row goes in and comes back for the rows that follow it;
        // the other tables take theirs from their generators in the bulk writers.
        RecordReader records;
        for (Table t : {Table::Unit, Table::Identifier, Table::Address, Table::Holder})
            records.setWidths(t, dm.columnWidths(tableName(t)));
        const QStringList &unitColumns = columns(Table::Unit);
        QStringList markers;
        for (int i = 0; i < unitColumns.size(); ++i)
            markers << QStringLiteral("?");
        auto unitInsert = dm.newStatement();
        unitInsert->prepare(QStringLiteral("insert into UIU (ID_UIU, %1) values (GEN_ID(GEN_UIU_ID, 1), %2) returning ID_UIU")
                                .arg(unitColumns.join(QLatin1String(", ")), markers.join(QLatin1String(", "))),
                            fb::Statement::Markers::AsWritten);
        auto sink = [&](Table t) {
            QStringList cols = columns(t);
            cols << QStringLiteral("ID_UIU");
            Sink s;
            s.writer = dm.bulkInsert(tableName(t), cols);
            s.row = fb::Row(cols.size());
            return s;
        };
        Sink identifiers = sink(Table::Identifier), addresses = sink(Table::Address), holders = sink(Table::Holder);

        // 8. Every line, the first included.
        importing::LineReader reader(f);
        QByteArray line;
        Pacer pacer(progress);
        QVariant unit;   // the key of the last unit written; records before the first are skipped
        while (reader.next(line)) {
            lineNo = reader.lineNumber();
            const Record &r = records.read(line);
            switch (r.kind) {
            case Record::Kind::Fault:
                out.line = lineNo;
                out.reason = r.reason;
                return undo(Outcome::Kind::Failed);
            case Record::Kind::Unit: {
                const QVector<QVariant> &values = r.rows.at(0);
                for (int i = 0; i < values.size(); ++i)
                    unitInsert->setParam(i, values[i]);
                current = nullptr;
                unitInsert->execute();
                unit = unitInsert->value(0);
                ++out.units;
                break;
            }
            case Record::Kind::Identifiers:
            case Record::Kind::Addresses:
            case Record::Kind::Person:
            case Record::Kind::Company: {
                if (unit.isNull()) {
                    ++skipped;
                    break;
                }
                current = r.kind == Record::Kind::Identifiers ? &identifiers
                          : r.kind == Record::Kind::Addresses ? &addresses
                                                              : &holders;
                for (int i = 0; i < r.rowCount; ++i)
                    current->add(r.rows.at(i), unit, lineNo);
                break;
            }
            case Record::Kind::Ignored:
                break;
            }
            if (pacer.tick(lineNo)) {
                out.line = lineNo;
                out.reason = QStringLiteral("Importazione interrotta dall'Utente: l'archivio catasto è rimasto com'era.");
                return undo(Outcome::Kind::Stopped);
            }
        }
        if (reader.failed()) {
            out.reason = QStringLiteral("Lettura del file %1 non riuscita dopo la riga %2: %3")
                             .arg(file)
                             .arg(reader.lineNumber())
                             .arg(reader.errorString());
            return undo(Outcome::Kind::Failed);
        }
        if (reader.lineNumber() != out.lines) {
            out.reason = QStringLiteral("Il file %1 è cambiato durante l'importazione: %2 righe contate, %3 lette")
                             .arg(file)
                             .arg(out.lines)
                             .arg(reader.lineNumber());
            return undo(Outcome::Kind::Failed);
        }
        lineNo = 0;
        for (Sink *s : {&identifiers, &addresses, &holders}) {
            current = s;
            s->flush();
        }
        current = nullptr;
        if (pacer.report(out.lines)) {
            out.reason = QStringLiteral("Importazione interrotta dall'Utente: l'archivio catasto è rimasto com'era.");
            return undo(Outcome::Kind::Stopped);
        }
        out.identifiers = identifiers.written;
        out.addresses = addresses.written;
        out.holders = holders.written;
        std::array<qint64, 4> drawn{};
        if (emptyFirst)
            drawn = renumberFromOne(dm, generators);
        // 9.
        dm.commit();
        if (emptyFirst)
            setGeneratorsBack(dm, drawn);
    } catch (const fb::Error &e) {
        out.reason = e.message();
        out.line = lineNo;
        if (current && !current->pending.isEmpty()) {
            const QVector<qint64> &lines = current->pending;
            out.line = lines.first();
            if (lines.size() > 1)
                out.reason = QStringLiteral("una delle righe da %1 a %2 non è stata accettata dal database: %3")
                                 .arg(lines.first())
                                 .arg(lines.last())
                                 .arg(e.message());
        }
        return undo(Outcome::Kind::Failed);
    }
    out.skipped = skipped;
    out.kind = Outcome::Kind::Loaded;
    if (progress)
        progress->reset();
    dm.ShowInfo(doneMessage(out));
    return out;
}

}  // namespace cadastre
