#include "maintenancepage.h"

TMaintenancePage::TMaintenancePage(Tdm *dm, bool restore, QWidget *parent) : QWidget(parent), dm_(dm)
{
    Q_UNUSED(restore);
}
