#pragma once
// The GUI side of the news poll: the snapshot is published into the main window's news
// members, a newer newest row pops up the alert window and sets the status-bar news line,
// and Timer_ZX scrolls that line from right to left.
#include <QColor>
#include <QFont>
#include <QObject>
#include <QPixmap>
#include <QRect>
#include <QWidget>

#include <vector>

class QLabel;
class TForm1;
struct TNewsSnapshot;

// On the GUI thread: the news members take the snapshot's rows (newest first).
void PublishNews(TForm1 &form, const TNewsSnapshot &snapshot);
// On the GUI thread: announces the newest row when it is newer than the last announced one.
void ShowNewsAlert(TForm1 &form);
// Timer_ZXTimer: moves the news line 5 pixels to the left.
void Timer_ZXTimer(TForm1 &form);

// The pop-up alert (dxAlert1's window): caption, date and content; closes itself after 6 s. A
// window of its own, owned by the main window, so one still open when the main window goes is
// taken with it.
class TNewsAlertWindow : public QWidget {
    Q_OBJECT
public:
    TNewsAlertWindow(const QString &caption, const QString &text, QWidget *owner = nullptr);
    QLabel *Caption = nullptr;
    QLabel *Text = nullptr;
};

// Paints Label_ZX's text at the scroll offset.
class TNewsTicker : public QObject {
    Q_OBJECT
public:
    explicit TNewsTicker(QLabel *label);
    void step();
    int Offset() const { return ScrollOffset; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(); // draws the label's text into the strip again when it changed
    // The characters wholly inside the line with the text at offset: [from, to), drawn over rect.
    struct Shown {
        int from = 0, to = 0;
        QRect rect;
    };
    Shown shownAt(int offset) const;
    int textTop() const; // the text's top in the line, centred by the font's height
    QLabel *Label;
    int ScrollOffset = 0;
    // The line drawn once per text, font, colours and height into a strip: the five steps a
    // second only copy the shown span of it.
    QString laidOutText_;
    QFont laidOutFont_;
    QColor laidOutInk_, laidOutPaper_;
    int laidOutHeight_ = -1;
    qreal laidOutRatio_ = 0;
    QPixmap strip_;
    int textWidth_ = 0;
    std::vector<int> advances_; // each character's span where the laid-out line puts it
};
