"""The history checks (checks "history_VIEW"): a chart opened fresh once the live market has run a
few minutes, and every settled bar it shows (every bar but its newest, which the market may still
move) held to the data root's per-contract bar file of its contract and period, value for value;
a bar of the file between the chart's first and newest that the chart lacks is missing. The
K-line (switched to 3分 again, so it copies the bar store anew), a panorama cell's K window and
the quote table's mini K-line (a row of another contract clicked). A bar the terminal kept as it
stood when a newer bar came, its last trades missing, reads apart from the file's.

The value checks' self-test (`scripts/tour --self-test`, `python3 -m tourlib.values`, run by ctest)
tries the comparison on recorded charts with planted faults among them (`self_test`)."""
import os
import sys
import time

from .common import TourFailure, log

# The live market must have moved the bar store this long before a chart is opened: at a market
# minute every 3 s, some sixty minutes, twenty 3-minute bars merged from the incremental file.
MARKET_RUN_S = 180
# The newest bars of a chart read back (more than a chart shows at its first drawing).
BARS_READ = 400
VALUES = ("open", "high", "low", "close", "volume", "openInterest", "value7", "extraLargeMoney", "largeMoney",
          "retailMoney")


def file_bars(text):
    """A per-contract bar file's bars: {time code: [the ten values]} and their times in file order."""
    bars, order = {}, []
    for line in text.splitlines():
        f = line.strip().split(",")
        if len(f) != 11 or len(f[0]) != 10 or "e" in line.lower():
            continue
        try:
            values = [float(x) for x in f[1:]]
        except ValueError:
            continue
        if f[0] not in bars:
            order.append(f[0])
        bars[f[0]] = values
    return bars, order


def same_value(a, b):
    return a is not None and abs(float(a) - b) <= 1e-6 * max(1.0, abs(b))


def bar_text(time_code, values):
    return time_code + " " + " ".join(f"{v:g}" if isinstance(v, (int, float)) else str(v) for v in values[:6])


def compare_history(view, text, live_after=None):
    """A chart's bars as the probe reports them (view = {"code", "period", "bars": [[time, ten
    values], ...]}) against the text of the server's bar file of that contract and period.
    Returns (problems, summary): the settled bars that read apart from the file's or that the file
    does not hold, and the file's bars the chart leaves out between its first and its newest; the
    summary names the contract, the period, the bars compared and how many of them the live market
    made (time codes after `live_after`)."""
    rows = [r for r in view.get("bars") or [] if r and isinstance(r[0], str)]
    server, order = file_bars(text)
    summary = {"code": view.get("code"), "period": view.get("period"), "compared": max(0, len(rows) - 1)}
    if len(rows) < 2:
        return ["the chart shows fewer than two bars"], summary
    settled = rows[:-1]
    summary.update(first=settled[0][0], last=settled[-1][0], newest=rows[-1][0])
    if live_after:
        summary["live"] = sum(1 for r in settled if r[0] > live_after)
    differing, unknown = [], []
    for row in settled:
        time_code, values = row[0], row[1:]
        theirs = server.get(time_code)
        if theirs is None:
            unknown.append(time_code)
        elif len(values) < len(VALUES) or not all(same_value(v, w) for v, w in zip(values, theirs)):
            differing.append((time_code, values, theirs))
    shown = {r[0] for r in rows}
    missing = [t for t in order if settled[0][0] < t < rows[-1][0] and t not in shown]
    summary.update(differing=len(differing), missing=len(missing))
    problems = []
    if differing:
        problems.append(f"{len(differing)} of {len(settled)} settled bars read apart from the server's: " + "; ".join(
            f"{bar_text(t, mine)} where the server has {bar_text(t, theirs)}" for t, mine, theirs in differing[:4]))
    if unknown:
        problems.append(f"{len(unknown)} settled bars the server's file does not hold: {', '.join(unknown[:6])}")
    if missing:
        problems.append(f"{len(missing)} of the server's bars missing between the chart's first and newest: "
                        f"{', '.join(missing[:6])}")
    return problems, summary


def self_test():
    """The history comparison over recorded charts and files, planted faults among them: the
    number of cases decided otherwise than they should be, and the number of cases."""
    def line(t, o, h, l, c, v, oi=43694, v7=72100.5, money=(-3412.16, -1509.72, 4577.47)):
        return ",".join([t] + [f"{x:g}" for x in (o, h, l, c, v, oi, v7) + tuple(money)])

    minutes = ["2612250909", "2612250912", "2612250915", "2612250918", "2612250921"]
    lines = [line("2612250906", 72200, 72230, 72150, 72190, 300)]
    lines += [line(t, 72190 - 3 * k, 72240, 71996, 71997 + k, 353 + k) for k, t in enumerate(minutes)]
    text = "\n".join(lines) + "\n"
    server, _ = file_bars(text)

    def view(times=None, change=None, newest=None):
        bars = []
        for t in times or ["2612250906"] + minutes:
            values = list(server.get(t, server["2612250906"]))
            values[4], values[5] = int(values[4]), int(values[5])
            if change and t in change:
                values = change[t](values)
            bars.append([t] + values)
        if newest:
            bars.append(newest)
        return {"code": "cu2701", "period": "min3", "bars": bars}

    def stale(values):
        # The bar as it stood when the terminal last fetched it: its last trades missing.
        values[2], values[3], values[4] = 72180, 72181, 346
        return values

    cases = [
        ("every bar the server's", view(), True),
        ("the newest bar still running", view(change={minutes[-1]: lambda v: v[:3] + [v[3] + 5, v[4] - 9] + v[5:]}),
         True),
        ("the file moved on past the chart's newest", view(times=["2612250906"] + minutes[:3]), True),
        ("a planted stale bar: 09:15 without its last trades", view(change={"2612250915": stale}), False),
        ("a planted stale money line", view(change={"2612250912": lambda v: v[:9] + [v[9] + 40]}), False),
        ("a planted missing bar between two others", view(times=["2612250906", "2612250909", "2612250915", "2612250918",
                                                                  "2612250921"]), False),
        ("a planted bar the server never had", view(times=["2612250906", "2612250907"] + minutes), False),
        ("a chart of one bar", view(times=["2612250906"]), False),
    ]
    failed = 0
    for name, shown, passes in cases:
        problems, _ = compare_history(shown, text, live_after="2612250906")
        if (not problems) != passes:
            failed += 1
            print(f"tour self-test: history: {name}: expected {'pass' if passes else 'a failure'}, got {problems}")
    return failed, len(cases)


class History:
    """The history checks of the K-line, a panorama cell's K window and the mini K-line."""

    def note_demo_end(self):
        """The newest minute of the demo data, before the live market moves it on: a chart's bars
        after it are the live market's."""
        folder = os.path.join(self.data, "userdata", "min1")
        self.demo_last_minute = None
        try:
            name = sorted(n for n in os.listdir(folder) if n.endswith(".min"))[0]
            with open(os.path.join(folder, name), encoding="ascii", errors="replace") as f:
                last = [x for x in f.read().splitlines() if x.strip()][-1]
            self.demo_last_minute = last.split(",")[0]
        except (OSError, IndexError):
            pass

    def history_checks(self):
        started = getattr(self, "server_started", None)
        if started is not None and time.monotonic() - started < MARKET_RUN_S:
            wait = MARKET_RUN_S - (time.monotonic() - started)
            log(f"history checks: the live market runs {wait:.0f} s more first")
            time.sleep(wait)
        for name, step in (("kline", self.history_kline), ("panorama_kline", self.history_panorama_kline),
                           ("mini_kline", self.history_mini_kline)):
            self.guarded(f"history {name}", step)
            self.close_extra_windows()

    # ---------------------------------------------------------------- the charts

    def history_kline(self):
        """The K-line page switched to another period and back to 3分: the chart copies the bar
        store anew."""
        self.tool_or_menu("Button_Tool_JS_1", "dxBar_2", "mButton_JS1")()
        time.sleep(1.5)
        view = self.history_view("TFrm_KX", False)
        if view is None:
            self.check("history_kline", "failed", why="no K-line on screen")
            return
        for button in ("Button_Type1", "Button_Type3"):
            r = self.ask(f"rect {button}")
            if r.get("visible"):
                self.click_at(*self.centre(r))
                time.sleep(1.0)
        self.history_compare("history_kline", view, period="min3")

    def history_panorama_kline(self):
        """A panorama cell's K window, opened (or turned to the cell) by the "K" of its tool strip."""
        self.tool_or_menu("Button_Tool_RD_2", "dxBar_3", "mButton_RD2")()
        time.sleep(1.5)
        self.panorama_kline(keep_open=True)
        view = self.history_view("TFrm_KX", True)
        if view is None:
            self.check("history_panorama_kline", "failed", why="no panorama K window on screen")
            return
        self.history_compare("history_panorama_kline", view)

    def history_mini_kline(self):
        """The quote table's mini K-line, turned to another contract by a click on its row."""
        self.tool_or_menu("Button_Tool_HQ_2", "dxBar_1", "mButton_HQ1")()
        time.sleep(1.5)
        view = self.history_view("TFrm_K_JH", False)
        grid = self.first_grid()
        if view is None or grid is None:
            self.check("history_mini_kline", "failed", why="no quote table with its mini K-line on screen")
            return
        before = (self.ask(f"bars {view} 1") or {}).get("code")
        for row in (4, 6, 3, 5):
            key = self.ask(f"cell {grid} {row} 1").get("key")
            if key and key.strip() != (before or "").strip():
                self.click_row(grid, row=row)
                break
        self.history_compare("history_mini_kline", view)

    # ---------------------------------------------------------------- reading and comparing

    def history_view(self, cls, floating):
        """The instance name of the chart view of that class on screen, or None."""
        shown = [v for v in self.views() if v.get("class") == cls and v.get("visible") and
                 bool(v.get("floating")) == floating]
        return shown[-1]["name"] if shown else None

    def history_compare(self, check, view, period=None):
        """The chart's bars once it has drawn the contract and period it was opened on, held to
        the server's file."""
        def drawn():
            r = self.ask(f"bars {view} 2")
            ok = r.get("code") and len(r.get("bars") or []) >= 2 and (period is None or r.get("period") == period)
            return r if ok else None
        try:
            self.wait_for(f"{view} drawn", drawn, timeout_s=15, poll_s=0.2)
        except TourFailure:
            pass  # read as it stands: the check says what it shows
        shown = self.ask(f"bars {view} {BARS_READ}")
        code, shown_period = (shown.get("code") or "").strip(), shown.get("period")
        if shown.get("none") or not code:
            self.check(check, "unavailable", why=f"{view} reports no bars")
            return
        path = os.path.join(self.data, "userdata", str(shown_period), code + ".min")
        try:
            with open(path, encoding="ascii", errors="replace") as f:
                text = f.read()
        except OSError:
            self.check(check, "unavailable", why=f"no server file {os.path.relpath(path, self.data)} for "
                                                 f"{code} {shown_period} (a period folded locally)")
            return
        problems, summary = compare_history(shown, text, getattr(self, "demo_last_minute", None))
        self.check(check, "failed" if problems else "ok", why="; ".join(problems) or None, view=view,
                   file=os.path.relpath(path, self.data), **summary)


if __name__ == "__main__":
    sys.exit(1 if self_test()[0] else 0)
