#include "desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>
#include <QUrlQuery>

bool QtDesktop::openDocument(const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

bool QtDesktop::exploreFolder(const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

QString QtDesktop::chooseOpenFile(const QString &title, const QString &dir, const QString &filter)
{
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, dir, filter);
}

QString QtDesktop::chooseSaveFile(const QString &title, const QString &dir, const QString &filter)
{
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, dir, filter);
}

QString QtDesktop::chooseFolder(const QString &title, const QString &dir)
{
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, dir);
}

bool QtDesktop::sendMail(const QString &to, const QString &subject, const QString &body, const QStringList &attachments)
{
    QUrl url(QStringLiteral("mailto:") + to);
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("subject"), subject);
    q.addQueryItem(QStringLiteral("body"), body);
    for (const QString &a : attachments)   // understood by the common mail clients
        q.addQueryItem(QStringLiteral("attach"), a);
    url.setQuery(q);
    return QDesktopServices::openUrl(url);
}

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
    requests << Request{QStringLiteral("mail"), QStringList{to, subject, body} + attachments};
    return succeed;
}
