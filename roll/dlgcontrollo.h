#pragma once
// "Controlla annualità": every record of the year through the editor's checks and the check
// characters, and the fiscal codes repeated with overlapping periods on the same property,
// listed by problem. The blocking problems' groups come first; each group shows how many
// records it holds and opens and closes like a folder.

#include "roll/resultsdialog.h"
#include "roll/yearcheck.h"

class QStandardItemModel;
class QTreeView;

class TdlgControllo : public ResultsDialog {
    Q_OBJECT
public:
    TdlgControllo(Tdm *dm, const Annuality &year, QWidget *parent = nullptr);

    const yearcheck::Outcome &outcome() const { return outcome_; }

    QTreeView *list;

protected:
    bool check(Progress *progress) override;
    void showOutcome() override;
    void clearOutcome() override;
    qint64 currentRecord() const override;
    QString writeXls(const QString &path) const override;
    QString xlsFileName(const QString &folder, const QDateTime &when) const override;
    bool hasOutcome() const override { return !outcome_.findings.isEmpty(); }
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    QStandardItemModel *model_;
    yearcheck::Outcome outcome_;
};
