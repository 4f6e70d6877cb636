#pragma once
// The message to support: who it goes to, its subject and body, and the mailto: address that
// hands it to the workstation's mail client. Qt Core only.

#include <QString>
#include <QStringList>
#include <QUrl>

namespace supportmail {

// The name the support mailbox is shown with.
inline constexpr const char *RecipientName = "Assistenza Velmora";

// "Messaggio da :" and the municipality's denomination.
QString subject(const QString &denomination);
// The five lines of the body, the fourth empty.
QStringList bodyLines(const QString &product, const QString &version, const QString &denomination);

// mailto:Assistenza%20Velmora%20%3Caddress%3E?subject=...&body=... : every character of the
// name, subject and body outside the unreserved set percent-encoded as UTF-8, the lines joined
// by %0D%0A.
QUrl mailtoUrl(const QString &address, const QString &subject, const QStringList &bodyLines);

// The whole message for a municipality.
QUrl messageUrl(const QString &address, const QString &product, const QString &version, const QString &denomination);

}  // namespace supportmail
