#include "ui/checknotice.h"

#include "core/checkchars.h"

#include <QLabel>
#include <QLineEdit>

QLabel *attachCheckNotice(QLineEdit *edit, QWidget *parent)
{
    auto *notice = new QLabel(parent);
    notice->setObjectName(edit->objectName() + QStringLiteral("_notice"));
    notice->setStyleSheet(QStringLiteral("color: #c00000;"));
    notice->setVisible(false);
    notice->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto update = [notice](const QString &text) {
        // beside a narrow field only what to put right ("atteso S"); the whole notice on the mouse
        // and for a screen reader
        const QString says = checkchars::checkCharacterNotice(text.trimmed());
        notice->setText(says.isEmpty() ? QString() : QStringLiteral("⚠ ") + says.section(QStringLiteral(": "), -1));
        notice->setToolTip(says);
        notice->setAccessibleName(says);
        notice->setVisible(!says.isEmpty());
    };
    QObject::connect(edit, &QLineEdit::textChanged, notice, update);
    update(edit->text());
    return notice;
}
