#pragma once
// The desktop as the platform offers it: documents, folders, file choosers, the mail client.

#include "data/desktop.h"

class QtDesktop : public Desktop {
public:
    bool openDocument(const QString &path) override;
    bool exploreFolder(const QString &path) override;
    QString chooseOpenFile(const QString &title, const QString &dir, const QString &filter) override;
    QString chooseSaveFile(const QString &title, const QString &dir, const QString &filter) override;
    QString chooseFolder(const QString &title, const QString &dir) override;
    bool sendMail(const QString &to, const QString &subject, const QString &body,
                  const QStringList &attachments) override;
    bool openUrl(const QUrl &url) override;
};
