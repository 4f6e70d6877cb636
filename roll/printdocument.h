#pragma once
// Shows a prepared printed document: the preview when it is ready, the message when it is not.
// One report serves the whole program, as each document starts from nothing.

#include "roll/rollprint.h"

#include <functional>

class QWidget;
class ReportPreview;
class Tdm;

namespace report {
class Report;
}

namespace printdocument {

// The program's report.
report::Report &programReport(Tdm &dm);

// Shows the outcome: the preview (modal) when the document is ready, the warning when it failed,
// nothing when there was nothing to print or the user stopped it.
void show(Tdm &dm, QWidget *parent, const rollprint::Outcome &outcome);

// Prepares a document on the program's report and shows it; a database error while preparing
// is shown as the document's failure.
void print(Tdm &dm, QWidget *parent, const std::function<rollprint::Outcome(report::Report &)> &prepare);

// How the preview runs; the default shows it modal until it is closed. Tests replace it.
extern std::function<void(ReportPreview &)> runPreview;

}  // namespace printdocument
