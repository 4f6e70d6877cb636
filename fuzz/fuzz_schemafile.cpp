// The import schema's file: any bytes are read without harm, and what is read is written so that
// it reads back and writes again byte for byte. (The first writing may differ from the input: a
// character Windows-1252 lacks is written as '?'; after that the text is stable.)
#include "core/schemafile.h"

#include <cstdint>
#include <cstdlib>

using namespace importing;

namespace {

bool same(const SchemaFile &a, const SchemaFile &b)
{
    if (a.nome != b.nome || a.tipo != b.tipo || a.sepchar != b.sepchar || a.filtro != b.filtro ||
        a.items.size() != b.items.size())
        return false;
    for (qsizetype i = 0; i < a.items.size(); ++i) {
        const SchemaFileItem &x = a.items[i], &y = b.items[i];
        if (x.ordine != y.ordine || x.inizio != y.inizio || x.lunghezza != y.lunghezza || x.nomeCampo != y.nomeCampo ||
            x.formato != y.formato)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<SchemaFile> schema = readSchemaFile(bytes);
    if (!schema)
        return 0;
    for (const SchemaFileItem &item : schema->items)
        for (const QString *t : {&item.ordine, &item.inizio, &item.lunghezza})
            (void)schemaNumber(*t);
    const QByteArray written = writeSchemaFile(*schema);
    const std::optional<SchemaFile> again = readSchemaFile(written);
    if (!again || again->items.size() != schema->items.size())
        abort();   // a file the program writes reads back, every field in it
    if (writeSchemaFile(*again) != written || !same(*again, *readSchemaFile(written)))
        abort();
    if (bytes == written && !same(*schema, *again))
        abort();   // a file in the writer's own form reads as it stands
    return 0;
}
