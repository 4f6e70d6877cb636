/*
 * Builds the "Cerca server..." dialog: a list of host names above a line edit, where selecting a
 * list entry copies its text into the edit and a double click accepts. The list starts with this
 * computer's own name, then adds each name read from the hosts file that is not already there,
 * compared without regard to case. browse runs the dialog modally and returns the trimmed edit
 * text cut to 260 characters, or an empty string when cancelled.
 */
#include "computerbrowser.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

ComputerBrowser::ComputerBrowser(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Cerca server..."));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Computer della rete:"), this));
    list = new QListWidget(this);
    layout->addWidget(list);
    layout->addWidget(new QLabel(QStringLiteral("Nome del computer:"), this));
    name = new QLineEdit(this);
    name->setMaxLength(260);
    layout->addWidget(name);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The local name goes in first, so a hosts-file name that differs from it only in case, such
    // as "PC1" against "pc1", is skipped rather than listed twice.
    QStringList hosts{QHostInfo::localHostName()};
    for (const QString &h : hostsFromFile(QStringLiteral("/etc/hosts")))
        if (!hosts.contains(h, Qt::CaseInsensitive))
            hosts << h;
    list->addItems(hosts);
    // Only the list fills the edit; typing in the edit afterwards leaves the selection alone, so
    // on OK the typed text is what computerName returns.
    connect(list, &QListWidget::currentTextChanged, name, &QLineEdit::setText);
    connect(list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    resize(320, 360);
}

QString ComputerBrowser::computerName() const { return name->text().trimmed().left(260); }

QString ComputerBrowser::browse(QWidget *parent)
{
    ComputerBrowser dlg(parent);
    return dlg.exec() == QDialog::Accepted ? dlg.computerName() : QString();
}

QStringList ComputerBrowser::hostsFromFile(const QString &path)
{
    QFile f(path);
    // A hosts file that cannot be opened gives an empty list, and the dialog then offers only the
    // local name.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList names;
    while (!f.atEnd()) {
        QString line = QString::fromLocal8Bit(f.readLine());
        line = line.left(line.indexOf(QLatin1Char('#')) < 0 ? line.size() : line.indexOf(QLatin1Char('#')));
        const QStringList parts = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        for (int i = 1; i < parts.size(); ++i)   // the first is the address
            if (!names.contains(parts[i], Qt::CaseInsensitive))
                names << parts[i];
    }
    return names;
}
