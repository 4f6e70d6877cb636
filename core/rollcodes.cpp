/*
 * Holds the roll's code lists in one static table, built on first use and shared by codeList and
 * description; codedColumns names the same six columns in the record's order.
 */
#include "rollcodes.h"

#include <QMap>

namespace rollcodes {

const QList<Code> &codeList(const QString &column)
{
    // Column names are matched exactly, letter case included; descriptions stay UTF-8 bytes until
    // description converts the one it returns.
    static const QMap<QString, QList<Code>> lists = {
        {"TITOLO_OCCUPAZIONE",
         {{"", "<Scegliere>"}, {"1", "Proprietà"}, {"2", "Usufrutto"}, {"3", "Locatario"},
          {"4", "Altro diritto reale di godimento"}}},
        {"NATURA_OCCUPAZIONE",
         {{"", "<Scegliere>"}, {"1", "Per singolo"}, {"2", "Per nucleo familiare"},
          {"3", "Presenza di attività commerciale"}, {"4", "Altra tipologia di occupante"}}},
        {"IMM_DEST_USO",
         {{"", "<Scegliere>"}, {"1", "Per uso abitativo"}, {"2", "Per immobile tenuto a disposizione"},
          {"3", "Per uso commerciale"}, {"4", "Per locali adibiti a box"}, {"5", "Per altri usi"}}},
        {"CAT_TIPO_UNITA", {{"", "<Scegliere>"}, {"F", "Fabbricati"}, {"T", "Terreni"}}},
        {"CAT_TIPO_PARTICELLA", {{"", "<Scegliere>"}, {"F", "Fondiario"}, {"E", "Edificiale"}}},
        {"TIPO_ASSENZA",
         {{"", "<Nessuna>"}, {"1", "Immobile non accatastato"}, {"2", "Immobile non accatastabile"},
          {"3", "Dati non disponibili per la comunicazione corrente"}}},
    };
    // A static empty list lets codeList return a reference for an unknown column too.
    static const QList<Code> none;
    auto it = lists.find(column);
    return it == lists.end() ? none : it.value();
}

QList<QString> codedColumns()
{
    return {QStringLiteral("TITOLO_OCCUPAZIONE"), QStringLiteral("NATURA_OCCUPAZIONE"), QStringLiteral("IMM_DEST_USO"),
            QStringLiteral("CAT_TIPO_UNITA"),     QStringLiteral("CAT_TIPO_PARTICELLA"), QStringLiteral("TIPO_ASSENZA")};
}

QString description(const QString &column, const QString &code)
{
    // Checked first so that an empty code gives empty text and not the no-choice entry's
    // description.
    if (code.isEmpty())
        return QString();
    for (const Code &c : codeList(column))
        if (code == QLatin1String(c.code))
            return QString::fromUtf8(c.description);
    // A code missing from its list comes back as it is: "9" for TITOLO_OCCUPAZIONE gives "9".
    return code;
}

}  // namespace rollcodes
