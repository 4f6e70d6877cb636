#include "supportmail.h"

namespace supportmail {

QString subject(const QString &denomination) { return QStringLiteral("Messaggio da :") + denomination; }

QStringList bodyLines(const QString &product, const QString &version, const QString &denomination)
{
    return {QStringLiteral("Prodotto:") + product, QStringLiteral("Versione:") + version,
            QStringLiteral("Cliente: ") + denomination, QString(), QStringLiteral("Inserire qui i Vostri commenti .......")};
}

QUrl mailtoUrl(const QString &address, const QString &subject, const QStringList &bodyLines)
{
    // Encoded by hand: a query builder would leave "&", "+" and ";" of a denomination as they
    // are, and mail clients read them as separators or spaces.
    const QString recipient = QString::fromLatin1(RecipientName) + QStringLiteral(" <") + address + QLatin1Char('>');
    QByteArray text = "mailto:" + QUrl::toPercentEncoding(recipient, "@") + "?subject=" + QUrl::toPercentEncoding(subject) +
                      "&body=" + QUrl::toPercentEncoding(bodyLines.join(QStringLiteral("\r\n")));
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

QUrl messageUrl(const QString &address, const QString &product, const QString &version, const QString &denomination)
{
    return mailtoUrl(address, subject(denomination), bodyLines(product, version, denomination));
}

}  // namespace supportmail
