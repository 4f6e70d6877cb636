#pragma once
// The status bar of the main window and of the administration window: seven panels with the
// user, the server and the database of the connection.

class QStatusBar;
class TApplIniFile;

// Removes the panels and adds the seven again.
void InitStatusBar(QStatusBar *bar);
// The user name, the server and the database path of the settings.
void FillStatusBar(QStatusBar *bar, const TApplIniFile &ini);
