/*
 * Carries out the change of the logged-in user's password through the data module. check validates
 * the typed text, and changePassword then locates the user's row in the password dataset and
 * stamps LAST_CHANGE. The new password goes to the services manager, the work is committed, and
 * the program reconnects and reopens its working data with the new credentials. On any failure the
 * edit is cancelled, the transaction rolled back and the dataset reopened when possible.
 */
#include "passwordchange.h"

#include "busycursor.h"
#include "tdm.h"

#include <QDate>

namespace passwordchange {

// The checks run in this order, so "abc" against "abd" reports the mismatch even though both are
// also too short. size() counts UTF-16 code units.
QString check(const QString &newPassword, const QString &confirmation, const QString &currentPassword)
{
    if (newPassword != confirmation)
        return QString::fromUtf8(DifferText);
    if (newPassword.size() < MinimumLength)
        return QString::fromUtf8(TooShortText);
    if (newPassword == currentPassword)
        return QString::fromUtf8(SameText);
    return QString();
}

// A local connection uses the embedded engine, which has no password to change.
bool hasPassword(const Tdm &dm) { return !dm.isLocalConnection(); }

namespace {
void say(Tdm &dm, const char *text, PromptMessage::Icon icon)
{
    dm.platformBox(QString::fromUtf8(Caption), QString::fromUtf8(text), icon);
}

// The row is matched on USER_NAME against the ini user, ignoring case.
bool locateUserRow(Tdm &dm)
{
    return dm.IBttUserPwd->locate(QStringLiteral("USER_NAME"), dm.ini().user, Qt::CaseInsensitive);
}
}  // namespace

bool changePassword(Tdm &dm, const QString &newPassword)
{
    if (!hasPassword(dm)) {
        say(dm, EmbeddedText, PromptMessage::Icon::Information);
        return false;
    }
    // The hourglass stays for the whole call and is removed on every return, because BusyCursor is
    // a local object.
    BusyCursor cursor(BusyCursor::Kind::Hourglass);
    Dataset *pwd = dm.IBttUserPwd;
    try {
        if (!pwd->isOpen())
            pwd->open();
        // the user's own row, wherever the dataset was left
        if (!locateUserRow(dm)) {
            dm.ShowInfo(QString::fromUtf8(NoRowText));
            return false;
        }
    } catch (const std::exception &) {
        dm.ShowInfo(QString::fromUtf8(NoRowText));
        return false;
    }

    TApplIniFile &ini = dm.ini();
    try {
        // The row is posted first but not committed, so a refusal from modifyUser is undone by the
        // rollback in the handler below.
        pwd->edit();
        pwd->setValue(QStringLiteral("LAST_CHANGE"), QDate::currentDate());
        pwd->post();
        // only the password: the names stay as they are
        dm.services().modifyUser(fb::UserInfo{ini.user, newPassword, QString(), QString(), QString()});
        // the day is stored only now that the server has the new password
        dm.commit();
        // Once committed, the held password is updated and the connection reopened with the new
        // credentials; the later steps run after that reconnect.
        ini.password = newPassword;
        dm.connectDatabase(dm.connectionSettings(), Credentials{ini.user, newPassword});
        dm.OpenWorkingData();
        dm.SetServiceCredentials();
        dm.SelectServiceUser();
        dm.EnsurePasswordRow();
    } catch (const std::exception &) {
        // The pending edit is cancelled before the rollback. The dataset is reopened and
        // repositioned only while still connected, and errors there are swallowed so the failure
        // message is always shown.
        if (pwd->isEditing())
            pwd->cancel();
        dm.quietRollback();
        try {
            if (dm.isConnected()) {
                pwd->close();
                pwd->open();
                locateUserRow(dm);
            }
        } catch (const std::exception &) {
        }
        say(dm, FailedText, PromptMessage::Icon::Error);
        return false;
    }
    say(dm, DoneText, PromptMessage::Icon::Information);
    return true;
}

}  // namespace passwordchange
