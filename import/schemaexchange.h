#pragma once
// Import schemas to and from their files (.isch): the editor's "Esporta" and "Importa", and the
// command line's schema export and import. No window here: the file choosers and the messages
// go through the data module's desktop and prompter.

#include <QString>

#include <optional>

class Tdm;

namespace importing {

constexpr const char *SchemaFileType = "Schema importazione (*.isch)";
constexpr const char *SchemaFolder = "DocumentiRepository";
constexpr const char *InvalidFormatText = "Formato file non valido";
constexpr const char *ExportedText = "Schema esportato correttamente.";
constexpr const char *ImportedText = "Schema importato correttamente.";

// "Esporta": the current schema of IBttIMPORT with its fields; proposes
// DocumentiRepository/<NOME>.isch in a save dialog; writes, replacing without asking; tells
// "Schema esportato correttamente.". False when cancelled or not written (the reason shown).
bool ExportSchema(Tdm &dm);

// "Importa": chooses a file, reads it, appends the schema and its fields through IBttIMPORT and
// IBttIMPORT_ITEMS, commits (keeping the transaction) and tells "Schema importato
// correttamente."; the new schema is the current row. A file that cannot be read or parsed:
// "Formato file non valido", nothing stored. A number that is not whole: a message naming it,
// nothing stored. False when cancelled or refused.
bool ImportSchema(Tdm &dm);

// The same without choosers, for the command line; on failure *error says why (the data
// module's prompter is not used).
bool exportSchemaTo(Tdm &dm, int schemaId, const QString &path, QString *error);
std::optional<int> importSchemaFrom(Tdm &dm, const QString &path, QString *error);   // the new key

}  // namespace importing
