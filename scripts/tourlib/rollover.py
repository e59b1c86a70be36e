"""Across a trading day's close (check "rollover"): the data server starts its market shortly
before a close (vt-dataserver --live-from), and the step watches the terminal as the market
steps into the next trading day. The day charts (the sector trend and the market trend of 板块, the
market trend of 热点题材, the sector K-line's 日线) keep the day that closed, as they showed it at
the close, beside the new day; the intraday chart left open over the close moves its reference
(the zero line and the per-cent scale) to the new day's previous settlement, the one the data
server's quotes give; and the three index figures (the status bar, 大盘趋势's 收 and the sector
table's dp row) agree once the new day has opened. compare_rollover holds a record of the step
to that; its recorded cases (with planted faults) run in the tour's self-test."""
import datetime
import os
import time
import zlib

from .common import TourFailure, log
from .values import shown_number, trading_day

# The data server's market starts this minute of a day session, so the close comes about two
# minutes (one market minute every 3 s) after the server is up: time for the sign-in and the
# step's set-up, and no long wait.
LIVE_FROM = "1420"
MINUTE_S = 3.0
# After the feed's turn into the new day, how long the three index figures may take to show the
# new day's index together: one refresh pass of each, and the sector table's slower copy.
AGREE_WITHIN_S = 2.0
WATCH_AFTER_S = 15.0
# The market's clock steps a minute when the data server has written the last one, so a large
# market (4x4 demo data) on a busy machine runs slower than MINUTE_S: the watch goes on while the
# terminal's feed moves, and ends when it has stood this long or at four times the nominal wait.
FEED_STANDS_S = 60.0


def dashed(day):
    """"yyMMdd" as a daily chart dates it, "20yy-mm-dd"."""
    return f"20{day[0:2]}-{day[2:4]}-{day[4:6]}" if day and len(day) == 6 else None


def next_trading_day(day):
    d = datetime.date(2000 + int(day[0:2]), int(day[2:4]), int(day[4:6]))
    d += datetime.timedelta(days=1)
    while d.weekday() > 4:
        d += datetime.timedelta(days=1)
    return d.strftime("%y%m%d")


def number(value):
    n = shown_number(value)
    return n[0] if n else None


def figures_agree(reads, i):
    """The status bar's index, 大盘趋势's 收 and the sector table's dp row show one value in read i,
    or across reads i and i + 1 (a figure a pass behind the others)."""
    span = reads[i:i + 2]
    sets = {key: [shown_number(r.get(key)) for r in span if shown_number(r.get(key)) is not None]
            for key in ("index", "trend_close", "tc_dp")}
    if any(not v for v in sets.values()):
        return False
    values = [v for vs in sets.values() for v in vs]
    return any(all(any(abs(v[0] - w[0]) <= v[1] + w[1] for w in vs) for vs in sets.values()) for v in values)


def closes_of(days):
    """A chart's recent days as the view reports them: {date or time: close}."""
    out = {}
    for d in days or []:
        key = d.get("date") or d.get("time")
        if key:
            out[str(key)] = float(d.get("close"))
    return out


def compare_rollover(record):
    """The problems of one rollover step's record: {"day", "next" (yyMMdd), "reads" (one a second
    on 热点题材 around the close: feed minute, index, trend_day, trend_close, tc_dp, tc_sector),
    "sector", "sector_days", "market_days" (the 板块 page's trends after it), "kline_bars" (the
    sector K-line's newest day bars after it), "intraday" {code, ref_before, ref_after,
    settle_before, settle_after}}."""
    problems = []
    day, nxt = record.get("day"), record.get("next")
    reads = record.get("reads") or []
    closing = [r for r in reads if r.get("trend_day") == dashed(day)]
    opened = [i for i, r in enumerate(reads) if r.get("trend_day") == dashed(nxt)]
    if not closing:
        return [f"大盘趋势 never showed the day {day} live"]
    if not opened:
        return [f"大盘趋势 never moved on to the next trading day {nxt}"]
    close = closing[-1]
    dp_close = number(close.get("trend_close"))
    sector_close = number(close.get("tc_sector"))
    # The market trend of 热点题材 right after the turn: the day that closed, then the new one.
    first = reads[opened[0]]
    shown = closes_of(first.get("trend_days"))
    if dp_close is not None and shown.get(dashed(day)) is None:
        problems.append(f"热点题材's 大盘趋势 went from {day} to {nxt} without the day that closed: "
                        f"{sorted(shown)}")
    elif dp_close is not None and abs(shown[dashed(day)] - dp_close) > 0.005:
        problems.append(f"热点题材's 大盘趋势 keeps {day} at {shown[dashed(day)]:g}, it closed at {dp_close:g}")
    # The three index figures together once the new day has opened.
    turn = next((r["t"] for r in reads if trading_day(r.get("feed")) == nxt or r.get("trend_day") == dashed(nxt)),
                None)
    agreed = [r["t"] for i, r in enumerate(reads) if turn is not None and r["t"] >= turn and figures_agree(reads, i)]
    if turn is not None and (not agreed or agreed[0] - turn > AGREE_WITHIN_S):
        at = reads[opened[0]]
        problems.append(f"the index figures apart after the turn: status bar {at.get('index')}, 大盘趋势 "
                        f"{at.get('trend_close')}, sector table {at.get('tc_dp')}; together "
                        + (f"{agreed[0] - turn:.1f} s after it" if agreed else "never"))
    # The 板块 page's trends and the sector K-line's 日线 after the turn.
    for what, days, expected in (("板块's 大盘趋势", record.get("market_days"), dp_close),
                                 (f"板块's 板块趋势 of {record.get('sector')}", record.get("sector_days"), None)):
        got = closes_of(days)
        if not got:
            problems.append(f"{what}: no days reported")
            continue
        if dashed(day) not in got:
            problems.append(f"{what} lost the day that closed, {day}: {sorted(got)}")
        elif expected is not None and abs(got[dashed(day)] - expected) > 0.005:
            problems.append(f"{what} keeps {day} at {got[dashed(day)]:g}, it closed at {expected:g}")
        later = [d for d in got if d > dashed(day)]
        if what.startswith("板块's 大盘") and dashed(nxt) not in later:
            problems.append(f"{what} has no day {nxt} after {day}: {sorted(got)}")
    bars = closes_of(record.get("kline_bars"))
    if not bars:
        problems.append("the sector K-line's 日线 reported no bars")
    else:
        at_close = bars.get(day + "1500")
        if at_close is None:
            problems.append(f"the sector K-line's 日线 lost the day that closed, {day}: {sorted(bars)}")
        elif sector_close is not None and abs(at_close - sector_close) > 0.005:
            problems.append(f"the sector K-line's 日线 keeps {day} at {at_close:g}, the sector closed at {sector_close:g}")
    fs = record.get("intraday") or {}
    if fs:
        if fs.get("settle_before") is not None and fs.get("ref_before") != fs.get("settle_before"):
            problems.append(f"the intraday chart of {fs.get('code')} stood on {fs.get('ref_before')} before the close, "
                            f"the quotes' 昨结 was {fs.get('settle_before')}")
        if fs.get("ref_after") != fs.get("settle_after"):
            problems.append(f"the intraday chart of {fs.get('code')} kept its zero line at {fs.get('ref_after')} across "
                            f"the close; the new day's 昨结 is {fs.get('settle_after')}")
    return problems


def rollover_cases():
    """Recorded rollovers for the self-test: (name, record, passes)."""
    def read(t, feed, index, trend_day, trend_close, tc, sector="14089.49", days=None):
        return {"t": t, "feed": feed, "index": index, "trend_day": trend_day, "trend_close": trend_close,
                "tc_dp": tc, "tc_sector": sector, "trend_days": days}

    before = [{"date": "2026-12-24", "close": 1730.12}, {"date": "2026-12-25", "close": 1736.77}]
    after = before + [{"date": "2026-12-28", "close": 1737.05}]

    def record(reads=None, market=None, sector=None, bars=None, ref_after=3483.0):
        return {
            "day": "261225", "next": "261228", "sector": "block_1",
            "reads": reads if reads is not None else [
                read(0, "2612251459", "1736.50", "2026-12-25", "1736.50", "1736.50", days=before),
                read(1, "2612251500", "1736.77", "2026-12-25", "1736.77", "1736.77", days=before),
                read(2, "2612251500", "1737.05", "2026-12-28", "1737.05", "1736.77", days=after),
                read(3, "2612252101", "1737.05", "2026-12-28", "1737.05", "1737.05", days=after),
            ],
            "market_days": market if market is not None else after,
            "sector_days": sector if sector is not None else [
                {"date": "2026-12-25", "close": 14089.49}, {"date": "2026-12-28", "close": 14091.0}],
            "kline_bars": bars if bars is not None else [
                {"time": "2612251500", "close": 14089.49}, {"time": "2612281500", "close": 14091.0}],
            "intraday": {"code": "rb2705", "ref_before": 3467.0, "settle_before": 3467.0, "ref_after": ref_after,
                         "settle_after": 3483.0},
        }

    lost = [{"date": "2026-12-24", "close": 1730.12}, {"date": "2026-12-28", "close": 1737.05}]
    return [
        ("the day that closed stays beside the new one", record(), True),
        ("a planted market trend that went from the 24th to the 28th",
         record(reads=[read(0, "2612251500", "1736.77", "2026-12-25", "1736.77", "1736.77", days=before),
                       read(1, "2612252101", "1737.05", "2026-12-28", "1737.05", "1737.05", days=lost)],
                market=lost), False),
        ("a planted day kept at another close than it closed at",
         record(market=[{"date": "2026-12-25", "close": 1740.0}, {"date": "2026-12-28", "close": 1737.05}]), False),
        ("a planted sector K-line whose 日线 lost the day",
         record(bars=[{"time": "2612241500", "close": 14001.0}, {"time": "2612281500", "close": 14091.0}]), False),
        ("a planted intraday chart on the old 昨结", record(ref_after=3467.0), False),
        ("the sector table a read behind the others at the turn, together the read after", record(reads=[
            read(0, "2612251500", "1736.77", "2026-12-25", "1736.77", "1736.77", days=before),
            read(1, "2612252101", "1737.05", "2026-12-28", "1737.05", "1736.77", days=after),
            read(2, "2612252101", "1737.05", "2026-12-28", "1737.05", "1736.77", days=after),
            read(3, "2612252101", "1737.31", "2026-12-28", "1737.31", "1737.05", days=after)]), True),
        ("planted index figures apart for five reads after the turn",
         record(reads=[read(0, "2612251500", "1736.77", "2026-12-25", "1736.77", "1736.77", days=before)] +
                [read(t, "2612252101", "1737.05", "2026-12-28", "1736.77", "1735.66", days=after) for t in range(1, 7)] +
                [read(7, "2612252101", "1737.05", "2026-12-28", "1737.05", "1737.05", days=after)]), False),
        ("the market never reached its close", record(reads=[
            read(0, "2612251455", "1736.50", "2026-12-25", "1736.50", "1736.50", days=before)]), False),
    ]


def rollover_self_test():
    """Runs the recorded cases; returns (cases, failed)."""
    failed = 0
    cases = rollover_cases()
    for name, record, passes in cases:
        problems = compare_rollover(record)
        if (not problems) != passes:
            failed += 1
            print(f"tour self-test: rollover: {name}: expected {'pass' if passes else 'a failure'}, got {problems}")
    return len(cases), failed


class Rollover:
    """The rollover step of the full tour (and --only rollover)."""

    def server_settle(self, code):
        """The previous settlement of a contract in the data server's quote file."""
        try:
            with open(os.path.join(self.data, "userdata", "bc", "bctick.cps"), "rb") as f:
                text = zlib.decompress(f.read()).decode("ascii", "replace")
        except (OSError, zlib.error):
            return None
        for line in text.splitlines():
            f = line.split(",")
            if len(f) >= 3 and f[0] == code:
                return float(f[2])
        return None

    def rollover_read(self, t0, sector):
        # Every row of the sector table, not only those in view: in the smallest window its 大盘
        # row (the ninth) lies below the seven on screen.
        snap = self.ask("values rows")
        status = snap.get("status", {})
        out = {"t": round(time.monotonic() - t0, 2), "feed": status.get("vtFeedMinute"),
               "index": status.get("Label_DP_new")}
        for view in snap.get("views", []):
            props = view.get("props", {})
            if view.get("name") == "Frm_DP_QS_TC":  # 热点题材's market trend
                out.update(trend_day=props.get("vtLastBarTime"), trend_close=props.get("vtLastBarClose"),
                           trend_days=props.get("vtRecentDays"))
        for grid in snap.get("grids", []):
            if grid.get("name") != "cxGrid_BK":
                continue
            column = next((i for i, h in enumerate(grid.get("headers", [])) if h == "最新"), None)
            for row in grid.get("rows", []):
                cells = row.get("cells", [])
                if column is None or column >= len(cells):
                    continue
                if row.get("key") == "dp":
                    out["tc_dp"] = cells[column]
                elif row.get("key") == sector:
                    out["tc_sector"] = cells[column]
        return out

    def sector_page(self):
        self.tool_or_menu("Button_Tool_JS_5", "dxBar_2", "mButton_JS5")()
        time.sleep(1.5)
        tab = self.ask("rect scGPButton8")
        if tab.get("visible"):
            self.click_at(*self.centre(tab))
            time.sleep(0.5)

    def rollover(self):
        check = "rollover"
        snap = self.ask("values")
        feed = snap.get("status", {}).get("vtFeedMinute")
        day = trading_day(feed)
        if not day or not ("0900" <= str(feed)[6:10] < "1500"):
            self.check(check, "unavailable", why=f"the market stands at {feed}, not in a day session before its close "
                                                 f"(the data server starts it at {LIVE_FROM} for this step)")
            return
        nxt = next_trading_day(day)
        record = {"day": day, "next": nxt}
        # The intraday chart, opened before the close and left open.
        self.tool_or_menu("Button_Tool_JS_4", "dxBar_2", "mButton_JS4")()
        self.wait_for("the intraday chart's reference", lambda: self.prop(["Frm_FS_M"], "vtRefPrice"), timeout_s=15)
        code = self.prop(["Frm_FS_M"], "vtCode")
        intraday = {"code": code, "ref_before": self.prop(["Frm_FS_M"], "vtRefPrice"),
                    "settle_before": self.server_settle(code)}
        # A sector picked on the 板块 page, its trend beside the market's.
        self.sector_page()
        if self.click_row("cxGrid_QX", row=0, col=0) is None:
            raise TourFailure("no sector in the ranking grid")
        sector = self.wait_for("the picked sector's trend", lambda: self.prop(["Frm_BK_QS_M"], "vtCode"), timeout_s=10)
        record["sector"] = sector
        # 热点题材: the status bar, the market trend and the sector table on screen through the close.
        self.tool_or_menu("Button_Tool_RD_1", "dxBar_3", "mButton_RD1")()
        self.wait_for("热点题材's market trend", lambda: self.prop(["Frm_DP_QS_TC"], "vtLastBarTime"), timeout_s=15)
        minutes_left = 15 * 60 - (int(feed[6:8]) * 60 + int(feed[8:10]))
        t0 = time.monotonic()
        deadline = t0 + (minutes_left + 3) * MINUTE_S + 60
        cap = t0 + 4 * (minutes_left + 3) * MINUTE_S + 60
        reads, turned_at = [], None
        self.shot("rollover-before")
        while time.monotonic() < deadline:
            r = self.rollover_read(t0, sector)
            if not reads or r.get("feed") != reads[-1].get("feed"):
                deadline = min(cap, max(deadline, time.monotonic() + FEED_STANDS_S))
            reads.append(r)
            if turned_at is None and (trading_day(r.get("feed")) == nxt or r.get("trend_day") == dashed(nxt)):
                turned_at = time.monotonic()
                log(f"rollover: the market stepped into {nxt} at {r.get('feed')}")
            if turned_at is not None and time.monotonic() - turned_at > WATCH_AFTER_S:
                break
            time.sleep(1.0)
        record["reads"] = reads
        self.shot("rollover-after")
        if turned_at is not None:
            # The 板块 page's trends and the sector K-line's 日线, after the close: the page's first
            # pass after it comes back on screen (its radar, grid and charts) done.
            self.sector_page()
            time.sleep(3)
            record["market_days"] = self.prop(["Frm_DP_QS_M"], "vtRecentDays")
            record["sector_days"] = self.prop(["Frm_BK_QS_M"], "vtRecentDays")
            self.shot("rollover-sectors")
            if self.click_row("cxGrid_QX", row=0, col=0, double=True) is not None:
                self.wait_for("the sector K-line", lambda: self.prop(["Frm_KX_BK_M"], "vtCode"), timeout_s=15)
                daily = self.ask("rect Button_Type5")
                if daily.get("visible"):
                    self.click_at(*self.centre(daily))
                    time.sleep(3)
                record["kline_bars"] = self.prop(["Frm_KX_BK_M"], "vtRecentBars")
                self.shot("rollover-sector-kline")
            # Back to the intraday chart, open since before the close.
            self.tool_or_menu("Button_Tool_JS_4", "dxBar_2", "mButton_JS4")()
            time.sleep(2)
            intraday.update(ref_after=self.prop(["Frm_FS_M"], "vtRefPrice"), settle_after=self.server_settle(code))
            self.shot("rollover-intraday")
        record["intraday"] = intraday
        problems = compare_rollover(record)
        self.check(check, "failed" if problems else "ok", why="; ".join(problems) or None, record=record)
