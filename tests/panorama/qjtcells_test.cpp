// The panorama's cells drawn pass by pass: whatever moved between two passes (bars, the bars in
// view, the size mode, the period, the theme, a note, the price labels), a page that carried its
// cells over from pass to pass shows exactly what a page drawing the last pass afresh shows.
#include "chart/Chart.h"
#include "chart/TextRecorder.h"
#include "common/Scopedlock.h"
#include "data/MainData.h"
#include "panorama/Qjt.h"
#include "platform/AppPaths.h"
#include "platform/Gbk.h"
#include "shell/ThemeColors.h"
#include "tests/kline/klinetestdata.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A page has at most this many cells, and the market below has exactly as many contracts, so a
// pass with this limit leaves none of them out.
constexpr int kCells = qjt::kMaxCells;

// Time codes of a trading day's 3-minute bars: the day sessions, then the night session.
std::vector<std::string> sessionTimes(int days)
{
    // Each pair is the first code of a session and the limit its codes may not pass, as hour and
    // minute in one number. A limit the steps miss is not itself a bar: from 1333 the third
    // session ends at 1457, because 1503 is past 1500. The four give 24, 19, 28 and 38 bars, 109 a
    // day.
    const int spans[][2] = {{903, 1015}, {1033, 1130}, {1333, 1500}, {2103, 2300}};
    std::vector<std::string> times;
    for (int day = 0; day < days; ++day)
        for (const auto &span : spans)
            for (int t = span[0]; t <= span[1]; t += (t % 100 == 57 ? 46 : 3)) {
                char code[32];
                // Day 0 at 903 gives "2405060903". The fixed widths keep the codes in time order
                // when they are compared as text.
                std::snprintf(code, sizeof code, "2405%02d%04d", 6 + day, t);
                times.push_back(code);
            }
    return times;
}

// Builds a series of a single row, because appendFrom takes its row from another series by index;
// the callers pass index 0. High and Low are set 2 either side of the close, and weight, volume
// and open interest are the same in every bar, so only the price and the three money values vary.
TKSeries oneBar(const std::string &time, double close, double xl, double large, double retail)
{
    TKSeries s;
    s.push_back({.Time = time,
                 .RawTime = time,
                 .Open = close,
                 .High = close + 2,
                 .Low = close - 2,
                 .Close = close,
                 .Weight = 1,
                 .Volume = 100,
                 .OpenInterest = 5000,
                 .Value7 = close,
                 .ExtraLargeMoney = xl,
                 .LargeMoney = large,
                 .RetailMoney = retail});
    return s;
}

// A page of 28 contracts over two trading days, and the passes its worker would hand over.
struct Market {
    // Times for four days, 436 codes, although the contracts start with two: the second half is
    // what newBar draws on.
    std::vector<std::string> codes, times = sessionTimes(4);
    qjt::TQjtBarMap bars;
    // Also the index of the time the next new bar gets. It must stay below times.size().
    size_t used = 0; // bars of `times` the contracts have

    Market()
    {
        // Half of the four days, 218 bars. The constructor body runs after the member
        // initialisers, so times is already filled here.
        used = times.size() / 2;
        for (int k = 0; k < kCells; ++k) {
            // The first letter runs through the alphabet and the second changes every 26
            // contracts, which keeps the codes distinct: 0 is "aa2509", 25 is "za2509" and 26 is
            // "ab2509".
            const std::string code = std::string(1, char('a' + k % 26)) + char('a' + k / 26) + "2509";
            codes.push_back(code);
            TKSeries &s = bars[code];
            for (size_t i = 0; i < used; ++i)
                s.appendFrom(oneBar(times[i], 3000 + 40 * k + 30 * std::sin(i / 7.0 + k), 900 * std::sin(i / 9.0 + k),
                                    700 * std::cos(i / 6.0), -500 * std::sin(i / 11.0)),
                             0);
        }
    }
    // The running bar of a contract moves.
    void move(const std::string &code, double by)
    {
        TKSeries &s = bars.at(code);
        // Changes the last row in place, so the number of bars stays the same. High, Low and the
        // large money are left alone. A move of 6 adds 6 to the close and 240 to the extra large
        // money and takes 150 off the retail money.
        s.Close.back() += by;
        s.ExtraLargeMoney.back() += 40 * by;
        s.RetailMoney.back() -= 25 * by;
    }
    // A new bar starts in every contract.
    void newBar()
    {
        // The new row continues from the last one, which is why a contract without bars is passed
        // over: back() on an empty column is undefined. All contracts get the same time, so the
        // counter goes up once, after the loop.
        for (auto &[code, s] : bars)
            if (!s.empty())
                s.appendFrom(oneBar(times[used], s.Close.back() + 3, s.ExtraLargeMoney.back() + 60, s.LargeMoney.back(),
                                    s.RetailMoney.back() - 30),
                             0);
        ++used;
    }
};

class PanoramaCells : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the TScopedLock further down, which uses one of the global locks.
        InitGlobalLocks();
        ASSERT_TRUE(dir.isValid());
        // Keeps the settings in a temporary folder, which QTemporaryDir removes with the fixture,
        // so a run neither reads nor changes a user's own settings.
        vt::setSettingsFolder(dir.path() + QStringLiteral("/cfg/"));
        data.FileHost = "127.0.0.1:9"; // nothing answers; the pages here are drawn by hand
        const char *exchanges[] = {"上期所", "郑商所", "大商所", "上能源", "广期所"};
        // Held until SetUp returns, while the shared maps of the main data are filled.
        TScopedLock lock(2);
        for (size_t k = 0; k < market.codes.size(); ++k) {
            const std::string &code = market.codes[k];
            data.NameByCode[code] = vt::utf16ToGbk(QStringLiteral("品种%1").arg(k));
            data.ExchangeNameByCode[code] = vt::utf16ToGbk(QString::fromUtf8(exchanges[k % 5]));
            data.MonthByCode[code] = "2509";
            // Two price formats alternate, so labels with and without a decimal are both drawn.
            data.PriceFormatByCode[code] = k % 2 ? "0" : "0.0";
            data.TickStore[code].PrevSettle = 2990 + 40 * double(k);
        }
        // The context holds pointers to the fixture's own members. The pages are locals of the
        // tests and are gone before these members are destroyed. A theme change made in place is
        // also reached through the same pointer.
        ctx.data = &data;
        ctx.theme = &theme;
        ctx.isShown = [](const std::string &) { return true; };
    }

    // A page on screen whose worker is stopped: the test hands the passes over itself.
    std::unique_ptr<TFrm_QJT> openPage()
    {
        auto f = std::make_unique<TFrm_QJT>(ctx);
        // Each page gets the same size, without which the pictures of two pages could not be
        // compared pixel by pixel.
        f->resize(2800, 900);
        f->show();
        // With the worker stopped, ShowPass is called only by the test, so no pass computed in the
        // background can come between two steps.
        f->StopWorker();
        QApplication::processEvents();
        return f;
    }

    QTemporaryDir dir;
    TMainData data;
    TThemeColors theme = BuiltInTheme();
    TQjtContext ctx;
    Market market;
};

// What a cell shows: its points, axis windows, margins and the picture with the texts over it.
void expectSameCells(TFrm_QJT &carried, TFrm_QJT &fresh, const char *row)
{
    ASSERT_EQ(carried.CellCount, fresh.CellCount) << row;
    for (int k = 0; k < carried.CellCount; ++k) {
        SCOPED_TRACE(std::string(row) + ", cell " + std::to_string(k));
        TChart *a = carried.CellCharts[size_t(k)], *b = fresh.CellCharts[size_t(k)];
        ASSERT_EQ(a->seriesCount(), b->seriesCount());
        for (int s = 0; s < a->seriesCount(); ++s) {
            const TChartSeries *sa = a->series(s), *sb = b->series(s);
            ASSERT_EQ(sa->count(), sb->count()) << "series " << s;
            EXPECT_EQ(sa->active(), sb->active()) << "series " << s;
            EXPECT_EQ(sa->xValues(), sb->xValues()) << "series " << s;
            EXPECT_EQ(sa->yValues(), sb->yValues()) << "series " << s;
            // Stops at the first differing label of a series, so one shifted label does not flood
            // the output with a failure for each point after it.
            for (int i = 0; i < sa->count(); ++i)
                if (sa->label(i) != sb->label(i)) {
                    ADD_FAILURE() << "series " << s << " point " << i << ": " << sa->label(i).toStdString()
                                  << " against " << sb->label(i).toStdString();
                    break;
                }
        }
        std::vector<TChartAxis *> axesA = {a->bottomAxis(), a->leftAxis()}, axesB = {b->bottomAxis(), b->leftAxis()};
        for (int c = 0; c < a->customAxisCount(); ++c) {
            axesA.push_back(a->customAxis(c));
            axesB.push_back(b->customAxis(c));
        }
        for (size_t x = 0; x < axesA.size(); ++x) {
            EXPECT_EQ(axesA[x]->minimum(), axesB[x]->minimum()) << "axis " << x;
            EXPECT_EQ(axesA[x]->maximum(), axesB[x]->maximum()) << "axis " << x;
        }
        EXPECT_EQ(a->marginLeft(), b->marginLeft());
        const QImage pa = a->renderToImage(), pb = b->renderToImage();
        // Two null images compare equal, so without this check a cell that drew nothing on either
        // page would pass.
        ASSERT_FALSE(pa.isNull());
        std::vector<QString> labelsA, labelsB;
        for (const TAxisShownLabel &l : a->bottomAxis()->shownLabels())
            labelsA.push_back(l.text);
        for (const TAxisShownLabel &l : b->bottomAxis()->shownLabels())
            labelsB.push_back(l.text);
        EXPECT_EQ(labelsA, labelsB) << "the session starts on the time axis";
        EXPECT_TRUE(pa == pb) << "the cell's picture and the texts over it";
    }
}

// One change between passes. `next`, when set, builds the pass handed over after the change
// (else the worker's pass over the bars, carried over from its previous pass).
struct Change {
    using Apply = std::function<void(Market &, TFrm_QJT &, TThemeColors &, int round)>;
    using Next = std::function<qjt::TQjtPassPtr(TFrm_QJT &, const qjt::TQjtPassPtr &last)>;
    Change(const char *n, Apply a, Next p = nullptr) : name(n), apply(std::move(a)), next(std::move(p)) {}
    const char *name;
    Apply apply;
    Next next;
};

TEST_F(PanoramaCells, PassByPassShowsWhatAFreshDrawingShows)
{
    const Change changes[] = {
        {"every running bar moves",
         [](Market &m, TFrm_QJT &, TThemeColors &, int round) {
             // The rounds add 6, take 4 and add 6, so the closes end 8 higher, having moved both
             // ways.
             for (const std::string &code : m.codes)
                 m.move(code, round % 2 ? -4 : 6);
         }},
        {"a new bar starts", [](Market &m, TFrm_QJT &, TThemeColors &, int) { m.newBar(); }},
        {"one contract moves, the others stand",
         [](Market &m, TFrm_QJT &, TThemeColors &, int round) { m.move(m.codes[5], round + 1.0); }},
        {"nothing moves", [](Market &, TFrm_QJT &, TThemeColors &, int) {}},
        {"an old bar is corrected",
         [](Market &m, TFrm_QJT &, TThemeColors &, int round) {
             for (auto &[code, s] : m.bars) {
                 // Round 0 corrects the 40th bar from the end, round 1 the 41st and round 2 the
                 // 42nd, while the money of the 60th from the end drops by 300 each time. The bar
                 // count and the last bar stay the same, so a page looking only at those would
                 // miss the change.
                 s.Close[s.size() - 40 - size_t(round)] += 9;
                 s.ExtraLargeMoney[s.size() - 60] -= 300;
             }
         }},
        {"the oldest bars drop out",
         [](Market &m, TFrm_QJT &, TThemeColors &, int) {
             for (auto &[code, s] : m.bars) {
                 // A series is rebuilt without its first seven rows. Over three rounds 218 bars
                 // become 211, 204 and 197: the last bars are unchanged but every index shifts.
                 TKSeries kept;
                 for (size_t i = 7; i < s.size(); ++i)
                     kept.appendFrom(s, i);
                 s = kept;
             }
         }},
        {"a contract loses its bars and gets others",
         [](Market &m, TFrm_QJT &, TThemeColors &, int round) {
             TKSeries &s = m.bars.at(m.codes[2]);
             // Round 0 empties the contract, round 1 gives it 50 bars near 5000, far from its old
             // level near 3080, and in round 2 the loop has nothing to add, so the new bars are
             // carried over unchanged.
             if (round == 0)
                 s = TKSeries();
             else
                 for (size_t i = s.size(); i < 50; ++i)
                     s.appendFrom(oneBar(m.times[i], 5000 + double(i), 10.0 * double(i), 5.0 * double(i % 4),
                                         -3.0 * double(i % 5)),
                                  0);
         }},
        {"fewer bars in view, then more (+ and -)",
         [](Market &m, TFrm_QJT &f, TThemeColors &, int round) {
             // From 120 bars in view to 30 as every contract moves, then to 70 and 80 as none does:
             // session starts come into view on cells whose points stay.
             const int clicks[] = {-9, 4, 1};
             for (int c = 0; c < std::abs(clicks[round]); ++c)
                 clicks[round] < 0 ? f.Button_FDClick() : f.Button_SXClick();
             if (round == 0)
                 for (const std::string &code : m.codes)
                     m.move(code, 2);
         }},
        {"the large traders' line switched on and off",
         [](Market &, TFrm_QJT &f, TThemeColors &, int) { f.Menu_DH->trigger(); }},
        {"the price labels shown and hidden",
         [](Market &m, TFrm_QJT &f, TThemeColors &, int) {
             f.N_Show_LeftLabel->trigger();
             m.newBar();
         }},
        {"a note set on a cell",
         [](Market &, TFrm_QJT &f, TThemeColors &, int round) {
             // The note goes to the cell under the pointer, so the test sets that cell itself: 3,
             // 4 and 5 in turn. The fresh page is never handed these notes by the test, so the
             // pictures match only if it finds them outside the carried page.
             f.HoverChart = f.CellCharts[size_t(3 + round)];
             f.SetCellNote(vt::utf16ToGbk(QStringLiteral("看多%1").arg(round)));
         }},
        {"a new theme",
         [](Market &, TFrm_QJT &f, TThemeColors &t, int round) {
             // Writes to the fixture's theme, which the page reaches through its context;
             // ApplyTheme then makes the page take it up.
             t.kup_color = round % 2 ? QColor(255, 80, 0) : QColor(200, 0, 120);
             t.kdown_color = QColor(0, 120 + 40 * round, 255);
             t.label_bt_yellow = QColor(250, 250, 40 * round);
             t.chart_bg_color = QColor(10 * round, 10, 30);
             f.ApplyTheme();
         }},
        {"the same cells for another period",
         [](Market &, TFrm_QJT &f, TThemeColors &, int round) { f.Period = round % 2 ? "min3" : "min1"; },
         [](TFrm_QJT &f, const qjt::TQjtPassPtr &last) {
             // Works on a copy, since the last pass has already been handed to the page. The cells
             // stay the same and only the period differs, with one empty session start entry per
             // cell. The fresh page computes its pass for that period from the same bars, so the
             // two must still agree.
             auto pass = std::make_shared<qjt::TQjtPass>(*last);
             pass->period = f.Period;
             pass->sessionStarts.assign(pass->cells.size(), nullptr);
             return qjt::TQjtPassPtr(pass);
         }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        Market saved = market;
        const TThemeColors savedTheme = theme;
        std::unique_ptr<TFrm_QJT> carried = openPage();
        qjt::TQjtPassPtr last;
        // On the first call last is null, so that pass is computed from nothing. Later calls read
        // the previous pass, which stays alive because last is assigned only after ComputePass has
        // returned.
        const auto workerPass = [&] {
            return qjt::ComputePass(market.bars, market.codes, kCells, carried->Period, {last.get(), carried->VisibleBars});
        };
        last = workerPass();
        carried->ShowPass(last);
        QApplication::processEvents();
        for (int round = 0; round < 3; ++round) {
            change.apply(market, *carried, theme, round);
            last = change.next ? change.next(*carried, last) : workerPass();
            carried->ShowPass(last);
            QApplication::processEvents(); // the cells paint, their texts kept for the next paint
        }

        std::unique_ptr<TFrm_QJT> fresh = openPage();
        // The fresh page must be in the carried page's final state before its only pass is shown.
        // setChecked does not emit triggered as a click does, so ToggleLeftLabels is called by
        // hand to put the label setting into effect.
        fresh->VisibleBars = carried->VisibleBars;
        fresh->Period = carried->Period;
        fresh->Menu_DH->setChecked(carried->Menu_DH->isChecked());
        fresh->N_Show_LeftLabel->setChecked(carried->N_Show_LeftLabel->isChecked());
        fresh->ToggleLeftLabels();
        fresh->ShowPass(qjt::ComputePass(market.bars, market.codes, kCells, fresh->Period));
        QApplication::processEvents();
        expectSameCells(*carried, *fresh, change.name);

        // Both pages go before the theme they point to is put back. Only the market and the theme
        // are restored; the main data is shared by all the changes.
        carried.reset();
        fresh.reset();
        market = saved;
        theme = savedTheme;
    }
}

// The running bar of every contract ticks up and down, with thin lines and with bold ones. A cell
// whose axes keep their windows mends only its picture's tail, the number box and the texts over it
// drawn again where they changed; one whose window moved is drawn whole. Either way it shows what a
// page drawing the pass afresh shows.
TEST_F(PanoramaCells, ARunningBarMendsTheTailOfACellWhoseAxesStay)
{
    // The limits of five axes in a fixed order, so two results can be compared whole. It needs a
    // chart with at least three custom axes.
    const auto windows = [](const TChart *c) {
        std::vector<double> w;
        for (const TChartAxis *a : {c->bottomAxis(), c->leftAxis(), c->customAxis(0), c->customAxis(1), c->customAxis(2)})
            w.insert(w.end(), {a->minimum(), a->maximum()});
        return w;
    };
    for (const bool bold : {false, true}) {
        const std::string lines = bold ? "bold lines" : "thin lines";
        const auto setLines = [bold](TFrm_QJT &f) {
            f.N_W2_SPJ->setChecked(bold);
            f.N_W2_ZJX->setChecked(bold);
            f.ApplyLineWidths();
        };
        const Market saved = market;
        std::unique_ptr<TFrm_QJT> carried = openPage();
        setLines(*carried);
        qjt::TQjtPassPtr last = qjt::ComputePass(market.bars, market.codes, kCells, carried->Period, {nullptr, 120});
        carried->ShowPass(last);
        QApplication::processEvents();
        for (int round = 0; round < 3; ++round) {
            const std::string row = lines + ", tick " + std::to_string(round);
            SCOPED_TRACE(row);
            // Windows and counters are read before the bars move. The comparison at the end of a
            // round draws the charts too, and fresh readings each round keep those drawings out of
            // the counts.
            std::vector<std::vector<double>> before;
            std::vector<int> whole, mended;
            for (const TChart *c : carried->CellCharts) {
                before.push_back(windows(c));
                whole.push_back(c->pictureRenders());
                mended.push_back(c->tailRenders());
            }
            for (const std::string &code : market.codes)
                market.move(code, round % 2 ? -1.5 : 1);
            last = qjt::ComputePass(market.bars, market.codes, kCells, carried->Period, {last.get(), 120});
            carried->ShowPass(last);
            QApplication::processEvents();

            int tails = 0;
            for (int k = 0; k < carried->CellCount; ++k) {
                const TChart *c = carried->CellCharts[size_t(k)];
                const bool stayed = windows(c) == before[size_t(k)];
                tails += stayed;
                // Exactly one kind of drawing is expected per tick: a cell that kept its windows
                // adds one tail and no whole picture, a cell whose window moved adds one whole
                // picture and no tail.
                EXPECT_EQ(c->pictureRenders(), whole[size_t(k)] + (stayed ? 0 : 1)) << "cell " << k;
                EXPECT_EQ(c->tailRenders(), mended[size_t(k)] + (stayed ? 1 : 0)) << "cell " << k;
            }
            // If every window had moved, the checks above would pass without a single tail being
            // tested.
            ASSERT_GT(tails, 0) << "no cell kept its axes: nothing was mended";

            std::unique_ptr<TFrm_QJT> fresh = openPage();
            setLines(*fresh);
            fresh->ShowPass(qjt::ComputePass(market.bars, market.codes, kCells, fresh->Period));
            QApplication::processEvents();
            expectSameCells(*carried, *fresh, row.c_str());
        }
        market = saved;
    }
}

// Few bars zigzagging across a wide cell: each segment of a line spans many columns, so a text
// beside a point can still be crossed by the segment leaving it. No value over a plot stands on a
// line.
TEST_F(PanoramaCells, ValuesStayOffLongSteepSegments)
{
    for (size_t k = 0; k < market.codes.size(); ++k) {
        TKSeries s;
        // Between 4 and 12 bars, depending on the cell, so the points lie at many different
        // distances.
        const size_t n = 4 + k % 9;
        for (size_t i = 0; i < n; ++i) {
            const double up = i % 2 ? 1 : -1;
            // The price swings by 25, 50 or 75 either side of 3000, and the two large money lines
            // run against each other. The retail value is 400 in every bar, as up times up is 1,
            // which gives a flat line among the steep ones.
            s.appendFrom(oneBar(market.times[i], 3000 + 25 * up * double(1 + k % 3), 800 * up, -600 * up, 400 * up * up), 0);
        }
        market.bars[market.codes[k]] = s;
    }
    std::unique_ptr<TFrm_QJT> f = openPage();
    f->ShowPass(qjt::ComputePass(market.bars, market.codes, kCells, f->Period));
    QApplication::processEvents();
    vt::TextLayoutRecorder::start();
    for (int k = 0; k < f->CellCount; ++k) {
        // Forces a full drawing while the recorder runs, as the cells were already painted once
        // before it started.
        f->CellCharts[size_t(k)]->invalidate();
        (void)f->CellCharts[size_t(k)]->renderToImage();
    }
    vt::TextLayoutRecorder::stop();
    int values = 0;
    for (int k = 0; k < f->CellCount; ++k) {
        const TChart *c = f->CellCharts[size_t(k)];
        for (const vt::DrawnText &t : vt::TextLayoutRecorder::texts()) {
            // Skips texts of other cells and those wholly outside the plot, which are not values
            // over a line.
            if (t.owner != c || !t.rect.intersects(c->chartRect()))
                continue;
            ++values;
            for (const vt::DrawnMarks &m : vt::TextLayoutRecorder::marks()) {
                // Filled marks are left out: only strokes count as lines here.
                if (m.owner != c || m.filled)
                    continue;
                // The bounds of a steep segment cover far more than its stroke, so overlapping
                // boxes prove nothing and each shared pixel is asked for. If the boxes do not
                // meet, the loops do not run.
                const QRect box = t.rect & m.bounds;
                int covered = 0;
                for (int y = box.top(); y <= box.bottom(); ++y)
                    for (int x = box.left(); x <= box.right(); ++x)
                        covered += m.covers(x, y);
                EXPECT_EQ(covered, 0) << "cell " << k << ": " << t.text.toStdString() << " on a line";
            }
        }
    }
    // Without any recorded value the loops above would pass unchecked, so more than one per cell
    // on average is required.
    EXPECT_GT(values, f->CellCount) << "the values over the plots were drawn";
}

} // namespace
