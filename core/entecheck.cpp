/*
 * Builds the list of problems in the municipality's data, reading each column through the
 * callback; each failed check appends a message beginning with a carriage return, and warning puts
 * the lead sentence before the list.
 */
#include "entecheck.h"

#include <QRegularExpression>

namespace entecheck {

QString problems(const std::function<QVariant(const QString &column)> &value)
{
    auto text = [&](const char *c) { return value(QString::fromLatin1(c)).toString(); };
    // The anchors demand exactly eleven digits, so an empty value, a twelfth digit or surrounding
    // spaces all fail.
    static const QRegularExpression elevenDigits(QStringLiteral("^[0-9]{11}$"));
    QString list;
    if (text("ENTE_DENOMINAZIONE_1").isEmpty())
        list += QStringLiteral("\rDENOMINAZIONE campo obbligatorio;");
    if (!elevenDigits.match(text("ENTE_CODICE_FISCALE")).hasMatch())
        list += QStringLiteral("\rCODICE FISCALE: deve essere un numerico di lunghezza 11;");
    if (text("ENTE_CITTA").trimmed().isEmpty())
        list += QStringLiteral("\rCittà: campo obbligatorio;");
    if (text("ENTE_PROV").trimmed().isEmpty())
        list += QStringLiteral("\rSigla della provincia: campo obbligatorio;");
    if (text("ENTE_CODICE").trimmed().isEmpty())
        list += QStringLiteral("\rCodice Comune: campo obbligatorio;");
    return list;
}

QString warning(const QString &problems)
{
    return QStringLiteral("Sono state rilevate le seguenti segnalazioni: \r") + problems;
}

}  // namespace entecheck
