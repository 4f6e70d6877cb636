#include "crosscheck.h"

#include "core/progress.h"
#include "core/recordcheck.h"
#include "core/xlswriter.h"
#include "data/busycursor.h"
#include "data/tdm.h"
#include "roll/yearcheck.h"

#include <QHash>

#include <algorithm>

namespace crosscheck {

const char *const UnitsSheetName = "Unità non dichiarate";
const char *const RecordsSheetName = "Record senza unità";

namespace {

// Stop is asked every this many rows fetched.
constexpr int Step = 100;
// The phases the progress counts: the units, then the records.
constexpr int Phases = 2;
// Rows of a sheet above the list: the title and the headings.
constexpr int HeadRows = 2;

// One identifier as identifierKey compares it, in capitals, null as empty: the SQL form of the
// rule, which the indexes IDX_IDENTIF_CHIAVE and IDX_RUOLO_CHIAVE (database/sql/01_tables.sql)
// are computed by. The server uses an index only for the very same expression: keep the three
// texts alike.
QString identifierSql(const QString &column)
{
    return QStringLiteral("UPPER(TRIM(LEADING '0' FROM TRIM(COALESCE(%1, ''))))").arg(column);
}

// The four identifiers as one key, "SEZIONE|FOGLIO|PARTICELLA|SUBALTERNO".
QString keySql(const QString &prefix, const QString &sezione, const QString &foglio, const QString &particella,
               const QString &subalterno)
{
    const QString bar = QStringLiteral(" || '|' || ");
    return identifierSql(prefix + sezione) + bar + identifierSql(prefix + foglio) + bar +
           identifierSql(prefix + particella) + bar + identifierSql(prefix + subalterno);
}

QString archiveKey(const QString &alias)
{
    return keySql(alias + QLatin1Char('.'), QStringLiteral("SEZIONE"), QStringLiteral("FOGLIO"),
                  QStringLiteral("PARTICELLA"), QStringLiteral("SUBALTERNO"));
}

QString rollKey(const QString &alias)
{
    return keySql(alias + QLatin1Char('.'), QStringLiteral("CAT_SEZIONE"), QStringLiteral("CAT_FOGLIO"),
                  QStringLiteral("CAT_PARTICELLA"), QStringLiteral("CAT_SUBALTERNO"));
}

// A record's key within its year, IDX_RUOLO_CHIAVE's: "ANNUALITA_ID|key". A unit's identifiers
// are looked up among the year's records alone, however many years the roll holds.
QString rollYearKey(const QString &alias)
{
    return alias + QStringLiteral(".ANNUALITA_ID || '|' || ") + rollKey(alias);
}

// The same for the year of the statement's parameter and a unit's identifiers.
QString yearArchiveKey(const QString &alias)
{
    return QStringLiteral("CAST(:ANNUALITA_ID AS INTEGER) || '|' || ") + archiveKey(alias);
}

// The key of four empty identifiers.
const char *const EmptyKey = "'|||'";

// The identifiers that no record of the year names, of units that no record names by another
// of their identifiers either, each with its unit's addresses and holders: a row for each
// address and holder pair (a unit has few), the client gathers them by their keys. The empty
// identifiers among them are the caller's to leave out (working the key out once more a row is
// what would cost). The year is part of the records' key: the index of years, whose one year
// holds all the records, stays out of the lookup. The second test looks only at
// units with more than one identifier: for the others the unit's index finds the row itself and
// nothing more. (A unit's addresses and holders gathered on the server with LIST cost twice the
// whole comparison.)
QString unitsSql()
{
    return QStringLiteral(
               "select u.ID_UIU, u.ID_IDENTIF, u.SEZIONE, u.FOGLIO, u.PARTICELLA, u.SUBALTERNO,\n"
               "  a.ID_INDIRIZZO, a.TOPONIMO, a.DENOMINAZIONE, a.CIVICO1, a.CIVICO2, a.CIVICO3,\n"
               "  h.ID_INTESTATI, h.COGNOME, h.NOME, h.DENOMINAZIONE, h.COD_FISCALE\n"
               "from (select i.ID_UIU, i.ID_IDENTIF, i.SEZIONE, i.FOGLIO, i.PARTICELLA, i.SUBALTERNO from IDENTIF i\n"
               "  where not exists (select 1 from RUOLO r where %1 = %2)\n"
               "  and not exists (select 1 from IDENTIF j where j.ID_UIU = i.ID_UIU and j.ID_IDENTIF <> i.ID_IDENTIF\n"
               "    and exists (select 1 from RUOLO s where %3 = %4 and %5 <> %6))) u\n"
               "left join INDIRIZZI a on a.ID_UIU = u.ID_UIU\n"
               "left join INTESTATI h on h.ID_UIU = u.ID_UIU")
        .arg(rollYearKey(QStringLiteral("r")), yearArchiveKey(QStringLiteral("i")), rollYearKey(QStringLiteral("s")),
             yearArchiveKey(QStringLiteral("j")), rollKey(QStringLiteral("s")), QString::fromLatin1(EmptyKey));
}

// The records of the year whose identifiers no unit has, and those with none at all.
QString recordsSql()
{
    return QStringLiteral(
               "select r.RUOLO_ID, r.OCC_PERSONA, r.OCC_CODICE_FISCALE, r.OCC_COGNOME, r.OCC_NOME, r.OCC_RAGSOC,\n"
               "  r.CAT_SEZIONE, r.CAT_FOGLIO, r.CAT_PARTICELLA, r.CAT_SUBALTERNO, r.INDIRIZZO, r.NUM_CIVICO\n"
               "from RUOLO r\n"
               "where r.ANNUALITA_ID = :ANNUALITA_ID\n"
               "and (%1 = %2 or not exists (select 1 from IDENTIF i where %3 = %1))")
        .arg(rollKey(QStringLiteral("r")), QString::fromLatin1(EmptyKey), archiveKey(QStringLiteral("i")));
}

}  // namespace

QString unitsStatement() { return unitsSql(); }
QString recordsStatement() { return recordsSql(); }

namespace {

QString text(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }

// The order of the lists: sheet, parcel, subalterno, section, each as the office compares it
// and a number by its value (padded with zeros), then the unit or record.
QString orderKey(const QString &sezione, const QString &foglio, const QString &particella, const QString &subalterno)
{
    QString key;
    for (const QString *part : {&foglio, &particella, &subalterno, &sezione}) {
        const QString k = yearcheck::identifierKey(*part).toUpper();
        bool number = false;
        k.toULongLong(&number);
        key += (number && k.size() < 20 ? QString(20 - k.size(), QLatin1Char('0')) : QString()) + k + QLatin1Char('\x01');
    }
    return key;
}

template <typename T>
void sortByIdentifiers(QVector<T> &list, qint64 T::*id)
{
    QVector<QPair<QString, int>> order;
    order.reserve(list.size());
    for (int i = 0; i < list.size(); ++i)
        order.push_back({orderKey(list[i].sezione, list[i].foglio, list[i].particella, list[i].subalterno), i});
    std::sort(order.begin(), order.end(), [&list, id](const QPair<QString, int> &a, const QPair<QString, int> &b) {
        if (a.first != b.first)
            return a.first < b.first;
        return list[a.second].*id < list[b.second].*id;
    });
    QVector<T> sorted;
    sorted.reserve(list.size());
    for (const auto &o : order)
        sorted.push_back(std::move(list[o.second]));
    list = std::move(sorted);
}

bool allEmpty(const QString &a, const QString &b, const QString &c, const QString &d)
{
    return yearcheck::identifierKey(a).isEmpty() && yearcheck::identifierKey(b).isEmpty() &&
           yearcheck::identifierKey(c).isEmpty() && yearcheck::identifierKey(d).isEmpty();
}

// A unit's address: the street's kind, its name, the house numbers. Some supplies write the
// kind (TOPONIMO) within the name as well: it is then not repeated.
QString addressText(const QString &toponimo, const QString &denominazione, const QString &civico1,
                    const QString &civico2, const QString &civico3)
{
    const QString kind = toponimo.trimmed(), name = denominazione.trimmed();
    QString t = !kind.isEmpty() && name.startsWith(kind + QLatin1Char(' '), Qt::CaseInsensitive) ? QString() : kind;
    auto add = [&t](const QString &separator, const QString &part) {
        const QString p = part.trimmed();
        if (!p.isEmpty())
            t += (t.isEmpty() ? QString() : separator) + p;
    };
    add(QStringLiteral(" "), name);
    add(QStringLiteral(" "), civico1);
    // a letter follows the number as the roll writes it ("5R"), a further number after a bar
    for (const QString &more : {civico2, civico3}) {
        const QString m = more.trimmed();
        if (!m.isEmpty())
            t += (m.at(0).isLetter() ? QString() : QStringLiteral("/")) + m;
    }
    return t;
}

// A holder: "COGNOME NOME" of a person, the name of a company, and the fiscal code in brackets.
QString holderText(const QString &cognome, const QString &nome, const QString &denominazione, const QString &code)
{
    QString name = (cognome.trimmed() + QLatin1Char(' ') + nome.trimmed()).trimmed();
    if (name.isEmpty())
        name = denominazione.trimmed();
    const QString c = code.trimmed();
    if (c.isEmpty())
        return name;
    return name.isEmpty() ? c : name + QStringLiteral(" (") + c + QLatin1Char(')');
}

// What the rows of a unit bring, each part by its key.
struct Gathered {
    qint64 uiuId = 0;
    QVector<QPair<qint64, QStringList>> identifiers;   // section, sheet, parcel, subalterno
    QVector<QPair<qint64, QString>> addresses, holders;
};

// The texts in the order of their keys, joined with "; ", the empty ones left out.
QString joined(QVector<QPair<qint64, QString>> &parts)
{
    std::sort(parts.begin(), parts.end());
    QStringList texts;
    for (const auto &p : parts)
        if (!p.second.isEmpty())
            texts << p.second;
    return texts.join(QStringLiteral("; "));
}

class Sheets {
public:
    Sheets(spreadsheet::XlsWorkbook &book, const QString &name, const QString &title, const QStringList &headings)
        : book_(book), name_(name), title_(title), headings_(headings)
    {
        start();
    }
    // The next row to fill, on a further sheet when this one is full.
    int nextRow()
    {
        if (row_ == spreadsheet::XlsWorkbook::MaxRowsPerSheet)
            start();
        return ++row_;
    }

private:
    void start()
    {
        ++count_;
        book_.addSheet(count_ == 1 ? name_ : name_ + QStringLiteral(" (%1)").arg(count_));
        book_.setCell(1, 1, title_);
        for (int c = 0; c < headings_.size(); ++c)
            book_.setCell(2, c + 1, headings_[c]);
        row_ = HeadRows;
    }
    spreadsheet::XlsWorkbook &book_;
    QString name_, title_;
    QStringList headings_;
    int count_ = 0;
    int row_ = HeadRows;
};

}  // namespace

QString summaryText(const Outcome &outcome)
{
    return QStringLiteral("Unità non dichiarate: %1; record senza unità: %2; record senza identificativi catastali: %3")
        .arg(outcome.undeclaredUnits.size())
        .arg(outcome.unknownRecords.size())
        .arg(outcome.recordsWithoutIdentifiers);
}

Outcome crossCheck(Tdm &dm, const Annuality &year, Progress *progress)
{
    BusyCursor hourglass(BusyCursor::Kind::Hourglass);
    Outcome out;
    auto stopped = [progress](fb::Statement *open) {
        if (open)
            open->close();
        progress->reset();
        return Outcome{Outcome::Kind::Stopped, {}, {}, 0};
    };
    if (progress) {
        progress->setMaximum(Phases);
        progress->setValue(0);
        if (progress->stopRequested())
            return stopped(nullptr);
    }
    const QString aid = QStringLiteral("ANNUALITA_ID");
    std::unique_ptr<fb::Transaction> snapshot = dm.newSnapshot();
    int fetched = 0;
    auto stopAsked = [&fetched, progress] { return progress && ++fetched % Step == 0 && progress->stopRequested(); };

    {   // the units: a row for each identifier, address and holder of a unit
        fb::Statement rows(snapshot->connection(), *snapshot);
        rows.prepare(unitsSql());
        rows.setParam(aid, year.id);
        rows.execute();
        QHash<qint64, int> at;   // a unit's place in gathered
        QVector<Gathered> gathered;
        auto seen = [](const auto &list, qint64 key) {
            return std::any_of(list.crbegin(), list.crend(), [key](const auto &e) { return e.first == key; });
        };
        while (rows.fetch()) {
            if (stopAsked())
                return stopped(&rows);
            const qint64 uiu = rows.value(0).toLongLong();
            int unit = at.value(uiu, -1);
            if (unit < 0) {
                unit = gathered.size();
                at.insert(uiu, unit);
                gathered.push_back({uiu, {}, {}, {}});
            }
            Gathered &g = gathered[unit];
            const qint64 identif = rows.value(1).toLongLong();
            if (!seen(g.identifiers, identif))
                g.identifiers.push_back({identif, QStringList{text(rows.value(2)), text(rows.value(3)),
                                                              text(rows.value(4)), text(rows.value(5))}});
            const QVariant address = rows.value(6);
            if (!address.isNull() && !seen(g.addresses, address.toLongLong()))
                g.addresses.push_back({address.toLongLong(), addressText(text(rows.value(7)), text(rows.value(8)),
                                                                         text(rows.value(9)), text(rows.value(10)),
                                                                         text(rows.value(11)))});
            const QVariant holder = rows.value(12);
            if (!holder.isNull() && !seen(g.holders, holder.toLongLong()))
                g.holders.push_back({holder.toLongLong(), holderText(text(rows.value(13)), text(rows.value(14)),
                                                                     text(rows.value(15)), text(rows.value(16)))});
        }
        for (Gathered &g : gathered) {
            std::sort(g.identifiers.begin(), g.identifiers.end());
            Unit u;
            u.uiuId = g.uiuId;
            bool named = false;   // the unit shows its first identifier, the others follow it
            for (const auto &identifier : g.identifiers) {
                const QStringList &f = identifier.second;
                if (allEmpty(f[0], f[1], f[2], f[3]))
                    continue;   // names nothing
                if (named) {
                    u.otherIdentifiers << yearcheck::identifierText(f[0], f[1], f[2], f[3]);
                    continue;
                }
                u.sezione = f[0];
                u.foglio = f[1];
                u.particella = f[2];
                u.subalterno = f[3];
                named = true;
            }
            if (!named)
                continue;   // a unit with empty identifiers only
            u.address = joined(g.addresses);
            u.holders = joined(g.holders);
            out.undeclaredUnits.push_back(u);
        }
    }
    if (progress) {
        progress->setValue(1);
        if (progress->stopRequested())
            return stopped(nullptr);
    }

    {   // the records
        fb::Statement rows(snapshot->connection(), *snapshot);
        rows.prepare(recordsSql());
        rows.setParam(aid, year.id);
        rows.execute();
        while (rows.fetch()) {
            if (stopAsked())
                return stopped(&rows);
            Record r;
            r.recordId = rows.value(0).toLongLong();
            r.sezione = text(rows.value(6));
            r.foglio = text(rows.value(7));
            r.particella = text(rows.value(8));
            r.subalterno = text(rows.value(9));
            if (allEmpty(r.sezione, r.foglio, r.particella, r.subalterno)) {
                ++out.recordsWithoutIdentifiers;
                continue;
            }
            r.fiscalCode = text(rows.value(2));
            const QVariant kind = rows.value(1);
            // the kind as stored; a record never saved by the editor goes by the code's length
            const bool person =
                kind.isNull() ? RecordCheck::personKind(r.fiscalCode) == QLatin1String("1") : kind.toInt() == 1;
            const QString personName =
                (text(rows.value(3)).trimmed() + QLatin1Char(' ') + text(rows.value(4)).trimmed()).trimmed();
            const QString company = text(rows.value(5)).trimmed();
            r.name = person ? personName : company;
            if (r.name.isEmpty())
                r.name = person ? company : personName;
            r.address = (text(rows.value(10)).trimmed() + QLatin1Char(' ') + text(rows.value(11)).trimmed()).trimmed();
            out.unknownRecords.push_back(r);
        }
    }
    snapshot->commit();

    sortByIdentifiers(out.undeclaredUnits, &Unit::uiuId);
    sortByIdentifiers(out.unknownRecords, &Record::recordId);
    if (progress) {
        progress->setValue(Phases);
        progress->reset();
    }
    return out;
}

QStringList unitHeadings()
{
    return {QStringLiteral("ID UIU"),     QStringLiteral("Sezione"),   QStringLiteral("Foglio"),
            QStringLiteral("Particella"), QStringLiteral("Subalterno"), QStringLiteral("Altri identificativi"),
            QStringLiteral("Indirizzo"),  QStringLiteral("Intestatari")};
}

QStringList recordHeadings()
{
    return {QStringLiteral("ID record"), QStringLiteral("Codice Fiscale"), QStringLiteral("Nominativo"),
            QStringLiteral("Sezione"),   QStringLiteral("Foglio"),         QStringLiteral("Particella"),
            QStringLiteral("Subalterno"), QStringLiteral("Indirizzo")};
}

QString exportXls(const Outcome &outcome, int year, const QString &path)
{
    BusyCursor hourglass(BusyCursor::Kind::Hourglass);
    const QString annuality = QStringLiteral("Annualità %1 (dati %2)").arg(year).arg(year - 1);
    spreadsheet::XlsWorkbook book;
    {
        Sheets units(book, QString::fromUtf8(UnitsSheetName),
                     annuality + QStringLiteral(": unità dell'archivio catastale senza record (%1)")
                                     .arg(outcome.undeclaredUnits.size()),
                     unitHeadings());
        for (const Unit &u : outcome.undeclaredUnits) {
            const int row = units.nextRow();
            const QString cells[] = {QString::number(u.uiuId), u.sezione, u.foglio, u.particella, u.subalterno,
                                     u.otherIdentifiers.join(QStringLiteral("; ")), u.address, u.holders};
            for (int c = 0; c < 8; ++c)
                book.setCell(row, c + 1, cells[c]);
        }
    }
    {
        Sheets records(book, QString::fromUtf8(RecordsSheetName),
                       annuality + QStringLiteral(": record con identificativi catastali assenti dall'archivio (%1)")
                                       .arg(outcome.unknownRecords.size()),
                       recordHeadings());
        for (const Record &r : outcome.unknownRecords) {
            const int row = records.nextRow();
            const QString cells[] = {QString::number(r.recordId), r.fiscalCode, r.name, r.sezione, r.foglio,
                                     r.particella, r.subalterno, r.address};
            for (int c = 0; c < 8; ++c)
                book.setCell(row, c + 1, cells[c]);
        }
    }
    QString error;
    if (!book.save(path, &error))
        return error.isEmpty() ? QStringLiteral("Impossibile scrivere il file %1.").arg(path) : error;
    return QString();
}

}  // namespace crosscheck
