#include "importer.h"

#include "core/importline.h"
#include "core/progress.h"
#include "core/wincp.h"
#include "data/busycursor.h"
#include "data/tdm.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <limits>
#include <memory>

namespace importing {

namespace {

const char *const SchemaNotFoundText = "Schema non trovato";
const char *const SchemaEmptyText = "Lo schema selezionato è vuoto";
const char *const DoneText = "Importazione dati terminata";
const char *const NothingImportedText =
    "\rNessun record è stato importato: il file è vuoto o nessuna sua riga corrisponde al filtro dello schema.";
const char *const NotDateText = "non è una data valida";
const char *const NotNumberText = "non è un numero intero";

// The placeholder at position 0 of a delimited line's values.
const char *const Placeholder = "inizio";

// How often the counter is shown and Stop is asked: every this many lines, or sooner when this
// much time has gone by.
constexpr int ReportEveryLines = 100;
constexpr qint64 ReportEveryMs = 50;

enum class ColumnKind { Text, Date, Integer };

ColumnKind kindOf(const QString &column)
{
    if (column == QLatin1String("OCC_DATA_INIZIO") || column == QLatin1String("OCC_DATA_FINE"))
        return ColumnKind::Date;
    if (column == QLatin1String("OCC_PERSONA"))
        return ColumnKind::Integer;
    return ColumnKind::Text;
}

// The characters Windows-1252 holds above 0x7F outside Latin-1's 0xA0-0xFF: those its bytes
// 0x80-0x9F decode to. The five bytes it leaves undefined decode to characters the database's
// code page cannot take ("Cannot transliterate character between character sets").
const QSet<char16_t> &windowsHighCharacters()
{
    static const QSet<char16_t> set = [] {
        QSet<char16_t> s;
        for (int b = 0x80; b <= 0x9F; ++b) {
            const QString c = wincp::decode(QByteArray(1, char(b)));
            if (c.size() == 1 && c.at(0).unicode() > 0xFF && c.at(0).unicode() != 0xFFFD)
                s.insert(c.at(0).unicode());
        }
        return s;
    }();
    return set;
}

// The first character of text that the database's Windows-1252 cannot hold, or -1.
qsizetype unstorableCharacter(const QString &text)
{
    const QChar *p = text.constData();
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t u = p[i].unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
            continue;
        if (!windowsHighCharacters().contains(u))
            return i;
    }
    return -1;
}

QString unstorableReason(QChar c)
{
    const ushort u = c.unicode();
    if (u >= 0x80 && u <= 0x9F)
        return QStringLiteral("contiene il carattere di codice %1 (0x%2), che la codifica Windows-1252 non definisce e il "
                              "database non può memorizzare")
            .arg(u)
            .arg(u, 2, 16, QLatin1Char('0'));
    return QStringLiteral("contiene un carattere (U+%1) che il database non può memorizzare")
        .arg(u, 4, 16, QLatin1Char('0'));
}

int digitsAt(const QString &s, qsizetype from, qsizetype to, bool *ok)
{
    int v = 0;
    for (qsizetype i = from; i < to; ++i) {
        const char16_t c = s.at(i).unicode();
        if (c < '0' || c > '9') {
            *ok = false;
            return 0;
        }
        v = v * 10 + (c - '0');
    }
    *ok = to > from;
    return v;
}

// An Italian date as text: d/M/yyyy, d-M-yyyy, d.M.yyyy (one separator throughout), or
// yyyy-MM-dd. Anything else, an empty text included, is no date.
QDate italianDate(const QString &text)
{
    const qsizetype n = text.size();
    if (n == 10 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')) {
        bool a, b, c;
        const int y = digitsAt(text, 0, 4, &a), m = digitsAt(text, 5, 7, &b), d = digitsAt(text, 8, 10, &c);
        if (a && b && c)
            return QDate(y, m, d);   // invalid when it is no calendar date
    }
    qsizetype s1 = -1;
    for (qsizetype i = 0; i < n && i < 3; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.')) {
            s1 = i;
            break;
        }
    }
    if (s1 < 1)
        return QDate();
    const qsizetype s2 = text.indexOf(text.at(s1), s1 + 1);
    if (s2 < s1 + 2 || s2 > s1 + 3 || n - s2 - 1 != 4)
        return QDate();
    bool a, b, c;
    const int d = digitsAt(text, 0, s1, &a), m = digitsAt(text, s1 + 1, s2, &b), y = digitsAt(text, s2 + 1, n, &c);
    if (!(a && b && c))
        return QDate();
    return QDate(y, m, d);
}

// A whole number as text: an optional sign and digits, within 32 bits.
std::optional<int> wholeNumber(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i == n)
        return std::nullopt;
    qint64 v = 0;
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
        if (v > qint64(2147483648LL))
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > 2147483647LL || v < -2147483648LL)
        return std::nullopt;
    return int(v);
}

QString shortDate(const QDate &d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

// One target column of the schema as the rows carry it.
struct Target {
    QString column;
    ColumnKind kind = ColumnKind::Text;
    int width = 0;   // characters, text columns; 0: not known, nothing cut
};

// One field of the schema, resolved once.
struct Field {
    int ordine = 0, inizio = 0, lunghezza = 0;
    QString format;
    int slot = 0;   // its column's place in the row
};

// The schema as an import reads it, once, at the start.
struct Plan {
    Layout layout = Layout::Other;
    char separator = 0;
    LineFilter filter;
    QVector<Field> fields;
    QVector<Target> targets;   // distinct, in the order of their first field
    // The normalisation applied to each row as it is made: the slots of the kind of subject,
    // of the company's columns and of the person's names (-1 where the schema has none).
    int personSlot = -1;
    QVector<int> companySlots, nameSlots;
    std::optional<QString> refused;   // a field whose column the import cannot fill
};

// The value a converted field gives its column, or the reason the column cannot take it.
// The import and the check both go through here, so they cannot disagree.
bool columnValue(const QVariant &converted, const Target &t, QVariant &out, QString &reason)
{
    if (converted.isNull()) {   // a date format that found no date
        out = QVariant();
        return true;
    }
    const bool isDate = converted.typeId() == QMetaType::QDate;
    switch (t.kind) {
    case ColumnKind::Text: {
        QString s = isDate ? shortDate(converted.toDate()) : converted.toString();
        if (t.width > 0 && s.size() > t.width)
            s.truncate(t.width);
        const qsizetype bad = unstorableCharacter(s);
        if (bad >= 0) {
            reason = unstorableReason(s.at(bad));
            return false;
        }
        out = s.isEmpty() ? QVariant() : QVariant(s);
        return true;
    }
    case ColumnKind::Date: {
        if (isDate) {
            out = converted;
            return true;
        }
        const QDate d = italianDate(converted.toString());
        if (!d.isValid()) {
            reason = QString::fromUtf8(NotDateText);
            return false;
        }
        out = d;
        return true;
    }
    case ColumnKind::Integer: {
        if (!isDate)
            if (const auto v = wholeNumber(converted.toString())) {
                out = *v;
                return true;
            }
        reason = QString::fromUtf8(NotNumberText);
        return false;
    }
    }
    return false;
}

// What one line of the file gives: the values of the row in the order of the plan's targets,
// normalised as the statements after the import would leave them, and the line's first fault
// (the other fields still fill the row, for a preview). A layout that is neither of the two
// gives no record.
struct LineResult {
    bool record = false;
    std::optional<LineFault> fault;
};

LineResult decideLine(const Plan &plan, QByteArrayView line, qint64 lineNo, fb::Row &row,
                      QVector<QByteArrayView> &scratch)
{
    LineResult r;
    for (QVariant &v : row)
        v = QVariant();
    if (plan.layout == Layout::Other)
        return r;
    r.record = true;
    if (plan.layout == Layout::Delimited)
        splitDelimited(line, plan.separator, scratch);
    static const QByteArrayView placeholder(Placeholder);
    QString reason;
    for (const Field &f : plan.fields) {
        QByteArrayView bytes;
        if (plan.layout == Layout::Delimited) {
            if (f.ordine < 0 || f.ordine > scratch.size())
                continue;
            bytes = f.ordine == 0 ? placeholder : scratch.at(f.ordine - 1);
        } else {
            const auto cut = fixedField(line, f.inizio, f.lunghezza);
            if (!cut)
                continue;
            bytes = *cut;
        }
        const QString text = decodeField(bytes);
        const Target &t = plan.targets.at(f.slot);
        QVariant value;
        if (columnValue(convertValue(text, f.format), t, value, reason))
            row[f.slot] = value;
        else if (!r.fault)
            r.fault = LineFault{lineNo, t.column, text, reason};
    }
    // What the normalisation after the import would do to the record, done now.
    if (plan.personSlot >= 0 && !row[plan.personSlot].isNull())
        for (int slot : row[plan.personSlot].toInt() == 1 ? plan.companySlots : plan.nameSlots)
            row[slot] = QVariant();
    return r;
}

// The schema by key, as the import reads it; nothing when there is no such schema. With no
// fields, the plan's field list is empty.
std::optional<Plan> readPlan(Tdm &dm, int schemaId)
{
    const Tdm::Params key{{QStringLiteral("ID"), schemaId}};
    std::optional<Plan> plan;
    dm.forEachRow(QStringLiteral("select TIPO, SEPCHAR, FILTRO from SPEC_IMPORT where (ID_SPEC_IMPORT = :ID)"), key,
                  [&](const fb::Statement &q) {
                      plan.emplace();
                      plan->layout = layoutOf(q.value(0).toString());
                      const QByteArray sep = wincp::encode(q.value(1).toString().left(1));
                      plan->separator = sep.isEmpty() ? '\0' : sep.at(0);
                      plan->filter = LineFilter(q.value(2).toString());
                      return false;
                  });
    if (!plan)
        return plan;
    QHash<QString, QString> offered;   // upper case -> the column
    for (const Choice &c : targetColumns())
        offered.insert(QString::fromLatin1(c.stored), QString::fromLatin1(c.stored));
    const QHash<QString, int> widths = dm.columnWidths(QStringLiteral("RUOLO"));
    // The fields in the order the database gives them: a later field of the same column
    // replaces what an earlier one set.
    dm.forEachRow(QStringLiteral("select * from SPEC_IMPORT_ITEM where (ID_SPEC_IMPORT = :ID)"), key,
                  [&](const fb::Statement &q) {
                      Field f;
                      f.ordine = q.value(QStringLiteral("ORDINE")).toInt();
                      f.inizio = q.value(QStringLiteral("INIZIO")).toInt();
                      f.lunghezza = q.value(QStringLiteral("LUNGHEZZA")).toInt();
                      f.format = q.value(QStringLiteral("FORMATO")).toString();
                      const QString named = q.value(QStringLiteral("NOME_CAMPO")).toString();
                      const QString column = offered.value(named.toUpper());
                      if (column.isEmpty() && !plan->refused)
                          plan->refused = named;
                      int slot = -1;
                      for (int i = 0; i < plan->targets.size(); ++i)
                          if (plan->targets[i].column == column)
                              slot = i;
                      if (slot < 0) {
                          slot = int(plan->targets.size());
                          plan->targets.append({column, kindOf(column), widths.value(column, 0)});
                      }
                      f.slot = slot;
                      plan->fields.append(f);
                      return true;
                  });
    for (int i = 0; i < plan->targets.size(); ++i) {
        const QString &c = plan->targets[i].column;
        if (c == QLatin1String("OCC_PERSONA"))
            plan->personSlot = i;
        else if (c == QLatin1String("OCC_RAGSOC") || c == QLatin1String("OCC_COMUNE_SEDE") || c == QLatin1String("OCC_PROV_SEDE"))
            plan->companySlots << i;
        else if (c == QLatin1String("OCC_COGNOME") || c == QLatin1String("OCC_NOME"))
            plan->nameSlots << i;
    }
    return plan;
}

QString refusedText(const QString &named)
{
    return QStringLiteral("Il campo \"%1\" dello schema non è uno dei dati che l'importazione può riempire: "
                          "correggere lo schema.")
        .arg(named);
}

QString fileMissingText(const QString &file)
{
    return QStringLiteral("File ") + file + QStringLiteral(" not trovato");
}

// Paces the counter and the question of Stop: never per line.
class Pacer {
public:
    explicit Pacer(Progress *p) : p_(p)
    {
        if (p_)
            p_->setMaximum(0);
        timer_.start();
    }
    // After each line counted; answers true when a stop was asked.
    bool tick(qint64 count)
    {
        if (!p_)
            return false;
        if (++since_ < ReportEveryLines && timer_.elapsed() < ReportEveryMs)
            return false;
        return report(count);
    }
    bool report(qint64 count)
    {
        since_ = 0;
        timer_.restart();
        if (!p_)
            return false;
        p_->setValue(int(qMin<qint64>(count, std::numeric_limits<int>::max())));
        return p_->stopRequested();
    }

private:
    Progress *p_;
    QElapsedTimer timer_;
    int since_ = 0;
};

// A database fault while the rows of some lines were being written.
LineFault batchFault(const QVector<qint64> &lines, const QString &reason)
{
    LineFault f;
    f.line = lines.isEmpty() ? 0 : lines.first();
    f.reason = reason;
    if (lines.size() > 1)
        f.reason = QStringLiteral("una delle righe da %1 a %2 non è stata accettata dal database: %3")
                       .arg(lines.first())
                       .arg(lines.last())
                       .arg(reason);
    return f;
}

QString storedText(const QVariant &v)
{
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::QDate)
        return shortDate(v.toDate());
    return v.toString();
}

// Where the unit of work writes: the session's transaction, or one of its own.
class Work {
public:
    Work(Tdm &dm, bool own) : dm_(dm), wantOwn_(own) {}
    // After the session's commit: the unit of work starts here.
    void begin()
    {
        if (wantOwn_)
            own_ = dm_.newWriteTransaction();
    }
    int execute(const QString &sql, const Tdm::Params &params = {})
    {
        if (!own_)
            return dm_.execute(sql, params);
        auto q = dm_.newStatement(*own_);
        q->prepare(sql);
        for (const auto &p : params)
            q->setParam(p.first, p.second);
        q->execute();
        return q->affectedRows();
    }
    std::unique_ptr<BulkInsert> writer(const QStringList &columns)
    {
        return own_ ? dm_.bulkInsert(QStringLiteral("RUOLO"), columns, *own_) : dm_.bulkInsert(QStringLiteral("RUOLO"), columns);
    }
    // The two statements over the whole roll: natural persons lose the company's columns, other
    // subjects their surname and name. A record that holds none of them already is left alone:
    // the outcome is the same, and a large import (normalised as it is written) is not written
    // a second time.
    void normalise()
    {
        execute(QStringLiteral("update RUOLO set OCC_RAGSOC=NULL,OCC_COMUNE_SEDE=NULL,OCC_PROV_SEDE=NULL WHERE OCC_PERSONA=1 "
                               "and (OCC_RAGSOC is not null or OCC_COMUNE_SEDE is not null or OCC_PROV_SEDE is not null)"));
        execute(QStringLiteral("update RUOLO set OCC_COGNOME=NULL,OCC_NOME=NULL WHERE (OCC_PERSONA <> 1) "
                               "and (OCC_COGNOME is not null or OCC_NOME is not null)"));
    }
    void commit()
    {
        if (own_)
            own_->commit();
        dm_.commit();
    }
    // Quiet: the failure that leads here is reported by the caller.
    void rollback()
    {
        if (own_) {
            try {
                if (own_->isActive())
                    own_->rollback();
            } catch (const fb::Error &) {
            }
        }
        dm_.quietRollback();
    }

private:
    Tdm &dm_;
    bool wantOwn_;
    std::unique_ptr<fb::Transaction> own_;
};

}  // namespace

const QList<Choice> &targetColumns()
{
    static const QList<Choice> list{
        {"OCC_CODICE_FISCALE", "Codice fiscale occupante"},
        {"OCC_COGNOME", "Cognome occupante"},
        {"OCC_NOME", "Nome occupante"},
        {"OCC_RAGSOC", "Denominazione ditta"},
        {"OCC_COMUNE_SEDE", "Comune sede ditta"},
        {"OCC_PROV_SEDE", "Provincia sede ditta"},
        {"TITOLO_OCCUPAZIONE", "Titolo dell'occupazione"},
        {"NATURA_OCCUPAZIONE", "Natura dell'occupazione"},
        {"OCC_DATA_INIZIO", "Data inizio occupazione"},
        {"OCC_DATA_FINE", "Data fine occupazione"},
        {"IMM_DEST_USO", "Destinazione d'uso immobile"},
        {"CAT_COD_COMUNE", "Codice cat. del comune"},
        {"CAT_TIPO_UNITA", "Tipo unità"},
        {"CAT_SEZIONE", "Sezione"},
        {"CAT_FOGLIO", "Foglio"},
        {"CAT_PARTICELLA", "Particella"},
        {"CAT_EST_PARTICELLA", "Estensione particella"},
        {"CAT_TIPO_PARTICELLA", "Tipo particella"},
        {"CAT_SUBALTERNO", "Subalterno"},
        {"INDIRIZZO", "Indirizzo"},
        {"NUM_CIVICO", "Numero civico"},
        {"INTERNO", "Interno"},
        {"SCALA", "Scala"},
        {"OCC_PERSONA", "Natura del soggetto"},
        {"DOM_INDIRIZZO", "Indirizzo Domicilio"},
        {"DOM_CITTA", "Codice Città Domicilio"},
        {"DOM_PROV", "Provincia Domicilio"},
        {"DOM_NUMCIV", "Numero Civico Domicilio"},
        {"DOM_CAP", "CAP Domicilio"},
        {"DOM_FRAZIONE", "Frazione Domicilio"},
        {"DOM_KM", "Km Domicilio"},
    };
    return list;
}

const QList<Choice> &formats()
{
    static const QList<Choice> list{
        {TextFormat, "Testo"},
        {DateDDMMYYYY, "Data (GGMMAAAA)"},
        {DateDDMMYY, "Data (GGMMAA)"},
        {DateSlashDDMMYYYY, "Data (GG/MM/AAAA)"},
        {DateSlashDDMMYY, "Data (GG/MM/AA)"},
    };
    return list;
}

QString columnCaption(const QString &column)
{
    for (const Choice &c : targetColumns())
        if (column == QLatin1String(c.stored))
            return QString::fromUtf8(c.shown);
    return column;
}

QString describe(const LineFault &fault)
{
    QString s = QStringLiteral("Riga %1").arg(fault.line);
    if (!fault.column.isEmpty())
        s += QStringLiteral(", colonna «%1», valore \"%2\"").arg(columnCaption(fault.column), fault.value);
    else if (!fault.value.isEmpty())
        s += QStringLiteral(", valore \"%1\"").arg(fault.value);
    return s + QStringLiteral(": ") + fault.reason;
}

QString progressText(qint64 count)
{
    return QString::fromLatin1(ProgressText) + QStringLiteral("%1").arg(count, 5, 10, QLatin1Char('0'));
}

QString failureText(const Outcome &outcome)
{
    const QString undone = outcome.deletionUndone
                               ? QStringLiteral(" e i dati eliminati prima dell'importazione sono stati ripristinati")
                               : QString();
    if (outcome.kind == Outcome::Kind::Stopped)
        return QStringLiteral("Importazione interrotta dall'Utente: nessun record è stato importato%1.").arg(undone);
    QString s = QStringLiteral("Importazione non riuscita: nessun record è stato importato%1.").arg(undone);
    if (outcome.fault)
        s += QLatin1Char('\r') + describe(*outcome.fault);
    else if (!outcome.error.isEmpty())
        s += QLatin1Char('\r') + outcome.error;
    return s;
}

void normalise(Tdm &dm)
{
    Work(dm, false).normalise();
}

Outcome runImport(Tdm &dm, const Request &request, Progress *progress)
{
    Outcome out;
    Dataset *roll = dm.IBttRUOLO;
    Work work(dm, request.ownTransaction);
    auto reopenRoll = [&] {
        if (roll->isOpen())
            dm.ReopenAtSameRow(roll, false);
    };
    // The way out of a failure or a stop: everything since the first commit goes.
    auto undo = [&](Outcome::Kind kind) {
        out.kind = kind;
        out.deletionUndone = request.deleteFirst;
        if (roll->isEditing())
            roll->cancel();
        work.rollback();
        reopenRoll();
        if (progress)
            progress->reset();
        dm.ShowWarning(failureText(out));
        return out;
    };
    // An import that cannot start: what went before it (the deletion) stays, normalised.
    auto endEarly = [&](Outcome::Kind kind, const QString &warning) {
        dm.ShowWarning(warning);
        try {
            work.normalise();
            work.commit();
        } catch (const fb::Error &e) {
            out.error = e.message();
            return undo(Outcome::Kind::Failed);
        }
        reopenRoll();
        out.kind = kind;
        return out;
    };

    // A row being typed goes in first, with what went before; one that cannot be stored stays
    // as it is, with what was typed, and nothing starts.
    if (roll->isEditing()) {
        try {
            roll->post();
        } catch (const fb::Error &e) {
            out.error = QStringLiteral("Il record in modifica non può essere salvato: %1").arg(e.message());
            dm.ShowWarning(failureText(out));
            return out;
        }
    }
    // A file gone since it was chosen must not cost the year's roll: nothing is deleted.
    if (request.deleteFirst && !QFileInfo(request.file).isFile()) {
        dm.ShowWarning(fileMissingText(request.file) + QStringLiteral("\rI dati presenti non sono stati eliminati."));
        out.kind = Outcome::Kind::FileMissing;
        return out;
    }
    QVector<qint64> pendingLines;   // the lines whose rows the writer holds for its next batch
    qint64 lineNo = 0;
    try {
        dm.commit();
        work.begin();
        if (request.deleteFirst) {
            BusyCursor cursor(BusyCursor::Kind::DatabaseWait);
            work.execute(QStringLiteral("delete from RUOLO where (ANNUALITA_ID = :id)"), {{QStringLiteral("id"), request.year.id}});
        }
        const std::optional<Plan> plan = readPlan(dm, request.schemaId);
        if (!plan)
            return endEarly(Outcome::Kind::SchemaNotFound, QString::fromUtf8(SchemaNotFoundText));
        if (plan->fields.isEmpty())
            return endEarly(Outcome::Kind::SchemaEmpty, QString::fromUtf8(SchemaEmptyText));
        if (!QFileInfo(request.file).isFile())
            return endEarly(Outcome::Kind::FileMissing, fileMissingText(request.file));
        if (plan->refused) {
            out.error = refusedText(*plan->refused);
            return undo(Outcome::Kind::Failed);
        }

        QFile file(request.file);
        if (!file.open(QIODevice::ReadOnly)) {
            out.error = QStringLiteral("Il file %1 non può essere letto: %2").arg(request.file, file.errorString());
            return undo(Outcome::Kind::Failed);
        }
        BusyCursor hourglass(BusyCursor::Kind::Hourglass);
        QStringList columns;
        for (const Target &t : plan->targets)
            columns << t.column;
        columns << QStringLiteral("ANNUALITA_ID");
        auto writer = work.writer(columns);
        const int yearSlot = int(plan->targets.size());
        const QVariant yearId = request.year.id;
        fb::Row row(columns.size());
        QVector<QByteArrayView> scratch;
        LineReader reader(file);
        QByteArray line;
        Pacer pacer(progress);
        qint64 counted = 0;
        while (reader.next(line)) {
            lineNo = reader.lineNumber();
            if (!plan->filter.accepts(line))
                continue;
            const LineResult r = decideLine(*plan, line, lineNo, row, scratch);
            if (r.fault) {
                out.fault = r.fault;
                return undo(Outcome::Kind::Failed);
            }
            if (r.record) {
                row[yearSlot] = yearId;
                pendingLines << lineNo;
                writer->add(row);
                ++out.imported;
                if (writer->queued() == 0)
                    pendingLines.clear();
            }
            ++counted;
            if (pacer.tick(counted))
                return undo(Outcome::Kind::Stopped);
        }
        if (reader.failed()) {
            out.error = QStringLiteral("Lettura del file %1 non riuscita dopo la riga %2: %3")
                            .arg(request.file)
                            .arg(reader.lineNumber())
                            .arg(reader.errorString());
            return undo(Outcome::Kind::Failed);
        }
        writer->flush();
        pendingLines.clear();
        lineNo = 0;
        if (pacer.report(counted))
            return undo(Outcome::Kind::Stopped);
        writer.reset();
        work.normalise();
        work.commit();
    } catch (const fb::Error &e) {
        if (!pendingLines.isEmpty())
            out.fault = batchFault(pendingLines, e.message());
        else if (lineNo > 0)
            out.fault = LineFault{lineNo, QString(), QString(), e.message()};
        else
            out.error = e.message();
        return undo(Outcome::Kind::Failed);
    }
    reopenRoll();
    if (progress)
        progress->reset();
    out.kind = Outcome::Kind::Imported;
    // an empty file, or one whose lines the filter all leaves out, is not taken for a good import
    dm.ShowInfo(out.imported > 0 ? QString::fromUtf8(DoneText)
                                 : QString::fromUtf8(DoneText) + QString::fromUtf8(NothingImportedText));
    return out;
}

CheckReport checkFile(Tdm &dm, int schemaId, const QString &file, Progress *progress, int maxFaults, int previewLines)
{
    CheckReport rep;
    try {
        const std::optional<Plan> plan = readPlan(dm, schemaId);
        if (!plan) {
            rep.kind = Outcome::Kind::SchemaNotFound;
            rep.error = QString::fromUtf8(SchemaNotFoundText);
            return rep;
        }
        for (const Target &t : plan->targets)
            rep.columns << t.column;
        if (plan->fields.isEmpty()) {
            rep.kind = Outcome::Kind::SchemaEmpty;
            rep.error = QString::fromUtf8(SchemaEmptyText);
            return rep;
        }
        if (!QFileInfo(file).isFile()) {
            rep.kind = Outcome::Kind::FileMissing;
            rep.error = fileMissingText(file);
            return rep;
        }
        if (plan->refused) {
            rep.kind = Outcome::Kind::Failed;
            rep.error = refusedText(*plan->refused);
            return rep;
        }
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            rep.kind = Outcome::Kind::Failed;
            rep.error = QStringLiteral("Il file %1 non può essere letto: %2").arg(file, f.errorString());
            return rep;
        }
        BusyCursor hourglass(BusyCursor::Kind::Hourglass);
        fb::Row row(plan->targets.size());
        QVector<QByteArrayView> scratch;
        LineReader reader(f);
        QByteArray line;
        Pacer pacer(progress);
        while (reader.next(line)) {
            const qint64 lineNo = reader.lineNumber();
            if (!plan->filter.accepts(line))
                continue;
            const LineResult r = decideLine(*plan, line, lineNo, row, scratch);
            ++rep.accepted;
            if (r.fault) {
                ++rep.faultCount;
                if (rep.faults.size() < maxFaults)
                    rep.faults << *r.fault;
            } else if (r.record) {
                ++rep.wouldImport;
            }
            if (r.record && rep.preview.size() < previewLines) {
                QStringList values;
                for (const QVariant &v : std::as_const(row))
                    values << storedText(v);
                rep.preview << values;
                rep.previewLines << lineNo;
            }
            if (pacer.tick(rep.accepted)) {
                rep.kind = Outcome::Kind::Stopped;
                if (progress)
                    progress->reset();
                return rep;
            }
        }
        if (reader.failed()) {
            rep.kind = Outcome::Kind::Failed;
            rep.error = QStringLiteral("Lettura del file %1 non riuscita dopo la riga %2: %3")
                            .arg(file)
                            .arg(reader.lineNumber())
                            .arg(reader.errorString());
        }
        pacer.report(rep.accepted);
    } catch (const fb::Error &e) {
        rep.kind = Outcome::Kind::Failed;
        rep.error = e.message();
    }
    if (progress)
        progress->reset();
    return rep;
}

std::optional<int> schemaIdByName(Tdm &dm, const QString &name, bool *several)
{
    std::optional<int> id;
    int found = 0;
    dm.forEachRow(QStringLiteral("select ID_SPEC_IMPORT from SPEC_IMPORT where (NOME = :NOME) order by ID_SPEC_IMPORT"),
                  {{QStringLiteral("NOME"), name}}, [&](const fb::Statement &q) {
                      if (!id)
                          id = q.value(0).toInt();
                      return ++found < 2;
                  });
    if (several)
        *several = found > 1;
    return id;
}

}  // namespace importing
