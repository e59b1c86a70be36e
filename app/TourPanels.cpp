#include "app/TourPanels.h"

#include "app/audit/Audit.h"
#include "chart/Chart.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace vt {

namespace {

bool isPanel(const QWidget *w)
{
    if (w->objectName() == QLatin1String("Panel_TS"))
        return true;
    if (!qobject_cast<const TChart *>(w->parentWidget()))
        return false;
    // A container over the chart (a legend strip); a single label over it is a tag, not a panel.
    return !w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty();
}

// The largest logical coordinate up to v that falls on a whole device pixel.
int onWholePixel(int v, qreal dpr)
{
    for (int k = 0; k <= 8; ++k) {
        const qreal d = (v - k) * dpr;
        if (std::abs(d - std::round(d)) < 1e-6)
            return v - k;
    }
    return v;
}

// Which of the program's windows stand in front of `top`: as the window manager stacks them when
// the tour says, else in the order the program saw them come to the front; pop-ups and tips always.
bool standsInFront(const QWidget *other, const QWidget *top, const std::vector<unsigned long long> &stacking)
{
    if (other->windowType() == Qt::ToolTip || other->windowType() == Qt::Popup)
        return true;
    const auto place = [&](const QWidget *w) {
        const auto it = std::find(stacking.begin(), stacking.end(), (unsigned long long)(w->internalWinId()));
        return it == stacking.end() ? -1 : int(it - stacking.begin());
    };
    const int a = place(other), b = place(top);
    if (a >= 0 && b >= 0)
        return a > b;
    const audit::WindowWatch &watch = audit::WindowWatch::instance();
    return watch.frontRank(other) > watch.frontRank(top);
}

// The part of the panel the screen shows, in its window's logical pixels: inside every widget it
// sits in and on the screen, not under a widget stacked above it (or above any widget it sits
// in), nor under another of the program's windows in front of its own.
QRegion shownRegion(const QWidget *panel, const std::vector<unsigned long long> &stacking)
{
    const QWidget *top = panel->window();
    QRegion shown(QRect(panel->mapTo(top, QPoint()), panel->size()));
    for (const QWidget *w = panel; w != top && w->parentWidget(); w = w->parentWidget()) {
        const QWidget *parent = w->parentWidget();
        shown &= QRect(parent->mapTo(top, QPoint()), parent->size());
        const QObjectList &kin = parent->children();
        for (qsizetype i = kin.indexOf(const_cast<QWidget *>(w)) + 1; i >= 1 && i < kin.size(); ++i) {
            const auto *above = qobject_cast<const QWidget *>(kin[i]);
            if (above && !above->isWindow() && above->isVisible())
                shown -= QRect(above->mapTo(top, QPoint()), above->size());
        }
    }
    if (const QScreen *screen = top->screen())
        shown &= QRect(top->mapFromGlobal(screen->geometry().topLeft()), screen->geometry().size());
    // On a screen scaled by a fraction another window's edge may fall between two screen pixels.
    const qreal dpr = panel->devicePixelRatioF();
    const int edge = dpr == std::floor(dpr) ? 0 : 1;
    for (const QWidget *other : QApplication::topLevelWidgets()) {
        if (other == top || !other->isVisible() || !standsInFront(other, top, stacking))
            continue;
        QRect frame = other->frameGeometry();
        if (const QWindow *handle = other->windowHandle())
            frame |= handle->frameGeometry();
        shown -= QRect(top->mapFromGlobal(frame.topLeft()), frame.size()).adjusted(-edge, -edge, edge, edge);
    }
    return shown;
}

bool writeNetpbm(const QString &path, const char *magic, int w, int h, const QByteArray &pixels)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray head = QByteArray(magic) + '\n' + QByteArray::number(w) + ' ' + QByteArray::number(h) + "\n255\n";
    return f.write(head) == head.size() && f.write(pixels) == pixels.size();
}

QString fileWord(const QString &name)
{
    QString out;
    for (QChar c : name)
        out += c.isLetterOrNumber() || c == QLatin1Char('_') ? c : QLatin1Char('-');
    return out.isEmpty() ? QStringLiteral("panel") : out;
}

QJsonObject renderPanel(QWidget *panel, const QString &path, const std::vector<unsigned long long> &stacking)
{
    QWidget *top = panel->window();
    const qreal dpr = panel->devicePixelRatioF();
    const QPoint at = panel->mapTo(top, QPoint());
    // From a corner on a whole device pixel: the panel lands on the same fraction of a pixel as in
    // its window, so its rows and glyphs cover the pixels they cover on screen.
    const QPoint origin(onWholePixel(at.x(), dpr), onWholePixel(at.y(), dpr));
    const QPoint device(qRound(origin.x() * dpr), qRound(origin.y() * dpr));
    const QSize size(int(std::ceil((at.x() + panel->width()) * dpr)) - device.x(),
                     int(std::ceil((at.y() + panel->height()) * dpr)) - device.y());
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    panel->render(&image, at - origin, QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    image.setDevicePixelRatio(1);

    // The screen pixels wholly inside the part of the panel the screen shows.
    QByteArray mask(qsizetype(size.width()) * size.height(), '\0');
    int compared = 0, unpainted = 0;
    for (const QRect &r : shownRegion(panel, stacking)) {
        const int x0 = std::max(0, int(std::ceil(r.left() * dpr - 1e-6)) - device.x());
        const int y0 = std::max(0, int(std::ceil(r.top() * dpr - 1e-6)) - device.y());
        const int x1 = std::min(size.width(), int(std::floor((r.right() + 1) * dpr + 1e-6)) - device.x());
        const int y1 = std::min(size.height(), int(std::floor((r.bottom() + 1) * dpr + 1e-6)) - device.y());
        for (int y = y0; y < y1; ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = x0; x < x1; ++x) {
                const bool painted = qAlpha(row[x]) == 255;
                mask[qsizetype(y) * size.width() + x] = char(painted ? 1 : 2);
                ++(painted ? compared : unpainted);
            }
        }
    }
    QByteArray rgb(qsizetype(size.width()) * size.height() * 3, '\0');
    for (int y = 0; y < size.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        char *out = rgb.data() + qsizetype(y) * size.width() * 3;
        for (int x = 0; x < size.width(); ++x) {
            out[3 * x] = char(qRed(row[x]));
            out[3 * x + 1] = char(qGreen(row[x]));
            out[3 * x + 2] = char(qBlue(row[x]));
        }
    }
    const QString render = path + QStringLiteral(".ppm"), maskPath = path + QStringLiteral(".pgm");
    if (!writeNetpbm(render, "P6", size.width(), size.height(), rgb) ||
        !writeNetpbm(maskPath, "P5", size.width(), size.height(), mask))
        return {{"error", QStringLiteral("cannot write %1").arg(path)}};
    const QPoint g = panel->mapToGlobal(QPoint());
    QJsonObject o{{"name", panel->objectName()},
                  {"class", QString::fromLatin1(panel->metaObject()->className())},
                  {"dx", device.x()},
                  {"dy", device.y()},
                  {"dw", size.width()},
                  {"dh", size.height()},
                  {"render", render},
                  {"mask", maskPath},
                  {"compared", compared},
                  {"unpainted", unpainted},
                  {"x", g.x()},
                  {"y", g.y()},
                  {"w", panel->width()},
                  {"h", panel->height()}};
    if (top->internalWinId())
        o["win"] = QString::number(top->internalWinId());
    return o;
}

} // namespace

QJsonObject renderPanels(QWidget *view, const QString &prefix, const std::vector<unsigned long long> &stacking)
{
    if (!view || prefix.isEmpty())
        return {{"none", true}};
    // What was asked to be painted is on screen first: a pending update is no stale pixel.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QJsonArray list;
    QHash<QString, int> seen;
    for (QWidget *w : view->findChildren<QWidget *>()) {
        if (!w->isVisible() || w->size().isEmpty() || w->isWindow() || !isPanel(w))
            continue;
        const QString word = fileWord(w->objectName());
        const int n = seen[word]++;
        list.append(renderPanel(w, prefix + QLatin1Char('-') + word + (n ? QStringLiteral("-%1").arg(n) : QString()),
                                stacking));
    }
    return {{"panels", list}};
}

} // namespace vt
