/*
 * Implements the scripted test desktop: each call appends a Request with its kind and arguments to
 * requests. It then returns the shared succeed flag, or for the three chooser calls the next
 * queued answer, which is empty once the queue runs out.
 */
#include "desktop.h"

bool ScriptedDesktop::openDocument(const QString &path)
{
    requests << Request{QStringLiteral("open"), {path}};
    return succeed;
}

bool ScriptedDesktop::exploreFolder(const QString &path)
{
    requests << Request{QStringLiteral("explore"), {path}};
    return succeed;
}

QString ScriptedDesktop::chooseOpenFile(const QString &title, const QString &dir, const QString &filter)
{
    requests << Request{QStringLiteral("openFile"), {title, dir, filter}};
    return nextChoice();
}

QString ScriptedDesktop::chooseSaveFile(const QString &title, const QString &dir, const QString &filter)
{
    requests << Request{QStringLiteral("saveFile"), {title, dir, filter}};
    return nextChoice();
}

QString ScriptedDesktop::chooseFolder(const QString &title, const QString &dir)
{
    requests << Request{QStringLiteral("folder"), {title, dir}};
    return nextChoice();
}

bool ScriptedDesktop::sendMail(const QString &to, const QString &subject, const QString &body,
                               const QStringList &attachments)
{
    // Attachments follow the three fixed fields, so a mail with two attachments records five args.
    requests << Request{QStringLiteral("mail"), QStringList{to, subject, body} + attachments};
    return succeed;
}

bool ScriptedDesktop::openUrl(const QUrl &url)
{
    // Stored in percent-encoded form, so a test compares against encoded text.
    requests << Request{QStringLiteral("url"), {QString::fromLatin1(url.toEncoded())}};
    return succeed;
}
