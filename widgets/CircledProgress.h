#pragma once
// The busy indicator of the main window's progress panel: a ring filled clockwise from the top
// as the value climbs, with the bar's text (its format) centred inside the ring.
#include <QProgressBar>

class TCircledProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit TCircledProgressBar(QWidget *parent = nullptr);

    QColor TrackColour = QColor(0xA7, 0xA7, 0xA7, 125);
    QColor ProgressColour = QColor(0x00, 0x80, 0xFF);

    // The ring's square and its width, for a widget of that size.
    static QRectF RingRect(const QSize &size);
    static double RingWidth(const QSize &size);
    // The caption's box: inside the ring's hole.
    static QRect CaptionRect(const QSize &size);

protected:
    void paintEvent(QPaintEvent *event) override;
};
