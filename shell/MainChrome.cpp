// Window chrome, status bar, show, clock, close and restart of the main window.
#include "platform/ErrorLog.h"
#include "shell/Main.h"
#include "shell/Feedstatus.h"
#include "widgets/ThemePaint.h"

#include "common/Commfun.h"
#include "common/Commk.h"
#include "common/Displaysettings.h"
#include "data/Bulkload.h"
#include "data/Tickdata.h"
#include "platform/AppPaths.h"
#include "platform/DateTime.h"
#include "platform/Gbk.h"
#include "platform/Processes.h"
#include "shell/CodeTableAccess.h"
#include "shell/ProcessControl.h"
#include "shell/ViewFactory.h"
#include "widgets/ScControls.h"
#include "widgets/Titlebar.h"
#include "widgets/Toplevel.h"

#include <QDateTime>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSizeGrip>
#include <QStyle>
#include <QTime>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

// ---- Entry step: creation ------------------------------------------------------------------

bool TForm1::FormCreate()
{
    hide();
    // The error handlers (exception logger, crash handler) belong to the application object,
    // which the program entry installs around the window.
    return Hooks.Login ? Hooks.Login(*this) : true;
}

// ---- Show and clock -----------------------------------------------------------------------

void TForm1::showEvent(QShowEvent *event)
{
    FitMinimumToScreen(screen());
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm1::FormShow()
{
    const QString title = vt::gbkToUtf16(ProductTitle);
    Btn_Form_Logo->setText(title);
    setWindowTitle(title);
    // No stored choice: the light theme, never a file named "_theme.ini".
    const std::string storedTheme = ReadIniString("config", "main_theme", "theme");
    ThemeName = storedTheme.empty() ? std::string("light_theme") : storedTheme + "_theme";
    if (Hooks.LoadThemeColors) {
        vt::logged("<main - FormShow> theme", [&] { ThemeColors = Hooks.LoadThemeColors("cfg//" + ThemeName + ".ini"); });
    }
    // clang-format off
    struct Mark { const char *name; QAction *item; };
    const Mark marks[4] = {{"dark_theme", N_BlackTheme}, {"light_theme", N_WhiteTheme},
                           {"morden_theme", N_MordenTheme}, {"classic_theme", N_ClassicTheme}};
    // clang-format on
    for (const Mark &m : marks)
        if (ThemeName == m.name)
            for (const Mark &other : marks)
                other.item->setChecked(other.item == m.item);
    if (Hooks.ApplyMainTheme)
        Hooks.ApplyMainTheme(*this);
    LoadArrowIcons();
}

TFeedStatus FeedStatusText(int64_t lastGoodMs, int failures, int64_t unansweredForMs)
{
    const QString at = lastGoodMs > 0
                           ? QString::fromStdString(vt::formatDateTime("hh:nn:ss", vt::localDateTimeOfEpochMs(lastGoodMs)))
                           : QString();
    if (failures >= kFeedWarnFailures || unansweredForMs >= kFeedStallMs)
        return {lastGoodMs > 0 ? QStringLiteral("行情中断 最后更新 %1").arg(at) : QStringLiteral("行情服务器无响应"), true};
    if (lastGoodMs > 0)
        return {QStringLiteral("行情 %1").arg(at), false};
    return {};
}

void TForm1::ShowFeedStatus()
{
    if (!Label_Feed)
        return;
    const int64_t lastGoodMs = FeedHealth.LastGoodMs.load();
    const int failures = FeedHealth.Failures.load();
    // A server that holds a request without answering (frozen, not gone) fails nothing until the
    // request's time-out: the wait itself is told once it is longer than a live server's ever is.
    const int64_t unansweredMs = FeedHealth.UnansweredForMs();
    const bool interrupted = failures >= kFeedWarnFailures || unansweredMs >= kFeedStallMs;
    // The warning is white on red. The label fills its own background (a style sheet would make
    // it transparent, so each new time would repaint the status bar under it); a theme applied
    // during a warning recolours it, so the red is checked at every tick.
    // A bulk file refused for its size is said here until it loads: its views lack that data; so is
    // a tick file that failed on several passes in a row, until it comes again.
    const uint64_t refused = RefusedKinds.load(std::memory_order_relaxed);
    const unsigned missing = MissingTickFiles.load(std::memory_order_relaxed);
    const bool warning = interrupted || refused != 0 || missing != 0;
    const QColor warnBack(192, 32, 32);
    const bool painted = Label_Feed->palette().color(QPalette::Window) == warnBack;
    if (warning && !painted) {
        feedPalette_ = Label_Feed->palette();
        QPalette p = feedPalette_;
        p.setColor(QPalette::Window, warnBack);
        p.setColor(QPalette::WindowText, Qt::white);
        Label_Feed->setPalette(p);
    } else if (!warning && painted) {
        Label_Feed->setPalette(feedPalette_);
    }
    // The label shows whole seconds and one warning step: replies within the second shown change
    // nothing, so they cost no formatting and no repaint.
    const TFeedShown shown{lastGoodMs / 1000, interrupted, refused, missing};
    if (feedShown_ && *feedShown_ == shown)
        return;
    feedShown_ = shown;
    // What a script watching the feed reads without parsing the text.
    Label_Feed->setProperty("feedInterrupted", interrupted);
    Label_Feed->setProperty("feedLastGoodMs", QVariant::fromValue<qint64>(lastGoodMs));
    TFeedStatus s = FeedStatusText(lastGoodMs, failures, unansweredMs);
    if (refused)
        s.Text = QStringLiteral("数据过大未载入: %1").arg(QString::fromStdString(RefusedKindsText(refused))) +
                 (s.Text.isEmpty() ? QString() : QStringLiteral("  ") + s.Text);
    if (missing)
        s.Text += (s.Text.isEmpty() ? QString() : QStringLiteral("  ")) +
                  QStringLiteral("未取到: %1").arg(QString::fromStdString(MissingTickFilesText(missing)));
    if (Label_Feed->text() != s.Text)
        Label_Feed->setText(s.Text);
    // As wide as its text with every digit its font's widest: a new time takes no more room, so the
    // bar is laid out again, and the text measured (shaped) again, only when more than its digits
    // changed.
    if (Label_Feed->font() != feedShapeFont_) {
        feedShapeFont_ = Label_Feed->font();
        feedShape_.clear();
        const QFontMetrics fm(feedShapeFont_);
        feedWidestDigit_ = QLatin1Char('0');
        for (char d = '1'; d <= '9'; ++d)
            if (fm.horizontalAdvance(QLatin1Char(d)) > fm.horizontalAdvance(feedWidestDigit_))
                feedWidestDigit_ = QLatin1Char(d);
    }
    QString shape = s.Text;
    for (QChar &ch : shape)
        if (ch.isDigit())
            ch = feedWidestDigit_;
    if (shape != feedShape_ || feedShape_.isEmpty()) {
        feedShape_ = shape;
        const QFontMetrics fm(feedShapeFont_);
        feedWidth_ = Label_Feed->sizeHint().width() + fm.horizontalAdvance(shape) - fm.horizontalAdvance(s.Text);
    }
    const int width = feedWidth_;
    if (Label_Feed->minimumWidth() != width || Label_Feed->maximumWidth() != width)
        Label_Feed->setFixedWidth(width);
}

void TForm1::Timer_NewTimeTimer()
{
    ShowFeedStatus();
    // Called twice a second by its timer and at each step of the news line; the clock's text changes
    // once a second. The time is read without Qt's local-time conversion, which looks the zone file
    // up again on every call.
    const int64_t second = QDateTime::currentMSecsSinceEpoch() / 1000;
    if (second == clockSecond_)
        return;
    clockSecond_ = second;
    const TDateTime now = vt::localDateTimeOfEpochMs(second * 1000);
    const QString text = QString::fromStdString(vt::formatDateTime("hh:nn:ss", now)) + QLatin1Char(' ') +
                         vt::gbkToUtf16(WeekdayNameOf(now));
    if (Label_NewTime->text() != text)
        Label_NewTime->setText(text);
}

// ---- Close and restart ---------------------------------------------------------------------

void TForm1::closeEvent(QCloseEvent *event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TForm1::FormClose()
{
    // Ending the program ends this program's copies only: processes of this user running this
    // same executable file. When the executable cannot be identified nothing else is touched.
    if (!vt::GetExeFileName().empty()) {
        if (!Hooks.EndOtherCopies && !Hooks.EndProcess)
            vt::terminateProgramInstances(9);
        if (Hooks.EndOtherCopies)
            Hooks.EndOtherCopies(0);
        else
            vt::EndProcesses(vt::OtherCopiesOfThisProgram(), 5000);
        if (Hooks.EndProcess) {
            Hooks.EndProcess(9);
        } else {
            std::fflush(nullptr);
            std::_Exit(9);
        }
    }
    if (IdThread_BC && !IdThread_BC->Terminated()) {
        BcRunning = false;
        IdThread_BC->TerminateAndWait();
    }
    if (IdThread_KeepNew && !IdThread_KeepNew->Terminated()) {
        KeepNewRunning = false;
        IdThread_KeepNew->TerminateAndWait();
    }
}

namespace {
bool confirmBox(const TShellHooks &hooks, QWidget *parent, const QString &text, const QString &caption)
{
    if (hooks.Confirm)
        return hooks.Confirm(text, caption);
    return vt::askOkCancel(parent, text, caption);
}
} // namespace

void TForm1::Btn_Form_CloseClick()
{
    if (confirmBox(Hooks, this, QStringLiteral("确定要退出软件吗"), QStringLiteral("关闭确认")))
        close();
}

void TForm1::btn_restartClick()
{
    if (!confirmBox(Hooks, this, QStringLiteral("确定要重启软件吗"), QStringLiteral("重启确认")))
        return;
    const QString program = vt::programPath();
    if (program.isEmpty())
        return;
    qint64 pid = 0;
    const bool started = Hooks.StartProcess ? Hooks.StartProcess(program, &pid)
                                            : QProcess::startDetached(program, {}, QString(), &pid);
    if (!started) {
        // Without a new copy the old one keeps running.
        WriteErrorLog("<main - restart> the new copy did not start");
        return;
    }
    // The new copy is spared explicitly, whatever order the process list has.
    if (Hooks.EndOtherCopies)
        Hooks.EndOtherCopies(pid);
    else
        vt::EndProcesses(vt::OtherCopiesOfThisProgram(pid_t(pid)), 5000);
    if (Hooks.EndProcess) {
        Hooks.EndProcess(9);
    } else {
        std::fflush(nullptr);
        std::_Exit(9);
    }
}

// ---- Frame ---------------------------------------------------------------------------------

void TForm1::Btn_Form_MinClick()
{
    setWindowState(windowState() | Qt::WindowMinimized);
}

void TForm1::ToggleMaximized()
{
    if (FormMaximized) {
        setGeometry(RestoreBounds);
        FormMaximized = false;
        dragMoveAllowed_ = true;
        vt::setGlyph(Btn_Form_Max, QStyle::SP_TitleBarMaxButton);
        SizeBox_Form->setVisible(true);
    } else {
        RestoreBounds = geometry();
        QScreen *screen = QGuiApplication::screenAt(geometry().center());
        if (!screen)
            screen = this->screen();
        FitMinimumToScreen(screen);
        setGeometry(screen->availableGeometry());
        FormMaximized = true;
        dragMoveAllowed_ = false;
        vt::setGlyph(Btn_Form_Max, QStyle::SP_TitleBarNormalButton);
        SizeBox_Form->setVisible(false);
    }
}

void TForm1::Button_Status_qybClick()
{
    Panel_Size->setVisible(!Panel_Size->isVisibleTo(Panel_Size->parentWidget()));
    const bool shown = Panel_Size->isVisibleTo(Panel_Size->parentWidget());
    vt::setGlyph(Button_Status_qyb, shown ? QStyle::SP_MediaSkipBackward : QStyle::SP_MediaSkipForward);
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void TForm1::FormResize()
{
    if (Panel_Progress) {
        Panel_Progress->move(ProgressPanelPos(size()));
        Panel_Progress->raise();
    }
}

void TForm1::Timer_CSTimer()
{
    ++CarouselIndex;
    if (CarouselIndex > ContractCountOf(*this) - 1)
        CarouselIndex = 0;
    const std::string code = ContractCodeAt(*this, CarouselIndex);
    if (!code.empty())
        dblclick_Grid(code);
}

void TForm1::WMActivateApp(bool active)
{
    if (!active)
        return;
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    // Before the sign-in has finished (news blink not yet running) the window stays hidden.
    if (!isVisible() && Timer_ZX->isActive())
        show();
    raise();
}

void TForm1::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
}

// ---- Dragging by the title bar --------------------------------------------------------------

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    const bool title = watched == Panel_Title;
    const bool titleLabel = watched == Label_Form_Title;
    if ((title || titleLabel || watched == Label_Titile_User) && event->type() == QEvent::MouseButtonDblClick) {
        ToggleMaximized();
        return true;
    }
    // A window that fills the work area stays there: no press on its top bar moves it.
    if ((title || titleLabel) && dragMoveAllowed_ && event->type() == QEvent::MouseButtonPress)
        return titleDragger_->Press(static_cast<QMouseEvent *>(event)) || QWidget::eventFilter(watched, event);
    if ((title || titleLabel) && event->type() == QEvent::MouseMove && titleDragger_->Move(static_cast<QMouseEvent *>(event)))
        return true;
    if ((title || titleLabel) && event->type() == QEvent::MouseButtonRelease)
        titleDragger_->Release(static_cast<QMouseEvent *>(event));
    if (watched == Edit_JPJL && event->type() == QEvent::MouseButtonPress)
        Edit_JPJLClick();
    if (watched == Label_ZX && event->type() == QEvent::MouseButtonPress && Hooks.NewsClick)
        Hooks.NewsClick(*this);
    return QWidget::eventFilter(watched, event);
}
