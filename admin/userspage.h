#pragma once
// A page of the control panel: the server's users, whether each may use the program (the role), add, modify, remove.

#include <QWidget>

class Tdm;

class TUsersPage : public QWidget {
    Q_OBJECT
public:
    explicit TUsersPage(Tdm *dm, QWidget *parent = nullptr);

private:
    Tdm *dm_;
};
