#pragma once
// A page of the control panel: the access register: who connected, from where, when the access began and ended.

#include <QWidget>

class Tdm;

class TRegisterPage : public QWidget {
    Q_OBJECT
public:
    explicit TRegisterPage(Tdm *dm, QWidget *parent = nullptr);

private:
    Tdm *dm_;
};
