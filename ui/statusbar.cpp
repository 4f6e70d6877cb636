/*
 * Builds and fills the status bar's seven label panels. InitStatusBar first deletes the panels
 * that an earlier call tagged with the property, so running it again does not pile up panels. It
 * then adds labels named statusPanel0 to statusPanel6. FillStatusBar finds panels 2, 4 and 6 by
 * those names, so it writes nothing before InitStatusBar has run.
 */
#include "statusbar.h"

#include "data/applinifile.h"

#include <QLabel>
#include <QStatusBar>

namespace {
const char *const kStatusPanelProperty = "korvalenStatusPanel";
}

void InitStatusBar(QStatusBar *bar)
{
    const QList<QLabel *> old = bar->findChildren<QLabel *>();
    for (QLabel *l : old) {
        // Only labels this function tagged are removed; other labels in the bar stay.
        if (l->property(kStatusPanelProperty).isValid()) {
            bar->removeWidget(l);
            delete l;
        }
    }
    const struct { int width; const char *text; } panels[] = {
        {350, ""}, {48, "Utente"}, {70, ""}, {40, "Server"}, {70, ""}, {64, "Database"}, {0, ""},
    };
    int i = 0;
    for (const auto &p : panels) {
        auto *label = new QLabel(QString::fromUtf8(p.text), bar);
        label->setProperty(kStatusPanelProperty, i);
        label->setObjectName(QStringLiteral("statusPanel%1").arg(i));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setMargin(0);
        QFont f = label->font();
        f.setPointSize(8);   // the panels' widths are made for a small type
        label->setFont(f);
        if (p.width > 0) {
            // the widths were made for a narrower type: a label is never cut
            label->setFixedWidth(qMax(p.width, label->fontMetrics().horizontalAdvance(label->text()) +
                                                   2 * label->frameWidth() + 6));
            bar->addWidget(label);
        } else {
            bar->addWidget(label, 1);   // the last panel takes the rest
        }
        ++i;
    }
}

void FillStatusBar(QStatusBar *bar, const TApplIniFile &ini)
{
    auto panel = [bar](int i) { return bar->findChild<QLabel *>(QStringLiteral("statusPanel%1").arg(i)); };
    if (QLabel *l = panel(2))
        l->setText(ini.user);
    if (QLabel *l = panel(4))
        l->setText(ini.server);
    if (QLabel *l = panel(6))
        l->setText(ini.dbPath);
}
