#pragma once
// The data module on an embedded copy of a fresh database, connected as SYSDBA, with scripted
// messages and desktop. A test's fixture derives from it and fills the database first.

#include "support/testdb.h"

#include "data/tdm.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

struct DataStation {
    testdb::FreshDatabase db;
    QTemporaryDir folder;   // the program folder
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    std::unique_ptr<Tdm> dm;

    // Runs the statements on the new database, then connects the data module to it.
    void openDatabase(const QStringList &setup = {})
    {
        for (const QString &s : setup)
            testdb::execute(testdb::embedded(db.path()), s);
        dm = std::make_unique<Tdm>(folder.path() + QLatin1Char('/'), &prompter, &desktop);
        dm->connectDatabase(ConnectionSettings::embedded(db.path()), {QStringLiteral("SYSDBA"), QStringLiteral("x")});
    }

    // What the database holds, read by an attachment of its own.
    QVariant stored(const QString &sql) const
    {
        fb::Connection c;
        c.attach(testdb::embedded(db.path()));
        return testdb::scalar(c, sql);
    }
};
