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
        QString description;    // the caption its log line carries
        QString statement;      // executed as written
        QStringList columns;    // what the step adds to RUOLO
        int version = 0;        // the schema version the step brings
        QString index;          // the index the step creates, if it creates one
    };

    SchemaUpgrade(Tdm *dm, std::function<void(const QString &)> log);

    // The steps of database/sql/02_upgrade_steps.sql, in their order: the same file that
    // database/build.sh builds a database of any version from.
    static const QList<Step> &steps();
    // Reads the steps out of that file's text ("-- step VERSION: CAPTION", then one statement
    // ended by ";"; blank and comment lines left out).
    static QList<Step> parseSteps(const QString &text);
    // The indexes that the steps create and that the database lacks: a database built before
    // they were delivered gains them at login, as steps of the upgrade.
    static QStringList missingIndexes(Tdm *dm);

    // Runs every phase and reports the outcome; answers the error word (0 = success).
    quint16 run();
    quint16 errorWord() const { return errorWord_; }
    int oldVersion() const { return oldVersion_; }

    // Lets the screen repaint between phases (the dialog sets it).
    std::function<void()> repaint;

private:
    void executeStep(const Step &step);
    bool columnsPresent(const QStringList &columns);
    static bool indexPresent(Tdm *dm, const QString &name);
    void metadataPhase();
    void documentsPhase();
    QString codes(long code, int sqlCode) const;

    Tdm *dm_;
    std::function<void(const QString &)> log_;
    quint16 errorWord_ = 0;
    int oldVersion_ = 0;
};
