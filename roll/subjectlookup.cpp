/*
 * Finds the first roll record stored under a fiscal code, in any year, through a statement of its
 * own from dm.newStatement, so no other statement's state is touched.
 */
#include "subjectlookup.h"

#include "data/busycursor.h"
#include "data/tdm.h"

namespace subjects {

std::optional<Subject> lookupFiscalCode(Tdm &dm, const QString &code)
{
    BusyCursor cursor;
    auto stmt = dm.newStatement();
    fb::Statement &q = *stmt;
    q.prepare(QStringLiteral("select RUOLO_ID, OCC_PERSONA, OCC_COGNOME, OCC_NOME, OCC_RAGSOC, OCC_COMUNE_SEDE, "
                             "OCC_COMUNE_SEDE_COD, OCC_PROV_SEDE\nfrom RUOLO where(OCC_CODICE_FISCALE = :cf)"));
    q.setParam(QStringLiteral("cf"), code);
    q.execute();
    const QVector<fb::Row> rows = q.fetchAll();
    if (rows.isEmpty())
        return std::nullopt;
    const fb::Row &r = rows.first();
    Subject s;
    s.ruoloId = r[0];
    // A 16-character code gives kind "1"; any other length, e.g. 11, gives "2".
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

}  // namespace subjects
