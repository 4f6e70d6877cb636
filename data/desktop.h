#pragma once
// What the program asks of the desktop: open a document, show a folder, choose a file or a
// folder, hand a message to the mail client. A test scripts the answers.

#include <QString>
#include <QStringList>
#include <QList>
#include <QUrl>

class Desktop {
public:
    virtual ~Desktop() = default;
    virtual bool openDocument(const QString &path) = 0;
    virtual bool exploreFolder(const QString &path) = 0;
    // empty when cancelled
    virtual QString chooseOpenFile(const QString &title, const QString &dir, const QString &filter) = 0;
    virtual QString chooseSaveFile(const QString &title, const QString &dir, const QString &filter) = 0;
    virtual QString chooseFolder(const QString &title, const QString &dir) = 0;
    virtual bool sendMail(const QString &to, const QString &subject, const QString &body,
                          const QStringList &attachments) = 0;
    // Hands a URL (a mailto: message, a web page) to the program the workstation has for it.
    virtual bool openUrl(const QUrl &url) { Q_UNUSED(url); return false; }
};

// For tests: records every request; file and folder choices come from a queue (empty answers
// a cancel).
class ScriptedDesktop : public Desktop {
public:
    struct Request {
        QString kind;      // "open", "explore", "openFile", "saveFile", "folder", "mail", "url"
        QStringList args;
    };
    bool openDocument(const QString &path) override;
    bool exploreFolder(const QString &path) override;
    QString chooseOpenFile(const QString &title, const QString &dir, const QString &filter) override;
    QString chooseSaveFile(const QString &title, const QString &dir, const QString &filter) override;
    QString chooseFolder(const QString &title, const QString &dir) override;
    bool sendMail(const QString &to, const QString &subject, const QString &body,
                  const QStringList &attachments) override;
    bool openUrl(const QUrl &url) override;   // recorded fully encoded

    void answerNext(const QString &choice) { choices_ << choice; }
    bool succeed = true;
    QList<Request> requests;

private:
    QString nextChoice() { return choices_.isEmpty() ? QString() : choices_.takeFirst(); }
    QStringList choices_;
};
