#pragma once
// "Esito aggiornamento Database": runs the schema upgrade once, on its first activation, and
// shows the log. It closes with OK only after a clean run.

#include "ui/captiondialog.h"

class QPlainTextEdit;
class QPushButton;
class Tdm;

class TdlgDBUpgrade : public CaptionDialog {
    Q_OBJECT
public:
    explicit TdlgDBUpgrade(QWidget *parent = nullptr);
    void setDataModule(Tdm *dm) { dm_ = dm; }

    // Runs the upgrade now (the first activation does it by itself).
    void runUpgrade();
    bool hasRun() const { return ran_; }
    quint16 errorWord() const { return errorWord_; }
    QStringList logLines() const;

    QPlainTextEdit *log;
    QPushButton *bChiudi;

protected:
    bool event(QEvent *e) override;

private:
    void chiudi();

    Tdm *dm_ = nullptr;
    bool ran_ = false;
    bool running_ = false;
    quint16 errorWord_ = 0;
};
