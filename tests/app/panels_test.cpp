// The tour probe's render of a floating panel by itself: on screen pixels as its window paints
// them (at a fractional scale too, see extra.cmake), the part another widget covers left out, and
// a panel that shows what is behind it, or paints nothing, apart from its render.
#include "app/TourPanels.h"
#include "chart/Chart.h"
#include "tests/support/Spin.h"

#include <QBackingStore>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A chart's ground under the panel: stripes that differ from the panel's own ground everywhere.
class Stripes : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(20, 20, 20));
        p.setPen(QColor(230, 60, 60));
        for (int x = -height(); x < width(); x += 5)
            p.drawLine(x, 0, x + height(), height());
    }
};

// A panel that paints its frame but leaves its ground unpainted.
class Hollow : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(QColor(128, 128, 128));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

struct Netpbm {
    int w = 0, h = 0;
    QByteArray pixels;
};

Netpbm readNetpbm(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = f.readAll();
    const QList<QByteArray> head = data.left(64).split('\n');
    const QList<QByteArray> size = head.value(1).split(' ');
    Netpbm n{size.value(0).toInt(), size.value(1).toInt(), {}};
    n.pixels = data.mid(head.value(0).size() + head.value(1).size() + head.value(2).size() + 3);
    return n;
}

struct Held {
    int compared = 0, differ = 0, unpainted = 0;
};

// The panel's render against the pixels its window handed the window system (its backing store),
// over the pixels the mask gives to the panel.
Held holdToWindow(QWidget *window, const QJsonObject &panel)
{
    Held out;
    const Netpbm render = readNetpbm(panel["render"].toString()), mask = readNetpbm(panel["mask"].toString());
    QPaintDevice *device = window->backingStore()->paintDevice();
    const QImage shown = static_cast<const QImage *>(device)->convertToFormat(QImage::Format_RGB32);
    const int dx = panel["dx"].toInt(), dy = panel["dy"].toInt();
    for (int y = 0; y < mask.h; ++y)
        for (int x = 0; x < mask.w; ++x) {
            const char kind = mask.pixels[y * mask.w + x];
            if (kind == 2)
                ++out.unpainted;
            if (kind != 1)
                continue;
            ++out.compared;
            const char *rgb = render.pixels.constData() + 3 * (y * render.w + x);
            const QRgb s = shown.pixel(dx + x, dy + y);
            if (qRed(s) != uchar(rgb[0]) || qGreen(s) != uchar(rgb[1]) || qBlue(s) != uchar(rgb[2]))
                ++out.differ;
        }
    return out;
}

class PanelRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("Frm_Test"));
        window->resize(300, 200);
        ground = new Stripes(window.get());
        ground->setGeometry(0, 0, 300, 200);
    }
    // The panel at an odd place (between two screen pixels at 1.5), with a caption on it.
    template <class Panel>
    Panel *addPanel()
    {
        auto *panel = new Panel(ground);
        panel->setObjectName(QStringLiteral("Panel_TS"));
        panel->setGeometry(11, 7, 121, 63);
        QPalette pal = panel->palette();
        pal.setColor(QPalette::Window, Qt::black);
        pal.setColor(QPalette::WindowText, QColor(200, 200, 200));
        panel->setPalette(pal);
        auto *caption = new QLabel(QStringLiteral("开盘 3530"), panel);
        caption->setGeometry(5, 5, 100, 18);
        return panel;
    }
    QJsonObject render()
    {
        window->show();
        vttest::spinUntil([this] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 2000);
        window->repaint();
        const QJsonArray panels = vt::renderPanels(window.get(), dir.filePath(QStringLiteral("p")), {})["panels"].toArray();
        return panels.isEmpty() ? QJsonObject() : panels.first().toObject();
    }
    QTemporaryDir dir;
    std::unique_ptr<QWidget> window;
    QWidget *ground = nullptr;
};

TEST_F(PanelRender, AWholePanelIsOnScreenAsRendered)
{
    auto *panel = addPanel<QFrame>();
    panel->setFrameShape(QFrame::Box);
    panel->setAutoFillBackground(true);
    const QJsonObject p = render();
    ASSERT_FALSE(p.isEmpty());
    const Held held = holdToWindow(window.get(), p);
    const qreal dpr = window->devicePixelRatioF();
    // Every screen pixel wholly inside the panel, and no other.
    EXPECT_EQ(held.compared,
              int(std::floor(132 * dpr) - std::ceil(11 * dpr)) * int(std::floor(70 * dpr) - std::ceil(7 * dpr)));
    EXPECT_EQ(held.differ, 0) << "at a device pixel ratio of " << dpr;
    EXPECT_EQ(held.unpainted, 0);
}

TEST_F(PanelRender, AWidgetOverThePanelIsNotThePanels)
{
    auto *panel = addPanel<QFrame>();
    panel->setAutoFillBackground(true);
    auto *tag = new QLabel(QStringLiteral("3546"), ground);
    tag->setAutoFillBackground(true);
    tag->setGeometry(100, 40, 60, 20); // over the panel's lower right corner
    tag->raise();
    const QJsonObject p = render();
    const Held held = holdToWindow(window.get(), p);
    const qreal dpr = window->devicePixelRatioF();
    const int whole = int(std::floor(132 * dpr) - std::ceil(11 * dpr)) * int(std::floor(70 * dpr) - std::ceil(7 * dpr));
    EXPECT_LE(held.compared, whole - int(std::floor(32 * dpr) - 1) * int(std::floor(20 * dpr) - 1));
    EXPECT_GE(held.compared, whole - int(std::ceil(32 * dpr) + 1) * int(std::ceil(20 * dpr) + 1));
    EXPECT_EQ(held.differ, 0);
}

TEST_F(PanelRender, APanelThatSkipsItsBackgroundShowsTheChartWhereItsRenderDoesNot)
{
    addPanel<QFrame>()->setAutoFillBackground(false);
    const QJsonObject p = render();
    const Held held = holdToWindow(window.get(), p);
    EXPECT_GT(held.differ, held.compared / 10) << "the stripes show through the panel on screen";
}

TEST_F(PanelRender, APanelThatPaintsNothingOnItsGroundIsSaidSo)
{
    auto *panel = addPanel<Hollow>();
    panel->setAttribute(Qt::WA_OpaquePaintEvent); // nor does Qt paint it
    const QJsonObject p = render();
    EXPECT_GT(p["unpainted"].toInt(), 1000);
    EXPECT_GT(holdToWindow(window.get(), p).unpainted, 1000);
}

} // namespace
