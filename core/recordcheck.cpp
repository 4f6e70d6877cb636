/*
 * Decides a roll record's state from its column values, read through a callback so that the caller
 * chooses where they come from. run checks the occupant's identity first. Any problem there is
 * blocking and makes run return at once, so the completeness checks never run on a record that
 * cannot be saved. The completeness checks only add non-blocking problems, which make the outcome
 * Incomplete instead of Complete. message turns the outcome and its lists into the text shown to
 * the user, with lines ended by carriage returns.
 */
#include "recordcheck.h"

#include <QDate>

namespace {

// Null text, empty text and text of blanks alone all count as blank.
bool blank(const QVariant &v) { return v.isNull() || v.toString().trimmed().isEmpty(); }

// A QDate is judged by its validity and any other value by its text, so an invalid QDate counts as
// no date.
bool noDate(const QVariant &v)
{
    if (v.isNull())
        return true;
    if (v.typeId() == QMetaType::QDate)
        return !v.toDate().isValid();
    return v.toString().trimmed().isEmpty();
}

}  // namespace

QString RecordCheck::personKind(const QString &fiscalCode)
{
    // Only the length is tested: an 11-character code, or any length other than 16, gives "2".
    return fiscalCode.size() == 16 ? QStringLiteral("1") : QStringLiteral("2");
}

RecordCheck RecordCheck::run(const Values &value)
{
    RecordCheck r;
    const QString code = value(QStringLiteral("OCC_CODICE_FISCALE")).toString();
    const int len = code.size();
    // The length decides what is required. A 16-character code requires surname and first name. An
    // 11-character code requires the company name and the seat's municipality and province. Any
    // other length is itself the only blocking problem reported.
    if (len != 11 && len != 16) {
        r.blocking << QStringLiteral("Codice fiscale dell'occupante. Campo errato");
    } else if (len == 16) {
        if (blank(value(QStringLiteral("OCC_COGNOME"))) || blank(value(QStringLiteral("OCC_NOME"))))
            r.blocking << QStringLiteral("Cognome e Nome della persona: campi obbligatori");
    } else {
        if (blank(value(QStringLiteral("OCC_RAGSOC"))))
            r.blocking << QStringLiteral("Ragione sociale del soggetto occupante: campo obbligatorio");
        if (blank(value(QStringLiteral("OCC_COMUNE_SEDE"))))
            r.blocking << QStringLiteral("Comune della sede del soggetto occupante: campo obbligatorio");
        if (blank(value(QStringLiteral("OCC_PROV_SEDE"))))
            r.blocking << QStringLiteral("Provincia della sede del soggetto occupante: campo obbligatorio");
    }
    // Blocking problems end the check here, so nonBlocking stays empty for a blocked record.
    if (!r.blocking.isEmpty()) {
        r.outcome = Outcome::Blocked;
        return r;
    }

    if (blank(value(QStringLiteral("TITOLO_OCCUPAZIONE"))))
        r.nonBlocking << QStringLiteral("Titolo dell'occupazione: campo obbligatorio");
    if (blank(value(QStringLiteral("NATURA_OCCUPAZIONE"))))
        r.nonBlocking << QStringLiteral("Natura dell' occupazione: campo obbligatorio");
    if (noDate(value(QStringLiteral("OCC_DATA_INIZIO"))))
        r.nonBlocking << QStringLiteral("Data inizio occupazione: campo obbligatorio");
    if (blank(value(QStringLiteral("IMM_DEST_USO"))))
        r.nonBlocking << QStringLiteral("Destinazione d'uso dell'immobile: campo obbligatorio");
    const QVariant absence = value(QStringLiteral("TIPO_ASSENZA"));
    // The cadastral columns are required only when TIPO_ASSENZA gives no reason for their absence;
    // this test does not trim, so a value of blanks counts as a given reason.
    if (absence.isNull() || absence.toString().isEmpty()) {
        if (blank(value(QStringLiteral("CAT_TIPO_UNITA"))))
            r.nonBlocking << QStringLiteral("Tipo unità catastale: campo obbligatorio");
        if (blank(value(QStringLiteral("CAT_FOGLIO"))))
            r.nonBlocking << QStringLiteral("Foglio catastale: campo obbligatorio");
        if (blank(value(QStringLiteral("CAT_PARTICELLA"))))
            r.nonBlocking << QStringLiteral("Particella catastale: campo obbligatorio");
        // Parcel type and extension go together, both or neither; one without the other adds the
        // message naming the one that is missing.
        const bool type = !blank(value(QStringLiteral("CAT_TIPO_PARTICELLA")));
        const bool extension = !blank(value(QStringLiteral("CAT_EST_PARTICELLA")));
        if (type && !extension)
            r.nonBlocking << QStringLiteral("Va indicata l'estensione particella se indicato Tipo particella");
        if (!type && extension)
            r.nonBlocking << QStringLiteral("Va indicata Tipo particella se indicata Estensione particella");
    }
    // Incomplete lets the record be saved as a draft; Complete only when every check passed.
    r.outcome = r.nonBlocking.isEmpty() ? Outcome::Complete : Outcome::Incomplete;
    return r;
}

QString RecordCheck::message() const
{
    // Each problem is followed by a carriage return, the last one included, so the Incomplete
    // text's closing sentences start on a line of their own.
    auto lines = [](const QStringList &l) {
        QString out;
        for (const QString &s : l)
            out += s + QLatin1Char('\r');
        return out;
    };
    switch (outcome) {
    case Outcome::Blocked:
        return QStringLiteral("Sono stati rilevati i seguenti problemi bloccanti:\r") + lines(blocking);
    case Outcome::Incomplete:
        return QStringLiteral("Sono stati rilevati i seguenti problemi:\r") + lines(nonBlocking) +
               QStringLiteral("Scegliendo di continuare i dati saranno salvati ma il record\r"
                              "sarà marcato come \"Bozza\" permettendo successivamente il completamento");
    case Outcome::Complete:
        // A complete record has no warning, so it falls through to the empty text.
        break;
    }
    return QString();
}
