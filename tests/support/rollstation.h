#pragma once
// One workstation with the roll's windows on a fresh database: the data module on an embedded
// copy, the picker, the record editor and the workspace of a year, as the main window makes them.
// A test's fixture derives from it and fills the database first.

#include "support/testdb.h"

#include "admin/dlgsellocalita.h"
#include "data/tdm.h"
#include "roll/dlgannualita.h"
#include "roll/dlgruolo.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

struct RollStation {
    testdb::FreshDatabase db;
    QTemporaryDir folder;
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    std::unique_ptr<Tdm> dm;
    std::unique_ptr<TdlgSelLocalita> picker;
    std::unique_ptr<TdlgRuolo> editor;
    std::unique_ptr<TdlgAnnualita> ws;

    // Runs the statements on the new database, then opens the year's workspace on the tab.
    void open(const QStringList &setup, int year, int tab)
    {
        for (const QString &s : setup)
            testdb::execute(testdb::embedded(db.path()), s);
        dm = std::make_unique<Tdm>(folder.path() + QLatin1Char('/'), &prompter, &desktop);
        dm->connectDatabase(ConnectionSettings::embedded(db.path()), {QStringLiteral("SYSDBA"), QStringLiteral("x")});
        dm->OpenWorkingData();
        dm->IBttANNUALITA->locate(QStringLiteral("ANNO"), year);
        picker = std::make_unique<TdlgSelLocalita>();
        picker->setDataModule(dm.get());
        editor = std::make_unique<TdlgRuolo>(dm.get(), picker.get());
        ws = std::make_unique<TdlgAnnualita>(dm.get(), editor.get(), year);
        ws->applyTab(tab);
    }

    // What the database holds, read by an attachment of its own.
    QVariant stored(const QString &sql) const
    {
        fb::Connection c;
        c.attach(testdb::embedded(db.path()));
        return testdb::scalar(c, sql);
    }
    QStringList messages() const
    {
        QStringList out;
        for (const QString &t : prompter.texts())
            out << t.trimmed();
        return out;
    }
};
