#pragma once
// The printed documents: a template file (HTML with Mustache tags) from the program folder,
// filled with named variables and one dataset, laid out by QTextDocument on A4 and painted page
// by page, with "Pagina N di M" at the foot of every page, on a printer or into a PDF file.
// No windows here: the preview lives in ui/, and the command line writes PDF files through this.
//
// What a template sees (the full description is in the README):
//   {{NAME}}                       a variable (FILTRO, ENTE, ...), or inside a section a column
//   {{#records}}...{{/records}}    once per record of the roll (columns by name)
//   {{#questionario}}...{{/questionario}}   once per questionnaire row: {{Descr}}, {{mask}}
//   {{MIADATA.COLUMN}}             the column (or variable) as a date "dd/mm/yyyy", empty without
//   {{#NAME}}...{{/NAME}}          only when NAME holds something; {{^NAME}}...{{/NAME}} when not
//   {{GROUP.NAME}}                 a value of a group (a QVariantMap given as a column or variable)
// Every value is HTML-escaped and its line breaks become <br/>, also within {{{NAME}}}.
// A4 upright; <meta name="pagina" content="orizzontale"/> in a template turns its page.

#include <QMarginsF>
#include <QPageLayout>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

class QPagedPaintDevice;
class QTextDocument;

namespace report {

// The section names the dataset goes under.
inline const QString RecordsSection = QStringLiteral("records");
inline const QString QuestionnaireSection = QStringLiteral("questionario");

// Which rows of the dataset a document prints.
enum class Range {
    All,       // first to last
    Current,   // the current row only
};

// Rows given one at a time; nothing once they are over.
using RowSource = std::function<std::optional<QVariantMap>()>;

// A4 portrait, margins in millimetres.
QPageLayout a4Layout(const QMarginsF &marginsMm = QMarginsF(20, 15, 20, 15));

// The footer text of a page.
QString pageFooter(int page, int pageCount);

// Paints the document on a printer or a PDF writer, every page with its footer, in the device's
// own page layout. The document is laid out anew for the device. False (with the reason) when
// painting cannot start.
bool printDocument(const QTextDocument &document, QPagedPaintDevice *device, QString *error = nullptr);

// Writes the document as a PDF file in the given page layout.
bool writePdf(const QTextDocument &document, const QString &path, const QPageLayout &layout,
              QString *error = nullptr);

class Report {
public:
    // folder: where the templates are; the program folder when empty.
    explicit Report(const QString &folder = QString());
    ~Report();
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    QString folder() const { return folder_; }
    void setFolder(const QString &folder) { folder_ = folder; }

    // Starts a new document: no variables, no dataset, no template, no rendered document.
    // render() ends each document the same way, so no document sees what an earlier one was given.
    void clear();

    void clearVariables();
    void setVariable(const QString &name, const QVariant &value);
    QVariantMap variables() const { return variables_; }

    // The dataset, under the section name given. Range::Current prints rows[current] only (none
    // when out of range); with a source, the first row it gives.
    void setDataset(const QVector<QVariantMap> &rows, Range range = Range::All, int current = 0,
                    const QString &section = RecordsSection);
    void setDataset(RowSource source, Range range = Range::All, const QString &section = RecordsSection);

    // Loads the template file (a name in the folder, or a path). Forgets the template and the
    // document of any earlier load first. False with errorString() naming the file when it is
    // missing, unreadable or not a valid template. UTF-8, or Windows-1252 when not valid UTF-8.
    bool load(const QString &fileName);
    QString templatePath() const { return templatePath_; }

    // Fills the loaded template and lays it out on the page. False with errorString() when no
    // template is loaded or it cannot be filled.
    bool render();

    // The rendered document (null before a successful render) and its HTML.
    QTextDocument *document() const { return document_.get(); }
    QString html() const { return html_; }

    QPageLayout pageLayout() const { return layout_; }
    void setPageLayout(const QPageLayout &layout) { layout_ = layout; }

    // The rendered document as a PDF file.
    bool writePdf(const QString &path);

    QString errorString() const { return error_; }

private:
    QString folder_;
    QVariantMap variables_;
    RowSource source_;
    QString section_ = RecordsSection;
    QString templatePath_;
    QString templateText_;
    QString html_;
    QString error_;
    QPageLayout layout_;
    std::unique_ptr<QTextDocument> document_;
};

}  // namespace report
