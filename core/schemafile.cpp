/*
 * Writes an import schema as a small XML text and reads one back with a hand-made tag scanner.
 * writeSchemaFile emits one schema tag with its four attributes and an item tag for each field. It
 * escapes the values and ends lines with CR LF before encoding through wincp. readSchemaFile
 * decodes the bytes and walks the tags in order, keeping a stack of open element names; it takes
 * the first schema element and collects as items the tags directly inside it. schemaNumber
 * converts an attribute's text, as both structs keep it, into an int.
 */
#include "schemafile.h"

#include "wincp.h"

#include <QStringView>

#include <limits>

namespace importing {

namespace {

// A value as it stands between the double quotes: the four characters that would end or confuse
// the tag as entities, everything else as it is.
QString escaped(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        // Apostrophes are left alone because values are always written between double quotes; the
        // reader still decodes &apos; in files written elsewhere.
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        default: out += c;
        }
    }
    return out;
}

// Appends name="value" after a blank, the separator that parseTag requires between attributes.
void attribute(QString &out, const char *name, const QString &value)
{
    out += QLatin1Char(' ');
    out += QLatin1String(name);
    out += QLatin1String("=\"");
    out += escaped(value);
    out += QLatin1Char('"');
}

}  // namespace

QByteArray writeSchemaFile(const SchemaFile &schema)
{
    QString text = QStringLiteral("<schema");
    attribute(text, "nome", schema.nome);
    attribute(text, "tipo", schema.tipo);
    attribute(text, "sepchar", schema.sepchar);
    attribute(text, "filtro", schema.filtro);
    // A schema with no items is written as one self-closing tag, which readSchemaFile reads back
    // as a schema with an empty item list.
    if (schema.items.isEmpty()) {
        text += QLatin1String(" />\r\n");
    } else {
        text += QLatin1String(">\r\n");
        for (const SchemaFileItem &item : schema.items) {
            text += QLatin1String("  <item");
            attribute(text, "ordine", item.ordine);
            attribute(text, "inizio", item.inizio);
            attribute(text, "lunghezza", item.lunghezza);
            attribute(text, "nome_campo", item.nomeCampo);
            attribute(text, "formato", item.formato);
            text += QLatin1String(" />\r\n");
        }
        text += QLatin1String("</schema>\r\n");
    }
    // The text is encoded only at the end, so escaping works on characters, not bytes.
    return wincp::encode(text);
}

// ---------------------------------------------------------------------------------------------

namespace {

QString emptyText()
{
    return QString(QLatin1String(""));   // empty, not null: the attribute was there
}

// An attribute's value with the five XML entities decoded; any other "&" stays as it is, as a
// file written elsewhere without escaping holds it.
QString unescaped(QStringView value)
{
    // The common case with no ampersand is copied whole; an empty value still gives non-null text,
    // which tells a present empty attribute from an absent one, for which Tag::value gives a null
    // QString.
    if (!value.contains(QLatin1Char('&')))
        return value.isEmpty() ? emptyText() : value.toString();
    static const struct {
        QLatin1String entity;
        QChar c;
    } entities[] = {{QLatin1String("&quot;"), QLatin1Char('"')}, {QLatin1String("&lt;"), QLatin1Char('<')},
                    {QLatin1String("&gt;"), QLatin1Char('>')},   {QLatin1String("&amp;"), QLatin1Char('&')},
                    {QLatin1String("&apos;"), QLatin1Char('\'')}};
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size();) {
        if (value.at(i) == QLatin1Char('&')) {
            bool found = false;
            for (const auto &e : entities) {
                // Only these five names are recognised; for "&copy;" no entry matches, so the
                // ampersand is copied and the scan goes on with the next character.
                if (value.sliced(i).startsWith(e.entity)) {
                    out += e.c;
                    i += e.entity.size();
                    found = true;
                    break;
                }
            }
            if (found)
                continue;
        }
        out += value.at(i++);
    }
    return out;
}

// One tag as parseTag reads it: Open for <x>, Close for </x>, Empty for <x/>. Attributes keep the
// file's order, and value gives the first one with the name asked for.
struct Tag {
    enum Kind { Open, Close, Empty } kind = Open;
    QString name;
    QList<std::pair<QString, QString>> attributes;

    QString value(const char *attr) const
    {
        for (const auto &a : attributes)
            if (a.first == QLatin1String(attr))
                return a.second;
        return QString();
    }
};

bool isBlank(QChar c)
{
    // Only a space separates, because readSchemaFile turns tabs and line ends into spaces before
    // parseTag sees the text.
    return c == QLatin1Char(' ');
}

// The text of a tag between "<" and ">", line ends and tabs already made blanks.
std::optional<Tag> parseTag(QString text)
{
    Tag tag;
    text = text.trimmed();
    // A leading slash makes a closing tag and a trailing one a self-closing tag; both are cut off
    // before the name is read.
    if (text.startsWith(QLatin1Char('/'))) {
        tag.kind = Tag::Close;
        text = text.sliced(1).trimmed();
    } else if (text.endsWith(QLatin1Char('/'))) {
        tag.kind = Tag::Empty;
        text.chop(1);
        text = text.trimmed();
    }
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && !isBlank(text.at(i)))
        ++i;
    tag.name = text.first(i);
    if (tag.name.isEmpty())
        return std::nullopt;
    // A closing tag may hold nothing after its name, so </schema x="1"> is refused.
    if (tag.kind == Tag::Close)
        return i == n ? std::optional<Tag>(tag) : std::nullopt;
    for (;;) {
        while (i < n && isBlank(text.at(i)))
            ++i;
        if (i == n)
            return tag;
        const qsizetype nameFrom = i;
        while (i < n && !isBlank(text.at(i)) && text.at(i) != QLatin1Char('='))
            ++i;
        const QString name = text.sliced(nameFrom, i - nameFrom);
        while (i < n && isBlank(text.at(i)))
            ++i;
        // Every attribute needs "=" and a quoted value; a bare name or an unquoted value makes the
        // tag, and so the whole file, unreadable.
        if (name.isEmpty() || i == n || text.at(i) != QLatin1Char('='))
            return std::nullopt;
        ++i;
        while (i < n && isBlank(text.at(i)))
            ++i;
        if (i == n || text.at(i) != QLatin1Char('"'))
            return std::nullopt;
        // The value runs to the next double quote; an escaped &quot; inside it does not end it,
        // since unescaping happens afterwards.
        const qsizetype close = text.indexOf(QLatin1Char('"'), i + 1);
        if (close < 0)
            return std::nullopt;
        tag.attributes.append({name, unescaped(QStringView(text).sliced(i + 1, close - i - 1))});
        i = close + 1;
        if (i < n && !isBlank(text.at(i)))
            return std::nullopt;   // the next attribute must stand apart
    }
}

SchemaFileItem itemOf(const Tag &tag)
{
    SchemaFileItem item;
    // An attribute the tag lacks becomes a null QString.
    item.ordine = tag.value("ordine");
    item.inizio = tag.value("inizio");
    item.lunghezza = tag.value("lunghezza");
    item.nomeCampo = tag.value("nome_campo");
    item.formato = tag.value("formato");
    return item;
}

}  // namespace

std::optional<SchemaFile> readSchemaFile(const QByteArray &bytes)
{
    const QString text = wincp::decodeView(bytes);
    QStringList open;              // the names of the elements open, outermost first
    std::optional<SchemaFile> schema;
    qsizetype schemaDepth = -1;    // the number of elements around `schema` while it is open
    qsizetype pos = 0;
    for (;;) {
        // Text between tags is skipped: only what lies from a "<" to the next ">" is read.
        const qsizetype lt = text.indexOf(QLatin1Char('<'), pos);
        if (lt < 0)
            break;
        // A comment is skipped whole, so tags inside it are not read; a comment with no end makes
        // the file unreadable.
        if (QStringView(text).sliced(lt).startsWith(QLatin1String("<!--"))) {
            const qsizetype end = text.indexOf(QLatin1String("-->"), lt + 4);
            if (end < 0)
                return std::nullopt;
            pos = end + 3;
            continue;
        }
        // The tag ends at the first ">", even inside a quoted value, which is why writeSchemaFile
        // escapes ">" as &gt;.
        const qsizetype gt = text.indexOf(QLatin1Char('>'), lt + 1);
        if (gt < 0)
            return std::nullopt;
        pos = gt + 1;
        QString inside = text.sliced(lt + 1, gt - lt - 1);
        if (inside.startsWith(QLatin1Char('?')) || inside.startsWith(QLatin1Char('!')))
            continue;   // an XML declaration, a processing instruction, a document type
        // Line ends inside a tag become blanks, so attributes may be written across several lines.
        inside.replace(QLatin1String("\r\n"), QLatin1String(" "));
        for (QChar &c : inside)
            if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
                c = QLatin1Char(' ');
        const std::optional<Tag> tag = parseTag(inside);
        if (!tag)
            return std::nullopt;
        if (tag->kind == Tag::Close) {
            // A closing tag must match the innermost open element: </a> closing <b> rejects the
            // file.
            if (open.isEmpty() || open.last() != tag->name)
                return std::nullopt;
            open.removeLast();
            if (open.size() == schemaDepth)
                schemaDepth = -1;   // `schema` is closed: later elements are not its fields
            continue;
        }
        // A tag one level inside the open schema is an item whatever its name. With schema opened
        // at the top, schemaDepth is 0 and open holds [schema], so a tag seen while open.size() is
        // 1 is an item; deeper tags are not.
        if (schemaDepth >= 0 && open.size() == schemaDepth + 1) {
            schema->items.append(itemOf(*tag));
        } else if (!schema && tag->name == QLatin1String("schema")) {
            schema = SchemaFile{tag->value("nome"), tag->value("tipo"), tag->value("sepchar"),
                                tag->value("filtro"), {}};
            // A self-closing schema never opens, so schemaDepth stays -1 and no item is collected
            // for it.
            if (tag->kind == Tag::Open)
                schemaDepth = open.size();
        }
        // Item tags that open instead of self-closing are pushed too, and they must be closed
        // before schema closes.
        if (tag->kind == Tag::Open)
            open.append(tag->name);
    }
    if (!open.isEmpty())
        return std::nullopt;   // an element never closed: the file was cut short
    // With no schema element anywhere, the answer is nothing.
    return schema;
}

std::optional<int> schemaNumber(const QString &text)
{
    // Blanks around the number are allowed, and one sign may lead it.
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-'))) {
        negative = t.at(i) == QLatin1Char('-');
        ++i;
    }
    // A lone sign or empty text is no number.
    if (i == t.size())
        return std::nullopt;
    qint64 n = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        n = n * 10 + (c - u'0');
        // Checked after each digit, so the running value never goes past INT_MAX + 1 and a long
        // run of digits cannot overflow qint64; the one extra lets -2147483648 through.
        if (n > qint64(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        n = -n;
    // A positive INT_MAX + 1 is refused here; negated, the same magnitude is INT_MIN and is
    // accepted.
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(n);
}

}  // namespace importing
