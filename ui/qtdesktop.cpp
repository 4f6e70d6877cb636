#include "qtdesktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QFileDialog>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

bool QtDesktop::openDocument(const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

bool QtDesktop::exploreFolder(const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

namespace {

// A chooser over the active window. Once it closes the keyboard goes back to that window, where
// it was: with no window manager nobody else gives it back.
template <typename Choose>
QString overActiveWindow(Choose choose)
{
    QPointer<QWidget> window = QApplication::activeWindow();
    QPointer<QWidget> focus = window ? window->focusWidget() : nullptr;
    const QString chosen = choose(window.data());
    if (window && window->isVisible()) {
        window->raise();
        window->activateWindow();
        if (focus && focus->isEnabled())
            focus->setFocus(Qt::OtherFocusReason);
    }
    return chosen;
}

}  // namespace

QString QtDesktop::chooseOpenFile(const QString &title, const QString &dir, const QString &filter)
{
    return overActiveWindow([&](QWidget *parent) { return QFileDialog::getOpenFileName(parent, title, dir, filter); });
}

QString QtDesktop::chooseSaveFile(const QString &title, const QString &dir, const QString &filter)
{
    return overActiveWindow([&](QWidget *parent) { return QFileDialog::getSaveFileName(parent, title, dir, filter); });
}

QString QtDesktop::chooseFolder(const QString &title, const QString &dir)
{
    return overActiveWindow([&](QWidget *parent) { return QFileDialog::getExistingDirectory(parent, title, dir); });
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

bool QtDesktop::openUrl(const QUrl &url)
{
#ifdef Q_OS_UNIX
    // The desktop answers yes as soon as its opener has started, also when no program takes the
    // address: for a mail address, ask first whether the desktop has a mail program at all.
    if (url.scheme() == QLatin1String("mailto")) {
        QProcess query;
        query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                                 QStringLiteral("x-scheme-handler/mailto")});
        if (query.waitForFinished(3000) && query.exitStatus() == QProcess::NormalExit &&
            query.readAllStandardOutput().trimmed().isEmpty())
            return false;
    }
#endif
    return QDesktopServices::openUrl(url);
}
