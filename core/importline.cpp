#include "importline.h"

#include "wincp.h"

#include <algorithm>
#include <cstring>

namespace importing {

Layout layoutOf(const QString &tipo)
{
    if (tipo.startsWith(QLatin1Char('1')))
        return Layout::Delimited;
    if (tipo.startsWith(QLatin1Char('2')))
        return Layout::FixedWidth;
    return Layout::Other;
}

int fullYear(int twoDigits)
{
    return twoDigits < 50 ? 2000 + twoDigits : 1900 + twoDigits;
}

namespace {

// The whole number in characters `from` to `from + width - 1` (the first being 1): every one of
// them present and a digit. A part cut short by the end of the text is missing.
std::optional<int> part(const QString &text, int from, int width)
{
    if (text.size() < from - 1 + width)
        return std::nullopt;
    int n = 0;
    for (int i = from - 1; i < from - 1 + width; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        n = n * 10 + (c - u'0');
    }
    return n;
}

// Where the day, month and year stand in a date format, and how wide the year is.
struct DateLayout {
    int day, month, year, yearWidth;
};

std::optional<DateLayout> dateLayout(const QString &format)
{
    if (format == QLatin1String(DateDDMMYYYY))
        return DateLayout{1, 3, 5, 4};
    if (format == QLatin1String(DateDDMMYY))
        return DateLayout{1, 3, 5, 2};
    if (format == QLatin1String(DateSlashDDMMYYYY))
        return DateLayout{1, 4, 7, 4};
    if (format == QLatin1String(DateSlashDDMMYY))
        return DateLayout{1, 4, 7, 2};
    return std::nullopt;
}

// Blanks and control characters: what is cut from both ends of a text value.
bool isTrimmed(QChar c)
{
    const char16_t u = c.unicode();
    return u <= 0x20 || (u >= 0x7F && u <= 0x9F);
}

}  // namespace

QVariant convertValue(const QString &text, const QString &format)
{
    if (const auto layout = dateLayout(format)) {
        const auto day = part(text, layout->day, 2);
        const auto month = part(text, layout->month, 2);
        auto year = part(text, layout->year, layout->yearWidth);
        if (!day || !month || !year)
            return QVariant();
        if (layout->yearWidth == 2)
            year = fullYear(*year);
        const QDate date(*year, *month, *day);
        return date.isValid() ? QVariant(date) : QVariant();
    }
    qsizetype from = 0, to = text.size();
    while (from < to && isTrimmed(text.at(from)))
        ++from;
    while (to > from && isTrimmed(text.at(to - 1)))
        --to;
    if (from == to)
        return QVariant(QString(QLatin1String("")));   // empty, not null
    return QVariant(from == 0 && to == text.size() ? text : text.mid(from, to - from));
}

void splitDelimited(QByteArrayView line, char separator, QVector<QByteArrayView> &fields)
{
    fields.clear();
    const char *p = line.data();
    const char *const end = p + line.size();
    while (p < end) {
        const char *sep = static_cast<const char *>(std::memchr(p, separator, size_t(end - p)));
        if (!sep) {
            fields.append(QByteArrayView(p, end - p));
            break;
        }
        fields.append(QByteArrayView(p, sep - p));
        p = sep + 1;
    }
}

QVector<QByteArrayView> splitDelimited(QByteArrayView line, char separator)
{
    QVector<QByteArrayView> fields;
    splitDelimited(line, separator, fields);
    return fields;
}

std::optional<QByteArrayView> fixedField(QByteArrayView line, int start, int length)
{
    if (start < 1 || start > line.size())
        return std::nullopt;
    const qsizetype from = start - 1;
    const qsizetype n = std::clamp<qsizetype>(length, 0, line.size() - from);
    return line.sliced(from, n);
}

// ---------------------------------------------------------------------------------------------

namespace {

// The filter compares character by character, each turned to upper case alone (so that a
// character never becomes two, and the lengths of filter and line stay the same).
QString upperEach(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        c = c.toUpper();
    return out;
}

bool isAscii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

}  // namespace

LineFilter::LineFilter(const QString &filter)
    : upper_(upperEach(filter))
{
    // No character of Windows-1252 outside ASCII turns into an ASCII letter in upper case, so an
    // ASCII filter can be compared on the line's bytes directly.
    if (isAscii(upper_))
        upperBytes_ = upper_.toLatin1();
}

bool LineFilter::accepts(QByteArrayView line) const
{
    if (upper_.isEmpty())
        return true;
    if (line.size() < upper_.size())
        return false;
    if (!upperBytes_.isNull()) {
        const char *f = upperBytes_.constData();
        const char *l = line.data();
        for (qsizetype i = 0, n = upperBytes_.size(); i < n; ++i) {
            char c = l[i];
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
            if (c != f[i])
                return false;
        }
        return true;
    }
    return upperEach(wincp::decodeView(line.first(upper_.size()))) == upper_;
}

// ---------------------------------------------------------------------------------------------

LineReader::LineReader(QIODevice &device)
    : device_(device)
{
}

bool LineReader::fill()
{
    pos_ = 0;
    buffer_.resize(0);
    if (atEnd_)
        return false;
    buffer_.resize(BufferSize);
    for (;;) {
        const qint64 n = device_.read(buffer_.data(), BufferSize);
        if (n > 0) {
            buffer_.resize(n);
            return true;
        }
        if (n < 0) {
            failed_ = true;
            break;
        }
        // Nothing read: the end, unless a stream has more to come.
        if (!device_.isSequential() || !device_.waitForReadyRead(-1))
            break;
    }
    buffer_.resize(0);
    atEnd_ = true;
    return false;
}

bool LineReader::next(QByteArray &line)
{
    line.resize(0);
    bool any = false;   // bytes of a line have been taken (an empty one too, once its LF is seen)
    for (;;) {
        if (pos_ >= buffer_.size() && !fill()) {
            if (failed_ || !any)
                return false;
            ++lineNumber_;   // the last line, without an end
            return true;
        }
        const char *from = buffer_.constData() + pos_;
        const size_t available = size_t(buffer_.size() - pos_);
        const char *lf = static_cast<const char *>(std::memchr(from, '\n', available));
        const size_t upTo = lf ? size_t(lf - from) : available;
        if (const char *eof = static_cast<const char *>(std::memchr(from, 26, upTo))) {
            // Ctrl-Z: nothing after it is read, ever.
            line.append(from, eof - from);
            atEnd_ = true;
            buffer_.resize(0);
            pos_ = 0;
            if (line.isEmpty())
                return false;
            ++lineNumber_;
            return true;
        }
        line.append(from, qsizetype(upTo));
        if (lf) {
            pos_ += qsizetype(upTo) + 1;
            if (line.endsWith('\r'))
                line.chop(1);
            ++lineNumber_;
            return true;
        }
        pos_ = buffer_.size();
        any = true;
    }
}

QString LineReader::errorString() const
{
    return failed_ ? device_.errorString() : QString();
}

QString decodeField(QByteArrayView bytes)
{
    return wincp::decodeView(bytes);
}

}  // namespace importing
