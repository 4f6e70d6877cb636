#pragma once
// One workstation with the roll's windows on a fresh database: the data module on an embedded
// copy (DataStation), the picker, the record editor and the workspace of a year, as the main
// window makes them.
// A test's fixture derives from it and fills the database first.

#include "support/datastation.h"

#include "admin/dlgsellocalita.h"
#include "data/tdm.h"
#include "roll/dlgannualita.h"
#include "roll/dlgruolo.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <QTemporaryDir>

#include <memory>

struct RollStation : DataStation {
    std::unique_ptr<TdlgSelLocalita> picker;
    std::unique_ptr<TdlgRuolo> editor;
    std::unique_ptr<TdlgAnnualita> ws;

    // Runs the statements on the new database, then opens the year's workspace on the tab.
    void open(const QStringList &setup, int year, int tab)
    {
        openDatabase(setup);
        dm->OpenWorkingData();
        dm->IBttANNUALITA->locate(QStringLiteral("ANNO"), year);
        picker = std::make_unique<TdlgSelLocalita>();
        picker->setDataModule(dm.get());
        editor = std::make_unique<TdlgRuolo>(dm.get(), picker.get());
        ws = std::make_unique<TdlgAnnualita>(dm.get(), editor.get(), year);
        ws->applyTab(tab);
    }

    // The editor's field of a column.
    QLineEdit *edit(const char *column) const
    {
        return qobject_cast<QLineEdit *>(editor->editors.value(QString::fromLatin1(column)));
    }
    QComboBox *combo(const char *column) const
    {
        return qobject_cast<QComboBox *>(editor->editors.value(QString::fromLatin1(column)));
    }
    // Empties a field and types into it, key by key.
    static void type(QLineEdit *e, const QString &text)
    {
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        e->setCursorPosition(0);
        QTest::keyClicks(e, text);
    }
    QStringList messages() const
    {
        QStringList out;
        for (const QString &t : prompter.texts())
            out << t.trimmed();
        return out;
    }
};
