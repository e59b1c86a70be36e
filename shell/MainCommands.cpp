// Toolbar visibility, the small windows of the main window, web links and display settings.
#include "shell/Main.h"

#include "common/Commfun.h"
#include "common/Displaysettings.h"
#include "platform/Gbk.h"
#include "shell/About.h"
#include "shell/ShellView.h"
#include "shell/ViewFactory.h"
#include "shell/WebLink.h"
#include "widgets/Toplevel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QToolButton>
#include <QUrl>

// ---- Toolbar -------------------------------------------------------------------------------

void TForm1::ApplyToolbarVisibility()
{
    for (QToolButton *b : ToolButtons) {
        const std::string key = b->objectName().toStdString().substr(std::string("Button_Tool_").size());
        const std::string value = ReadIniString("config", "main_toolbar", key);
        double number = 0;
        // A missing or malformed key keeps the button's construction default.
        const bool visible = TryTextToDouble(value, number) && !value.empty() ? number != 0
                                                                              : b->property("defaultVisible").toBool();
        b->setVisible(visible);
    }
}

void TForm1::dxBarLargeButton9Click()
{
    if (QWidget *w = vt::createView(QStringLiteral("TFrm_Tool"))) {
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
    }
}

void TForm1::dxBarLargeButton10Click()
{
    Panel_Tool->setVisible(true);
}

void TForm1::dxBarLargeButton8Click()
{
    Panel_Tool->setVisible(false);
}

// ---- About, update log, logo, settings -----------------------------------------------------

void TForm1::LarButton_AboutClick()
{
    Frm_About = new TFrm_About;
    Frm_About->Label_BB->setText(QCoreApplication::applicationVersion());
    Frm_About->Label_Company->setText(vt::gbkToUtf16(CompanyLine));
    Frm_About->Label_ProductCH->setText(vt::gbkToUtf16(ProductTitle) + QStringLiteral("商品期货软件"));
    Frm_About->Memo_ZH->clear();
    Frm_About->Memo_ZH->appendPlainText(QStringLiteral("用户名：") + vt::gbkToUtf16(UserName));
    Frm_About->show();
}

void TForm1::ShowUpdateLog()
{
    // The update host is the maker's download host of the chosen server line's domain; a stem
    // already in "host:port" form (the local data server) names the host directly.
    const std::string host = UrlStem.find(':') != std::string::npos ? UrlStem : "download." + UrlStem + ".com";
    const std::string url = "http://" + host + "/update/" + ProductCode + "/update.log";
    // A failed transfer passes to the caller before anything is written or shown.
    const std::string text = Hooks.FetchUpdateLog ? Hooks.FetchUpdateLog(*this, url) : std::string();
    WriteIniString("config2", "update", "showlog", "1");
    if (Hooks.ShowLogWindow)
        Hooks.ShowLogWindow(*this, QStringLiteral("升级日志"), text);
}

void TForm1::mButton_UpdateClick()
{
    if (Hooks.Message)
        Hooks.Message(QStringLiteral("没有新版本"));
    else
        vt::showMessage(this, QStringLiteral("没有新版本"));
}

void TForm1::ApplyLeftLogoSetting()
{
    const std::string value = ReadIniString("config2", "main_win", "show_leftlog");
    double number = 0;
    // Empty or not a number: the logo keeps its state.
    if (value.empty() || !TryTextToDouble(value, number))
        return;
    Btn_Form_Logo->setVisible(number != 0);
}

void TForm1::dxButton_SetClick()
{
    if (QWidget *w = vt::createView(QStringLiteral("TFrm_Set"))) {
        w->setAttribute(Qt::WA_DeleteOnClose);
        // Modeless: owned by the main window, so a click on the main window leaves it on top.
        vt::setOwnerWindow(w, this);
        w->show();
    }
}

void TForm1::LoadDate_HTTP_Once(const std::string &kind, std::function<void(bool ok)> done)
{
    if (Hooks.SupplementDownload)
        Hooks.SupplementDownload(*this, kind, std::move(done));
    else if (done)
        done(false);
}

void TForm1::OpenArticle(const std::string &id, double width, double height)
{
    if (Hooks.ShowArticle)
        Hooks.ShowArticle(*this, id, width, height);
}

// ---- Web links and task manager ------------------------------------------------------------

void TForm1::dxLarButton_91Click()
{
    vt::openWebPage(WebSiteBase, this);
}

void TForm1::scGPButton_FormulaClick()
{
    vt::openWebPage(WebSiteBase + "help/#/", this);
}

void TForm1::btn_spClick()
{
    vt::openWebPage(WebSiteBase + "video/tutorial.mp4", this);
}

QStringList ResolveCommand(const QString &commandLine)
{
    QStringList parts = QProcess::splitCommand(commandLine);
    if (parts.isEmpty())
        return {};
    const QString program = parts.front();
    QString resolved;
    if (QFileInfo(program).isAbsolute()) {
        const QFileInfo info(program);
        if (info.isFile() && info.isExecutable())
            resolved = info.absoluteFilePath();
    } else if (!program.contains(QLatin1Char('/'))) {
        resolved = QStandardPaths::findExecutable(program); // PATH only
    }
    if (resolved.isEmpty())
        return {};
    parts.front() = resolved;
    return parts;
}

QStringList TaskManagerCommand()
{
    const std::string configured = ReadIniString("config2", "main_win", "task_manager");
    if (!configured.empty())
        return ResolveCommand(vt::gbkToUtf16(configured));
    for (const char *name : {"gnome-system-monitor", "plasma-systemmonitor", "ksysguard", "xfce4-taskmanager",
                             "mate-system-monitor", "lxtask"}) {
        QStringList command = ResolveCommand(QString::fromLatin1(name));
        if (!command.isEmpty())
            return command;
    }
    return {};
}

void TForm1::scGPGlyphButton_taskClick()
{
    const QStringList command = TaskManagerCommand();
    if (command.isEmpty())
        return; // nothing configured or found: as before, nothing is reported
    QProcess::startDetached(command.front(), command.mid(1));
}

void TForm1::scButton_R3Click()
{
    if (!Frm_MN) {
        QWidget *assistant = vt::createView(QStringLiteral("TFrm_MN"));
        if (!assistant)
            return;
        Frm_MN = assistant;
        MNHandle = assistant->window();
    }
    // The top-right corner of the main window's screen, inside its available area.
    if (const QScreen *screen = vt::ownerScreen(this)) {
        const QRect avail = screen->availableGeometry();
        Frm_MN->move(avail.left() + avail.width() - (Frm_MN->width() + 1), avail.top() + 1);
    }
    vt::setShownTitle(Frm_MN, QStringLiteral("盯盘助手"));
    vt::ensureCloseControl(Frm_MN);
    vt::keepOnScreen(Frm_MN, this);
    // Owned by the main window: a maximised main window fills a screen without a panel, and a
    // window manager stacks an undecorated window of the screen's size as a full-screen one, over
    // every window kept on top while it has the focus, except the windows it owns.
    vt::setOwnerWindow(Frm_MN, this);
    Frm_MN->show();
    // In front of the open pop-up, the assistant would hide its title and close control.
    vt::keepTitleClearOf(Frm_PopZH, Frm_MN, this);
}

// ---- Display settings ----------------------------------------------------------------------

void TForm1::LoadLayoutSettings()
{
    ::LoadLayoutSettings(*this, Panel_Size, [] { return vt::createView(QStringLiteral("TFrm_Side")); });
}

void TForm1::CreateIconSettings()
{
    ::CreateIconSettings();
}

void TForm1::LoadIconSettings()
{
    ::LoadIconSettings(*this);
}

void TForm1::LoadArrowIcons()
{
    try {
        ::LoadArrowIcons(*this);
    } catch (const std::exception &e) {
        WriteErrorLog(std::string("<main - LoadArrowIcons> ") + e.what());
    }
}
