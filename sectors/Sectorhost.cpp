/*
 * Connects the sector views to the main window. SectorContextFromMainWindow gathers the data and
 * callbacks a view needs, and both the registered factories and OpenDivergenceWindow build their
 * views from it. The divergence window is a single one, reused for each new code while it exists.
 */
#include "sectors/Sectorhost.h"

#include "platform/ThreadChecks.h"
#include "sectors/Bkfx.h"
#include "sectors/Bkqs.h"
#include "sectors/Bktjbar.h"
#include "sectors/Bl.h"
#include "sectors/Dpqs.h"
#include "kline/Kxianhost.h"
#include "shell/Main.h"
#include "shell/ViewFactory.h"
#include "shell/ViewHooks.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>

TSectorContext SectorContextFromMainWindow()
{
    TSectorContext c;
    TForm1 *f = Form1;
    // Without a main window the context stays at its defaults, with null data and empty callbacks,
    // so a view has to test them before use.
    if (!f)
        return c;
    // The look-ups the K-line windows read, and the engine's statistics.
    const TKlineContext k = KlineContextFromMainWindow();
    WireMainWindowHooks(c, f);
    c.defaultCode = k.defaultCode;
    // This callback and the next hold the bare form pointer, so they may be called only while the
    // main window exists.
    c.openArticle = [f](const std::string &id, double w, double h) { f->OpenArticle(id, w, h); };
    c.openKline = [f](const std::string &id) { f->dblclick_Grid_BK(id); };
    return c;
}

// Each factory collects its context when a view is created, not at registration, so Form1 is
// looked up at that moment.
void RegisterSectorViews()
{
    vt::registerView(QStringLiteral("TFrm_BK_QS"), [] { return new TFrm_BK_QS(SectorContextFromMainWindow()); });
    vt::registerView(QStringLiteral("TFrm_DP_QS"), [] { return new TFrm_DP_QS(SectorContextFromMainWindow()); });
    vt::registerView(QStringLiteral("TFrm_BKTJBar"), [] { return new TFrm_BKTJBar(SectorContextFromMainWindow()); });
    vt::registerView(QStringLiteral("TFrm_BL"), [] { return new TFrm_BL(SectorContextFromMainWindow()); });
    vt::registerView(QStringLiteral("TFrm_BKFX"), [] { return new TFrm_BKFX(SectorContextFromMainWindow()); });
}

TFrm_BL *OpenDivergenceWindow(const std::string &code, const std::string &period, int visibleBars)
{
    VT_ASSERT_GUI_THREAD();
    // QPointer turns null when the window is destroyed, so the next call builds a new one instead
    // of using a dead pointer.
    static QPointer<TFrm_BL> window;
    const QString title = QStringLiteral("资金背离图 - ") + QString::fromStdString(code);
    if (window) {
        // Same window, new code: its one worker restarts on it (an index code sends no request).
        window->StopViewWorkers();
        window->Code = code;
        window->Period = period;
        window->VisibleBars() = visibleBars;
        window->Label_Form_Title->setText(title);
        // Restarted only after code, period and bar count are all set, so the worker does not
        // start on a mix of old and new values.
        window->StartViewWorkers();
    } else {
        window = new TFrm_BL(SectorContextFromMainWindow());
        window->setWindowTitle(QStringLiteral("Frm_BL_QJT"));
        window->Code = code;
        window->Period = period;
        window->VisibleBars() = visibleBars;
        window->PopupMode = true;
        window->Label_Form_Title->setText(title);
        window->resize(800, 500);
        if (const QScreen *s = QGuiApplication::primaryScreen()) {
            const QRect g = s->availableGeometry();
            // Centred on the free area of the primary screen: 1920 by 1040 at the origin gives
            // 560, 270. A reused window keeps its place.
            window->move(g.x() + (g.width() - 800) / 2, g.y() + (g.height() - 500) / 2);
        }
    }
    window->show();
    window->raise();
    return window;
}
