/*
 * Opens a working session and turns its outcome into text for the user. open() records the outcome
 * through one lambda on every return path and keeps either the Firebird error or a plain failure
 * text. message() picks its text from that stored outcome, so it is only meaningful after open().
 * The callbacks connected and upgrade let the caller step in partway through the sequence.
 */
#include "session.h"

#include "tdm.h"

#include <QLocale>

QString Session::connectionFailureText(const fb::Error &error, const ConnectionSettings &where)
{
    // Known kinds get a fixed text, with the path or server filling its slot; any other kind falls
    // through.
    switch (error.kind()) {
    case fb::Error::Kind::CannotOpenFile: return QString::fromUtf8(CannotOpenDatabaseText).arg(where.path);
    case fb::Error::Kind::FileHeldByAnotherEngine: return QString::fromUtf8(AlreadyOpenText).arg(where.path);
    case fb::Error::Kind::LoginRefused: return QString::fromUtf8(LoginRefusedText);
    case fb::Error::Kind::ServerUnreachable: return QString::fromUtf8(ServerUnreachableText).arg(where.server);
    default: break;
    }
    // A failure found on the client side: its own message as it stands.
    if (!error.isServerError())
        return error.message();
    const QLocale locale;
    return QString::fromUtf8(ServerErrorText)
        .arg(locale.toString(qlonglong(error.code())), locale.toString(qlonglong(error.sqlCode())));
}

QString Session::unexpectedFailureText(const QString &failure)
{
    return QString::fromUtf8(UnexpectedFailureText).arg(failure);
}

Session::Outcome Session::open(const ConnectionSettings &where, const Credentials &who)
{
    // Everything from an earlier attempt is cleared first, so message() never mixes two attempts.
    where_ = where;
    user_ = who.user.toUpper();
    error_.reset();
    failure_.clear();
    // Every return goes through done, so outcome_ always equals the value returned.
    auto done = [this](Outcome o) { return outcome_ = o; };

    try {
        dm_.disconnectDatabase();
        dm_.connectDatabase(where, who);
    } catch (const fb::Error &e) {
        error_ = e;
        return done(Outcome::ConnectionFailed);
    } catch (const std::exception &e) {
        // A non-Firebird failure leaves error_ empty, so message() shows this text instead.
        failure_ = QString::fromLocal8Bit(e.what());
        return done(Outcome::ConnectionFailed);
    }

    TApplIniFile &ini = dm_.ini();
    // 0 marks a local connection and 1 a remote one. Later checks read the user back from here;
    // IsAdministrator is one of them.
    ini.dbConnection = where.local ? 0 : 1;
    ini.server = where.server;
    ini.dbPath = where.path;
    ini.user = user_;
    ini.password = who.password;

    try {
        if (connected)
            connected();
        // user_ is upper-cased, the form compared against the role membership table.
        if (!dm_.IsRoleMember(user_))
            return done(Outcome::NotInRole);
        if (dm_.NeedsUpgrade()) {
            // Only the administrator may alter the schema: anybody else would see every step
            // fail. Refused before any step runs, with nothing touched.
            if (!dm_.IsAdministrator())
                return done(Outcome::UpgradeNeedsAdministrator);
            // Without an upgrade callback, or with one that returns false, the session stops
            // before the working data open.
            if (!upgrade || !upgrade())
                return done(Outcome::UpgradeNeeded);
        }
        // The working data open only on a current schema. The service steps use the credentials
        // just copied from the settings, so their order matters.
        dm_.OpenWorkingData();
        dm_.SetServiceCredentials();
        dm_.SelectServiceUser();
        dm_.EnsurePasswordRow();
    } catch (const std::exception &e) {
        failure_ = QString::fromUtf8(e.what());
        return done(Outcome::Failed);
    }
    return done(Outcome::Connected);
}

QString Session::message() const
{
    switch (outcome_) {
    case Outcome::Connected: return QString();
    case Outcome::ConnectionFailed: return error_ ? connectionFailureText(*error_, where_) : failure_;
    case Outcome::NotInRole: return QString::fromUtf8(NotInRoleText).arg(user_);
    case Outcome::UpgradeNeeded: return QString::fromUtf8(UpgradeNeededText).arg(Tdm::SchemaVersion);
    case Outcome::UpgradeNeedsAdministrator:
        return QString::fromUtf8(UpgradeNeedsAdministratorText).arg(Tdm::SchemaVersion);
    case Outcome::Failed: return unexpectedFailureText(failure_);
    }
    return QString();
}
