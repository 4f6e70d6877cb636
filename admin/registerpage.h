#pragma once
// A page of the control panel: the access register, who connected, from where, when the access
// began and ended, newest first, as the database recorded it.
//
// Seven columns under three bands: "UTENTE" (user, name, remote host; kept at the left when the
// rest scrolls sideways), "ENTRATA" and "USCITA" (date and time). A click on a column's header
// sorts by it. Above the rows, the grouping panel: a header dragged into it (or a column chosen
// from its "Raggruppa per" menu) groups the rows by that column, in collapsible groups, group
// within group in the panel's order; a group's button in the panel removes it.

#include <QList>
#include <QVariantList>
#include <QVector>
#include <QWidget>

class QHBoxLayout;
class QHeaderView;
class QLabel;
class QMenu;
class QSortFilterProxyModel;
class QStandardItem;
class QStandardItemModel;
class QToolButton;
class QTreeView;
class Tdm;

class TRegisterPage : public QWidget {
    Q_OBJECT
public:
    // Opens the register (IBqrLog) and reads it; the register closes with the page.
    explicit TRegisterPage(Tdm *dm, QWidget *parent = nullptr);
    ~TRegisterPage() override;

    enum Column { Utente, CognomeNome, Host, DataIn, OraIn, DataOut, OraOut, ColumnCount };
    static QStringList columnCaptions();   // "Utente", "Cognome e Nome", ..., "Ora"
    static QStringList groupCaptions();    // the captions the grouping panel shows: "Data entrata"...

    // The rows grouped by these columns, outermost first; none: a plain list.
    void setGrouping(const QList<int> &columns);
    QList<int> grouping() const { return grouping_; }
    void sortByColumn(int column, Qt::SortOrder order);

    int rowCount() const { return rows_.size(); }
    // What the grid shows, row by row as laid out (groups expanded), cells separated by " | "
    // and a group row as its caption; for tests and for a quick look.
    QStringList shownRows() const;

    QTreeView *frozenView;   // the band "UTENTE"
    QTreeView *view;         // "ENTRATA" and "USCITA"
    QWidget *groupPanel;
    QToolButton *groupMenuButton;
    QSortFilterProxyModel *sorted;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void rebuild();
    void rebuildPanel();
    void addRows(QStandardItem *parent, const QVector<int> &rows, int level);
    void layoutBands();
    void headerClicked(QHeaderView *header, int column);
    void syncFrozenWidth();

    Tdm *dm_;
    QVector<QVariantList> rows_;   // the register's rows, the seven columns
    QList<int> grouping_;
    QStandardItemModel *model_;
    QHBoxLayout *chips_;
    QLabel *panelHint_;
    QList<QLabel *> bands_;
    QWidget *bandBar_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    // a header drag in progress
    QHeaderView *dragHeader_ = nullptr;
    QPoint dragStart_;
    int dragColumn_ = -1;
};
