#include "registerpage.h"

TRegisterPage::TRegisterPage(Tdm *dm, QWidget *parent) : QWidget(parent), dm_(dm) {}
