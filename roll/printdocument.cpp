/*
 * Shows printed documents built on one shared report. print runs the caller's preparation on the
 * program's report, turns a database error into a failed outcome, and passes the outcome to show.
 * show picks the preview, the warning or nothing by the outcome's kind. After a preview, show
 * clears the report so the next document starts empty. runPreview decides how the preview is run.
 */
#include "printdocument.h"

#include "data/tdm.h"
#include "report/report.h"
#include "ui/captionbar.h"
#include "ui/reportpreview.h"

namespace printdocument {

std::function<void(ReportPreview &)> runPreview = [](ReportPreview &preview) { execModal(&preview); };

report::Report &programReport(Tdm &dm)
{
    // Created on the first call and kept for the program's life. The folder is set again on every
    // call, so it follows dm.programDir() each time.
    static report::Report report;
    report.setFolder(dm.programDir());
    return report;
}

void show(Tdm &dm, QWidget *parent, const rollprint::Outcome &outcome)
{
    switch (outcome.kind) {
    case rollprint::Outcome::Kind::Ready: {
        report::Report &report = programReport(dm);
        {
            ReportPreview preview(report.document(), report.pageLayout(), outcome.title, parent, dm.prompter());
            preview.setObjectName(QStringLiteral("reportPreview"));
            runPreview(preview);
        }
        // nothing of this document is kept for the next one
        report.clear();
        return;
    }
    case rollprint::Outcome::Kind::Failed:
        dm.ShowWarning(outcome.error);
        return;
    case rollprint::Outcome::Kind::Nothing:
    case rollprint::Outcome::Kind::Stopped:
        return;
    }
}

void print(Tdm &dm, QWidget *parent, const std::function<rollprint::Outcome(report::Report &)> &prepare)
{
    rollprint::Outcome out;
    try {
        out = prepare(programReport(dm));
    } catch (const fb::Error &e) {
        out.kind = rollprint::Outcome::Kind::Failed;
        out.error = e.message();
    }
    show(dm, parent, out);
}

}  // namespace printdocument
