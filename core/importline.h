#pragma once
// The lines of a municipality's file as an import schema reads them: the layout, the filter,
// the cut of a line into fields (delimited or at fixed columns) and the conversion of a field's
// text by its format code. Lines are bytes in Windows-1252, cut before they are decoded, so
// that a file of any size is read once, a line at a time, and each value is decoded once.

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QIODevice>
#include <QString>
#include <QVariant>
#include <QVector>

#include <optional>

namespace importing {

// The layout code of a schema: the first character of TIPO.
enum class Layout { Delimited, FixedWidth, Other };
Layout layoutOf(const QString &tipo);   // "1…" delimited, "2…" fixed width, anything else Other

// The five format codes; any other code converts as text.
constexpr const char *TextFormat = "";
constexpr const char *DateDDMMYYYY = "GGMMAAAA";
constexpr const char *DateDDMMYY = "GGMMAA";
constexpr const char *DateSlashDDMMYYYY = "GG/MM/AAAA";
constexpr const char *DateSlashDDMMYY = "GG/MM/AA";

// A two-digit year: below 50 is 2000 plus the year, otherwise 1900 plus the year.
int fullYear(int twoDigits);

// The value of a field's text by its format code:
//  - a date format gives a QDate, or a null QVariant when a part is missing, is not a number or
//    the three make no calendar date ("no valid date gives an empty value");
//  - any other code gives the text as a QString with leading and trailing blanks and control
//    characters removed (an empty QString, not null, when nothing is left).
QVariant convertValue(const QString &text, const QString &format);

// The fields of a delimited line, in order. Consecutive separators give empty fields; a
// separator at the very end gives no empty field after it; an empty line gives none. Quotes
// have no meaning. The views point into line.
void splitDelimited(QByteArrayView line, char separator, QVector<QByteArrayView> &fields);
QVector<QByteArrayView> splitDelimited(QByteArrayView line, char separator);

// The text of a fixed-width field: the `length` bytes from column `start` (the first being 1),
// fewer where the line ends first; nothing when start lies beyond the line's end (or is below 1).
std::optional<QByteArrayView> fixedField(QByteArrayView line, int start, int length);

// A line filter: the filter's text upper case; a line passes when its first characters, as many
// as the filter has, upper case, equal it. An empty filter lets every line pass; a line shorter
// than the filter never passes.
class LineFilter {
public:
    explicit LineFilter(const QString &filter = QString());
    bool isEmpty() const { return upper_.isEmpty(); }
    bool accepts(QByteArrayView line) const;

private:
    QString upper_;
    QByteArray upperBytes_;   // the same in Windows-1252, for the common ASCII case
};

// A file's lines, read as a stream with a buffer of its own: never the whole file in memory.
// A line ends at LF (a CR before it is dropped); the last line needs no end; a Ctrl-Z (byte 26)
// ends the input wherever it stands (the text before it on its line is still a line when it is
// not empty). Lines may be of any length.
class LineReader {
public:
    static constexpr qsizetype BufferSize = 64 * 1024;   // bytes asked of the device at a time

    explicit LineReader(QIODevice &device);
    // The next line, without its end; false at the end of the input or on a read error.
    bool next(QByteArray &line);
    qint64 lineNumber() const { return lineNumber_; }   // of the line last given, from 1
    bool failed() const { return failed_; }              // the device reported a read error
    QString errorString() const;

private:
    bool fill();

    QIODevice &device_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    qint64 lineNumber_ = 0;
    bool atEnd_ = false;
    bool failed_ = false;
};

// The text of a field's bytes (Windows-1252).
QString decodeField(QByteArrayView bytes);

}  // namespace importing
