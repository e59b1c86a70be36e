/*
 * Judges a whole window from its rendered pixels, on two counts: whether its title strip has a
 * ground of the theme, and how much of its body is empty. Both start from the same strip lookup,
 * which gives the first check its area to sample and the second the line where the body begins.
 * Each check leaves early when it doesn't apply or can't read a ground, and returns either an
 * empty vector or a single finding in the window's coordinates.
 */
#include "app/audit/Windowground.h"

#include "app/audit/Checks.h"
#include "chart/Chart.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <set>

namespace vt::audit {

namespace {

// The window's own title strip: "Panel_Title" on show along its top, at least half its width.
const QWidget *titleStrip(const QWidget *top)
{
    for (const QWidget *c : top->findChildren<QWidget *>(QStringLiteral("Panel_Title"))) {
        // The search also goes down into child windows, whose strips belong to them and not to
        // `top`.
        if (!c->isVisible() || c->window() != top)
            continue;
        const QRect r(c->mapTo(top, QPoint(0, 0)), c->size());
        if (r.top() <= 2 && r.width() * 2 >= top->width() && r.height() >= 8)
            return c;
    }
    return nullptr;
}

} // namespace

std::vector<WindowFinding> checkTitleStripGround(QWidget *top, const Pixels &pixels, const Options &options)
{
    std::vector<WindowFinding> out;
    if (options.theme.grounds.empty() || std::find(options.themed.begin(), options.themed.end(), top) == options.themed.end())
        return out;
    const QWidget *strip = titleStrip(top);
    if (!strip)
        return out;
    const QRect r(strip->mapTo(top, QPoint(0, 0)), strip->size());
    const QColor ground = pixels.mode(r);
    if (!ground.isValid())
        return out;
    // Alpha is forced to opaque on both sides, so only red, green and blue decide the match.
    for (QRgb g : options.theme.grounds)
        if ((g | 0xff000000u) == (ground.rgb() | 0xff000000u))
            return out;
    QString title;
    if (const auto *label = strip->findChild<const QLabel *>(QStringLiteral("Label_Form_Title")))
        title = label->text();
    out.push_back({FaultKind::Theme, strip, r, title,
                   QStringLiteral("title strip on %1, not a ground of the theme its window follows").arg(hexOf(ground))});
    return out;
}

double blankShare(QWidget *top, const Pixels &pixels)
{
    QRect body(QPoint(0, 0), top->size());
    // Moves only the top edge: in a 400x300 window with a 30 px strip at the top, the body is
    // 400x270, then 394x264 once the frame is trimmed.
    if (const QWidget *strip = titleStrip(top))
        body.setTop(strip->mapTo(top, QPoint(0, strip->height())).y());
    body.adjust(3, 3, -3, -3); // a frame round the body is no content
    // Zero means "not blank", so a body that can't be measured never leads to a finding.
    if (body.width() <= 0 || body.height() <= 0)
        return 0;
    const QColor bg = pixels.mode(body);
    if (!bg.isValid())
        return 0;
    QRect drawn;
    constexpr int step = 2;
    for (int y = body.top(); y <= body.bottom(); y += step)
        for (int x = body.left(); x <= body.right(); x += step) {
            const QColor c = pixels.at(x, y);
            if (c.isValid() && colourDistance(c, bg) > 24)
                drawn |= QRect(x, y, step, step);
        }
    // A list or chart is there to be filled: how much of it shows is the blank panels' question.
    for (QWidget *c : top->findChildren<QWidget *>()) {
        if (!qobject_cast<QAbstractItemView *>(c) && !qobject_cast<TChart *>(c))
            continue;
        QRect visible;
        if (c->isVisible() && visibleRect(c, top, visible))
            drawn |= visible;
    }
    // The 2x2 sample blocks and the views can reach past the body; cut back, the share stays
    // between 0 and 1.
    drawn &= body;
    // A 100x20 text in a 394x264 body gives 1 - 2000/104016, about 0.98; nothing drawn gives 1.
    return 1.0 - double(drawn.width()) * drawn.height() / (double(body.width()) * body.height());
}

std::vector<WindowFinding> checkMostlyBlank(QWidget *top, const Pixels &pixels, const Options &options)
{
    std::vector<WindowFinding> out;
    if (!options.judgeWholeWindows || top == options.mainWindow)
        return out;
    const Qt::WindowType type = top->windowType();
    if (type != Qt::Window && type != Qt::Dialog && type != Qt::Sheet && type != Qt::Tool)
        return out;
    // A small window has no room to be mostly empty; one just opened may still be filling.
    if (top->width() < 200 || top->height() < 150 || WindowWatch::instance().shownAgeMs(top) < options.blankAfterMs)
        return out;
    const double share = blankShare(top, pixels);
    if (share <= kMostlyBlankShare)
        return out;
    out.push_back({FaultKind::Blank, top, QRect(QPoint(0, 0), top->size()), QString(),
                   QStringLiteral("window mostly blank: %1% of its body outside what it shows, bound %2%")
                       .arg(qRound(share * 100))
                       .arg(qRound(kMostlyBlankShare * 100))});
    return out;
}

} // namespace vt::audit
