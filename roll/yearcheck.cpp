#include "yearcheck.h"

#include "core/checkchars.h"
#include "core/progress.h"
#include "core/recordcheck.h"
#include "core/xlswriter.h"
#include "data/busycursor.h"
#include "roll/tabrecords.h"
#include "data/tdm.h"

#include <QDate>
#include <QDir>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <numeric>

namespace yearcheck {

const char *const DuplicateText =
    "Codice fiscale presente più volte con periodi di occupazione sovrapposti sugli stessi identificativi catastali";
const char *const FiscalShapeText = "Codice fiscale non valido: non ha la forma di un codice fiscale";
const char *const VatShapeText = "Partita IVA non valida";
const char *const FiscalCheckGroup = "Carattere di controllo del codice fiscale errato";
const char *const VatCheckGroup = "Cifra di controllo della partita IVA errata";

namespace {

// Stop is asked, and the progress moves, every this many records.
constexpr int Step = 100;

// Every column the checks and the comparison of periods read.
const char *const Columns[] = {"RUOLO_ID",       "OCC_PERSONA",        "OCC_CODICE_FISCALE", "OCC_COGNOME",
                               "OCC_NOME",       "OCC_RAGSOC",         "OCC_COMUNE_SEDE",    "OCC_PROV_SEDE",
                               "TITOLO_OCCUPAZIONE", "NATURA_OCCUPAZIONE", "OCC_DATA_INIZIO", "OCC_DATA_FINE",
                               "IMM_DEST_USO",   "TIPO_ASSENZA",       "CAT_TIPO_UNITA",     "CAT_SEZIONE",
                               "CAT_FOGLIO",     "CAT_PARTICELLA",     "CAT_SUBALTERNO",     "CAT_TIPO_PARTICELLA",
                               "CAT_EST_PARTICELLA"};

QString text(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }

// A record's occupation of a property, for the comparison of periods.
struct Occupation {
    QByteArray key;  // the fiscal code, trimmed, in capitals, and the four identifiers as compared
    QDate start;     // invalid: none given
    QDate end;       // invalid: open
    int finding = -1;   // the record's index among those read
};

bool startsBefore(const Occupation &a, const Occupation &b)
{
    // no start counts as the earliest
    if (a.start.isValid() != b.start.isValid())
        return !a.start.isValid();
    return a.start < b.start;
}

// Whether an occupation starting at start begins within the period that ends at end.
bool beginsWithin(const QDate &start, const QDate &end)
{
    return !end.isValid() || !start.isValid() || start <= end;
}

struct Read {
    qint64 id = 0;
    QString code, name;
};

// Surname and name of a person, the company name otherwise (the other when that one is blank);
// the kind as stored, or for a record never saved by the editor as the code's length says.
QString displayName(const QVariant &kind, const QString &code, const QVariant &surname, const QVariant &name,
                    const QVariant &company)
{
    const bool person = kind.isNull() ? RecordCheck::personKind(code) == QLatin1String("1") : kind.toInt() == 1;
    const QString personName = (text(surname).trimmed() + QLatin1Char(' ') + text(name).trimmed()).trimmed();
    const QString companyName = text(company).trimmed();
    const QString shown = person ? personName : companyName;
    return !shown.isEmpty() ? shown : person ? companyName : personName;
}

// The fiscal code and name of the records given (indexes into ids), read in the snapshot by
// their keys, a few hundred a statement.
void readNames(fb::Transaction &snapshot, const QVector<qint64> &ids, const QVector<int> &records,
               QHash<int, Read> &named)
{
    constexpr int Batch = 500;
    for (int from = 0; from < records.size(); from += Batch) {
        QStringList keys;
        QHash<qint64, int> recordOf;
        for (int i = from; i < std::min<int>(from + Batch, records.size()); ++i) {
            keys << QString::number(ids[records[i]]);
            recordOf.insert(ids[records[i]], records[i]);
        }
        fb::Statement q(snapshot.connection(), snapshot);
        q.prepare(QStringLiteral("select RUOLO_ID, OCC_PERSONA, OCC_CODICE_FISCALE, OCC_COGNOME, OCC_NOME, OCC_RAGSOC "
                                 "from RUOLO where RUOLO_ID in (%1)")
                      .arg(keys.join(QLatin1Char(','))));
        q.execute();
        while (q.fetch()) {
            const qint64 id = q.value(0).toLongLong();
            const QString code = text(q.value(2));
            named.insert(recordOf.value(id), {id, code, displayName(q.value(1), code, q.value(3), q.value(4), q.value(5))});
        }
        q.close();
    }
}

}  // namespace

QString identifierKey(const QString &identifier)
{
    const QString t = identifier.trimmed();
    int i = 0;
    while (i < t.size() && t.at(i) == QLatin1Char('0'))
        ++i;
    return t.mid(i);
}

QString identifierText(const QString &sezione, const QString &foglio, const QString &particella,
                       const QString &subalterno)
{
    QStringList parts;
    const QPair<const char *, const QString *> named[] = {
        {"Sez.", &sezione}, {"Fg.", &foglio}, {"Part.", &particella}, {"Sub.", &subalterno}};
    for (const auto &n : named)
        if (!n.second->trimmed().isEmpty())
            parts << QString::fromLatin1(n.first) + QLatin1Char(' ') + n.second->trimmed();
    return parts.join(QLatin1Char(' '));
}

QString Finding::detail() const
{
    if (problem == group)
        return QString();
    const QString lead = group + QStringLiteral(": ");
    return problem.startsWith(lead) ? problem.mid(lead.size()) : problem;
}

int Outcome::blockingRecords() const
{
    QSet<qint64> ids;
    for (const Finding &f : findings)
        if (f.blocking)
            ids.insert(f.recordId);
    return int(ids.size());
}

Outcome checkYear(Tdm &dm, const Annuality &year, Progress *progress)
{
    Outcome out;
    BusyCursor hourglass(BusyCursor::Kind::Hourglass);

    QString columns;
    for (const char *c : Columns)
        columns += (columns.isEmpty() ? QString() : QStringLiteral(", ")) + QString::fromLatin1(c);
    const QString aid = QStringLiteral("ANNUALITA_ID");

    std::unique_ptr<fb::Transaction> snapshot = dm.newSnapshot();
    const int total = tabRecordCount(*snapshot, year, -1);   // the whole year
    if (progress)
        progress->setMaximum(total);

    fb::Statement rows(snapshot->connection(), *snapshot);
    rows.prepare(QStringLiteral("select ") + columns +
                 QStringLiteral(" from RUOLO where ANNUALITA_ID = :ANNUALITA_ID order by RUOLO_ID"));
    rows.setParam(aid, year.id);
    rows.execute();
    // each row's values made once, looked up by the column's place in Columns
    constexpr int ColumnCount = int(std::size(Columns));
    QHash<QString, int> at;
    int fetched[ColumnCount];
    for (int c = 0; c < ColumnCount; ++c) {
        at.insert(QString::fromLatin1(Columns[c]), c);
        fetched[c] = rows.columnIndex(QString::fromLatin1(Columns[c]));
    }
    QVariant row[ColumnCount];
    auto value = [&](const char *column) -> const QVariant & {
        for (int c = 0; c < ColumnCount; ++c)
            if (qstrcmp(Columns[c], column) == 0)
                return row[c];
        Q_UNREACHABLE();
    };
    const RecordCheck::Values values = [&](const QString &column) {
        const int c = at.value(column, -1);
        return c < 0 ? QVariant() : row[c];
    };

    // every record's key; code and name only for the records with a problem
    QVector<qint64> ids;
    QHash<int, Read> named;
    QVector<Occupation> occupations;
    // each problem's text kept once, however many records have it
    QSet<QString> texts;
    auto shared = [&texts](const QString &text) { return *texts.insert(text); };
    auto addFinding = [&out, &named, &shared](int record, const QString &problem, bool blocking, const QString &group = QString()) {
        const Read &r = named[record];
        const QString p = shared(problem);
        out.findings.push_back({r.id, r.code, r.name, p, blocking, group.isEmpty() ? p : shared(group)});
    };
    while (rows.fetch()) {
        if (progress && out.records % Step == 0 && progress->stopRequested()) {
            rows.close();
            progress->reset();
            return Outcome{Outcome::Kind::Stopped, out.records, {}};
        }
        const int record = out.records++;
        for (int c = 0; c < ColumnCount; ++c)
            row[c] = rows.value(fetched[c]);
        const QString code = text(value("OCC_CODICE_FISCALE"));
        ids.push_back(value("RUOLO_ID").toLongLong());
        // the code and name kept before the record's first problem is added
        const auto add = [&](const QString &problem, bool blocking, const QString &group = QString()) {
            if (!named.contains(record))
                named.insert(record, {ids.last(), code,
                                      displayName(value("OCC_PERSONA"), code, value("OCC_COGNOME"), value("OCC_NOME"),
                                                  value("OCC_RAGSOC"))});
            addFinding(record, problem, blocking, group);
        };

        const RecordCheck check = RecordCheck::run(values);
        for (const QString &p : check.blocking)
            add(p, true);
        for (const QString &p : check.nonBlocking)
            add(p, false);
        // the check characters, and the codes that have no check character to check
        const QString notice = checkchars::checkCharacterNotice(code);
        if (!notice.isEmpty())
            add(notice, false,
                QString::fromUtf8(code.size() == 16 ? FiscalCheckGroup : VatCheckGroup));
        else if (code.size() == 16 && !checkchars::fiscalCodeCheckOk(code))
            add(QString::fromUtf8(FiscalShapeText), false);
        else if (code.size() == 11 && !checkchars::vatNumberCheckOk(code))
            add(QString::fromUtf8(VatShapeText), false);

        Occupation o;
        const QString trimmedCode = code.trimmed().toUpper();
        const QString sheet = identifierKey(text(value("CAT_FOGLIO")));
        const QString parcel = identifierKey(text(value("CAT_PARTICELLA")));
        // a record with no code or no property to compare is no duplicate
        if (!trimmedCode.isEmpty() && !(sheet.isEmpty() && parcel.isEmpty())) {
            o.key = (trimmedCode + QLatin1Char('\x1f') + identifierKey(text(value("CAT_SEZIONE"))).toUpper() +
                     QLatin1Char('|') + sheet.toUpper() + QLatin1Char('|') + parcel.toUpper() + QLatin1Char('|') +
                     identifierKey(text(value("CAT_SUBALTERNO"))).toUpper())
                        .toUtf8();
            o.start = value("OCC_DATA_INIZIO").toDate();
            o.end = value("OCC_DATA_FINE").toDate();
            o.finding = record;
            occupations.push_back(o);
        }
        if (progress && (out.records % Step == 0 || out.records == total))
            progress->setValue(out.records);
    }

    // Stop is heard after the reading too: the comparison of periods and the ordering of a large
    // year take a while of their own
    const auto stopped = [&] {
        if (!progress || !progress->stopRequested())
            return false;
        progress->reset();
        return true;
    };
    const Outcome stop{Outcome::Kind::Stopped, out.records, {}};
    if (stopped())
        return stop;

    // the same code on the same property: the occupations in order of code and property, then
    // of start (a flat sort, no table of groups: a city's year holds a million of them), then in
    // each run of one pair each period against those that begin before it ends
    std::sort(occupations.begin(), occupations.end(), [](const Occupation &a, const Occupation &b) {
        if (a.key != b.key)
            return a.key < b.key;
        if (startsBefore(a, b) != startsBefore(b, a))
            return startsBefore(a, b);
        return a.finding < b.finding;
    });
    if (stopped())
        return stop;
    QVector<int> duplicate(ids.size(), -1);   // the record's occupation, when it overlaps another
    for (int first = 0, runs = 0; first < occupations.size(); ++runs) {
        if (runs % 10000 == 0 && stopped())
            return stop;
        int last = first + 1;
        while (last < occupations.size() && occupations[last].key == occupations[first].key)
            ++last;
        for (int i = first; i < last; ++i) {
            const Occupation &a = occupations[i];
            for (int j = i + 1; j < last; ++j) {
                const Occupation &b = occupations[j];
                if (!beginsWithin(b.start, a.end))
                    break;
                duplicate[a.finding] = i;
                duplicate[b.finding] = j;
            }
        }
        first = last;
    }
    QVector<int> unnamed;
    for (int r = 0; r < ids.size(); ++r)
        if (duplicate[r] >= 0 && !named.contains(r))
            unnamed.push_back(r);
    if (stopped())
        return stop;
    readNames(*snapshot, ids, unnamed, named);
    snapshot->commit();
    // each with its property and period, which tell the records of one code apart
    for (int r = 0; r < ids.size(); ++r) {
        if (duplicate[r] < 0)
            continue;
        const Occupation &o = occupations[duplicate[r]];
        const QStringList parts = QString::fromUtf8(o.key.mid(o.key.indexOf('\x1f') + 1)).split(QLatin1Char('|'));
        QString detail = identifierText(parts.value(0), parts.value(1), parts.value(2), parts.value(3));
        if (o.start.isValid())
            detail += QStringLiteral(", dal ") + o.start.toString(QStringLiteral("dd/MM/yyyy"));
        if (o.end.isValid())
            detail += QStringLiteral(" al ") + o.end.toString(QStringLiteral("dd/MM/yyyy"));
        addFinding(r, QString::fromUtf8(DuplicateText) + QStringLiteral(": ") + detail, false,
                   QString::fromUtf8(DuplicateText));
    }
    if (stopped())
        return stop;

    // by group, the blocking ones first (each group's text compared once, not at every
    // comparison), then code and record
    QStringList groups;
    {
        QSet<QString> distinct, blocking;
        for (const Finding &f : out.findings) {
            distinct.insert(f.group);
            if (f.blocking)
                blocking.insert(f.group);
        }
        groups = QStringList(distinct.begin(), distinct.end());
        std::sort(groups.begin(), groups.end(), [&blocking](const QString &a, const QString &b) {
            const bool ab = blocking.contains(a), bb = blocking.contains(b);
            return ab != bb ? ab : a < b;
        });
    }
    QHash<QString, int> rank;
    for (int g = 0; g < groups.size(); ++g)
        rank.insert(groups[g], g);
    QVector<int> ranks;
    ranks.reserve(out.findings.size());
    for (const Finding &f : out.findings)
        ranks.push_back(rank.value(f.group));
    QVector<int> order(out.findings.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int i, int j) {
        const Finding &a = out.findings[i], &b = out.findings[j];
        if (ranks[i] != ranks[j])
            return ranks[i] < ranks[j];
        if (a.fiscalCode != b.fiscalCode)
            return a.fiscalCode < b.fiscalCode;
        return a.recordId < b.recordId;
    });
    QVector<Finding> sorted;
    sorted.reserve(out.findings.size());
    for (int i : order)
        sorted.push_back(std::move(out.findings[i]));
    out.findings = std::move(sorted);
    if (progress)
        progress->reset();
    return out;
}

QString summaryText(const Outcome &outcome)
{
    return QStringLiteral("Record controllati: %1; problemi: %2; record con problemi bloccanti: %3")
        .arg(outcome.records)
        .arg(outcome.findings.size())
        .arg(outcome.blockingRecords());
}

QString xlsFileName(const QString &folder, int year, const QDateTime &when)
{
    QString name = folder;
    if (!name.endsWith(QLatin1Char('/')) && !name.endsWith(QDir::separator()))
        name += QLatin1Char('/');
    return name + QStringLiteral("controllo_%1_").arg(year) + when.toString(QStringLiteral("ddMMyyyy-HHmmss")) +
           QStringLiteral(".xls");
}

QString writeXls(const Outcome &outcome, int year, const QString &path)
{
    const QStringList heads = {QStringLiteral("Problema"), QStringLiteral("Bloccante"), QStringLiteral("Codice fiscale"),
                               QStringLiteral("Nominativo"), QStringLiteral("Dettaglio")};
    spreadsheet::XlsWorkbook book;
    int row = spreadsheet::XlsWorkbook::MaxRowsPerSheet;   // a sheet is started before the first finding
    auto startSheet = [&] {
        const int n = book.sheetCount() + 1;
        book.addSheet(QStringLiteral("Controllo %1").arg(year) + (n > 1 ? QStringLiteral(" (%1)").arg(n) : QString()));
        for (int c = 0; c < heads.size(); ++c)
            book.setCell(1, c + 1, heads[c]);
        row = 1;
    };
    if (outcome.findings.isEmpty())
        startSheet();
    for (const Finding &f : outcome.findings) {
        if (row == spreadsheet::XlsWorkbook::MaxRowsPerSheet)
            startSheet();
        ++row;
        book.setCell(row, 1, f.group);
        book.setCell(row, 2, f.blocking ? QStringLiteral("Sì") : QStringLiteral("No"));
        book.setCell(row, 3, f.fiscalCode);
        book.setCell(row, 4, f.name);
        book.setCell(row, 5, f.detail());
    }
    QString error;
    return book.save(path, &error) ? QString() : error;
}

}  // namespace yearcheck
