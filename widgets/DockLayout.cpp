#include "widgets/DockLayout.h"

#include <QWidget>

namespace vt {

DockLayout::DockLayout(QWidget *host) : QLayout(host)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

DockLayout::~DockLayout()
{
    for (QLayoutItem *item : items_)
        delete item;
}

void DockLayout::addItem(QLayoutItem *item)
{
    items_.push_back(item);
    // Placed at once (a hidden one when it is shown): nothing asks the host to lay out again.
    if (QWidget *host = parentWidget())
        item->setGeometry(host->rect());
}

QLayoutItem *DockLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? items_[size_t(index)] : nullptr;
}

QLayoutItem *DockLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem *item = items_[size_t(index)];
    items_.erase(items_.begin() + index);
    return item;
}

QSize DockLayout::sizeHint() const
{
    QSize s(0, 0);
    for (QLayoutItem *item : items_)
        s = s.expandedTo(item->sizeHint());
    return s;
}

QSize DockLayout::minimumSize() const
{
    QSize s(0, 0);
    for (QLayoutItem *item : items_)
        s = s.expandedTo(item->minimumSize());
    return s;
}

void DockLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    for (QLayoutItem *item : items_)
        item->setGeometry(rect);
}

void DockLayout::invalidate()
{
    // The items' cached hints go and each item is placed again (a view shown again after the
    // host changed size while it was hidden); the host is not asked to lay out again.
    QWidget *host = parentWidget();
    for (QLayoutItem *item : items_) {
        item->invalidate();
        if (host)
            item->setGeometry(host->rect());
    }
}

} // namespace vt
