#pragma once
// The application object: a failure that no window handled reaches the user in the standard
// error box with its message, instead of ending the program.

#include <QApplication>

class KorvalenApplication : public QApplication {
public:
    KorvalenApplication(int &argc, char **argv) : QApplication(argc, argv) {}
    bool notify(QObject *receiver, QEvent *event) override;
};
