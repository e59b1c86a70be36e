#pragma once
// The grid kit's header, which paints its own captions and sort marks.
#include "widgets/GridTable.h"

#include <QHeaderView>

namespace vt {

// The header: fill, top and bottom line, centred caption, sort mark in the right 20 pixels,
// and a plain block while pressed.
class GridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit GridHeader(QWidget *parent = nullptr);
    void setGridPalette(const GridPalette &palette);
    int pressedSection() const { return pressed_; }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    GridPalette palette_;
    int pressed_ = -1;
};

} // namespace vt
