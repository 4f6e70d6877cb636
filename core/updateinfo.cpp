/*
 * Parses the update server's key=value file into UpdateInfo and compares dotted version strings.
 * parseUpdateInfo() walks the lines once with lower-cased keys. It keeps the #url and #sha256
 * variants in maps keyed by their number and pairs them by that number at the end.
 * compareVersions() is the rule isNewerVersion() applies.
 */
#include "updateinfo.h"

#include <QMap>
#include <QStringList>

namespace {

// "#url" -> -1, "#url7" -> 7 (prefix "#url"); "#sha256" -> -1, "#sha256_7" -> 7; otherwise -2.
int numberedKey(const QString &key, const QString &prefix, const QString &separator)
{
    if (!key.startsWith(prefix))
        return -2;
    QString rest = key.mid(prefix.size());
    if (rest.isEmpty())
        return -1;
    if (!separator.isEmpty()) {
        if (!rest.startsWith(separator))
            return -2;
        rest = rest.mid(separator.size());
    }
    bool ok = false;
    const int n = rest.toInt(&ok);
    // The last two checks reject a negative number and an explicit '+', so "#url-1" gives -2
    // instead of colliding with the unnumbered key.
    return ok && n >= 0 && !rest.startsWith(QLatin1Char('+')) ? n : -2;
}

}  // namespace

UpdateInfo parseUpdateInfo(const QByteArray &text)
{
    UpdateInfo info;
    QMap<int, QString> urls, hashes;   // -1: the unnumbered key, first
    QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const int eq = line.indexOf(QLatin1Char('='));
        // With no '=', eq is -1 and left() returns the whole line, so only the eq < 0 test below
        // skips it.
        const QString key = line.left(eq).trimmed().toLower();
        if (eq < 0 || !key.startsWith(QLatin1Char('#')))
            continue;
        QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("#message")) {
            if (!value.startsWith(QLatin1Char('{'))) {
                info.message = value;
                continue;
            }
            // between braces, possibly across lines
            QString body = value.mid(1);
            QStringList parts;
            while (true) {
                const int close = body.indexOf(QLatin1Char('}'));
                if (close >= 0) {
                    // Text after the closing brace on that line is dropped.
                    parts << body.left(close);
                    break;
                }
                parts << body;
                // Without a closing brace the message runs to the end of the text; otherwise i
                // stays on the line holding the brace, and the outer loop resumes after it.
                if (++i >= lines.size())
                    break;
                body = lines[i];
                if (body.endsWith(QLatin1Char('\r')))
                    body.chop(1);
            }
            info.message = parts.join(QLatin1Char('\n')).trimmed();
        } else if (key == QLatin1String("#version")) {
            info.version = value;
        } else if (key == QLatin1String("#date")) {
            info.date = value;
        } else if (key == QLatin1String("#method")) {
            // A value that is not a number gives 0.
            info.method = value.toInt();
        } else if (const int u = numberedKey(key, QStringLiteral("#url"), QString()); u >= -1) {
            urls[u] = value;
        } else if (const int h = numberedKey(key, QStringLiteral("#sha256"), QStringLiteral("_")); h >= -1) {
            hashes[h] = value.toLower();
        }
    }
    // QMap iterates in key order, so #url (-1) comes before #url0 and #url1. An empty URL is
    // skipped, and a URL without a hash gets an empty one.
    for (auto it = urls.cbegin(); it != urls.cend(); ++it)
        if (!it.value().isEmpty())
            info.files << UpdateFile{it.value(), hashes.value(it.key())};
    return info;
}

int compareVersions(const QString &a, const QString &b)
{
    const QStringList pa = a.trimmed().split(QLatin1Char('.'));
    const QStringList pb = b.trimmed().split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i) {
        const QString sa = i < pa.size() ? pa[i].trimmed() : QStringLiteral("0");
        const QString sb = i < pb.size() ? pb[i].trimmed() : QStringLiteral("0");
        bool okA = false, okB = false;
        const qulonglong na = sa.toULongLong(&okA);
        const qulonglong nb = sb.toULongLong(&okB);
        // One non-numeric part switches to comparing the whole texts: "8.10a" against "8.9"
        // compares as text and comes out older, since '1' < '9'.
        if (!okA || !okB) {
            const int c = QString::compare(a.trimmed(), b.trimmed());
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        // For example, 8.10 against 8.9 compares 10 with 9, so 8.10 is newer.
        if (na != nb)
            return na < nb ? -1 : 1;
    }
    return 0;
}
