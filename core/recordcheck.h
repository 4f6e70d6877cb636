#pragma once
// The checks that decide whether a roll record is complete, a draft, or cannot be saved.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

struct RecordCheck {
    enum class Outcome { Blocked, Incomplete, Complete };

    QStringList blocking;      // problems that forbid saving
    QStringList nonBlocking;   // problems that make the record a draft
    Outcome outcome = Outcome::Complete;

    // The warning text to show, empty when the record is complete.
    QString message() const;

    // A column's value by name (null or text or date).
    using Values = std::function<QVariant(const QString &column)>;
    static RecordCheck run(const Values &value);

    // The kind of occupant a fiscal code means: "1" for 16 characters, "2" otherwise.
    static QString personKind(const QString &fiscalCode);
};
