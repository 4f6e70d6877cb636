#pragma once
// Drives a modal dialog from inside its own event loop: one step for each showing. A showing
// with no step left is cancelled and counted, so that a test never hangs on a dialog nobody
// closes.

#include <QDialog>
#include <QEvent>
#include <QList>
#include <QMetaObject>
#include <QObject>

#include <functional>

class Showings : public QObject {
public:
    explicit Showings(QDialog *dialog) : dialog_(dialog) { dialog->installEventFilter(this); }
    ~Showings() override { dialog_->removeEventFilter(this); }
    void then(std::function<void()> step) { steps_ << std::move(step); }
    int shown = 0;
    int unexpected = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == dialog_ && e->type() == QEvent::Show) {
            ++shown;
            QMetaObject::invokeMethod(this, [this] { runNext(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void runNext()
    {
        if (!dialog_->isVisible())
            return;
        if (steps_.isEmpty()) {
            ++unexpected;
            dialog_->reject();
            return;
        }
        const auto step = steps_.takeFirst();
        step();
    }

    QDialog *dialog_;
    QList<std::function<void()>> steps_;
};
