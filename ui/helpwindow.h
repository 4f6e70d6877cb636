#pragma once
// The user manual's window: the manual's HTML pages (the folder "manual" beside the program)
// with their contents on the left, back and forward, and a search in the page shown.
//
// Keys: Ctrl+F goes to the search field, Enter there and F3 find the next match (from the top
// again after the last), Alt+Left / Alt+Right go back and forward, Esc closes.

#include <QUrl>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QTextBrowser;
class QToolButton;

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    // The manual's first page, or empty when the folder holds none.
    static QString indexPage(const QString &manualDir);

    // Opens indexPage(manualDir); the window is its parent's (it stays usable beside a modal one).
    explicit THelpWindow(const QString &manualDir, QWidget *parent = nullptr);

    void showPage(const QString &fileName);   // a page of the manual, by its file name
    bool findNext();                          // the next match of the search text in the page

    QListWidget *contents;
    QTextBrowser *browser;
    QToolButton *bIndietro, *bAvanti, *bIndice;
    QLineEdit *xCerca;
    QLabel *lTrovato;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    // Closed, it gives the keyboard back to the window it was opened from (without a window
    // manager nobody else would).
    void hideEvent(QHideEvent *e) override;

private:
    void fillContents();
    void syncContents(const QUrl &shown);

    QString dir_;
};
