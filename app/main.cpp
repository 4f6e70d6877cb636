#include "dlgdbupgrade.h"
#include "korvalenapplication.h"
#include "dlglogin.h"
#include "frmmain.h"
#include "splashform.h"
#include "stopsignals.h"
#include "ui/longjob.h"
#include "admin/dlgenti.h"
#include "admin/dlgsellocalita.h"
#include "data/tdm.h"
#include "ui/qtdesktop.h"
#include "ui/qtprompter.h"
#include "ui/styles.h"

#include <QApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QSocketNotifier>
#include <QTranslator>

#include <memory>

namespace {
// SIGTERM or SIGINT: the program ends in its own order, outside the signal handler. Every event
// loop ends and none starts again (QCoreApplication::exit), so each open window returns as when
// it is closed, a question that would come on the way answers No, the login closes the working
// data, writes the settings and detaches, and main() finishes as usual.
void endOnStopSignal()
{
    stopsignals::drain();
    LongJob::stopAll();   // a job running under the windows rolls back rather than finishing unseen
    for (QWidget *w : QApplication::topLevelWidgets())
        w->hide();
    QCoreApplication::exit(0);
}
}  // namespace

int main(int argc, char *argv[])
{
    // before anything can connect: the client library must not shut itself down on these signals
    const int stopPipe = stopsignals::install();

    // 1.
    KorvalenApplication app(argc, argv);
    std::unique_ptr<QSocketNotifier> stopNotifier;
    if (stopPipe >= 0) {
        stopNotifier = std::make_unique<QSocketNotifier>(stopPipe, QSocketNotifier::Read);
        QObject::connect(stopNotifier.get(), &QSocketNotifier::activated, endOnStopSignal);
    }
    QApplication::setApplicationName(QStringLiteral("Korvalen"));
    // The login dialog decides when the program ends; between windows none may be visible.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationVersion(QString::fromLatin1(TSplashForm::ProgramVersion));
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    QTranslator qtItalian;
    if (qtItalian.load(QLocale(QLocale::Italian), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtItalian);

    // 2.
    QPointer<TSplashForm> splash = new TSplashForm;
    splash->version->setText(QStringLiteral("Versione %1").arg(QLatin1String(TSplashForm::ProgramVersion)));
    splash->show();
    splash->repaint();
    QApplication::processEvents();

    // 3.
    const QString programDir = QApplication::applicationDirPath() + QLatin1Char('/');

    // 4. The long-lived windows, in their order.
    Tdm::setStyleDrawer(styles::apply);
    QtPrompter prompter;
    QtDesktop desktop;
    TdlgLogin login;
    dm = new Tdm(programDir, &prompter, &desktop);
    login.setDataModule(dm);
    TfrmMain frmMain(dm);
    TdlgSelLocalita dlgSelLocalita;
    dlgSelLocalita.setDataModule(dm);
    TdlgEnti dlgEnti;
    dlgEnti.setDataModule(dm);
    frmMain.setDialogs(&dlgEnti, &dlgSelLocalita);
    TdlgDBUpgrade dlgDBUpgrade;
    dlgDBUpgrade.setDataModule(dm);

    login.setSplash(splash);
    frmMain.setSplash(splash);
    login.runUpgrade = [&] { return dlgDBUpgrade.exec() == QDialog::Accepted; };
    login.showMainWindow = [&] { frmMain.exec(); };

    // 5.
    login.run();
    delete splash.data();
    delete dm;   // writes the settings
    fb::shutdown();
    return 0;
}
