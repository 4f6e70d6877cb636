#include "qtdesktop.h"

#include <QApplication>
#include <QDesktopServices>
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

bool QtDesktop::openUrl(const QUrl &url) { return QDesktopServices::openUrl(url); }
