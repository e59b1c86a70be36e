#pragma once
// A plain control that its owner paints through onPaint, with a canvas valid during the paint
// (the legend strips' paint boxes).

#include "chart/ChartCanvas.h"

#include <QWidget>
#include <functional>

class TPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TPaintBox(QWidget *parent = nullptr) : QWidget(parent) {}
    std::function<void(TPaintBox *)> onPaint;
    TCanvas *canvas() const { return canvas_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    TCanvas *canvas_ = nullptr;
};
