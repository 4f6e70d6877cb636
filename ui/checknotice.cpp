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
    auto update = [notice](const QString &text) {
        const QString says = checkchars::checkCharacterNotice(text.trimmed());
        notice->setText(says);
        notice->setVisible(!says.isEmpty());
    };
    QObject::connect(edit, &QLineEdit::textChanged, notice, update);
    update(edit->text());
    return notice;
}
