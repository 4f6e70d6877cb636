/*
 * Names the eight stylers and turns a style number into the four-part set the windows share.
 * designed() gives every part the Office 2007 Luna styler. forNumber() puts the styler named by
 * the number into the parts it changes, and returns the caller's set unchanged for a number
 * outside 0 to 7.
 */
#include "styleset.h"

namespace styles {

const char *const Office2003Classic = "Office 2003 classic";
const char *const Office2003Blue = "Office 2003 blue";
const char *const Office2003Silver = "Office 2003 silver";
const char *const Office2003Olive = "Office 2003 olive";
const char *const Office2007Luna = "Office 2007 Luna";
const char *const Office2007Obsidian = "Office 2007 Obsidian";
const char *const WindowsXP = "Windows XP";
const char *const Whidbey = "Whidbey";

const char *const ByNumber[8] = {"Office 2003 classic", "Office 2003 blue",     "Office 2003 silver", "Office 2003 olive",
                                 "Office 2007 Luna",    "Office 2007 Obsidian", "Windows XP",         "Whidbey"};

StyleSet designed()
{
    const QString luna = QString::fromLatin1(Office2007Luna);
    return {luna, luna, luna, luna};
}

StyleSet forNumber(int number, const StyleSet &current)
{
    if (number < 0 || number > 7)
        return current;
    const QString name = QString::fromLatin1(ByNumber[number]);
    // Number 6, the Windows XP styler, sets only application and toolbar; for example forNumber(6,
    // designed()) keeps Luna on panels and page controls.
    if (number == 6)
        return {name, current.panel, current.page, name};
    return {name, name, name, name};
}

}  // namespace styles
