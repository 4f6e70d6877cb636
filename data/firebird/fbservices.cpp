/*
 * Implements Services over the Firebird services manager. Each public method builds a start block
 * for one action, and withService attaches to the manager, runs the action and detaches, so no
 * service handle lives past one action. Actions that print text are drained by readLines, which is
 * also where the action's own errors arrive. User listings are gathered by readUserList into one
 * byte buffer and decoded by parseUsers. Client-library exceptions are turned into fb::Error by
 * guarded.
 */
#include "fbservices.h"
#include "fbinternal.h"

#include <QSet>

#include <algorithm>
#include <cstring>

using namespace Firebird;

namespace fb {

using namespace detail;

// ------------------------------------------------------------------ Services

namespace {

// An empty user or password is left out of the block entirely. The provider and the builder are
// released on both paths. The returned service belongs to the caller, who must detach it.
IService *attachService(ThrowStatusWrapper *st, const QString &name, const QString &user, const QString &password)
{
    IXpbBuilder *spb = util()->getXpbBuilder(st, IXpbBuilder::SPB_ATTACH, nullptr, 0);
    IProvider *prov = master()->getDispatcher();
    IService *svc = nullptr;
    try {
        if (!user.isEmpty())
            spb->insertString(st, isc_spb_user_name, utf8(user).constData());
        if (!password.isEmpty())
            spb->insertString(st, isc_spb_password, utf8(password).constData());
        svc = prov->attachServiceManager(st, utf8(name).constData(), spb->getBufferLength(st), spb->getBuffer(st));
    } catch (...) {
        prov->release();
        spb->dispose();
        throw;
    }
    prov->release();
    spb->dispose();
    return svc;
}

// One service attachment per action: after a failed action the handle can stay busy.
template <class F>
void withService(const QString &name, const QString &user, const QString &password, F &&action)
{
    // One status serves the attach, the action and the final detach; guarded converts its
    // FbException into fb::Error.
    Status st;
    guarded([&] {
        IService *svc = attachService(&st, name, user, password);
        try {
            action(&st, svc);
        } catch (...) {
            // The cleanup detach uses a status of its own, leaving st alone. If that detach throws
            // as well, the handle is only released, and the action's exception is the one
            // rethrown.
            Status quiet;
            try { svc->detach(&quiet); } catch (const FbException &) { svc->release(); }
            throw;
        }
        svc->detach(&st);
    });
}

void startAction(ThrowStatusWrapper *st, IService *svc, IXpbBuilder *spb)
{
    try {
        // The builder is disposed whether start succeeds or throws, so callers must not use spb
        // after this call.
        svc->start(st, spb->getBufferLength(st), spb->getBuffer(st));
    } catch (...) {
        spb->dispose();
        throw;
    }
    spb->dispose();
}

// Reads the action's output one line at a time until the empty line that ends it; the
// handle stays busy until then, and the action's own errors surface here.
void readLines(ThrowStatusWrapper *st, IService *svc, const LineSink &onLine)
{
    // Each query asks only for the next line. Its two-byte little-endian length comes first, so
    // bytes 05 00 followed by "hello" call onLine("hello") once. A length of 0 marks the end of
    // output. Truncated, not-ready and timeout tags just trigger another query, and any other tag
    // ends the reading.
    const unsigned char items[] = {isc_info_svc_line};
    std::vector<unsigned char> buf(kServiceBuffer);
    for (bool done = false; !done;) {
        svc->query(st, 0, nullptr, sizeof items, items, unsigned(buf.size()), buf.data());
        const unsigned char *p = buf.data();
        const unsigned char *end = buf.data() + buf.size();
        while (p < end && *p != isc_info_end) {
            const unsigned char tag = *p++;
            if (tag == isc_info_svc_line) {
                const unsigned len = vax2(p);
                p += 2;
                if (len == 0) {
                    done = true;
                    break;
                }
                if (onLine)
                    onLine(QString::fromUtf8(reinterpret_cast<const char *>(p), int(len)));
                p += len;
            } else if (tag == isc_info_truncated || tag == isc_info_data_not_ready || tag == isc_info_svc_timeout) {
                break;   // ask again
            } else {
                done = true;
                break;
            }
        }
        // A reply holding nothing but isc_info_end also ends the loop. An end tag that follows
        // parsed lines does not, so the next query runs.
        if (p < end && *p == isc_info_end && p == buf.data())
            done = true;
    }
}

// Decodes a flat stream of tags. Each user name starts a new entry, and the name tags after it
// fill in the last entry; name tags seen before any user name are dropped. Group names are read
// but kept nowhere, and the numeric tags skip their four bytes. An unknown tag stops parsing and
// returns what was gathered so far.
QList<UserInfo> parseUsers(const std::vector<unsigned char> &all)
{
    QList<UserInfo> users;
    const unsigned char *p = all.data();
    const unsigned char *end = all.data() + all.size();
    while (p < end && *p != isc_info_end) {
        const unsigned char tag = *p++;
        switch (tag) {
        case isc_spb_sec_username:
        case isc_spb_sec_firstname:
        case isc_spb_sec_middlename:
        case isc_spb_sec_lastname:
        case isc_spb_sec_groupname: {
            // A string tag with fewer than two length bytes left ends parsing with the users read
            // so far.
            if (p + 2 > end)
                return users;
            const unsigned len = vax2(p);
            p += 2;
            // The text is clipped to the bytes actually present, so a cut-off string is read
            // short.
            const QString s = QString::fromUtf8(reinterpret_cast<const char *>(p), int(std::min<qptrdiff>(len, end - p)));
            p += len;
            if (tag == isc_spb_sec_username)
                users.append(UserInfo{s, QString(), QString(), QString(), QString()});
            else if (!users.isEmpty()) {
                UserInfo &u = users.last();
                if (tag == isc_spb_sec_firstname) u.firstName = s;
                else if (tag == isc_spb_sec_middlename) u.middleName = s;
                else if (tag == isc_spb_sec_lastname) u.lastName = s;
            }
            break;
        }
        case isc_spb_sec_userid:
        case isc_spb_sec_groupid:
        case isc_spb_sec_admin:
            p += 4;
            break;
        default:
            return users;
        }
    }
    return users;
}

// A reply is laid out as the get_users tag, a two-byte length, that many data bytes, then one more
// tag. For example, tag, 20 00, 32 bytes, isc_info_end appends 32 bytes and stops. When that
// trailing tag is isc_info_truncated, the query repeats and the next chunk is appended. A reply
// with another first tag, or with length 0, ends the loop with what was gathered.
std::vector<unsigned char> readUserList(ThrowStatusWrapper *st, IService *svc)
{
    const unsigned char items[] = {isc_info_svc_get_users};
    std::vector<unsigned char> buf(kServiceBuffer), all;
    for (;;) {
        svc->query(st, 0, nullptr, sizeof items, items, unsigned(buf.size()), buf.data());
        const unsigned char *p = buf.data();
        if (*p != isc_info_svc_get_users)
            break;
        const unsigned len = vax2(p + 1);
        if (len == 0)
            break;
        all.insert(all.end(), p + 3, p + 3 + len);
        if (p[3 + len] != isc_info_truncated)
            break;
    }
    return all;
}

}  // namespace

// Only the credentials are stored; nothing is contacted until an action runs.
Services::Services(const QString &server, const QString &user, const QString &password)
    : server_(server), user_(user), password_(password)
{
}

QString Services::serviceName() const
{
    // An empty server gives "service_mgr", the manager of this process's engine. Otherwise
    // "db1/3051" becomes "db1/3051:service_mgr".
    return server_.isEmpty() ? QStringLiteral("service_mgr") : server_ + QStringLiteral(":service_mgr");
}

void Services::backup(const QString &database, const QString &backupFile, const LineSink &onLine,
                      const BackupOptions &opt)
{
    withService(serviceName(), user_, password_, [&](ThrowStatusWrapper *st, IService *svc) {
        IXpbBuilder *spb = util()->getXpbBuilder(st, IXpbBuilder::SPB_START, nullptr, 0);
        spb->insertTag(st, isc_action_svc_backup);
        spb->insertString(st, isc_spb_dbname, utf8(database).constData());
        spb->insertString(st, isc_spb_bkp_file, utf8(backupFile).constData());
        // The two flags are combined bit by bit. isc_spb_options is sent only when at least one
        // flag is set, so a default backup carries no options item.
        const int options = (opt.ignoreLimbo ? isc_spb_bkp_ignore_limbo : 0) |
                            (opt.nonTransportable ? isc_spb_bkp_non_transportable : 0);
        if (options != 0)
            spb->insertInt(st, isc_spb_options, options);
        // Verbose mode makes the server print the progress lines that readLines hands to onLine.
        // readLines also keeps this call waiting until the backup is over.
        spb->insertTag(st, isc_spb_verbose);
        startAction(st, svc, spb);
        readLines(st, svc, onLine);
    });
}

void Services::restore(const QString &backupFile, const QString &database, const RestoreOptions &opt,
                       const LineSink &onLine)
{
    withService(serviceName(), user_, password_, [&](ThrowStatusWrapper *st, IService *svc) {
        IXpbBuilder *spb = util()->getXpbBuilder(st, IXpbBuilder::SPB_START, nullptr, 0);
        spb->insertTag(st, isc_action_svc_restore);
        spb->insertString(st, isc_spb_bkp_file, utf8(backupFile).constData());
        spb->insertString(st, isc_spb_dbname, utf8(database).constData());
        // Options are always sent: replace or create, plus use-all-space when asked for.
        spb->insertInt(st, isc_spb_options, (opt.replace ? isc_spb_res_replace : isc_spb_res_create) |
                                                (opt.useAllSpace ? isc_spb_res_use_all_space : 0));
        // Page size and buffers are sent only when positive, so 0 leaves the server's own value.
        if (opt.pageSize > 0)
            spb->insertInt(st, isc_spb_res_page_size, opt.pageSize);
        if (opt.buffers > 0)
            spb->insertInt(st, isc_spb_res_buffers, opt.buffers);
        spb->insertTag(st, isc_spb_verbose);
        startAction(st, svc, spb);
        readLines(st, svc, onLine);
    });
}

namespace {
// The shared body of add, modify and delete; u.userName is always sent.
void userAction(const QString &svcName, const QString &user, const QString &password, unsigned char action,
                const UserInfo &u)
{
    withService(svcName, user, password, [&](ThrowStatusWrapper *st, IService *svc) {
        IXpbBuilder *spb = util()->getXpbBuilder(st, IXpbBuilder::SPB_START, nullptr, 0);
        spb->insertTag(st, action);
        spb->insertString(st, isc_spb_sec_username, utf8(u.userName).constData());
        // A delete sends only the user name.
        if (action != isc_action_svc_delete_user) {
            // isNull separates a field left out (null) from one sent empty, which is how
            // modifyUser can clear a name or leave it as it is.
            if (!u.password.isNull())
                spb->insertString(st, isc_spb_sec_password, utf8(u.password).constData());
            if (!u.firstName.isNull())
                spb->insertString(st, isc_spb_sec_firstname, utf8(u.firstName).constData());
            if (!u.middleName.isNull())
                spb->insertString(st, isc_spb_sec_middlename, utf8(u.middleName).constData());
            if (!u.lastName.isNull())
                spb->insertString(st, isc_spb_sec_lastname, utf8(u.lastName).constData());
        }
        startAction(st, svc, spb);
        // No sink is given, but draining is still needed so that the action's errors surface and
        // the handle goes idle.
        readLines(st, svc, {});
    });
}
}  // namespace

void Services::addUser(const UserInfo &u) { userAction(serviceName(), user_, password_, isc_action_svc_add_user, u); }

void Services::modifyUser(const UserInfo &u)
{
    userAction(serviceName(), user_, password_, isc_action_svc_modify_user, u);
}

void Services::deleteUser(const QString &userName)
{
    // The brace-initialised fields are null, so nothing but the name could be sent even if it were
    // not a delete.
    userAction(serviceName(), user_, password_, isc_action_svc_delete_user, UserInfo{userName, {}, {}, {}, {}});
}

QList<UserInfo> Services::users()
{
    QList<UserInfo> list;
    withService(serviceName(), user_, password_, [&](ThrowStatusWrapper *st, IService *svc) {
        IXpbBuilder *spb = util()->getXpbBuilder(st, IXpbBuilder::SPB_START, nullptr, 0);
        spb->insertTag(st, isc_action_svc_display_user);
        startAction(st, svc, spb);
        list = parseUsers(readUserList(st, svc));
    });
    return list;
}

std::optional<UserInfo> Services::user(const QString &userName)
{
    QList<UserInfo> list;
    withService(serviceName(), user_, password_, [&](ThrowStatusWrapper *st, IService *svc) {
        IXpbBuilder *spb = util()->getXpbBuilder(st, IXpbBuilder::SPB_START, nullptr, 0);
        spb->insertTag(st, isc_action_svc_display_user);
        // The name is sent upper case, and the answer is still filtered below.
        spb->insertString(st, isc_spb_sec_username, utf8(userName.toUpper()).constData());
        startAction(st, svc, spb);
        list = parseUsers(readUserList(st, svc));
    });
    // The match ignores case; a listing with no matching entry, or an empty one, gives nullopt.
    for (const UserInfo &u : std::as_const(list))
        if (u.userName.compare(userName, Qt::CaseInsensitive) == 0)
            return u;
    return std::nullopt;
}

}  // namespace fb
