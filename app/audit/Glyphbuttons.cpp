// Buttons that show only a glyph, too faint to be found.
#include "app/audit/Checks.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QToolButton>
#include <QWidget>

namespace vt::audit {

// A button that shows only an icon is read by its glyph alone: the glyph against the face
// around it, as lines are.
std::vector<WindowFinding> checkGlyphButtons(const WindowShot &s)
{
    std::vector<WindowFinding> out;
    for (QAbstractButton *b : s.top->findChildren<QAbstractButton *>()) {
        if (qobject_cast<QCheckBox *>(b) || qobject_cast<QRadioButton *>(b) || !b->isEnabled() || b->icon().isNull())
            continue;
        auto *tool = qobject_cast<QToolButton *>(b);
        const bool iconOnly = plainMnemonicText(b->text()).trimmed().isEmpty() ||
                              (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly);
        if (!iconOnly)
            continue; // its caption names it, and is checked as a text
        QRect visible;
        if (!visibleRect(b, s.top, visible))
            continue;
        const QRect face = QRect(b->mapTo(s.top, QPoint(0, 0)), b->size()) & visible;
        QRect glyph(QPoint(0, 0), b->iconSize().boundedTo(b->size()));
        glyph.moveCenter(QRect(b->mapTo(s.top, QPoint(0, 0)), b->size()).center());
        glyph &= face;
        if (glyph.width() < 4 || glyph.height() < 4)
            continue;
        const QColor bg = s.pixels.ringMode(glyph, face);
        const QColor fg = s.pixels.inkAgainst(glyph, bg);
        if (!bg.isValid() || !fg.isValid())
            continue;
        const double ratio = contrastRatio(fg, bg);
        if (ratio < kLineContrast)
            add(out, FaultKind::Control, b, glyph, b->toolTip().isEmpty() ? b->objectName() : b->toolTip(),
                QStringLiteral("glyph ") + ratioText(ratio, fg, bg) + QStringLiteral(", needs 3.0:1"));
    }
    return out;
}

} // namespace vt::audit
