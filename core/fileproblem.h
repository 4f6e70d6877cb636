#pragma once
// Why a file could not be written, told in Italian from what the file system shows (the
// system's own text is English): a missing folder, a folder where the file should be, a folder
// or file that cannot be written, a full disk. Only what none of these explains falls back on
// the system's text.

#include <QFileDevice>
#include <QString>

namespace fileproblem {

// The reason, without the file's name: "la cartella /x non esiste", "esiste già una cartella
// con questo nome", ...
QString writeReason(const QString &path, const QFileDevice &file);

}  // namespace fileproblem
