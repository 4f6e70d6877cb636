/*
 * Turns a style set into an application palette and style sheet. Each part of the set
 * (application, toolbar, panel, page) names a colour scheme, and every name is looked up in the
 * same table. apply builds the palette from the application's scheme. It installs that palette
 * together with the sheet that styleSheet builds from the other three schemes. Disabled colours
 * are not stored in the table: they are averaged from a text colour and its background.
 */
#include "styles.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

namespace styles {

namespace {

// One scheme: its name and its colours as hex strings for QColor. Each group is read by a
// different part of the set, so a set can mix schemes.
struct Colours {
    const char *name;
    const char *window, *text, *base, *highlight, *highlightText;
    const char *barTop, *barBottom, *barText;        // toolbars, captions
    const char *panel, *panelBorder, *panelText;     // panels
    const char *tab, *tabSelected, *tabText;         // page controls
};

// The order matters only for the fallback in colours(), which uses the fifth entry.
const Colours schemes[] = {
    {Office2003Classic, "#d4d0c8", "#000000", "#ffffff", "#0a246a", "#ffffff", "#f4f3ee", "#c9c5ba", "#000000",
     "#e4e1d9", "#808080", "#000000", "#d4d0c8", "#ffffff", "#000000"},
    {Office2003Blue, "#c3daf9", "#000000", "#ffffff", "#316ac5", "#ffffff", "#e3efff", "#9ebef5", "#15428b",
     "#d6e6fb", "#6593cf", "#15428b", "#c3daf9", "#ffffff", "#15428b"},
    {Office2003Silver, "#e5e5ee", "#000000", "#ffffff", "#6f6f94", "#ffffff", "#f3f4fa", "#b3b2c8", "#333346",
     "#ededf3", "#9191a8", "#333346", "#dcdce6", "#ffffff", "#333346"},
    {Office2003Olive, "#ececd8", "#000000", "#ffffff", "#768c55", "#ffffff", "#f4f7de", "#b7c691", "#3d4c21",
     "#eff2dc", "#93a070", "#3d4c21", "#e2e6c9", "#ffffff", "#3d4c21"},
    {Office2007Luna, "#d5e4f2", "#000000", "#ffffff", "#ffd35e", "#000000", "#dbe8f7", "#bfd3ec", "#15428b",
     "#e4edf8", "#8db2e3", "#15428b", "#c9dbf0", "#ffffff", "#15428b"},
    {Office2007Obsidian, "#535353", "#ffffff", "#3c3c3c", "#ffbd69", "#000000", "#6b6b6b", "#3b3b3b", "#ffffff",
     "#474747", "#262626", "#ffffff", "#5f5f5f", "#7a7a7a", "#ffffff"},
    {WindowsXP, "#ece9d8", "#000000", "#ffffff", "#316ac5", "#ffffff", "#fafaf9", "#d8d5c6", "#000000",
     "#f1efe2", "#aca899", "#000000", "#ece9d8", "#fcfcfe", "#000000"},
    {Whidbey, "#f0f0ea", "#000000", "#ffffff", "#c1d2ee", "#000000", "#fbfaf6", "#e0dfd3", "#000000",
     "#f7f6f1", "#b5b4a6", "#000000", "#eeeee5", "#ffffff", "#000000"},
};

// Matches the name exactly and with case. An unknown or empty name gets schemes[4], so a lookup
// always returns an entry.
const Colours &colours(const QString &name)
{
    for (const Colours &c : schemes)
        if (name == QLatin1String(c.name))
            return c;
    return schemes[4];
}

}  // namespace

QColor disabledText(const QString &text, const QString &background)
{
    const QColor t(text), b(background);
    // Each channel is averaged and rounded down: black on white, 0 and 255, gives 127 in each
    // channel, a mid grey.
    return QColor((t.red() + b.red()) / 2, (t.green() + b.green()) / 2, (t.blue() + b.blue()) / 2);
}

QString styleSheet(const StyleSet &set)
{
    const Colours &p = colours(set.panel);
    const Colours &g = colours(set.page);
    const Colours &t = colours(set.toolbar);
    // The first arg() fills %1 to %9 in order. %10, the lowest placeholder left, is filled by the
    // second arg() with the average of the toolbar text and the bottom of its gradient.
    return QStringLiteral(
               "QToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2); "
               "border: none; spacing: 2px; }\n"
               "QToolBar QToolButton, QToolBar QLabel { color: %3; }\n"
               "QToolBar QToolButton:disabled { color: %10; }\n"
               "QFrame[korvalenPanel=\"true\"] { background: %4; border: 1px solid %5; border-radius: 4px; "
               "color: %6; }\n"
               "QTabWidget::pane { border: 1px solid %5; background: %7; }\n"
               "QTabBar::tab { background: %7; color: %9; padding: 4px 12px; border: 1px solid %5; }\n"
               "QTabBar::tab:selected { background: %8; }\n")
        .arg(QLatin1String(t.barTop), QLatin1String(t.barBottom), QLatin1String(t.barText),
             QLatin1String(p.panel), QLatin1String(p.panelBorder), QLatin1String(p.panelText),
             QLatin1String(g.tab), QLatin1String(g.tabSelected), QLatin1String(g.tabText))
        .arg(disabledText(QLatin1String(t.barText), QLatin1String(t.barBottom)).name());
}

void apply(const StyleSet &set)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    // Without an application object, or with one that is not a QApplication, nothing is set.
    if (!app)
        return;
    const Colours &a = colours(set.application);
    // A default palette, overwritten role by role; the two-argument setColor writes every colour
    // group.
    QPalette pal;
    pal.setColor(QPalette::Window, QColor(QLatin1String(a.window)));
    pal.setColor(QPalette::WindowText, QColor(QLatin1String(a.text)));
    pal.setColor(QPalette::Base, QColor(QLatin1String(a.base)));
    pal.setColor(QPalette::AlternateBase, QColor(QLatin1String(a.window)).lighter(108));
    pal.setColor(QPalette::Text, QColor(QLatin1String(a.text)));
    pal.setColor(QPalette::Button, QColor(QLatin1String(a.window)));
    pal.setColor(QPalette::ButtonText, QColor(QLatin1String(a.text)));
    pal.setColor(QPalette::Highlight, QColor(QLatin1String(a.highlight)));
    pal.setColor(QPalette::HighlightedText, QColor(QLatin1String(a.highlightText)));
    // The colours above went to every group; a disabled control must look disabled in every
    // style: greyed text, and edits with the window's colour instead of white.
    const QColor dimmed = disabledText(QLatin1String(a.text), QLatin1String(a.window));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        pal.setColor(QPalette::Disabled, role, dimmed);
    pal.setColor(QPalette::Disabled, QPalette::Base, QColor(QLatin1String(a.window)));
    // A disabled selection is drawn a little darker than the window colour.
    pal.setColor(QPalette::Disabled, QPalette::Highlight, QColor(QLatin1String(a.window)).darker(115));
    app->setPalette(pal);
    // The sheet goes on after the palette. Its toolbar, panel and tab rules take their colours
    // from their own schemes, not from the application's.
    app->setStyleSheet(styleSheet(set));
}

}  // namespace styles
