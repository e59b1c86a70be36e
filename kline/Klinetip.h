#pragma once
// The floating bar-information panel Panel_TS of the K-line windows: the date, time, prices,
// change, volume and open interest of one bar. Dragged by itself or any of its labels, kept
// inside its parent; its "×" label hides it. Until it is dragged it shows at the top left of the
// price pane's plot, right of the column where the pane writes its level prices.
#include "data/Datatypes.h"

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class TChart;

namespace kline {

// The value texts of the panel for bar index of bars; nullopt when the bar is out of range or its
// time code (RawTime) is not 10 characters long.
struct TTipTexts {
    QString date, time, open, high, low, close, change, percent, volume, openInterest;
    bool up = true; // change >= 0: "▲" and the rise colour
};
std::optional<TTipTexts> TipTextsAt(const TKSeries &bars, int index, const std::string &priceFormat);
// The widest value texts the panel can show for any bar of bars (the extremes of each column).
std::vector<QString> WidestTipTexts(const TKSeries &bars, const std::string &priceFormat);

} // namespace kline

class TKlineTipPanel : public QWidget {
    Q_OBJECT
public:
    // `home` is the price pane the panel first stands on (a chart inside `parent`).
    explicit TKlineTipPanel(QWidget *parent, TChart *home = nullptr);

    QLabel *Label_TS_title = nullptr;
    // The value label by name ("Label_TS_open"), or null.
    QLabel *Value(const char *name) const;

    // The value column as wide as the widest value of any bar of bars, so none is cut (the panel
    // widens with it, never below its design width).
    void FitTo(const TKSeries &bars, const std::string &priceFormat);
    // Fills the value labels from bar index; out of range leaves them as they are.
    void Fill(const TKSeries &bars, int index, const std::string &priceFormat, const QColor &up, const QColor &down);
    void ClearValues();
    // Captions, date, time and values in textColour (the change labels until Fill colours them);
    // a border in borderColour sets the panel apart from the charts under it.
    void ApplyTheme(const QColor &fill, const QColor &textColour, const QColor &borderColour);

    // The panel no higher than room (the height it may take): the design's one column of eight
    // rows, 18 pixels apart down to 15; on a pane lower than that, two columns of four rows (the
    // prices beside the change, volume and open interest), so it ends inside its pane.
    void FitRows(int room);
    bool TwoColumns() const { return twoColumns_; }
    // Where the panel stands until the user drags it: the top left of the home pane's plot, right
    // of the level prices the pane writes from its left end, inside the parent.
    QPoint HomePlace() const;
    // Dragged, or put somewhere else by its window: it then stays where it was put.
    bool Placed() const { return placed_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    // The rows laid out for the value width, row pitch and column count held.
    void layoutRows();
    // Back at its home, sized for the home pane's plot (until the user drags it).
    void goHome();

    QColor border_;
    QPointer<TChart> home_;
    const QObject *homeObject_ = nullptr; // home_ as the events it sends name it (only compared)
    // Panel_TS_Left and Panel_TS_Right: the captions beside the values in one column; the first
    // four rows beside the last four in two.
    QWidget *left_ = nullptr, *right_ = nullptr;
    std::vector<QLabel *> captions_, values_; // the eight rows, top to bottom
    int valueWidth_ = 0, pitch_ = 18;
    bool twoColumns_ = false;
    bool dragging_ = false;
    bool placed_ = false;
    QPoint ownPlace_; // where the panel last put itself
    QPoint dragFrom_;
};
