/*
 * Shows a frameless waiting window that stays on top and is filled by one ring widget. FormShow
 * passes the form colour on to the ring, whose paintEvent draws from its own fields. Those are
 * plain fields, so a change shows only after a repaint.
 */
#include "account/Probar.h"

#include "chart/ChartCanvas.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

TFrm_ProBar::TFrm_ProBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frm_ProBar"));
    setWindowTitle(QStringLiteral("请稍等..."));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(287, 289);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scGPCircledProgressBar1 = new TCircledProgress(this);
    scGPCircledProgressBar1->setObjectName(QStringLiteral("scGPCircledProgressBar1"));
    scGPCircledProgressBar1->installEventFilter(this);
    layout->addWidget(scGPCircledProgressBar1);
}

void TFrm_ProBar::FormShow(const QColor &formColor)
{
    Keying = !(formColor.isValid() && formColor.rgb() == QColor(Qt::black).rgb());
    setAttribute(Qt::WA_TranslucentBackground, Keying);
    QPalette p = palette();
    p.setColor(QPalette::Window, formColor);
    setPalette(p);
    scGPCircledProgressBar1->Background = formColor;
    scGPCircledProgressBar1->update();
}

bool TFrm_ProBar::eventFilter(QObject *watched, QEvent *event)
{
    // The ring covers the window, so the closing double-click arrives here; WA_DeleteOnClose then
    // makes close() delete the window too.
    if (watched == scGPCircledProgressBar1 && event->type() == QEvent::MouseButtonDblClick) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TCircledProgress::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Background);
    const int track = 28;
    // The pen is centred on the outline: half its 28 plus a margin of 4 insets each side by 18
    // pixels.
    const QRectF ring = QRectF(rect()).adjusted(track / 2.0 + 4, track / 2.0 + 4, -track / 2.0 - 4, -track / 2.0 - 4);
    p.setPen(QPen(QColor(167, 167, 167, 125), track));
    p.drawEllipse(ring);
    p.setPen(QPen(QColor(0, 128, 255), track, Qt::SolidLine, Qt::FlatCap));
    // Angles are in sixteenths of a degree and negative spans run clockwise: from twelve o'clock,
    // Value 55 gives -3168, which is 198 degrees.
    p.drawArc(ring, 90 * 16, -int(360.0 * 16 * Value / 100));
    QFont f(QStringLiteral("Segoe UI"));
    f.setPixelSize(27);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0, 128, 255));
    drawChartText(&p, rect(), Qt::AlignCenter, Caption);
}
