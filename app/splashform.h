#pragma once
// The splash window, also the about box.

#include <QWidget>

class QLabel;
class QPushButton;

class TSplashForm : public QWidget {
    Q_OBJECT
public:
    explicit TSplashForm(QWidget *parent = nullptr);

    QLabel *version;
    QLabel *lbInfo;
    QPushButton *bClose;

    static const char *const ProgramVersion;   // "8.03"
};
