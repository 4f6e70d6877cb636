#pragma once
// Brings an older database up to the current schema version in one run, writing one log line
// per step. The dialog that shows the log is TdlgDBUpgrade.

#include <QString>
#include <QStringList>

#include <functional>

class Tdm;

class SchemaUpgrade {
public:
    struct Step {
        QString description;
        QString statement;      // executed as written
        QStringList columns;    // what the step adds to RUOLO
    };

    SchemaUpgrade(Tdm *dm, std::function<void(const QString &)> log);

    static const QList<Step> &steps();

    // Runs every phase and reports the outcome; answers the error word (0 = success).
    quint16 run();
    quint16 errorWord() const { return errorWord_; }
    int oldVersion() const { return oldVersion_; }

    // Lets the screen repaint between phases (the dialog sets it).
    std::function<void()> repaint;

private:
    void executeStep(const Step &step);
    bool columnsPresent(const QStringList &columns);
    void metadataPhase();
    void documentsPhase();
    QString codes(long code, int sqlCode) const;

    Tdm *dm_;
    std::function<void(const QString &)> log_;
    quint16 errorWord_ = 0;
    int oldVersion_ = 0;
};
