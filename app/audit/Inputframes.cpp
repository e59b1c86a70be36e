// Input fields whose frame and fill both melt into what is around them.
#include "app/audit/Checks.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>

namespace vt::audit {

// A field a trader types into is found by its frame or by its fill standing out from what is
// around it: one of them 3:1 against the surroundings.
std::vector<WindowFinding> checkInputFrames(const WindowShot &s)
{
    std::vector<WindowFinding> out;
    for (QWidget *c : s.top->findChildren<QWidget *>()) {
        auto *edit = qobject_cast<QLineEdit *>(c);
        const bool field = (edit && !edit->isReadOnly()) || qobject_cast<QAbstractSpinBox *>(c) ||
                           qobject_cast<QComboBox *>(c);
        if (!field || !c->isEnabled())
            continue;
        // The edit inside a combo or spin box is framed by its holder; an item view's editor by its cell.
        QWidget *parent = c->parentWidget();
        if (edit && (qobject_cast<QComboBox *>(parent) || qobject_cast<QAbstractSpinBox *>(parent) || isItemViewPart(c)))
            continue;
        QRect visible;
        if (!visibleRect(c, s.top, visible))
            continue;
        const QRect box = QRect(c->mapTo(s.top, QPoint(0, 0)), c->size()) & visible;
        if (box.width() < 12 || box.height() < 8)
            continue;
        const QColor outside = s.pixels.ringMode(box, QRect(QPoint(0, 0), s.top->size()));
        if (!outside.isValid())
            continue;
        QColor frame;
        double frameRatio = 0;
        for (const QRect &edge : {QRect(box.left() + 3, box.top(), box.width() - 6, 1),
                                  QRect(box.left() + 3, box.bottom(), box.width() - 6, 1),
                                  QRect(box.left(), box.top() + 3, 1, box.height() - 6),
                                  QRect(box.right(), box.top() + 3, 1, box.height() - 6)}) {
            const QColor e = s.pixels.mode(edge);
            if (e.isValid() && contrastRatio(e, outside) > frameRatio) {
                frameRatio = contrastRatio(e, outside);
                frame = e;
            }
        }
        const QColor fill = s.pixels.mode(box.adjusted(2, 2, -2, -2));
        const double fillRatio = fill.isValid() ? contrastRatio(fill, outside) : 0;
        if (std::max(frameRatio, fillRatio) >= kLineContrast || !frame.isValid())
            continue;
        add(out, FaultKind::Control, c, box, edit ? edit->text() : QString(),
            QStringLiteral("input frame contrast %1:1 (frame %2, fill %3 on %4), needs 3.0:1")
                .arg(std::max(frameRatio, fillRatio), 0, 'f', 1)
                .arg(hexOf(frame), hexOf(fill.isValid() ? fill : frame), hexOf(outside)));
    }
    return out;
}

} // namespace vt::audit
