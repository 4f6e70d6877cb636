#pragma once
// "Cerca server...": the computers this one knows of (itself and the names of the hosts
// file), or a name typed in.

#include <QDialog>

class QLineEdit;
class QListWidget;

class ComputerBrowser : public QDialog {
    Q_OBJECT
public:
    explicit ComputerBrowser(QWidget *parent = nullptr);

    QString computerName() const;
    // The chosen computer's name, empty when cancelled (names are cut at 260 characters).
    static QString browse(QWidget *parent);
    // The host names of a hosts file, without addresses, comments or duplicates.
    static QStringList hostsFromFile(const QString &path);

    QListWidget *list;
    QLineEdit *name;
};
