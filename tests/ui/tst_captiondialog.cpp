// The frame the program's dialogs share: the close box as Cancel (a dialog may ask first),
// Enter moving on like Tab where asked and only in the fields, opening maximised and modal.
#include "ui/captionbar.h"
#include "ui/captiondialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>

namespace {

// Three kinds of field and a default button, in this tab order.
class SampleDialog : public CaptionDialog {
public:
    // Creates the fields in tab order (edit, combo, spin, last), then OK and Annulla, and places
    // them all in the frame under the caption bar.
    explicit SampleDialog(Options options) : CaptionDialog(QStringLiteral("Prova"), options)
    {
        edit = new QLineEdit(this);
        combo = new QComboBox(this);
        combo->addItems({QStringLiteral("uno"), QStringLiteral("due")});
        spin = new QSpinBox(this);
        last = new QLineEdit(this);
        ok = new QPushButton(QStringLiteral("OK"), this);
        // OK is the default button, so an Enter that no field takes over accepts the dialog.
        ok->setDefault(true);
        cancel = new QPushButton(QStringLiteral("Annulla"), this);   // no default: as the program's buttons
        cancel->setAutoDefault(false);
        // The tab order comes from the order in which the widgets were created above; the layout
        // only places them.
        for (QWidget *w : std::initializer_list<QWidget *>{edit, combo, spin, last, ok, cancel})
            frameLayout()->addWidget(w);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }

    QLineEdit *edit, *last;
    QComboBox *combo;
    QSpinBox *spin;
    QPushButton *ok, *cancel;

    std::function<bool()> ask;               // the close box's question; none: no hook
    std::function<void()> onOpening;
    int asked = 0;

protected:
    // Without an ask hook the base class decides. Each question is counted, so the test can tell
    // whether the close box asked at all.
    bool closeBoxMayCancel() override
    {
        if (!ask)
            return CaptionDialog::closeBoxMayCancel();
        ++asked;
        return ask();
    }
    // Called by CaptionDialog::exec before QDialog::exec starts its event loop.
    void opening() override
    {
        if (onOpening)
            onOpening();
    }
};

}  // namespace

class TestCaptionDialog : public QObject {
    Q_OBJECT

private slots:
    void closeBox_data();
    void closeBox();
    void enterMovesOn_data();
    void enterMovesOn();
    void opensMaximisedAndModal_data();
    void opensMaximisedAndModal();
};

void TestCaptionDialog::closeBox_data()
{
    QTest::addColumn<int>("hook");   // -1 none, 0 answers no, 1 answers yes
    QTest::addColumn<bool>("closes");
    QTest::newRow("Cancel") << -1 << true;
    QTest::newRow("asked, and no") << 0 << false;
    QTest::newRow("asked, and yes") << 1 << true;
}

void TestCaptionDialog::closeBox()
{
    QFETCH(int, hook);
    QFETCH(bool, closes);
    SampleDialog dlg(CaptionDialog::NoOptions);
    if (hook >= 0)
        dlg.ask = [hook] { return hook == 1; };
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // -1 is neither Accepted nor Rejected, so a result still at -1 shows that nothing has closed
    // the dialog.
    dlg.setResult(-1);
    QVERIFY(dlg.captionBar()->isAncestorOf(dlg.captionBar()->closeButton));
    // The close button takes no focus, so only the mouse reaches it. The click emits
    // closeRequested, which rejects only when closeBoxMayCancel returns true.
    QTest::mouseClick(dlg.captionBar()->closeButton, Qt::LeftButton);
    // For the row "asked, and no" (hook 0): asked is 1, the dialog stays visible and the result
    // stays -1.
    QCOMPARE(dlg.asked, hook >= 0 ? 1 : 0);
    QCOMPARE(dlg.isVisible(), !closes);
    QCOMPARE(dlg.result(), closes ? int(QDialog::Rejected) : -1);
}

void TestCaptionDialog::enterMovesOn_data()
{
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");   // empty: Enter pressed the default button
    QTest::newRow("line edit") << true << "edit" << "combo";
    QTest::newRow("drop-down") << true << "combo" << "spin";
    QTest::newRow("spin box") << true << "spin" << "last";
    QTest::newRow("a button keeps its Enter") << true << "ok" << "";
    QTest::newRow("not asked: the default button") << false << "edit" << "";
    // Annulla is neither default nor autoDefault, so CaptionDialog::keyPressEvent presses it with
    // animateClick.
    QTest::newRow("a focused button that is not the default: pressed") << true << "cancel" << "rejected";
}

void TestCaptionDialog::enterMovesOn()
{
    QFETCH(bool, asked);
    QFETCH(QString, from);
    QFETCH(QString, to);
    // With NoOptions no event filter is put on the fields, so Enter in the edit falls through to
    // the default OK.
    SampleDialog dlg(asked ? CaptionDialog::EnterMovesOn : CaptionDialog::NoOptions);
    const QMap<QString, QWidget *> byName{
        {"edit", dlg.edit}, {"combo", dlg.combo}, {"spin", dlg.spin}, {"last", dlg.last}, {"ok", dlg.ok},
        {"cancel", dlg.cancel}};
    dlg.show();
    // Waits for the window to be active, not only exposed: setFocus has effect only in an active
    // window.
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.setResult(-1);
    QWidget *start = byName.value(from);
    start->setFocus();
    QCOMPARE(dlg.focusWidget(), start);
    // With EnterMovesOn, the dialog's event filter takes Return in a field and calls
    // focusNextChild, so the default button never sees it.
    QTest::keyClick(start, Qt::Key_Return);
    if (to.isEmpty()) {
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        return;
    }
    if (to == QLatin1String("rejected")) {
        // animateClick emits the click after a short delay, so the result is polled until it
        // arrives.
        QTRY_COMPARE(dlg.result(), int(QDialog::Rejected));   // an animated click
        return;
    }
    // For the row "drop-down": Enter in the combo box moves the focus to the spin box, and the
    // result stays -1.
    QCOMPARE(dlg.result(), -1);
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.focusWidget(), byName.value(to));
}

void TestCaptionDialog::opensMaximisedAndModal_data()
{
    QTest::addColumn<bool>("maximised");
    QTest::newRow("maximised") << true;
    QTest::newRow("as it is") << false;
}

void TestCaptionDialog::opensMaximisedAndModal()
{
    QFETCH(bool, maximised);
    SampleDialog dlg(maximised ? CaptionDialog::OpensMaximised : CaptionDialog::NoOptions);
    // Gives the row that is not maximised a size of its own.
    dlg.resize(300, 200);
    // A dialog made modal once visible would leave the windows behind it taking keys.
    struct FirstShow : QObject {
        // Recorded only at the first Show, the moment when the modality must already be set.
        Qt::WindowModality modality = Qt::NonModal;
        bool seen = false;
        bool eventFilter(QObject *watched, QEvent *e) override
        {
            if (e->type() == QEvent::Show && !seen) {
                seen = true;
                modality = static_cast<QWidget *>(watched)->windowModality();
            }
            return false;
        }
    } firstShow;
    dlg.installEventFilter(&firstShow);
    bool visibleAtOpening = false, maximisedAtOpening = false;
    dlg.onOpening = [&] {
        visibleAtOpening = dlg.isVisible();
        maximisedAtOpening = dlg.windowState().testFlag(Qt::WindowMaximized);
        // Queued, so the reject runs inside exec's event loop; a direct call would come before
        // exec and the loop would then never end.
        QMetaObject::invokeMethod(&dlg, [&] { dlg.reject(); }, Qt::QueuedConnection);
    };
    QCOMPARE(dlg.exec(), int(QDialog::Rejected));
    QVERIFY(firstShow.seen);
    // Both rows expect ApplicationModal. With OpensMaximised, showMaximised sets it before the
    // first show; otherwise QDialog::exec sets it before showing.
    QCOMPARE(firstShow.modality, Qt::ApplicationModal);
    // Without OpensMaximised nothing shows the dialog before opening() runs, so it is not yet
    // visible then.
    QCOMPARE(visibleAtOpening, maximised);   // the window is up before the opening fills it
    QCOMPARE(maximisedAtOpening, maximised);
    dlg.removeEventFilter(&firstShow);
}

QTEST_MAIN(TestCaptionDialog)
#include "tst_captiondialog.moc"
