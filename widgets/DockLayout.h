#pragma once
// The layout of a host a docked view fills: every item takes the host's whole rectangle.
// The host's size is its parent's to decide and a docked view's size hints are ignored, so what
// changes inside a view (a label's new text, a legend laid out again) ends here. A box layout
// would hand it up to the page, whose tab widget then lays itself out and repaints its whole
// frame at every new price.
#include <QLayout>

#include <vector>

namespace vt {

class DockLayout : public QLayout {
public:
    explicit DockLayout(QWidget *host);
    ~DockLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;
    // A change inside an item asks nothing of the host's parent: the items already fill the host.
    void invalidate() override;

private:
    std::vector<QLayoutItem *> items_;
};

} // namespace vt
