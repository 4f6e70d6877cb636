#include "report/report.h"

#include "core/questionnaire.h"
#include "core/wincp.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QScreen>
#include <QStringDecoder>
#include <QTextDocument>

#include <kainjow/mustache.hpp>

#include <algorithm>

namespace report {

namespace mu = kainjow::mustache;

namespace {

// The PDF's resolution: enough for print, small enough for pixel sizes in a template to stay sane.
constexpr int PdfResolution = 300;

QString displayText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("dd/MM/yyyy"));
        return dt.toString(QStringLiteral("dd/MM/yyyy hh:mm"));
    }
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

// A value as the template gets it: escaped, its line breaks (CR, LF or both) as <br/>. Empty
// text is false, so that {{#NAME}} and {{^NAME}} test whether a value is there.
mu::data templateValue(const QString &text)
{
    if (text.isEmpty())
        return mu::data(false);
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    html.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    html.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    return mu::data(html.toStdString());
}

void putValues(mu::data &object, mu::data *miadata, const QVariantMap &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QVariantMap) {
            // a group of values, reached as {{GROUP.NAME}}
            mu::data group{mu::data::type::object};
            putValues(group, nullptr, it.value().toMap());
            object.set(it.key().toStdString(), group);
            continue;
        }
        object.set(it.key().toStdString(), templateValue(displayText(it.value())));
        if (miadata)
            miadata->set(it.key().toStdString(), templateValue(documents::MIADATA(it.value())));
    }
}

// Values are escaped where they are put in, so the renderer escapes nothing more.
std::string noEscape(const std::string &s) { return s; }

QString decodeTemplate(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return wincp::decode(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

qreal documentDpi()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->logicalDotsPerInchY();
    return 96;
}

// What is wrong with a template, in the office's words, with the line where the reading stopped.
QString invalidTemplateText(const QString &path, const std::string &text, const std::string &message)
{
    QString what = QString::fromStdString(message);
    int line = 0;
    static const QRegularExpression at(QStringLiteral("^(.*) at (\\d+)$"));
    if (const QRegularExpressionMatch m = at.match(what); m.hasMatch()) {
        what = m.captured(1);
        const std::size_t offset = std::min<std::size_t>(m.captured(2).toULongLong(), text.size());
        line = 1 + int(std::count(text.begin(), text.begin() + std::ptrdiff_t(offset), '\n'));
    }
    static const QRegularExpression unclosed(QStringLiteral("^Unclosed section \"(.*)\"$"));
    static const QRegularExpression unopened(QStringLiteral("^Unopened section \"(.*)\"$"));
    if (const QRegularExpressionMatch m = unclosed.match(what); m.hasMatch())
        what = QStringLiteral("la sezione \"%1\" aperta qui non è chiusa (manca {{/%1}})").arg(m.captured(1));
    else if (const QRegularExpressionMatch m = unopened.match(what); m.hasMatch())
        what = QStringLiteral("{{/%1}} chiude una sezione che non è stata aperta, oppure un tag prima di questo punto "
                              "non è chiuso (manca }})")
                   .arg(m.captured(1));
    else if (what.startsWith(QLatin1String("Unclosed tag")) || what.startsWith(QLatin1String("Unclosed set delimiter")))
        what = QStringLiteral("un tag non è chiuso (manca }})");
    return QStringLiteral("Modello di stampa non valido: %1%2:\r%3")
        .arg(QDir::toNativeSeparators(path), line > 0 ? QStringLiteral(", riga %1").arg(line) : QString(), what);
}

// Why a file cannot be written, in Italian; empty when it can.
QString unwritableFileText(const QString &path)
{
    const QFileInfo info(path);
    QString reason;
    if (info.isDir()) {
        reason = QStringLiteral("è una cartella: indicare il nome di un file.");
    } else if (!info.absoluteDir().exists()) {
        reason = QStringLiteral("la cartella %1 non esiste.").arg(QDir::toNativeSeparators(info.absolutePath()));
    } else {
        QFile probe(path);
        if (probe.open(QIODevice::WriteOnly))
            return QString();
        reason = probe.error() == QFileDevice::PermissionsError || !QFileInfo(info.absolutePath()).isWritable()
                     ? QStringLiteral("accesso negato (la cartella o il file sono protetti da scrittura).")
                     : probe.errorString();
    }
    return QStringLiteral("Impossibile scrivere il file %1:\r%2").arg(QDir::toNativeSeparators(path), reason);
}

QFont footerFont()
{
    QFont f;
    f.setPointSizeF(8);
    return f;
}

}  // namespace

QPageLayout a4Layout(const QMarginsF &marginsMm)
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, marginsMm, QPageLayout::Millimeter);
}

QString pageFooter(int page, int pageCount)
{
    return QStringLiteral("Pagina %1 di %2").arg(page).arg(pageCount);
}

namespace {

// Lays the document out for the device and paints it page by page, each with its footer.
bool paintPages(QTextDocument &doc, QPagedPaintDevice *device, QString *error)
{
    doc.documentLayout()->setPaintDevice(device);
    const QFont font = footerFont();
    const qreal footerHeight = QFontMetricsF(font, device).height() * 2;
    const QSizeF body(device->width(), device->height() - footerHeight);
    doc.setPageSize(body);
    const int pages = doc.pageCount();

    QPainter painter;
    if (!painter.begin(device)) {
        if (error)
            *error = QStringLiteral("Impossibile avviare la stampa del documento.");
        return false;
    }
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            device->newPage();
        painter.save();
        const QRectF clip(0, i * body.height(), body.width(), body.height());
        painter.translate(0, -clip.top());
        painter.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = clip;
        ctx.palette.setColor(QPalette::Text, Qt::black);
        doc.documentLayout()->draw(&painter, ctx);
        painter.restore();

        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, body.height(), body.width(), footerHeight), Qt::AlignHCenter | Qt::AlignBottom,
                         pageFooter(i + 1, pages));
    }
    painter.end();
    return true;
}

// A PDF writer on the file, or nothing (with the reason) when the file cannot be written.
std::unique_ptr<QPdfWriter> pdfWriter(const QString &path, const QPageLayout &layout, const QString &title, QString *error)
{
    // QPdfWriter says nothing of a file it cannot create; ask first.
    if (const QString why = unwritableFileText(path); !why.isEmpty()) {
        if (error)
            *error = why;
        return nullptr;
    }
    auto writer = std::make_unique<QPdfWriter>(path);
    writer->setResolution(PdfResolution);
    writer->setPageLayout(layout);
    writer->setCreator(QCoreApplication::applicationName());
    writer->setTitle(title);
    return writer;
}

}  // namespace

bool printDocument(const QTextDocument &document, QPagedPaintDevice *device, QString *error)
{
    // A copy is laid out for the device: the document stays as the screen shows it.
    std::unique_ptr<QTextDocument> doc(document.clone());
    // A clone keeps the default font only through the document's own setting.
    doc->setDefaultFont(document.defaultFont());
    return paintPages(*doc, device, error);
}

bool writePdf(const QTextDocument &document, const QString &path, const QPageLayout &layout, QString *error)
{
    std::unique_ptr<QPdfWriter> writer = pdfWriter(path, layout, document.metaInformation(QTextDocument::DocumentTitle), error);
    return writer && printDocument(document, writer.get(), error);
}

Report::Report(const QString &folder)
    : folder_(folder)
    , layout_(a4Layout())
{
}

Report::~Report() = default;

void Report::clear()
{
    clearVariables();
    source_ = nullptr;
    section_ = RecordsSection;
    templatePath_.clear();
    templateText_.clear();
    html_.clear();
    error_.clear();
    document_.reset();
}

void Report::clearVariables() { variables_.clear(); }

void Report::setVariable(const QString &name, const QVariant &value) { variables_.insert(name, value); }

void Report::setDataset(const QVector<QVariantMap> &rows, Range range, int current, const QString &section)
{
    int next = range == Range::All ? 0 : current;
    const int end = range == Range::All ? rows.size() : qMin<int>(current + 1, rows.size());
    if (next < 0)
        next = end;
    setDataset(
        [rows, next, end]() mutable -> std::optional<QVariantMap> {
            if (next >= end)
                return std::nullopt;
            return rows.at(next++);
        },
        Range::All, section);
}

void Report::setDataset(RowSource source, Range range, const QString &section)
{
    section_ = section;
    if (range == Range::Current && source) {
        bool given = false;
        source_ = [source, given]() mutable -> std::optional<QVariantMap> {
            if (given)
                return std::nullopt;
            given = true;
            return source();
        };
    } else {
        source_ = std::move(source);
    }
}

bool Report::load(const QString &fileName)
{
    templatePath_.clear();
    templateText_.clear();
    html_.clear();
    document_.reset();
    error_.clear();

    const QString dir = folder_.isEmpty() ? QCoreApplication::applicationDirPath() : folder_;
    const QString path = QFileInfo(fileName).isAbsolute() ? fileName : QDir(dir).filePath(fileName);
    QFile file(path);
    if (!file.exists()) {
        error_ = QStringLiteral("Modello di stampa non trovato: %1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("Impossibile leggere il modello di stampa %1:\r%2")
                     .arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    const QString text = decodeTemplate(file.readAll());
    const mu::mustache check(text.toStdString());
    if (!check.is_valid()) {
        error_ = invalidTemplateText(path, text.toStdString(), check.error_message());
        return false;
    }
    templatePath_ = path;
    templateText_ = text;
    // The template may turn the page: <meta name="pagina" content="orizzontale"/>.
    static const QRegularExpression landscape(
        QStringLiteral("<meta\\s+name\\s*=\\s*[\"']pagina[\"']\\s+content\\s*=\\s*[\"']orizzontale[\"']"),
        QRegularExpression::CaseInsensitiveOption);
    layout_.setOrientation(landscape.match(text).hasMatch() ? QPageLayout::Landscape : QPageLayout::Portrait);
    return true;
}

bool Report::render()
{
    html_.clear();
    document_.reset();
    if (templatePath_.isEmpty()) {
        if (error_.isEmpty())
            error_ = QStringLiteral("Nessun modello di stampa caricato.");
        return false;
    }
    error_.clear();

    // MIADATA of every value, only for templates that call it: a list of a whole year is long.
    const bool wantsMiadata = templateText_.contains(documents::MiaDataName);
    const std::string miadataName = documents::MiaDataName.toStdString();

    mu::data top{mu::data::type::object};
    mu::data topMiadata{mu::data::type::object};
    putValues(top, wantsMiadata ? &topMiadata : nullptr, variables_);
    if (wantsMiadata)
        top.set(miadataName, topMiadata);

    const mu::data base = top;   // what each row sees besides its columns
    RowSource source = source_;
    std::optional<QVariantMap> first = source ? source() : std::nullopt;
    std::string sectionError;
    if (first) {
        // The rows are filled one at a time as the section is reached, so a long dataset never
        // stands whole in memory twice. Each row sees the variables and its own columns.
        top.set(section_.toStdString(), mu::lambda2{
            [&](const std::string &body, const mu::renderer &) -> std::string {
                mu::mustache rowTemplate(body);
                rowTemplate.set_custom_escape(noEscape);
                std::string out;
                while (first) {
                    mu::data row = base;
                    mu::data rowMiadata = topMiadata;
                    putValues(row, wantsMiadata ? &rowMiadata : nullptr, *first);
                    if (wantsMiadata)
                        row.set(miadataName, rowMiadata);
                    out += rowTemplate.render(row);
                    if (!rowTemplate.is_valid()) {
                        sectionError = rowTemplate.error_message();
                        break;
                    }
                    first = source();
                }
                return out;
            }});
    } else {
        top.set(section_.toStdString(), mu::data(false));
    }

    mu::mustache tmpl(templateText_.toStdString());
    tmpl.set_custom_escape(noEscape);
    const std::string out = tmpl.render(top);
    if (!tmpl.is_valid() || !sectionError.empty()) {
        error_ = invalidTemplateText(templatePath_, templateText_.toStdString(),
                                     sectionError.empty() ? tmpl.error_message() : sectionError);
        clearVariables();
        source_ = nullptr;
        return false;
    }
    html_ = QString::fromStdString(out);

    document_ = std::make_unique<QTextDocument>();
    document_->setHtml(html_);
    // Laid out on the page at the screen's resolution; printing lays it out anew for its device.
    const qreal dpi = documentDpi();
    const QRectF paint = layout_.paintRect(QPageLayout::Inch);
    const qreal footer = QFontMetricsF(footerFont()).height() * 2;
    document_->setPageSize(QSizeF(paint.width() * dpi, paint.height() * dpi - footer));

    // The document is made: the next one starts with nothing of this one.
    clearVariables();
    source_ = nullptr;
    section_ = RecordsSection;
    return true;
}

bool Report::writePdf(const QString &path)
{
    if (!document_) {
        error_ = QStringLiteral("Nessun documento da salvare.");
        return false;
    }
    // Laid out for the file in place, not on a copy: a long list would stand in memory twice.
    // The screen's layout comes back when the document is next shown.
    std::unique_ptr<QPdfWriter> writer =
        pdfWriter(path, layout_, document_->metaInformation(QTextDocument::DocumentTitle), &error_);
    if (!writer)
        return false;
    const QSizeF screenPage = document_->pageSize();
    const bool ok = paintPages(*document_, writer.get(), &error_);
    document_->documentLayout()->setPaintDevice(nullptr);
    document_->setPageSize(screenPage);
    return ok;
}

}  // namespace report
