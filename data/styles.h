#pragma once
// The switchable look: four stylers (application, panels, page controls, toolbars) that every
// window shares, set together by a style number.

#include <QColor>
#include <QString>

struct StyleSet {
    QString application, panel, page, toolbar;
    bool operator==(const StyleSet &o) const
    {
        return application == o.application && panel == o.panel && page == o.page && toolbar == o.toolbar;
    }
};

namespace styles {

extern const char *const Office2003Classic;
extern const char *const Office2003Blue;
extern const char *const Office2003Silver;
extern const char *const Office2003Olive;
extern const char *const Office2007Luna;
extern const char *const Office2007Obsidian;
extern const char *const WindowsXP;
extern const char *const Whidbey;

// As designed, before any style number is applied.
StyleSet designed();
// The set a style number gives, starting from current: numbers outside 0 to 7 change nothing,
// 6 leaves panels and page controls as they are.
StyleSet forNumber(int number, const StyleSet &current);
// The style sheet that draws a set. Panels carry the property korvalenPanel=true.
QString styleSheet(const StyleSet &set);
// The colour of a disabled control's text: halfway between its text and its background.
QColor disabledText(const QString &text, const QString &background);
// Sets the application's palette and style sheet (only where a widget application runs).
void apply(const StyleSet &set);

}  // namespace styles
