/*
 * Moves import schemas between the database and .isch files in both directions, for the editor and
 * for the command line. Export gathers the schema's row and its field rows, either from the open
 * datasets or by two queries, turns each number into text with itemOf, and writes the bytes
 * through QSaveFile. Import reads a file with readChecked, which refuses it before anything is
 * stored when it cannot be parsed or a numeric attribute is not whole. store then appends the
 * schema and its fields under a savepoint and commits. The editor's entry points report through
 * the prompter; the command line's return the reason in *error.
 */
#include "schemaexchange.h"

#include "core/fileproblem.h"
#include "core/schemafile.h"
#include "data/tdm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace importing {

namespace {

const char *const ExportTitle = "Esporta schema";
const char *const ImportTitle = "Importa schema";

// A null number becomes "0", so the file always carries a value for ordine, inizio and lunghezza.
QString numberText(const QVariant &v) { return v.isNull() ? QStringLiteral("0") : QString::number(v.toLongLong()); }

SchemaFileItem itemOf(const QVariant &ordine, const QVariant &inizio, const QVariant &lunghezza,
                      const QVariant &nomeCampo, const QVariant &formato)
{
    return {numberText(ordine), numberText(inizio), numberText(lunghezza), nomeCampo.toString(), formato.toString()};
}

// The bytes of the file, written whole or not at all.
bool writeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    // QSaveFile writes aside and replaces the target only on commit; the first failing step
    // short-circuits the rest, and cancelWriting discards what was written, so an existing file is
    // left as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("Impossibile scrivere il file %1: %2.")
                         .arg(QDir::toNativeSeparators(path), fileproblem::writeReason(path, file));
        file.cancelWriting();
        return false;
    }
    return true;
}

// The schema of a file, its numbers checked before anything is stored.
std::optional<SchemaFile> readChecked(const QString &path, QString *error)
{
    QFile file(path);
    std::optional<SchemaFile> schema;
    if (file.open(QIODevice::ReadOnly))
        schema = readSchemaFile(file.readAll());
    // A file that cannot be opened leaves schema empty; a read error is refused even when the
    // bytes happened to parse.
    if (!schema || file.error() != QFileDevice::NoError) {
        *error = QString::fromUtf8(InvalidFormatText);
        return std::nullopt;
    }
    for (int i = 0; i < schema->items.size(); ++i) {
        const SchemaFileItem &it = schema->items[i];
        // Each number is paired with its attribute name so the message can say which one is wrong;
        // fields are counted from 1 in it (i + 1).
        const std::pair<const char *, const QString *> numbers[] = {
            {"ordine", &it.ordine}, {"inizio", &it.inizio}, {"lunghezza", &it.lunghezza}};
        for (const auto &n : numbers) {
            // an attribute that is not there leaves its column empty
            if (n.second->isNull() || schemaNumber(*n.second))
                continue;
            *error = QStringLiteral("Il valore \"%1\" dell'attributo %2 del campo %3 (%4) non è un numero intero: "
                                    "lo schema non è stato importato.")
                         .arg(*n.second, QLatin1String(n.first))
                         .arg(i + 1)
                         .arg(it.nomeCampo);
            return std::nullopt;
        }
    }
    return schema;
}

void setText(Dataset *ds, const char *field, const QString &value)
{
    if (!value.isNull())
        ds->setValue(QString::fromLatin1(field), value);
}

void setNumber(Dataset *ds, const char *field, const QString &value)
{
    // The dereference relies on readChecked having refused any value that is not a whole number;
    // call this only with a checked schema.
    if (!value.isNull())
        ds->setValue(QString::fromLatin1(field), *schemaNumber(value));
}

// Appends the schema and its fields through the two datasets and commits; the new schema is the
// current row. A database error leaves nothing of it behind. Answers the new key.
std::optional<int> store(Tdm &dm, const SchemaFile &schema, QString *error)
{
    Dataset *master = dm.IBttIMPORT, *items = dm.IBttIMPORT_ITEMS;
    // The savepoint lets a failure undo just this schema's rows while the session's transaction
    // carries on.
    static const QString savepoint = QStringLiteral("KORVALEN_SCHEMA_FILE");
    try {
        if (!master->isOpen())
            master->open();
        if (!items->isOpen())
            items->open();
        // Set before the first append, so rolling back to it also removes the schema row already
        // posted.
        dm.executeImmediate(QStringLiteral("SAVEPOINT ") + savepoint);
    } catch (const fb::Error &e) {
        *error = e.message();
        return std::nullopt;
    }
    try {
        master->append();
        setText(master, "NOME", schema.nome);
        setText(master, "TIPO", schema.tipo);
        setText(master, "SEPCHAR", schema.sepchar);
        setText(master, "FILTRO", schema.filtro);
        master->post();
        // Read after post, when the new row has its key.
        const int id = master->value(QStringLiteral("ID_SPEC_IMPORT")).toInt();
        for (const SchemaFileItem &it : schema.items) {
            items->append();
            setNumber(items, "ORDINE", it.ordine);
            setNumber(items, "INIZIO", it.inizio);
            setNumber(items, "LUNGHEZZA", it.lunghezza);
            setText(items, "NOME_CAMPO", it.nomeCampo);
            setText(items, "FORMATO", it.formato);
            items->post();
        }
        dm.commit();
        return id;
    } catch (const fb::Error &e) {
        *error = QStringLiteral("Lo schema non è stato importato: %1").arg(e.message());
        // Pending edits are cancelled before the rollback, then the schema dataset is re-read so
        // the editor stops showing the undone row.
        items->cancel();
        master->cancel();
        try {
            dm.executeImmediate(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
        } catch (const fb::Error &) {
            // the failure is reported; the editor's closing still rolls back
        }
        dm.ReopenAtSameRow(master, false);
        return std::nullopt;
    }
}

QString proposedName(Tdm &dm, const QString &nome)
{
    const QString folder = dm.programDir() + QLatin1String(SchemaFolder);
    QDir().mkpath(folder);
    // a name that cannot be a file's name as it stands: the characters a folder or the system
    // would take for its own become "-", and a nameless schema is "schema"
    QString name = nome.trimmed();
    // Separators, wildcards, quotes and control characters become "-": "A/B:C" gives "A-B-C".
    static const QRegularExpression notInNames(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]"));
    name.replace(notInNames, QStringLiteral("-"));
    // Leading dots are dropped; a name made only of dots ends empty and becomes "schema".
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.isEmpty())
        name = QStringLiteral("schema");
    return folder + QLatin1Char('/') + name + QStringLiteral(".isch");
}

// The name as chosen, with ".isch" when it has no suffix.
QString withSuffix(const QString &path)
{
    // "elenco" becomes "elenco.isch"; "elenco.txt" is kept as chosen.
    return QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".isch") : path;
}

}  // namespace

bool ExportSchema(Tdm &dm)
{
    Dataset *master = dm.IBttIMPORT, *items = dm.IBttIMPORT_ITEMS;
    // With no schema open or none selected there is nothing to export.
    if (!master->isOpen() || master->isEmpty())
        return false;
    SchemaFile schema;
    schema.nome = master->value(QStringLiteral("NOME")).toString();
    schema.tipo = master->value(QStringLiteral("TIPO")).toString();
    schema.sepchar = master->value(QStringLiteral("SEPCHAR")).toString();
    schema.filtro = master->value(QStringLiteral("FILTRO")).toString();
    try {
        if (!items->isOpen())
            items->open();
        // Fetching every row first makes recordCount count all the fields.
        items->fetchAll();
    } catch (const fb::Error &e) {
        dm.ShowWarning(e.message());
        return false;
    }
    // from the first field to the last, where the grid then stands
    for (int r = 0; r < items->recordCount(); ++r) {
        items->moveTo(r);
        schema.items << itemOf(items->value(QStringLiteral("ORDINE")), items->value(QStringLiteral("INIZIO")),
                               items->value(QStringLiteral("LUNGHEZZA")), items->value(QStringLiteral("NOME_CAMPO")),
                               items->value(QStringLiteral("FORMATO")));
    }
    // proposedName also creates the schema folder, so the dialog can open in it.
    const QString chosen = dm.desktop()->chooseSaveFile(QString::fromUtf8(ExportTitle), proposedName(dm, schema.nome),
                                                        QString::fromLatin1(SchemaFileType));
    if (chosen.isEmpty())
        return false;
    QString error;
    if (!writeFile(withSuffix(chosen), writeSchemaFile(schema), &error)) {
        dm.ShowWarning(error);
        return false;
    }
    dm.ShowInfo(QString::fromUtf8(ExportedText));
    return true;
}

bool ImportSchema(Tdm &dm)
{
    const QString folder = dm.programDir() + QLatin1String(SchemaFolder);
    // Starts in the schema folder when it exists, otherwise in the program's folder.
    const QString chosen = dm.desktop()->chooseOpenFile(QString::fromUtf8(ImportTitle),
                                                        QDir(folder).exists() ? folder : dm.programDir(),
                                                        QString::fromLatin1(SchemaFileType));
    if (chosen.isEmpty())
        return false;
    QString error;
    const std::optional<SchemaFile> schema = readChecked(chosen, &error);
    // store runs only after readChecked succeeds; either one fills error with the reason shown.
    if (!schema || !store(dm, *schema, &error)) {
        dm.ShowWarning(error);
        return false;
    }
    dm.ShowInfo(QString::fromUtf8(ImportedText));
    return true;
}

bool exportSchemaTo(Tdm &dm, int schemaId, const QString &path, QString *error)
{
    QString failure;
    try {
        std::optional<SchemaFile> schema;
        const Tdm::Params key{{QStringLiteral("ID"), schemaId}};
        dm.forEachRow(QStringLiteral("select NOME, TIPO, SEPCHAR, FILTRO from SPEC_IMPORT where (ID_SPEC_IMPORT = :ID)"),
                      key, [&](const fb::Statement &q) {
                          schema = SchemaFile{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                              q.value(3).toString(), {}};
                          // Answering false stops after the first row; the fields' lambda below
                          // answers true to read them all.
                          return false;
                      });
        if (!schema) {
            // A key with no row is reported without writing a file.
            failure = QStringLiteral("Schema non trovato");
        } else {
            // the fields in the order the editor's list shows them
            dm.forEachRow(QStringLiteral("select ORDINE, INIZIO, LUNGHEZZA, NOME_CAMPO, FORMATO from SPEC_IMPORT_ITEM "
                                         "where (ID_SPEC_IMPORT = :ID)"),
                          key, [&](const fb::Statement &q) {
                              schema->items << itemOf(q.value(0), q.value(1), q.value(2), q.value(3), q.value(4));
                              return true;
                          });
            // On a write failure writeFile has already put the reason in failure.
            if (writeFile(path, writeSchemaFile(*schema), &failure))
                return true;
        }
    } catch (const fb::Error &e) {
        failure = e.message();
    }
    if (error)
        *error = failure;
    return false;
}

std::optional<int> importSchemaFrom(Tdm &dm, const QString &path, QString *error)
{
    QString failure;
    std::optional<int> id;
    // A path that is missing or is a folder gets its own message before any reading.
    if (!QFileInfo(path).isFile())
        failure = QStringLiteral("Il file %1 non esiste.").arg(path);
    else if (const std::optional<SchemaFile> schema = readChecked(path, &failure))
        id = store(dm, *schema, &failure);
    // *error is touched only on failure, and only when the caller asked for it.
    if (!id && error)
        *error = failure;
    return id;
}

}  // namespace importing
