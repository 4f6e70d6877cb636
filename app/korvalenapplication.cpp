/*
 * Exceptions escaping any event delivery are caught here: a Firebird error or standard exception
 * is shown in a critical box, the event counts as unhandled, and the program keeps running.
 */
#include "korvalenapplication.h"

#include "data/firebird/fbapi.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace {
void showFailure(const QString &message)
{
    // Override cursors stack and each restore removes one, so the loop clears them all before the
    // box appears.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Korvalen"), message);
}
}  // namespace

bool KorvalenApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const fb::Error &e) {
        showFailure(e.message());
    } catch (const std::exception &e) {
        showFailure(QString::fromLocal8Bit(e.what()));
    }
    return false;
}
