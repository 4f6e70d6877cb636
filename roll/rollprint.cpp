/*
 * Builds the three roll documents in a report::Report and answers the result as an Outcome. Each
 * prepare function clears the report, sets the SISTEMA group from systemValues, gives the report
 * its rows and ends in finish, which loads the template and renders it and clears the report on
 * failure. Records reach templates through templateRecord, which adds the DESCR group of code
 * descriptions. prepareList hands out rows one at a time while the report renders, so its stop and
 * its count are known only after finish.
 */
#include "rollprint.h"

#include "core/conventions.h"
#include "core/progress.h"
#include "core/questionnaire.h"
#include "core/rollcodes.h"
#include "core/rolltabs.h"
#include "data/busycursor.h"
#include "data/dataset.h"
#include "data/tdm.h"
#include "report/report.h"
#include "roll/tabrecords.h"

namespace rollprint {

const char *const ListTemplate = "elenco.frf";
const char *const SheetTemplate = "scheda.frf";
const char *const QuestionnaireTemplate = "quest.frf";
const char *const SystemGroup = "SISTEMA";
const char *const RecordGroup = "RECORD";

namespace {

// Stop is asked, and the progress bar moves, every this many records.
constexpr int ProgressStep = 50;

const QString DescrGroup = QStringLiteral("DESCR");

// Nothing carries no title and no records.
Outcome nothing()
{
    Outcome out;
    out.kind = Outcome::Kind::Nothing;
    return out;
}

// Loads the template and fills it; the document is then ready or the report is left empty.
Outcome finish(report::Report &report, const char *templateName, const QString &title)
{
    Outcome out;
    out.title = title;
    // A failed load skips render. In either case the report's error text is kept and the report is
    // cleared, so no half-filled document remains.
    if (!report.load(QString::fromLatin1(templateName)) || !report.render()) {
        out.kind = Outcome::Kind::Failed;
        out.error = report.errorString();
        report.clear();
        return out;
    }
    out.kind = Outcome::Kind::Ready;
    return out;
}

}  // namespace

QVariantMap systemValues(const QString &ente, const QDateTime &when)
{
    // ORA is 24-hour hours and minutes, e.g. "09:05" at five past nine.
    return {{QStringLiteral("DATA"), when.date().toString(conventions::ShortDateFormat)},
            {QStringLiteral("ORA"), when.time().toString(QStringLiteral("hh:mm"))},
            {QStringLiteral("ENTE"), ente}};
}

QVariantMap templateRecord(QVariantMap columns)
{
    QVariantMap descr;
    // Every coded column gets an entry even when the record lacks it; the description is then
    // asked for an empty code.
    for (const QString &column : rollcodes::codedColumns())
        descr.insert(column, rollcodes::description(column, columns.value(column).toString()));
    // A column named DESCR would be replaced by the group.
    columns.insert(DescrGroup, descr);
    return columns;
}

QVariantMap currentRecord(const Dataset &roll)
{
    QVariantMap columns;
    for (const QString &field : roll.fieldNames())
        columns.insert(field, roll.value(field));
    return templateRecord(columns);
}

Outcome prepareList(Tdm &dm, report::Report &report, const Annuality &year, int tab, Progress *progress,
                    const std::function<bool(int)> &confirm, const QDateTime &when)
{
    BusyCursor hourglass(BusyCursor::Kind::Hourglass);
    // An index with no caption gets "Tutti" for FILTRO and the title.
    const QString caption = rolltabs::tabCaptions().value(tab, QStringLiteral("Tutti"));
    report.clear();
    report.setVariable(QString::fromLatin1(SystemGroup), systemValues(dm.GetEnteName(), when));
    report.setVariable(QStringLiteral("FILTRO"), caption);

    // the tab's statement and order, read in one snapshot as the template asks for each record
    std::unique_ptr<fb::Transaction> snapshot = dm.newSnapshot();
    // The count is taken in the same snapshot as the rows, so the maximum and the question match
    // what is printed.
    const int total = tabRecordCount(*snapshot, year, tab);
    // Without confirm, or with at most LargeList records, nothing is asked: 5000 records print at
    // once and 5001 ask. A refusal ends the snapshot and answers Stopped with no records.
    if (confirm && total > LargeList && !confirm(total)) {
        snapshot->commit();
        report.clear();
        Outcome out;
        out.kind = Outcome::Kind::Stopped;
        return out;
    }
    fb::Statement rows(snapshot->connection(), *snapshot);
    rows.prepare(rolltabs::tabStatement(tab));
    rows.setParam(QStringLiteral("ANNUALITA_ID"), year.id);
    rows.execute();
    if (progress)
        progress->setMaximum(total);
    QStringList names;
    for (int c = 0; c < rows.columnCount(); ++c)
        names << rows.columnName(c);
    int records = 0;
    bool stopped = false;
    // The callback runs while finish renders. Each call answers the next record, and nullopt ends
    // the data at the last row or on a stop.
    report.setDataset(
        [&]() -> std::optional<QVariantMap> {
            // Progress moves and Stop is asked before records 0, 50, 100 and so on, so a stop
            // takes effect within ProgressStep records.
            if (progress && records % ProgressStep == 0) {
                progress->setValue(records);
                if (progress->stopRequested()) {
                    stopped = true;
                    return std::nullopt;
                }
            }
            if (!rows.fetch())
                return std::nullopt;
            QVariantMap columns;
            for (int c = 0; c < names.size(); ++c)
                columns.insert(names[c], rows.value(c));
            ++records;
            return templateRecord(columns);
        },
        report::Range::All, report::RecordsSection);
    Outcome out = finish(report, ListTemplate, QStringLiteral("Elenco - ") + caption);
    // records counts the rows handed over, e.g. 100 when stopped before the 101st.
    out.records = records;
    if (progress && !stopped)
        progress->setValue(records);
    // After a stop, finish has already rendered the rows given so far. That document is discarded
    // and the kind becomes Stopped, whatever finish answered.
    if (stopped) {
        report.clear();
        out.kind = Outcome::Kind::Stopped;
    }
    rows.close();
    // The snapshot only read, and it is committed after its statement is closed.
    snapshot->commit();
    if (progress)
        progress->reset();
    return out;
}

Outcome prepareSheet(Tdm &dm, report::Report &report, const QDateTime &when)
{
    Dataset *roll = dm.IBttRUOLO;
    // A closed or empty roll answers Nothing and leaves the report as it was.
    if (!roll->isOpen() || roll->isEmpty())
        return nothing();
    report.clear();
    report.setVariable(QString::fromLatin1(SystemGroup), systemValues(dm.GetEnteName(), when));
    // One record, the current one, with the Current range.
    report.setDataset(QVector<QVariantMap>{currentRecord(*roll)}, report::Range::Current, 0, report::RecordsSection);
    Outcome out = finish(report, SheetTemplate, QStringLiteral("Scheda"));
    out.records = 1;
    return out;
}

Outcome prepareQuestionnaire(Tdm &dm, report::Report &report, const QDateTime &when)
{
    Dataset *roll = dm.IBttRUOLO;
    if (!roll->isOpen() || roll->isEmpty())
        return nothing();
    BusyCursor hourglass;
    documents::MunicipalityList comuni;
    Dataset *list = dm.IBqrComuni;
    if (!list->isOpen())
        list->open();
    // Every municipality row goes into comuni by code, name and province, for questionario to use.
    list->fetchAll();
    const int code = list->fieldIndex(QStringLiteral("CODICE"));
    const int name = list->fieldIndex(QStringLiteral("COMUNE"));
    const int province = list->fieldIndex(QStringLiteral("PROV"));
    for (int r = 0; r < list->recordCount(); ++r)
        comuni.add(list->value(r, code).toString(), list->value(r, name).toString(), list->value(r, province).toString());

    // The denomination is read once and used both by questionario and for SISTEMA.
    const QString ente = dm.GetEnteName();
    const QVariantMap record = currentRecord(*roll);
    const documents::Questionario q = documents::questionario(record, comuni, ente);
    report.clear();
    report.setVariable(QString::fromLatin1(SystemGroup), systemValues(ente, when));
    // the property the letter is about
    report.setVariable(QString::fromLatin1(RecordGroup), record);
    for (auto it = q.variables.cbegin(); it != q.variables.cend(); ++it)
        report.setVariable(it.key(), it.value());
    QVector<QVariantMap> rows;
    for (const documents::QuestionarioRow &row : q.mtQuestionario)
        rows << QVariantMap{{QStringLiteral("Descr"), row.Descr}, {QStringLiteral("mask"), row.mask}};
    report.setDataset(rows, report::Range::All, 0, report::QuestionnaireSection);
    Outcome out = finish(report, QuestionnaireTemplate, QStringLiteral("Questionario"));
    out.records = rows.size();
    return out;
}

}  // namespace rollprint
