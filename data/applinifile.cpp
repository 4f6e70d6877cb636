/*
 * Reads and writes the workstation's settings file with SimpleIni, converting every value between
 * QString and the Windows 8-bit code page through wincp. readAll fills each field from the
 * DATABASE and APPLICATION sections, falling back key by key to the same defaults the constructor
 * sets. writeAll first reloads the file so keys it does not own are kept, then overwrites its own
 * and saves. Both pass the raw bytes through load, which drops unclosed section lines before
 * parsing.
 */
#include "applinifile.h"

#include "core/wincp.h"

#include <SimpleIni.h>

#include <QDir>
#include <QFile>

namespace {

const char *const kDatabase = "DATABASE";
const char *const kApplication = "APPLICATION";

// The file is the 8-bit code page of the Windows offices that share it.
QString readText(const CSimpleIniA &ini, const char *section, const char *key, const QString &def)
{
    const char *v = ini.GetValue(section, key, nullptr);
    return v ? wincp::decode(QByteArray(v)) : def;
}

int readInt(const CSimpleIniA &ini, const char *section, const char *key, int def)
{
    const char *v = ini.GetValue(section, key, nullptr);
    return v ? TApplIniFile::parseInt(wincp::decode(QByteArray(v)), def) : def;
}

// Loads the file, if there is one. A line that opens a section and does not close it is left
// out: the parser would file the keys after it under a name running into the following lines,
// which every writing of the file then repeats and lengthens.
void load(CSimpleIniA &ini, const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray text = f.readAll();
    text.truncate(text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0'));   // the parser stops there
    auto lineEnd = [](char c) { return c == '\r' || c == '\n'; };
    QByteArray kept;
    kept.reserve(text.size());
    // i is the start of a line and end its first line-break character. Leading spaces and tabs are
    // skipped to see whether the line opens a section. The line's breaks are copied even when its
    // text is dropped: "  [APPL\r\nUSER=x\r\n" keeps "\r\nUSER=x\r\n".
    for (qsizetype i = 0, n = text.size(); i < n;) {
        qsizetype end = i;
        while (end < n && !lineEnd(text[end]))
            ++end;
        qsizetype first = i;
        while (first < end && (text[first] == ' ' || text[first] == '\t'))
            ++first;
        // A ']' anywhere later on the line counts as closing, so "[DATABASE] junk" is kept.
        const bool unclosed = first < end && text[first] == '[' &&
                              QByteArrayView(text).sliced(first, end - first).indexOf(']') < 0;
        if (!unclosed)
            kept += QByteArrayView(text).sliced(i, end - i);
        while (end < n && lineEnd(text[end]))
            kept += text[end++];
        i = end;
    }
    ini.LoadData(kept.constData(), size_t(kept.size()));
}

void writeText(CSimpleIniA &ini, const char *section, const char *key, const QString &value)
{
    ini.SetValue(section, key, wincp::encode(value).constData());
}

}  // namespace

// These defaults match readAll's fallbacks, so the fields are usable before readAll runs. password
// stays empty. The file name is appended to programDir with no separator added.
TApplIniFile::TApplIniFile(const QString &programDir)
    : programDir_(programDir), fileName_(programDir + QStringLiteral("KORVALEN.INI"))
{
    user = QStringLiteral("SYSDBA");
    server = QStringLiteral("localhost");
    dbPath = defaultDbPath();
    dbPathBck = defaultDbPathBck();
    updateUrl = QString::fromLatin1(DefaultUpdateUrl);
    supportMail = QString::fromLatin1(DefaultSupportMail);
}

QString TApplIniFile::defaultDbPath() const
{
    return programDir_ + QDir::toNativeSeparators(QStringLiteral("database/korvalen.fdb"));
}

QString TApplIniFile::defaultDbPathBck() const
{
    return programDir_ + QDir::toNativeSeparators(QStringLiteral("database/korvalen.fdk"));
}

int TApplIniFile::parseInt(const QString &text, int def)
{
    bool ok = false;
    // Surrounding blanks are ignored, so " 4 " gives 4. Empty text, "4x" or "0x10" (base 10 only)
    // gives def.
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : def;
}

const char *const TApplIniFile::DefaultUpdateUrl =
    "https://aggiornamenti.velmora.example/vrd/informatica/pzo/updates/korvalen/release.inf";
const char *const TApplIniFile::DefaultSupportMail = "assistenza@velmora.example";

void TApplIniFile::readAll()
{
    // Non-UTF-8 mode keeps the file's bytes as they are, so wincp does all the decoding.
    CSimpleIniA ini(false, false, false);
    load(ini, fileName_);   // a missing file reads as all defaults
    user = readText(ini, kDatabase, "USER", QStringLiteral("SYSDBA"));
    server = readText(ini, kDatabase, "SERVER", QStringLiteral("localhost"));
    dbPath = readText(ini, kDatabase, "DBPATH", defaultDbPath());
    dbConnection = readInt(ini, kDatabase, "DBCONNECTION", 0);
    dbPathBck = readText(ini, kDatabase, "DBPATHBCK", defaultDbPathBck());
    style = readInt(ini, kApplication, "STYLE", 4);
    lastUpdateCheck = readInt(ini, kApplication, "LASTUPDATECHECK", 0);
    // Any nonzero number means true. A missing or unreadable value falls back to 1, so it also
    // means true.
    autoNext = readInt(ini, kApplication, "AUTONEXT", 1) != 0;
    updateUrl = readText(ini, kApplication, "UPDATEURL", QString::fromLatin1(DefaultUpdateUrl));
    supportMail = readText(ini, kApplication, "SUPPORTMAIL", QString::fromLatin1(DefaultSupportMail));
}

bool TApplIniFile::writeAll() const
{
    CSimpleIniA ini(false, false, false);
    ini.SetSpaces(false);   // KEY=value, as the Windows profile functions write it
    const QByteArray name = QFile::encodeName(fileName_);
    load(ini, fileName_);   // keep what else the file holds
    writeText(ini, kDatabase, "USER", user);
    writeText(ini, kDatabase, "SERVER", server);
    writeText(ini, kDatabase, "DBPATH", dbPath);
    writeText(ini, kDatabase, "DBCONNECTION", QString::number(dbConnection));
    writeText(ini, kDatabase, "DBPATHBCK", dbPathBck);
    writeText(ini, kApplication, "STYLE", QString::number(style));
    writeText(ini, kApplication, "LASTUPDATECHECK", QString::number(lastUpdateCheck));
    writeText(ini, kApplication, "AUTONEXT", autoNext ? QStringLiteral("1") : QStringLiteral("0"));
    writeText(ini, kApplication, "UPDATEURL", updateUrl);
    writeText(ini, kApplication, "SUPPORTMAIL", supportMail);
    // SaveFile reports failures as negative codes. false asks for no UTF-8 signature, since the
    // text is in the 8-bit code page.
    return ini.SaveFile(name.constData(), false) >= 0;
}
