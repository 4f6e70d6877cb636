#include "userspage.h"

TUsersPage::TUsersPage(Tdm *dm, QWidget *parent) : QWidget(parent), dm_(dm) {}
