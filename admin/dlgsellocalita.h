#pragma once
// "Comuni d'Italia": choose one Italian municipality from the data module's COMUNI query.
// It changes no data: the caller positions the query, shows it, and reads the current row.

#include "ui/captiondialog.h"

#include <QElapsedTimer>

class DatasetModel;
class QPushButton;
class QTableView;
class Tdm;

class TdlgSelLocalita : public CaptionDialog {
    Q_OBJECT
public:
    explicit TdlgSelLocalita(QWidget *parent = nullptr);
    void setDataModule(Tdm *dm);

    // Opens the query if needed and moves it to the first row whose keyField begins with value
    // (letter case ignored), else to the first row.
    static void position(Tdm *dm, const QString &keyField, const QString &value);

    int exec() override;
    // The incremental search: typed letters so far, and what they find.
    void typeLetters(const QString &letters);
    // Letters typed before the picker opened (in a field that only the picker fills): the
    // next showing searches them at once.
    void startWith(const QString &letters) { pending_ = letters; }
    QString pendingLetters() const { return pending_; }
    QString typedSoFar() const { return typed_; }

    QTableView *grid;
    QPushButton *bSeleziona, *bAnnulla;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void syncFromDataset();

    Tdm *dm_ = nullptr;
    DatasetModel *model_ = nullptr;
    QString typed_;
    QString pending_;
    QElapsedTimer lastKey_;
};
