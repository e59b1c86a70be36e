#include "chart/TextRecorder.h"

#include <QPainter>
#include <QWidget>

namespace vt {

namespace {

std::vector<DrawnText> &kept()
{
    static std::vector<DrawnText> texts;
    return texts;
}

const QWidget *currentOwner = nullptr;

}  // namespace

void TextLayoutRecorder::start()
{
    kept().clear();
    active_ = true;
}

void TextLayoutRecorder::stop() { active_ = false; }

const std::vector<DrawnText> &TextLayoutRecorder::texts() { return kept(); }

void TextLayoutRecorder::record(QPainter *p, const QString &text, const QRect &rect, const QRect *area, bool elided)
{
    if (!active_ || text.isEmpty() || !p)
        return;
    const QWidget *owner = currentOwner;
    if (!owner)
        owner = dynamic_cast<const QWidget *>(p->device());
    QRect room;
    if (area)
        room = *area;
    if (p->hasClipping()) {
        const QRect clip = p->clipBoundingRect().toAlignedRect();
        room = area ? room.intersected(clip) : clip;
    } else if (!area) {
        room = owner ? owner->rect() : QRect(QPoint(0, 0), QSize(p->device()->width(), p->device()->height()));
    }
    const QTransform &t = p->worldTransform();
    kept().push_back({text, t.mapRect(rect), t.mapRect(room), owner, elided});
}

TextLayoutRecorder::OwnerScope::OwnerScope(const QWidget *w) : previous_(currentOwner) { currentOwner = w; }

TextLayoutRecorder::OwnerScope::~OwnerScope() { currentOwner = previous_; }

}  // namespace vt
