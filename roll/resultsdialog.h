#pragma once
// The frame of the windows that run a check over a whole year and list what it found: a tool
// bar ("Apri", "Esporta in Excel", "Ripeti controllo", "Stop", "Chiudi"), a line of figures, the
// list, and a progress bar. The check runs when the window opens and again on "Ripeti
// controllo" (F5), with progress and Stop (Esc); "Apri" (Enter, double-click) opens the record
// of the current row in the record editor through openRecord.

#include "data/annuality.h"
#include "ui/captiondialog.h"

#include <QDateTime>
#include <functional>

class Progress;
class QAction;
class QLabel;
class QProgressBar;
class QToolBar;
class Tdm;

class ResultsDialog : public CaptionDialog {
    Q_OBJECT
public:
    ResultsDialog(Tdm *dm, const Annuality &year, const QString &caption, QWidget *parent = nullptr);

    // Runs the check again and shows its outcome.
    void run();
    // "Apri": the record of the current row in the editor, when the row is a record's.
    void apri();
    // "Esporta in Excel": the list to a spreadsheet in a folder the user chooses.
    void esporta();

    // Opens a record (RUOLO_ID) in the editor; the workspace sets it.
    std::function<void(qint64 recordId)> openRecord;
    // The time written in the file's name; tests fix it.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    QLabel *summary;
    QProgressBar *progress;
    QToolBar *toolBar;
    QAction *aApri, *aEsporta, *aRipeti, *aStop, *aChiudi;

protected:
    // Runs the check, reporting through progress; answers false when it was stopped.
    virtual bool check(Progress *progress) = 0;
    // Shows the last outcome: the list and the summary line.
    virtual void showOutcome() = 0;
    // Empties the list and forgets the outcome, before a run: a stopped run leaves nothing old.
    virtual void clearOutcome() = 0;
    // The record of the current row, or 0 when the row is no record's.
    virtual qint64 currentRecord() const = 0;
    // Writes the last outcome to path; answers the writer's error, empty when written.
    virtual QString writeXls(const QString &path) const = 0;
    // The name of the spreadsheet written into folder.
    virtual QString xlsFileName(const QString &folder, const QDateTime &when) const = 0;
    // Whether there is anything to export.
    virtual bool hasOutcome() const = 0;

    // The list, under the figures.
    void setBody(QWidget *body);

    void opening() override;
    void done(int result) override;

    Tdm *dm_;
    Annuality year_;

private:
    QWidget *body_ = nullptr;
};
