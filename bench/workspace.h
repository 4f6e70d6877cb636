#pragma once
// The year's workspace as the main window opens it: the municipality picker, the record editor
// and the workspace on year 2010, shown at a usual screen size with its first events handled.

#include "admin/dlgsellocalita.h"
#include "data/tdm.h"
#include "roll/dlgannualita.h"
#include "roll/dlgruolo.h"

#include <QApplication>

namespace bench {

struct Workspace {
    TdlgSelLocalita picker;
    TdlgRuolo editor;
    TdlgAnnualita window;

    explicit Workspace(Tdm &dm) : editor(&dm, attached(picker, dm)), window(&dm, &editor, 2010)
    {
        window.resize(1280, 800);
        window.show();
        QApplication::processEvents();
    }

private:
    static TdlgSelLocalita *attached(TdlgSelLocalita &picker, Tdm &dm)
    {
        picker.setDataModule(&dm);
        return &picker;
    }
};

}  // namespace bench
