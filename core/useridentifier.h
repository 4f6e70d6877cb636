#pragma once
// A database user's name as the program accepts it: a plain Firebird identifier (letters A-Z,
// digits, "_" and "$", starting with a letter, at most 31 characters), so that it can stand in
// a GRANT or REVOKE and names the same account as the login. Firebird keeps such names in
// capitals; so does the program.

#include <QString>

namespace useridentifier {

constexpr int MaxLength = 31;

// The message for a name that is not a plain identifier.
extern const char *const InvalidText;

bool isValid(const QString &name);
// The name as Firebird stores it: in capitals.
QString normalized(const QString &name);
// The name quoted for a statement, in capitals; only for a valid name.
QString quoted(const QString &name);

}  // namespace useridentifier
