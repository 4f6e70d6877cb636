#pragma once
// The check characters of the two numbers a taxpayer is known by: the check letter of an Italian
// codice fiscale (16 characters, a person) and the check digit of a partita IVA (11 digits, a
// company). Pure functions on the text as typed; lower-case letters count as capitals.

#include <QString>

namespace checkchars {

// True for 16 characters of the codice fiscale's shape (letters where letters go; digits, or the
// homonym replacement letters L M N P Q R S T U V, where digits go) whose 16th character is the
// check letter computed from the first 15 as written.
bool fiscalCodeCheckOk(const QString &code);

// True for 11 decimal digits whose last is the check digit of the first ten; "00000000000" is
// not a number the tax office gives, so it is false.
bool vatNumberCheckOk(const QString &number);

// The check character a code should end with: the codice fiscale's check letter for 16
// characters whose first 15 have its shape, the partita IVA's check digit for 11 digits; a null
// character for anything else. The last character given is not looked at.
QChar expectedCheckCharacter(const QString &code);

// What to tell the clerk about a check character: "Carattere di controllo errato: atteso X" for
// 16 characters whose first 15 have the codice fiscale's shape and whose 16th is not the check
// letter, "Cifra di controllo errata: attesa D" for 11 digits with a wrong check digit; empty
// otherwise (the length is the editor's own check).
QString checkCharacterNotice(const QString &code);

}  // namespace checkchars
