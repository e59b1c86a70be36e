#pragma once
// The watch assistant ("盯盘助手"): a small borderless, semi-transparent window that lists the
// alerts the main window collects (WatchListText, filled by the side panel when a watched
// contract's signal turns), with their age, a direction mark and an optional sound. A click on an
// alert shows that contract and opens the combined-analysis pop-up for it.
//
// The fill runs on the GUI thread every half second from a timer: nothing but pacing would run
// on a worker, so there is no worker to outlive the window.
#include "platform/AlertSound.h"
#include "shell/ShellView.h"
#include "side/Sidecontext.h"
#include "widgets/GridView.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QWidget>

class QAction;
class QCheckBox;
class QMenu;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace mn {
// One alert line "dd/hh:mm{}code{}strategy{}...": false for fewer than three fields.
struct TAlert {
    std::string time, code, strategy;
    bool up = true; // the strategy without "多空线" and "多空" holds no "空"
};
bool ParseAlertLine(const std::string &line, TAlert &out);
// Minutes from the alert's "dd/hh:mm" to now, reading the day as the latest date with that day of
// the month not after now (so an alert from the last day of the previous month is minutes old,
// not weeks); -1 when the text does not read.
int AlertAgeMinutes(const std::string &ddhhmm, const QDateTime &now);
// The transparency typed into the box: 60 to 255, else refused.
bool ParseAlpha(const std::string &text, int &alpha);
// The alert line the side panel writes for a turn of a watched contract's signal.
std::string AlertLine(const QDateTime &when, const std::string &code, const std::string &strategy);
} // namespace mn

class TFrm_MN : public QWidget, public ShellView {
    Q_OBJECT
public:
    explicit TFrm_MN(const TSideContext &context, QWidget *parent = nullptr);
    ~TFrm_MN() override;

    bool FormShown = false, Sound = false;
    std::vector<mn::TAlert> Alerts;

    QWidget *Panel_Title = nullptr, *Panel_Set = nullptr;
    QLabel *Label_Form_Title = nullptr;
    QPushButton *scGPGlyphButton1 = nullptr, *Btn_Form_Close = nullptr, *scGPButton3 = nullptr;
    vt::GridView *cxGrid_MN = nullptr;
    QLineEdit *Edit_Blend = nullptr;
    QCheckBox *CheckBox_Sound = nullptr;
    QTimer *Timer_MN = nullptr;
    QMenu *PopupMenu1 = nullptr;        // the grid's menu
    QAction *N23091316120061 = nullptr; // "观看本功能视频教程"

    void FormShow();
    // Takes the main window's alert lines into the grid (each line once) and empties them.
    void AlertFill();
    // "生效": false (and the message) when the text is no transparency from 60 to 255.
    bool ApplyAlpha();
    void CellClick(int displayRow);
    // Focuses the first row while "时间" sorts descending, else the last row (after a header click
    // and when alerts arrive).
    void FocusByTimeOrder();
    int sounds() const { return sounds_; }
    // How the last alert sounded: the desktop's warning sound or the bell.
    vt::AlertSound lastSound() const { return lastSound_; }
    std::function<void(const QString &)> showMessage;
    // The clock of the age colours (the tests set it).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    void ApplyTheme() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void publish();
    // The marked (focused) alert, for the scripted tour: vtMarkedRow, -1 for none.
    void markRow();

    TSideContext ctx_;
    int sounds_ = 0;
    vt::AlertSound lastSound_ = vt::AlertSound::Bell;
    qint64 publishedMinute_ = -1; // the minute of the last publish (the age colours go by minutes)
    bool pending_ = false;        // alerts taken while a click held the rows, not yet shown
    std::string lastShown_;       // the alert a click last showed, and when
    QElapsedTimer lastShownAt_;
};
