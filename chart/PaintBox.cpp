/*
 * Points canvas() at a stack-built canvas just while onPaint runs.
 */
#include "chart/PaintBox.h"

void TPaintBox::paintEvent(QPaintEvent *)
{
    if (!onPaint)
        return;
    QPainter p(this);
    TCanvas c(&p);
    canvas_ = &c;
    onPaint(this);
    canvas_ = nullptr;
}
