#pragma once
// The lookup of a subject already stored under a fiscal code, in any year: the record editor's
// fiscal-code button.

#include <QString>
#include <QVariant>

#include <optional>

class Tdm;

namespace subjects {

struct Subject {
    QVariant ruoloId;
    QString kind;   // "1" person, "2" company
    QString code;
    QVariant cognome, nome, ragsoc, comuneSede, comuneSedeCod, provSede;
};
std::optional<Subject> lookupFiscalCode(Tdm &dm, const QString &code);

}  // namespace subjects
