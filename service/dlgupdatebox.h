#pragma once
// "Aggiornamento via Internet": asks the update server whether a newer version exists and, on
// the user's word, downloads it, checks it and hands over to its setup, which closes the program.

#include "ui/captiondialog.h"
#include "core/updateinfo.h"

#include <functional>
#include <memory>

class BusyCursor;
class QLabel;
class QProgressBar;
class QPushButton;
class Tdm;
class Updater;

class TdlgUpdateBox : public CaptionDialog {
    Q_OBJECT
public:
    TdlgUpdateBox(Tdm &dm, QWidget *parent = nullptr);
    ~TdlgUpdateBox() override;

    static const char *const Intro;
    static const char *const NoUpdateText;
    static const char *const NoInformationText;
    static const char *const UnreachableText;
    static const char *const AbortedText;

    // The hand-over of the downloaded, checked files: by default it starts the first (the setup)
    // and closes the program. Tests replace it.
    std::function<bool(const QStringList &files)> handOver;

    QLabel *lText;
    QProgressBar *progress;
    QPushButton *bAvviaVerifica, *bInterrompi, *bUscita;
    Updater *updater;

    // "Avvia Verifica"
    void startCheck();

protected:
    bool closeBoxMayCancel() override;
    void reject() override;

private:
    void restoreCursor();
    void downloading(bool on);
    void announced(const UpdateInfo &info);
    void aborted(const QString &detail);
    void checked(const QStringList &files);
    void ownMessage(const QString &detail);
    bool runSetup(const QStringList &files);

    Tdm &dm_;
    std::unique_ptr<BusyCursor> busy_;
};

// The main window's update check: the dialog for one showing.
void runUpdateBox(Tdm &dm, QWidget *parent);
