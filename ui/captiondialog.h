#pragma once
// The frame the program's dialogs share: no platform title bar, the caption bar in its place
// (the window is dragged by it, and its close box counts as Cancel), and on request Enter
// moving on like Tab and opening maximised.
//
//     class TdlgX : public CaptionDialog {
//         TdlgX(QWidget *parent) : CaptionDialog(QStringLiteral("Caption"), EnterMovesOn, parent)
//         {
//             frameLayout()->addWidget(...);   // the body, under the caption bar
//         }
//     };

#include <QDialog>

class CaptionBar;
class QVBoxLayout;

class CaptionDialog : public QDialog {
    Q_OBJECT
public:
    enum Option {
        NoOptions = 0,
        // Enter in an input field (line edit, drop-down, spin box) moves on to the next
        // control, as Tab does.
        EnterMovesOn = 0x1,
        // exec() shows the dialog maximised, modal before it is first shown.
        OpensMaximised = 0x2,
        // The caption bar has a minimise box beside its close box.
        WithMinimise = 0x4,
    };
    Q_DECLARE_FLAGS(Options, Option)

    // The caption is the bar's text and the window's title.
    explicit CaptionDialog(const QString &caption, Options options = NoOptions, QWidget *parent = nullptr);

    // Runs the dialog modally: maximised where asked, then opening(), then its loop.
    int exec() override;

    CaptionBar *captionBar() const { return captionBar_; }
    // The column under the caption bar, where a dialog lays out its body.
    QVBoxLayout *frameLayout() const { return frame_; }
    Options options() const { return options_; }

protected:
    // What exec() runs before the dialog takes input: the focus and whatever each opening
    // starts afresh. A dialog that opens maximised is up already; any other is shown next.
    virtual void opening() {}
    // The close box cancels when this answers true; a dialog may ask first.
    virtual bool closeBoxMayCancel() { return true; }

    void showEvent(QShowEvent *e) override;
    // Enter in an input field, where asked. A dialog that filters events of its own calls this
    // for the events it leaves alone.
    bool eventFilter(QObject *watched, QEvent *e) override;
    // Enter on a focused button presses it, like Space.
    void keyPressEvent(QKeyEvent *e) override;

private:
    void watchInputFields();

    Options options_;
    CaptionBar *captionBar_;
    QVBoxLayout *frame_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CaptionDialog::Options)
