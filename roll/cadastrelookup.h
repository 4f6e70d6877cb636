#pragma once
// The record editor's lookup in the cadastral archive, without windows: the four searches, whose
// result the data module's QCerca holds (one row per address of each unit found, by unit), the
// identifiers of a unit (QRiferimenti) copied into the roll row being edited, and the unit
// positioned for its detail. Every value is a parameter of the statement.

#include "core/cadastresearch.h"

#include <QString>
#include <QVariant>

#include <functional>

class Tdm;

namespace cadastre {

// The statements of a search: whether any unit is found, and the result over the units found,
// selected by a derived table (any number of units).
QString probeSql(const cadastresearch::Search &s);
QString resultSql(const cadastresearch::Search &s);

// "Cerca" with the values of the record: a missing value or no unit found is told with ShowInfo
// and the previous result stays; otherwise QCerca is reopened on the result (its rows arrive in
// batches) and the answer is true. Database errors escape.
bool search(Tdm &dm, cadastresearch::Choice choice, const cadastresearch::Values &values);

// "Preleva Dati Catastali" for a unit: reads its identifiers into QRiferimenti; none: nothing;
// one: that one; more: choose() picks one by making it QRiferimenti's current row, or answers
// false for none. The chosen row's SEZIONE, FOGLIO, PARTICELLA and SUBALTERNO go into the
// roll row being edited (IBttRUOLO, not posted), "Identificativi inseriti" is shown and the
// answer is true.
bool takeIdentifiers(Tdm &dm, const QVariant &idUiu, const std::function<bool()> &choose);

// The unit's detail: OpenCadastre with UIU on this unit and its details following it; false
// when the unit is no longer in the archive. closeUnit() always follows.
bool openUnit(Tdm &dm, const QVariant &idUiu);
void closeUnit(Tdm &dm);

}  // namespace cadastre
