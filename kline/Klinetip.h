#pragma once
// The floating bar-information panel Panel_TS of the K-line windows: the date, time, prices,
// change, volume and open interest of one bar. Dragged by itself or any of its labels, kept
// inside its parent; its "×" label hides it.
#include "data/Datatypes.h"

#include <QColor>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>

class QLabel;

namespace kline {

// The value texts of the panel for bar index of bars; nullopt when the bar is out of range or its
// time code (RawTime) is not 10 characters long.
struct TTipTexts {
    QString date, time, open, high, low, close, change, percent, volume, openInterest;
    bool up = true; // change >= 0: "▲" and the rise colour
};
std::optional<TTipTexts> TipTextsAt(const TKSeries &bars, int index, const std::string &priceFormat);

} // namespace kline

class TKlineTipPanel : public QWidget {
    Q_OBJECT
public:
    explicit TKlineTipPanel(QWidget *parent);

    QLabel *Label_TS_title = nullptr;
    // The value label by name ("Label_TS_open"), or null.
    QLabel *Value(const char *name) const;

    // Fills the value labels from bar index; out of range leaves them as they are.
    void Fill(const TKSeries &bars, int index, const std::string &priceFormat, const QColor &up, const QColor &down);
    void ClearValues();
    // Captions, date, time and values in textColour (the change labels until Fill colours them);
    // a border in borderColour sets the panel apart from the charts under it.
    void ApplyTheme(const QColor &fill, const QColor &textColour, const QColor &borderColour);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QColor border_;
    bool dragging_ = false;
    QPoint dragFrom_;
};
