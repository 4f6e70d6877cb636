#include "qtdesktop.h"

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
