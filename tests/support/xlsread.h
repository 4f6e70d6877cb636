#pragma once
// Workbooks read back by xlrd through /usr/bin/python3, as another program would read them, and
// written down in one line each so that a test compares texts.

#include <QByteArray>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <climits>

namespace xlsread {

inline const QString Python = QStringLiteral("/usr/bin/python3");

// Every sheet as xlrd sees it: its name, its number of rows and its rows, each cell as
// [type, value] (type 1 is text): all of them up to argv[2] rows, else the first three and the last.
inline const char *const ReadBack = R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
whole = int(sys.argv[2])
def row(s, r): return [[s.cell_type(r, c), s.cell_value(r, c)] for c in range(s.ncols)]
out = []
for s in book.sheets():
    rows = range(s.nrows) if s.nrows <= whole else [0, 1, 2, s.nrows - 1]
    out.append({"name": s.name, "nrows": s.nrows, "rows": [row(s, r) for r in rows]})
json.dump(out, sys.stdout)
)";

// xlrd answers for /usr/bin/python3 (Debian package python3-xlrd).
inline bool hasXlrd()
{
    QProcess probe;
    probe.start(Python, {QStringLiteral("-c"), QStringLiteral("import xlrd")});
    return probe.waitForFinished(-1) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}
#define XLRD_MISSING_TEXT                                                                                              \
    "xlrd for /usr/bin/python3 is missing (Debian package python3-xlrd, installed by scripts/install-deps.sh test): " \
    "the workbooks cannot be read back"

// The sheets of the workbook at path; an empty array (and a warning) when xlrd cannot read it.
inline QJsonArray readBack(const QString &path, int wholeUpTo = INT_MAX)
{
    QProcess python;
    python.start(Python, {QStringLiteral("-c"), QString::fromLatin1(ReadBack), path, QString::number(wholeUpTo)});
    python.waitForFinished(-1);
    const QByteArray errors = python.readAllStandardError();
    if (python.exitCode() != 0 || !errors.isEmpty())
        qWarning().noquote() << "xlrd:" << errors;
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// A sheet in one line: "name: row 1 | row 2 | …", cells separated by commas, an empty cell as
// nothing and a cell that is not text as #type:value.
inline QString describe(const QJsonValue &sheet)
{
    QStringList rows;
    for (const QJsonValue &row : sheet[QLatin1String("rows")].toArray()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray()) {
            const int type = cell[0].toInt();
            const QString value = cell[1].toVariant().toString();
            cells << (type == 1 || (type == 0 && value.isEmpty()) ? value : QStringLiteral("#%1:%2").arg(type).arg(value));
        }
        rows << cells.join(QLatin1Char(','));
    }
    return sheet[QLatin1String("name")].toString() + QLatin1Char(':') +
           (rows.isEmpty() ? QString() : QLatin1Char(' ') + rows.join(QStringLiteral(" | ")));
}

inline QString describe(const QJsonArray &sheets)
{
    QStringList out;
    for (const QJsonValue &s : sheets)
        out << describe(s);
    return out.join(QStringLiteral(" // "));
}

}  // namespace xlsread
