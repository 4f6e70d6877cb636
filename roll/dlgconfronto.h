#pragma once
// "Confronto con il catasto": the units of the cadastral archive that no record of the year
// names, with their addresses and holders, and the records of the year whose identifiers the
// archive does not know, each list on a page of its own. A record opens in the editor.

#include "roll/crosscheck.h"
#include "roll/resultsdialog.h"

class QStandardItemModel;
class QTabWidget;
class QTableView;

class TdlgConfronto : public ResultsDialog {
    Q_OBJECT
public:
    TdlgConfronto(Tdm *dm, const Annuality &year, QWidget *parent = nullptr);

    const crosscheck::Outcome &outcome() const { return outcome_; }

    QTabWidget *pages;
    QTableView *units, *records;

protected:
    bool check(Progress *progress) override;
    void showOutcome() override;
    void clearOutcome() override;
    qint64 currentRecord() const override;
    QString writeXls(const QString &path) const override;
    QString xlsFileName(const QString &folder, const QDateTime &when) const override;
    bool hasOutcome() const override { return !outcome_.clean(); }
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void clearLists();

    QStandardItemModel *unitModel_, *recordModel_;
    crosscheck::Outcome outcome_;
};
