#include "qtprompter.h"

#include "captionbar.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

Prompter::Answer QtPrompter::show(const PromptMessage &m)
{
    QWidget *opener = QApplication::activeModalWidget();
    if (!opener)
        opener = QApplication::activeWindow();
    QMessageBox box(opener);   // with no window active, execModal finds the topmost one
    box.setWindowTitle(m.caption);
    QString text = m.text;
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setText(text);
    box.setTextFormat(Qt::PlainText);
    switch (m.icon) {
    case PromptMessage::Icon::Information: box.setIcon(QMessageBox::Information); break;
    case PromptMessage::Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case PromptMessage::Icon::Error:
    case PromptMessage::Icon::Stop: box.setIcon(QMessageBox::Critical); break;
    case PromptMessage::Icon::Question: box.setIcon(QMessageBox::Question); break;
    case PromptMessage::Icon::None: break;
    }
    // A message box sizes itself by its text alone; a window manager would then cut a caption
    // longer than a short question ("Dati incompleti" over "Continuare?"). After setIcon(),
    // which rebuilds the box's layout.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
        QFont bold = box.font();
        bold.setBold(true);
        const int captionWidth = QFontMetrics(bold).horizontalAdvance(m.caption) + 120;
        grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(),
                      0, 1, grid->columnCount());
    }
    if (m.buttons == PromptMessage::Buttons::YesNo) {
        QPushButton *yes = box.addButton(QMessageBox::Yes);
        QPushButton *no = box.addButton(QMessageBox::No);
        if (m.buttonTexts.size() == 2) {
            yes->setText(m.buttonTexts[0]);
            no->setText(m.buttonTexts[1]);
        }
        box.setDefaultButton(m.defaultNo ? no : yes);
        box.setEscapeButton(no);
        execModal(&box, opener);
        return box.clickedButton() == yes ? Answer::Yes : Answer::No;
    }
    QPushButton *ok = box.addButton(QMessageBox::Ok);
    if (m.buttonTexts.size() == 1)
        ok->setText(m.buttonTexts[0]);
    execModal(&box, opener);
    return Answer::Ok;
}
