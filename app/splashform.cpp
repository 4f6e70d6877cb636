/*
 * Builds a frameless, translucent splash window: a rounded, gradient-styled frame fills it,
 * holding a bold title beside a painted bin, then a version label, a word-wrapped info label and a
 * close button. The three public widgets are left for callers to fill or show. The info label
 * starts empty and the button hidden, and a click on the button closes the window. The window is
 * sized, then centred on the primary screen.
 */
#include "splashform.h"
#include "core/conventions.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

const char *const TSplashForm::ProgramVersion = conventions::ProgramVersion;

namespace {
// A bin with the recycling arrows' green: drawn, so the program needs no picture files.
QPixmap picture()
{
    // A 96×96 transparent pixmap: a trapezoidal body 52 wide at the top (22–74) narrowing to 40
    // (28–68), a lid from 16 to 80, a handle above it, and three white stripes at x 36, 48 and 60.
    QPixmap pm(96, 96);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1e, 0x6b, 0x2e), 3));
    p.setBrush(QColor(0x3c, 0xa5, 0x4f));
    QPainterPath bin;
    bin.moveTo(22, 28);
    bin.lineTo(74, 28);
    bin.lineTo(68, 88);
    bin.lineTo(28, 88);
    bin.closeSubpath();
    p.drawPath(bin);
    p.drawRoundedRect(16, 18, 64, 10, 3, 3);
    p.drawRect(40, 10, 16, 8);
    p.setPen(QPen(Qt::white, 3));
    for (int x : {36, 48, 60})
        p.drawLine(x, 38, x, 80);
    return pm;
}
}  // namespace

TSplashForm::TSplashForm(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SplashForm"));
    // With the outer margins at zero the frame fills the window, and the corners outside its 18px
    // radius stay see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("splashPanel"));
    panel->setStyleSheet(QStringLiteral(
        "#splashPanel { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f9ff, stop:1 #c9dcf2); "
        "border: 2px solid #5b86b8; border-radius: 18px; }"));
    outer->addWidget(panel);

    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(28, 22, 28, 18);
    auto *top = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Trasmissione dei dati\ndei ruoli dello\nsmaltimento rifiuti"), panel);
    QFont tf = title->font();
    tf.setPointSize(tf.pointSize() + 6);
    tf.setBold(true);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("color: #15428b;"));
    auto *pic = new QLabel(panel);
    pic->setPixmap(picture());
    // Stretch 1 gives the title all the spare width, so the picture keeps its size at the right.
    top->addWidget(title, 1);
    top->addWidget(pic);
    layout->addLayout(top);

    version = new QLabel(panel);
    version->setObjectName(QStringLiteral("version"));
    lbInfo = new QLabel(panel);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    lbInfo->setWordWrap(true);
    bClose = new QPushButton(QStringLiteral("Chiudi"), panel);
    bClose->setObjectName(QStringLiteral("bClose"));
    layout->addSpacing(12);
    layout->addWidget(version);
    layout->addWidget(lbInfo);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bClose);
    layout->addLayout(buttons);

    lbInfo->clear();
    bClose->hide();
    connect(bClose, &QPushButton::clicked, this, &QWidget::close);

    // Resizing first matters: rect() must have its final size for the centring, e.g. a centre of
    // (229,129) for 460×260.
    resize(460, 260);
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}
