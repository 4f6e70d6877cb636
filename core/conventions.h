#pragma once
// Program-wide settings made before any window exists.

#include <QString>

class QDate;

namespace conventions {

// The program's version: splash, about box, support message, update check.
constexpr const char *ProgramVersion = "8.03";

// Dates are shown and typed this way everywhere.
inline const QString ShortDateFormat = QStringLiteral("dd/MM/yyyy");
// What an empty group-by box of a grid says.
inline const QString GroupByText = QStringLiteral(
    "Trascina l'intestazione della colonna in questo punto per raggruppare le restanti colonne in base ad essa.");
// Set once the update has started downloading: the program then closes without asking.
inline bool updateDownloading = false;

// A date as the day number the settings store: whole days since 30 December 1899.
int dayNumber(const QDate &date);

}  // namespace conventions
