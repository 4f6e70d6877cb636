/*
 * Turns roll-record values into what the printed documents need. dayNumber reads any value as a
 * day count, and both hasDate and MIADATA test that count against zero, so a date column counts as
 * filled exactly when MIADATA would print it. questionario walks the fixed item table and adds a
 * row for each item its record lacks. It then builds the address-block variables from the OCC_ and
 * DOM_ columns, looking up the domicile's code in a MunicipalityList that the caller fills
 * beforehand with add. No state passes between calls except the function-local static tables,
 * which are built once on first use.
 */
#include "questionnaire.h"

#include "core/conventions.h"

#include <QDate>
#include <QDateTime>

#include <cmath>

namespace documents {

namespace {

// The day whose number is zero; MIADATA counts whole days forward from it, so a day number of 1
// gives the day after it.
const QDate DayZero(1899, 12, 30);

// The value as a day number; nothing when it cannot be one.
std::optional<double> dayNumber(const QVariant &value)
{
    // A null value is no number whatever its type, so it is rejected before the type switch.
    if (value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        if (!d.isValid())
            return std::nullopt;
        return double(conventions::dayNumber(d));
    }
    case QMetaType::QDateTime: {
        const QDateTime t = value.toDateTime();
        if (!t.isValid())
            return std::nullopt;
        // The time of day becomes the fraction after the point: noon adds 43200000 / 86400000 =
        // 0.5 to the date's day number.
        return conventions::dayNumber(t.date()) + t.time().msecsSinceStartOfDay() / 86400000.0;
    }
    case QMetaType::QString: {
        const QString s = value.toString().trimmed();
        bool ok = false;
        // The text, trimmed, is tried as a number first, so " 45000 " is day 45000; only when that
        // fails is it read as a yyyy-MM-dd ISO date.
        const double n = s.toDouble(&ok);
        if (ok)
            return n;
        const QDate d = QDate::fromString(s, Qt::ISODate);
        if (d.isValid())
            return double(conventions::dayNumber(d));
        return std::nullopt;
    }
    default: {
        bool ok = false;
        const double n = value.toDouble(&ok);
        if (ok && std::isfinite(n))
            return n;
        return std::nullopt;
    }
    }
}

// A null value becomes a null QString, so an absent column and an empty one both answer true to
// isEmpty.
QString text(const QVariant &value) { return value.isNull() ? QString() : value.toString(); }

}  // namespace

bool hasDate(const QVariant &value)
{
    const std::optional<double> n = dayNumber(value);
    // Zero and negative day numbers count as no date, the same rule MIADATA applies before
    // printing.
    return n && *n > 0;
}

QString MIADATA(const QVariant &value)
{
    const std::optional<double> n = dayNumber(value);
    // Written as !(*n > 0) so that a NaN, for which every comparison is false, also gives empty
    // text.
    if (!n || !(*n > 0))
        return QString();
    // The fraction of a day is dropped by floor, so 2.75 and 2 give the same date.
    const QDate d = DayZero.addDays(qint64(std::floor(*n)));
    // When the count puts the date outside QDate's range, addDays gives an invalid date, which
    // prints as empty text.
    if (!d.isValid())
        return QString();
    // Day and month are zero-padded to two digits and the year to four: day 5 of month 3 begins
    // "05/03/".
    return QStringLiteral("%1/%2/%3")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year(), 4, 10, QLatin1Char('0'));
}

QVariant userFunction(const QString &name, const QVariant &argument)
{
    // The name is compared exactly, letter case included.
    if (name != MiaDataName)
        return QVariant();
    return MIADATA(argument);
}

void MunicipalityList::add(const QString &code, const QString &name, const QString &province)
{
    // Codes are stored upper case, and find upper-cases its argument the same way; this is what
    // makes the lookup ignore letter case.
    const QString key = code.toUpper();
    // The check is needed because QHash::insert would replace the earlier row's entry.
    if (!map_.contains(key))
        map_.insert(key, Municipality{name, province});
}

std::optional<MunicipalityList::Municipality> MunicipalityList::find(const QString &code) const
{
    // An empty code answers nothing at once, even if a row with an empty code was added.
    if (code.isEmpty())
        return std::nullopt;
    const auto it = map_.constFind(code.toUpper());
    if (it == map_.constEnd())
        return std::nullopt;
    return *it;
}

const QVector<QuestionarioItem> &questionarioItems()
{
    // Built on the first call and shared by every later one; the order here is the order of
    // mtQuestionario's rows.
    static const QVector<QuestionarioItem> items = {
        {QStringLiteral("TITOLO_OCCUPAZIONE"), false, QStringLiteral("Titolo occupazione"),
         QStringLiteral("[ ] Proprietà\r[ ] Usufrutto\r[ ] Locatario\r[ ] Altro diritto reale di godimento")},
        {QStringLiteral("NATURA_OCCUPAZIONE"), false, QStringLiteral("Natura dell' occupazione"),
         QStringLiteral("[ ] Singolo\r[ ] Nucleo familiare\r[ ] Presenza di attività commerciale\r"
                        "[ ] Altra tipologia di occupante")},
        {QStringLiteral("OCC_DATA_INIZIO"), true, QStringLiteral("Data inizio occupazione"), QString()},
        {QStringLiteral("OCC_DATA_FINE"), true, QStringLiteral("Data fine occupazione"), QString()},
        {QStringLiteral("IMM_DEST_USO"), false, QStringLiteral("Destinazione d'uso dell'immobile"),
         QStringLiteral("[ ] Uso abitativo\r[ ] Immobile tenuto a disposizione\r[ ] Uso commerciale\r"
                        "[ ] Locali adibiti a box\r[ ] Altri usi")},
        {QStringLiteral("CAT_TIPO_UNITA"), false, QStringLiteral("Tipo unità"),
         QStringLiteral("[ ] Fabbricati\r[ ] Terreni")},
        {QStringLiteral("CAT_SEZIONE"), false, QStringLiteral("Sezione"), QString()},
        {QStringLiteral("CAT_FOGLIO"), false, QStringLiteral("Foglio"), QString()},
        {QStringLiteral("CAT_PARTICELLA"), false, QStringLiteral("Particella o numero"), QString()},
        {QStringLiteral("CAT_SUBALTERNO"), false, QStringLiteral("Subalterno"), QString()},
        {QStringLiteral("INDIRIZZO"), false, QStringLiteral("Via/Piazza/Corso"), QString()},
        {QStringLiteral("NUM_CIVICO"), false, QStringLiteral("Numero civico"), QString()},
        {QStringLiteral("INTERNO"), false, QStringLiteral("Interno"), QString()},
        {QStringLiteral("SCALA"), false, QStringLiteral("Scala"), QString()},
    };
    return items;
}

const QStringList &questionarioVariables()
{
    // Each name here is a key that questionario sets in variables; the two lists must name the
    // same keys.
    static const QStringList names = {
        QStringLiteral("ENTE"), QStringLiteral("DENOMINAZIONE"), QStringLiteral("INDIRIZZO"),
        QStringLiteral("CIVICO"), QStringLiteral("KM"), QStringLiteral("CITTA"),
        QStringLiteral("CAP"), QStringLiteral("PROV"),
    };
    return names;
}

Questionario questionario(const QVariantMap &record, const MunicipalityList &comuni, const QString &ente)
{
    // Each column passes through text, so a column absent from the record reads as a null, empty
    // QString.
    const auto column = [&](const char *name) { return text(record.value(QLatin1String(name))); };

    Questionario q;
    for (const QuestionarioItem &item : questionarioItems()) {
        // A column missing from the record gives a null QVariant, which counts as missing under
        // both rules below.
        const QVariant value = record.value(item.column);
        // A text is there when it holds any character at all, blanks included.
        const bool missing = item.date ? !hasDate(value) : text(value).isEmpty();
        if (missing)
            q.mtQuestionario.append({item.Descr, item.mask});
    }

    QString denominazione;
    // OCC_PERSONA chooses the heading's name: "1" joins surname and first name with a blank, "2"
    // takes the company name, and any other value leaves DENOMINAZIONE empty.
    const QString persona = column("OCC_PERSONA");
    if (persona == QLatin1String("1"))
        denominazione = column("OCC_COGNOME") + QLatin1Char(' ') + column("OCC_NOME");
    else if (persona == QLatin1String("2"))
        denominazione = column("OCC_RAGSOC");

    const QString km = column("DOM_KM");
    const QString prov = column("DOM_PROV");
    // Only the municipality's name is used; PROV comes from the record's own DOM_PROV, not from
    // the list.
    const std::optional<MunicipalityList::Municipality> citta = comuni.find(column("DOM_CITTA"));

    // Each optional part carries its own label: a DOM_KM of 12 becomes "Km 12" and a DOM_PROV of
    // AB becomes "(AB)", while an empty column stays empty so no stray label is printed.
    q.variables = {
        {QStringLiteral("ENTE"), ente},
        {QStringLiteral("DENOMINAZIONE"), denominazione},
        {QStringLiteral("INDIRIZZO"), column("DOM_INDIRIZZO")},
        {QStringLiteral("CIVICO"), column("DOM_NUMCIV")},
        {QStringLiteral("KM"), km.isEmpty() ? QString() : QStringLiteral("Km ") + km},
        {QStringLiteral("CITTA"), citta ? citta->name : QString()},
        {QStringLiteral("CAP"), column("DOM_CAP")},
        {QStringLiteral("PROV"), prov.isEmpty() ? QString() : QLatin1Char('(') + prov + QLatin1Char(')')},
    };
    return q;
}

}  // namespace documents
