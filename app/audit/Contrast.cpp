// Texts, plotted series and check indicators too faint for what is behind them.
#include "app/audit/Checks.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

namespace vt::audit {

std::vector<WindowFinding> checkContrast(const WindowShot &s, const Drawing &drawing)
{
    std::vector<WindowFinding> out;
    for (const Seen &t : s.texts) {
        const QRect box = t.shown();
        if (box.isEmpty() || !t.owner->isEnabled())
            continue;
        // Behind a text is what most of its box shows (its glyphs cover the lesser part).
        QColor bg = s.pixels.mode(box);
        if (!bg.isValid())
            continue;
        QColor fg;
        // A recorded text brings its pen colour, which is laid over the ground before measuring.
        // For the others the colour has to be read from the pixels in the box.
        if (t.recorded && t.color.isValid()) {
            fg = blend(t.color, bg);
        } else {
            fg = s.pixels.inkAgainst(box, bg);
        }
        if (!fg.isValid())
            continue;
        // A legend needs 3.0 and other texts 4.5, so a ratio of 3.6 passes for a legend and is a
        // fault for a plain text.
        const double need = t.role == DrawnRole::Legend ? kLineContrast : kTextContrast;
        const double ratio = contrastRatio(fg, bg);
        if (ratio < need)
            add(out, FaultKind::Contrast, t.owner, box, t.text,
                ratioText(ratio, fg, bg) + QStringLiteral(", needs %1:1").arg(need, 0, 'f', 1));
    }
    // Plotted lines, bars and candles against the plot behind them.
    for (const DrawnMarks &m : drawing.marks) {
        // The drawing holds the marks of every window, so those of other windows are dropped here;
        // mapTo below also requires the owner to lie within s.top.
        if (m.filled || !m.owner || m.owner->window() != s.top || !m.owner->isVisible())
            continue;
        // The marks' bounds are relative to their owner; this offset moves them into the window's
        // coordinates.
        const QPoint at = m.owner->mapTo(s.top, QPoint(0, 0));
        const QColor bg = s.pixels.modeOutside(m, at);
        if (!bg.isValid())
            continue;
        // Each colour is judged alone, so a series drawn in two faint colours gives two findings.
        for (const QColor &c : m.colors) {
            const double ratio = contrastRatio(c, bg);
            if (ratio < kLineContrast)
                add(out, FaultKind::Contrast, m.owner, m.bounds.translated(at), m.title,
                    QStringLiteral("plotted ") + ratioText(ratio, c, bg) + QStringLiteral(", needs 3.0:1"));
        }
    }
    // Check and radio indicators.
    for (QWidget *c : s.top->findChildren<QWidget *>()) {
        auto *b = qobject_cast<QAbstractButton *>(c);
        const bool check = qobject_cast<QCheckBox *>(c) != nullptr;
        if (!b || !(check || qobject_cast<QRadioButton *>(c)) || !b->isEnabled())
            continue;
        QRect visible;
        if (!visibleRect(b, s.top, visible))
            continue;
        QStyleOptionButton opt;
        opt.initFrom(b);
        // Asks the style in use where it puts the indicator, since the button's rect also covers
        // its label. The result is moved into window coordinates and then clipped to what is
        // visible.
        const QRect ind = b->style()
                              ->subElementRect(check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator,
                                               &opt, b)
                              .translated(b->mapTo(s.top, QPoint(0, 0))) &
                          visible;
        if (ind.isEmpty())
            continue;
        // The ground is taken from around the indicator, not from inside it, where the box's own
        // fill could pass for the background.
        const QColor bg = s.pixels.ringMode(ind, visible);
        const QColor fg = s.pixels.inkAgainst(ind, bg);
        // Without a ground or a distinct ink there is nothing to compare, so the indicator is
        // passed over and not reported.
        if (!bg.isValid() || !fg.isValid())
            continue;
        const double ratio = contrastRatio(fg, bg);
        if (ratio < kLineContrast)
            add(out, FaultKind::Contrast, b, ind, b->text(),
                QStringLiteral("indicator ") + ratioText(ratio, fg, bg) + QStringLiteral(", needs 3.0:1"));
    }
    return out;
}

} // namespace vt::audit
