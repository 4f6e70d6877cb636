#pragma once
// The copy of an earlier year's roll into the year open in the workspace.

#include <QString>

class Progress;
class Tdm;

namespace yearcopy {

// Copies every record of the given year into the roll dataset's current year, as one unit of
// work: everything copied and committed, or, on a stop asked of progress or on any error,
// everything rolled back.
enum class CopyResult { Copied, Stopped, Failed };
CopyResult copyYear(Tdm &dm, int fromYear, Progress *progress, QString *error = nullptr);
extern const char *const CopyStoppedText;

}  // namespace yearcopy
