#pragma once
// The switchable look as data: four stylers (application, panels, page controls, toolbars)
// that every window shares, and the set a style number gives. Drawing it is the windows' work.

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

// The eight styles in the order of their numbers, 0 to 7.
extern const char *const ByNumber[8];

// As designed, before any style number is applied.
StyleSet designed();
// The set a style number gives, starting from current: numbers outside 0 to 7 change nothing,
// 6 leaves panels and page controls as they are.
StyleSet forNumber(int number, const StyleSet &current);

}  // namespace styles
