#pragma once
// The preview of a printed document: its pages as they will print, with page navigation, zoom,
// print through the print dialog, "Salva come PDF" and close. Keyboard: PgUp/PgDown and
// Ctrl+Home/Ctrl+End move through the pages, Ctrl+G goes to the page number, Ctrl++ / Ctrl+-
// zoom, Ctrl+P prints, Ctrl+S saves as PDF, Esc closes. It fills the screen.

#include <QDialog>
#include <QPageLayout>

#include "data/prompter.h"

#include <memory>

class QLabel;
class QPrinter;
class QPrintPreviewWidget;
class QSpinBox;
class QTextDocument;
class Prompter;

class ReportPreview : public QDialog {
    Q_OBJECT
public:
    // The document is the rendered report (Report::document()), kept alive by the caller while
    // the preview is open. Messages go through the prompter given, or message boxes.
    ReportPreview(const QTextDocument *document, const QPageLayout &layout, const QString &title,
                  QWidget *parent = nullptr, Prompter *prompter = nullptr);
    ~ReportPreview() override;

    int pageCount() const;
    int currentPage() const;
    QPrintPreviewWidget *previewWidget() const { return preview_; }

    // Writes the document to the file given (no dialog); false after a message naming the file.
    bool saveAsPdf(const QString &path);

public slots:
    void printDocument();   // the print dialog, then the printer
    void saveAsPdf();       // asks for the file

protected:
    void showEvent(QShowEvent *event) override;

private:
    void paintPages(QPrinter *printer);
    void updatePageNumbers();
    void showWarning(const QString &text);
    void showMessage(const QString &text, PromptMessage::Icon icon);
    void takeKeyboardBack();

    const QTextDocument *document_;
    QPageLayout layout_;
    Prompter *prompter_;
    std::unique_ptr<QPrinter> printer_;
    QPrintPreviewWidget *preview_ = nullptr;
    QSpinBox *pageBox_ = nullptr;
    QLabel *pageCountLabel_ = nullptr;
};
