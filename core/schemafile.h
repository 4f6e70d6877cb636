#pragma once
// The import schema's file (.isch): a small XML text in Windows-1252, CR LF after every line.
//
//   <schema nome="…" tipo="…" sepchar="…" filtro="…">
//     <item ordine="…" inizio="…" lunghezza="…" nome_campo="…" formato="…" />
//   </schema>
//
// A schema without fields is the one line <schema … />. The writer gives exactly this text; a
// value holding " < > or & is written with the entities &quot; &lt; &gt; &amp;, so that every
// file reads back as it was written, while a file without those characters keeps the plain
// form. The reader is a tag scanner, lenient the way files from other installations need:
// anything before or around the first element named `schema` (exact case, any depth) is
// ignored, every direct child of it is a field whatever its name, attributes are found by exact
// name and unknown ones ignored, a CR LF pair or a tab inside a tag counts as a blank.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace importing {

// Attribute values as text; an attribute absent from a file read is a null QString, so the
// column stays empty. The writer writes a null or empty value as "".
struct SchemaFileItem {
    QString ordine, inizio, lunghezza;   // whole numbers as text ("0" for an empty column)
    QString nomeCampo, formato;
};

struct SchemaFile {
    QString nome, tipo, sepchar, filtro;
    QList<SchemaFileItem> items;
};

// The file's bytes, exactly as above.
QByteArray writeSchemaFile(const SchemaFile &schema);

// The schema of a file's bytes; nothing when the text cannot be parsed or holds no element
// named `schema` (both shown as "Formato file non valido").
std::optional<SchemaFile> readSchemaFile(const QByteArray &bytes);

// The whole number of an attribute's text (ordine, inizio, lunghezza): optional blanks around,
// an optional sign, digits, within a 32-bit integer; nothing otherwise (an empty text included).
std::optional<int> schemaNumber(const QString &text);

}  // namespace importing
