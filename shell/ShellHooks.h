#pragma once
// The places where the layers above the shell plug into the main window. app/main.cpp wires
// them once those layers exist; an unset hook leaves its step out.
#include "shell/ThemeColors.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <string>

class TForm1;

struct TShellHooks {
    // FormCreate: shows the login dialog modally; the sign-in fills the session, loads the
    // stores, starts the threads and shows the main window. False when the user closed the
    // dialog without signing in: the program then ends without running its message loop.
    std::function<bool(TForm1 &)> Login;

    // FormShow: loads a theme file ("cfg//" + theme name + ".ini") and colours the main window.
    std::function<TThemeColors(const std::string &path)> LoadThemeColors;
    std::function<void(TForm1 &)> ApplyMainTheme;
    // The theme menu: switches to the theme of that name ("dark_theme" ...) and broadcasts it.
    std::function<void(TForm1 &, const std::string &themeName)> SwitchTheme;

    // Timers whose handlers belong to other layers: the thread watchdog (Timer_JK, 3000 ms)
    // and the news blink (Timer_ZX, 200 ms).
    std::function<void(TForm1 &)> TimerJK;
    std::function<void(TForm1 &)> TimerZX;
    // Status-bar news label and the menu item "消息".
    std::function<void(TForm1 &)> NewsClick;

    // The supplement menu: reloads one data kind ("min1", "day", ...) in the background; `done`
    // (may be empty) runs on the GUI thread afterwards, true when the stores were updated.
    std::function<void(TForm1 &, const std::string &kind, std::function<void(bool ok)> done)> SupplementDownload;

    // The update log: fetches the log text (empty for a status other than 200; throws on a
    // failed transfer) and shows it in the log window with the given title.
    std::function<std::string(TForm1 &, const std::string &url)> FetchUpdateLog;
    std::function<void(TForm1 &, const QString &title, const std::string &text)> ShowLogWindow;
    // The article window: id, width, height (fractions of the screen when both are below 2).
    std::function<void(TForm1 &, const std::string &id, double width, double height)> ShowArticle;

    // The password change ("修改密码").
    std::function<void(TForm1 &)> ChangePassword;

    // Question boxes (OK and Cancel, on top); true for OK. Unset: a QMessageBox.
    std::function<bool(const QString &text, const QString &caption)> Confirm;
    // Plain message boxes. Unset: a QMessageBox.
    std::function<void(const QString &text)> Message;
    // Web pages. Unset: QDesktopServices.
    std::function<bool(const QUrl &url)> OpenUrl;
    // Ends this process with the given exit code. Unset: std::_Exit.
    std::function<void(int code)> EndProcess;
    // Starts a new copy of the program; true with its process id when it started. Unset: QProcess.
    std::function<bool(const QString &program, qint64 *pid)> StartProcess;
    // Ends other processes (the restart passes the new copy's id to spare). Unset: the
    // processes of this user whose executable is this same file, other than this process.
    std::function<void(qint64 spare)> EndOtherCopies;
};
