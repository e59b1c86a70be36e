// The K-line window's commands on indicator groups, its chart menu, the pane help buttons, the
// enlarged money pane and the side-panel button.
#include "kline/Kxian.h"

#include "common/Commfun.h"
#include "common/Groupfile.h"
#include "common/Indicators.h"
#include "common/Watchlist.h"
#include "data/Supplement.h"
#include "kline/Klinedialogs.h"
#include "settings/Seticon.h"
#include "settings/Setzbz.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

namespace {

// Double clicks on a sub-pane, passed to the window's pane command.
class PaneDoubleClicks : public QObject {
public:
    // The window is passed as QObject parent, so it deletes the filter with itself and the raw
    // window_ pointer cannot outlive its target.
    PaneDoubleClicks(TFrm_KX *window, int pane) : QObject(window), window_(window), pane_(pane) {}
    // The base call returns false, so the chart still receives each event, the double click
    // included, after the pane command has run.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick)
            window_->TogglePaneMaximised(pane_);
        return QObject::eventFilter(watched, event);
    }

private:
    TFrm_KX *window_;
    int pane_;
};

// The axis span every reset uses, in per cent of the pane's height (enlarged or not).
constexpr double kAxisStart = 1, kAxisEnd = 99;

} // namespace

// Controls are looked up by object name among the window's existing children, so they must have
// been built before this runs; a name that is not found is skipped. Call it once, since each
// further call would connect the handlers again and one click would run them twice.
void TFrm_KX::wireCommands()
{
    auto action = [this](const char *name) { return findChild<QAction *>(QString::fromLatin1(name)); };
    // The helpers capture by reference and live only for this call, while connect copies the
    // handler, so a handler passed in must not refer to locals of this function.
    auto onAction = [&](const char *name, auto handler) {
        if (QAction *a = action(name))
            connect(a, &QAction::triggered, this, handler);
    };
    onAction("N7", [this] { N7Click(); });
    onAction("N8", [this] { N8Click(); });
    onAction("N1", [this] { N1Click(); });
    onAction("N3", [this] { OpenGroupManager(); });
    onAction("N5", [this] {
        if (ctx_.openArticle)
            ctx_.openArticle("2309131612003", 1150, 750); // width, height
    });
    onAction("N9", [this] {
        if (ctx_.openSitePage)
            ctx_.openSitePage("help/#/content/zj_js/index");
    });
    // The list name is copied into each handler, but code is read through this when the item is
    // triggered, so the contract added is the one shown at that moment.
    for (int i = 1; i <= 5; ++i) {
        const std::string list = WatchListName(i);
        if (QAction *a = action(("N_ZX" + std::to_string(i)).c_str()))
            connect(a, &QAction::triggered, this, [this, list] { AddToWatchList(list, code); });
    }
    if (N_YLZC) {
        // setChecked does not emit triggered, so setting the initial state asks for no repaint;
        // only the user's clicks do.
        N_YLZC->setChecked(true);
        connect(N_YLZC, &QAction::triggered, this, [this] { core->charts[0]->update(); });
    }
    if (auto *b = findChild<QPushButton *>(QStringLiteral("Button_ZBZ_Set")))
        connect(b, &QPushButton::clicked, this, [this] { OpenGroupManager(); });
    if (auto *b = findChild<QPushButton *>(QStringLiteral("scGPGlyphButton_qxbk")))
        connect(b, &QPushButton::clicked, this, &TFrm_KX::SidePanelButtonClick);
    // Help buttons of the legend strips and of the divergence chart's title, where they exist.
    const char *helpNames[6] = {"GPButton_M_help",  "GPButton_F1_help", "GPButton_F2_help",
                                "GPButton_F3_help", "GPButton_F4_help", "GPButton_F5_help"};
    for (int p = 0; p < 6; ++p)
        if (auto *b = findChild<QAbstractButton *>(QString::fromLatin1(helpNames[p])))
            connect(b, &QAbstractButton::clicked, this, [this, p] { PaneHelpClick(p); });
    if (auto *b = findChild<QAbstractButton *>(QStringLiteral("scGPGlyphButton6")))
        connect(b, &QAbstractButton::clicked, this, [this] {
            if (ctx_.openArticle)
                ctx_.openArticle("2311291222001", 600, 520); // width, height
        });
    // Starts at 1 because the main pane is never enlarged; TogglePaneMaximised turns down pane 0
    // as well.
    for (int p = 1; p < TKlineCore::kPanes; ++p)
        core->charts[size_t(p)]->installEventFilter(new PaneDoubleClicks(this, p));
}

// ---------------------------------------------------------------- groups

void TFrm_KX::ResetPaneAxes()
{
    core->paneMaximised = false;
    seriesRebuildPending = true;
    for (TChart *c : core->charts) {
        // A chart with fewer than two custom axes has only the ones it owns set. They stand at 33
        // and 66 per cent and, like the right axis, span 1 to 99.
        for (int k = 0; k < 2 && k < c->customAxisCount(); ++k) {
            c->customAxis(k)->setPositionPercent(k == 0 ? 33 : 66);
            c->customAxis(k)->setStartPosition(kAxisStart);
            c->customAxis(k)->setEndPosition(kAxisEnd);
        }
        c->rightAxis()->setStartPosition(kAxisStart);
        c->rightAxis()->setEndPosition(kAxisEnd);
    }
}

void TFrm_KX::N_ReloadClick()
{
    // Both workers stay stopped until the ThreadKStart at the end, because the group map, the
    // group key and the rebuild flag all change in between.
    ThreadKTerminate();
    // Shown again in number order, each to the far right, so the strip lines them up again.
    for (QLabel *l : core->legendLabels[0])
        if (l)
            l->hide();
    for (QLabel *l : core->legendLabels[0])
        if (l) {
            l->show();
            l->move(2000, l->y());
        }
    ReadIndicatorGroups(ctx_.groupsFile);
    // The array size stands for "no button checked". Otherwise the button's index is also the
    // index into groupSections: with the third button checked and two groups left, pressed is 2,
    // which is not below 2, so the first group and first button are taken. With no groups at all
    // the key stays as it was.
    size_t pressed = groupButtons.size();
    for (size_t b = 0; b < groupButtons.size(); ++b)
        if (groupButtons[b]->isChecked()) {
            pressed = b;
            break;
        }
    if (pressed < groupSections.size()) {
        core->groupKey = groupSections[pressed];
    } else if (!groupSections.empty()) {
        // The pressed place has no group any more (the manager deleted groups): the first one.
        core->groupKey = groupSections.front();
        for (size_t b = 0; b < groupButtons.size(); ++b)
            groupButtons[b]->setChecked(b == 0);
    }
    ResetPaneAxes();
    ThreadKStart();
}

bool TFrm_KX::SaveIndicatorGroup(const QString &path, const std::string &key)
{
    const TIndicatorGroup *g = FindGroup(core->indicatorGroups, key);
    if (!g)
        return false;
    TGroupEntry entry;
    entry.nameStr = g->name;
    entry.chartCount = g->chartCount;
    // Bounded by both arrays, as the group and the file entry may hold different numbers of panes.
    // A pane whose indicator id has no name is left as TGroupEntry initialised it.
    for (size_t i = 0; i < entry.panes.size() && i < g->indicators.size(); ++i) {
        const TChartIndicator &ci = g->indicators[i];
        const std::string name = IndicatorTypeToName(ci.id);
        if (name.empty())
            continue;
        std::string params;
        JoinIntList(ci.params, params);
        // One pane becomes three fields joined by "::". Name "X", parameter text "5" and text "t"
        // give "X::5::t".
        entry.panes[i] = name + "::" + params + "::" + ci.text;
    }
    const TGroupEdit r = WriteGroupEntry(path, key, entry, TGroupWrite::Any);
    if (r != TGroupEdit::Done) {
        WriteErrorLog("<kline - save group> " + key + " not saved");
        return false;
    }
    return true;
}

void TFrm_KX::N1Click()
{
    SaveIndicatorGroup(ctx_.groupsFile, core->groupKey);
}

QWidget *TFrm_KX::OpenGroupManager()
{
    return kline::OpenGroupManager(this, kline::TGroupFileOf::Contracts, ctx_.groupsFile);
}

QWidget *TFrm_KX::N8Click()
{
    // show does not block, so the caller gets a dialog that is still open, or null when none was
    // created.
    TFrm_SetIcon *dialog = kline::NewSignalIconDialog(this);
    if (dialog)
        dialog->show();
    return dialog;
}

// ---------------------------------------------------------------- menu and pane commands

void TFrm_KX::N7Click()
{
    ThreadKTerminate();
    // Without the reload service the command comes down to a restart of the workers.
    if (!ctx_.reloadBulk) {
        ThreadKStart();
        return;
    }
    // The download runs in the background; until it has reloaded the stores nothing of this
    // window may restart the stopped workers (a second re-fetch, a period or group button).
    setEnabled(false);
    // The completion handler may run after the window is gone, so it holds a QPointer, which turns
    // null on destruction, instead of this.
    QPointer<TFrm_KX> self(this);
    // The success flag is ignored on purpose of the flow: after a failed download too, the window
    // must be enabled and its workers started again, or it would stay dead. Disabling comes before
    // this call, so a handler that ran at once would still have the last word.
    ctx_.reloadBulk(SupplementKindForPeriod(period), [self](bool) {
        if (!self)
            return; // closed meanwhile
        self->setEnabled(true);
        self->ThreadKStart();
    });
}

void TFrm_KX::PaneHelpClick(int pane)
{
    const TIndicatorGroup *g = FindGroup(core->indicatorGroups, core->groupKey);
    if (!g || pane < 0 || size_t(pane) >= g->indicators.size())
        return; // the pane shows no indicator of the group
    const std::string &id = HelpArticleId(IndicatorTypeToName(g->indicators[size_t(pane)].id));
    if (!ctx_.openArticle)
        return;
    if (!id.empty())
        ctx_.openArticle(id, 0.4, 0.5); // 0.4 of the screen's width, half its height
    else
        ctx_.openArticle(std::string(), 0, 0); // no article: a "?" that did nothing read as broken
}

void TFrm_KX::TogglePaneMaximised(int pane)
{
    if (pane < 1 || pane >= TKlineCore::kPanes)
        return;
    // Only a pane showing the itZJ indicator can be enlarged; a double click on any other does
    // nothing.
    if (IndicatorIdOfPane(core->indicatorGroups, core->groupKey, pane) != itZJ)
        return;
    const int shown = core->shownPanes;
    if (pane >= shown)
        return;
    TChart *chart = core->charts[size_t(pane)];
    // The height below the main pane, less one pixel for each of the shown - 1 splitters. A core
    // 900 high with a main pane of 500 and 4 panes shown gives 900 - 3 - 500 = 397.
    const int area = core->height() - (shown - 1) - core->charts[0]->height();
    // The pane's present height decides the direction, not paneMaximised. With an area of 397 the
    // limit is 317.6: a pane 130 high is enlarged, one 397 high is restored. A single sub-pane
    // that already fills the area therefore takes the restoring branch.
    if (chart->height() < 0.8 * area) {
        core->paneMaximised = true;
        for (int i = 1; i < shown; ++i)
            core->charts[size_t(i)]->setVisible(i == pane);
        // Hides the splitters between sub-panes, 1 and 2 when 4 panes are shown. Splitter 0 stays,
        // and the one-pixel offset in the geometry below leaves room for it.
        for (int i = 1; i <= shown - 2; ++i)
            core->splitters[size_t(i)]->setVisible(false);
        chart->setGeometry(chart->x(), core->charts[0]->height() + 1, chart->width(), area);
        chart->bottomAxis()->setVisible(true);
        // The three money lines in three bands, one above the other.
        const double bands[3][2] = {{kAxisStart + 1, 33}, {34, 66}, {67, kAxisEnd - 1}};
        // The right axis takes the band 2 to 33, the custom axes 34 to 66 and 67 to 98. As the
        // bands do not overlap, both custom axes can stand at position 0.
        chart->rightAxis()->setStartPosition(bands[0][0]);
        chart->rightAxis()->setEndPosition(bands[0][1]);
        for (int k = 0; k < 2 && k < chart->customAxisCount(); ++k) {
            chart->customAxis(k)->setPositionPercent(0);
            chart->customAxis(k)->setStartPosition(bands[k + 1][0]);
            chart->customAxis(k)->setEndPosition(bands[k + 1][1]);
        }
    } else {
        core->paneMaximised = false;
        // The count is unchanged; the call is made for its layout, as nothing else in this branch
        // brings back the hidden panes and splitters. The axis values after it undo the bands and
        // match those of ResetPaneAxes.
        core->SetChartCount(shown);
        chart->rightAxis()->setStartPosition(kAxisStart);
        chart->rightAxis()->setEndPosition(kAxisEnd);
        for (int k = 0; k < 2 && k < chart->customAxisCount(); ++k) {
            chart->customAxis(k)->setPositionPercent(k == 0 ? 33 : 66);
            chart->customAxis(k)->setStartPosition(kAxisStart);
            chart->customAxis(k)->setEndPosition(kAxisEnd);
        }
    }
    chart->update();
}

void TFrm_KX::SidePanelButtonClick()
{
    if (!ctx_.toggleSidePanel)
        return;
    // The icon follows the state the service returns, not a flag kept here, so it is right even if
    // the panel was switched elsewhere since the last click.
    const bool visible = ctx_.toggleSidePanel();
    if (auto *b = findChild<QPushButton *>(QStringLiteral("scGPGlyphButton_qxbk")))
        b->setIcon(style()->standardIcon(visible ? QStyle::SP_MediaSkipBackward : QStyle::SP_MediaSkipForward));
}
