#pragma once
// The main window over a fresh database (DataStation), as after a login of SYSDBA, without the
// weekly update offer. A test's fixture fills the database and sets the settings first.

#include "support/datastation.h"

#include "app/frmmain.h"
#include "core/conventions.h"

#include <QDate>

#include <memory>

struct MainStation : DataStation {
    std::unique_ptr<TfrmMain> frm;

    void openMainWindow()
    {
        if (!dm)
            openDatabase();
        dm->ini().user = QStringLiteral("SYSDBA");
        dm->ini().lastUpdateCheck = conventions::dayNumber(QDate::currentDate());   // no weekly offer
        dm->OpenWorkingData();
        frm = std::make_unique<TfrmMain>(dm.get());
    }
};
