"""The tip of every chart kind (checks "tip_CHART"): the crosshair put on a bar by real input (a
double click on the chart, then keys or the mouse), the tip's texts read back and held to the bar
the view reports under its crosshair (vtCrosshairBar), before and after a live refresh of the
chart, and the screenshot with the tip open audited: a tip label the audit finds cut (a price
without its leading digit) fails the check. A refresh comes only while the chart's contract (or
a member of its sector) trades: each check first puts the chart on one that trades at the
market's minute with minutes to go (market.py), waits for the next session when none does, and
records which contract and minute it used."""
import time

from .common import TourFailure, log
from .market import MIN_LEFT, missed_refresh
from .values import TIP_LABELS, compare_tip_refresh


REFRESH_WAIT_S = 30  # the live market moves a minute every 3 s; a chart follows within seconds


def tag_problems(read):
    """The crosshair's time tag against the bar its tip shows: its digits ("24/13:54", "21:31") are
    the end of the bar's time code; no tag on screen is no problem here."""
    tag, time_code = read.get("tag"), str((read.get("bar") or {}).get("time") or "")
    if not read.get("on") or not tag or not time_code:
        return []
    digits = "".join(ch for ch in str(tag) if ch.isdigit())
    if len(digits) < 4 or not "".join(ch for ch in time_code if ch.isdigit()).endswith(digits):
        return [f"the time tag reads {tag!r}, the crosshair's bar is {time_code}"]
    return []


class Tips:
    """One check per chart kind that shows a tip."""

    def tip_charts(self):
        """(check name, tip kind, the view's class, whether it is a floating window, how its page is
        opened and put on something that trades (returning the contract or sector, or None and why
        not), how the crosshair is moved by input once on)."""
        kline = self.tool_or_menu("Button_Tool_JS_1", "dxBar_2", "mButton_JS1")
        sectors = self.tool_or_menu("Button_Tool_JS_5", "dxBar_2", "mButton_JS5")
        intraday = self.tool_or_menu("Button_Tool_JS_4", "dxBar_2", "mButton_JS4")
        keys = lambda chart, view: self.key("Left", "Left", "Left")
        return [
            ("kline", "kline", "TFrm_KX", False, lambda: self.tip_contract_page("kline", kline, "TFrm_KX"), keys),
            ("sector_trend", "trend", "TFrm_BK_QS", False, lambda: self.tip_sector_trend(sectors), self.tip_mouse_left),
            ("market_trend", "trend", "TFrm_DP_QS", False, lambda: self.tip_market_trend(sectors), self.tip_mouse_left),
            ("sector_kline", "kline", "TFrm_KX_BK", False, lambda: self.tip_sector_kline(sectors), keys),
            ("panorama_kline", "kline", "TFrm_KX", True, self.tip_panorama_kline, keys),
            ("intraday", "intraday", "TFrm_FS", False, lambda: self.tip_contract_page("intraday", intraday, "TFrm_FS"),
             self.tip_mouse_onto_a_minute),
        ]

    def tip_checks(self):
        for name, kind, cls, floating, opener, move in self.tip_charts():
            self.guarded(f"tip {name}", lambda: self.tip_check(name, kind, cls, floating, opener, move))
            self.close_extra_windows()

    # ---------------------------------------------------------------- the pages

    def tip_page(self, label, opener):
        """The page opened as a trader opens it; the check waits for its chart, not its timing."""
        opener()
        time.sleep(1.5)

    def tip_contract_page(self, label, opener, cls):
        """A contract's page (the K-line, the intraday chart): kept on its contract while that
        trades with minutes to go, else switched by the keyboard wizard to one that does."""
        self.tip_page(label, opener)
        view = self.wait_for(f"a {cls} on screen", lambda: self.tip_view(cls, False), timeout_s=15)
        shown = self.prop([view], "vtCode")
        state = self.market_state()
        if shown and (self.code_left(state, shown) or -1) >= MIN_LEFT:
            return shown, None
        code, why = self.await_market(f"a contract for the {label} page", lambda st: next(iter(self.trading_codes(st)), None))
        if code is None:
            return None, why
        if self.prop([view], "vtCode") != code:
            self.switch_contract(view, code)
        return self.prop([view], "vtCode") or code, None

    def switch_contract(self, view, code):
        """The view's contract changed as a trader changes it: its code typed into the keyboard
        wizard over the chart, then Enter."""
        chart = self.view_child(view, "Chart_M")
        if chart:
            self.click_at(*self.at(chart, 0.5, 0.5))
            time.sleep(0.3)
        self.key("Escape")
        time.sleep(0.5)  # keys closer than 300 ms to the last one are taken for a held key's repeats
        self.type_text(code)
        self.visible("Frm_JPJL", timeout_s=5)
        time.sleep(0.5)
        self.key("Return")
        self.wait_for(f"{view} on {code}", lambda: self.prop([view], "vtCode") == code, timeout_s=15)
        time.sleep(2)

    def watched_left(self, state, watched):
        """The market minutes the chart's contract, sector or the market index ("dp") trades on."""
        if watched in self.sector_members():
            return self.sector_left(state, watched)
        return self.code_left(state, watched)

    def trading_sector(self, state, preferred=None, among=None):
        """The sector to show (of those among, when given): the one shown when one of its
        products trades with minutes to go, else the one whose products trade longest."""
        lefts = {s: self.sector_left(state, s) or -1 for s in self.sector_members()
                 if s != "dp" and (among is None or s in among)}
        if preferred in lefts and lefts[preferred] >= MIN_LEFT:
            return preferred
        best = max(lefts, key=lambda s: lefts[s], default=None)
        return best if best is not None and lefts[best] >= MIN_LEFT else None

    def ranking_rows(self):
        """{sector id: its row} of the ranking grid's rows on screen (keyed by sector id; at the
        smallest window the grid scrolls), the grid shown behind the sector page's 板块谱图 tab."""
        tab = self.ask("rect scGPButton8")
        if tab.get("visible"):
            self.click_at(*self.centre(tab))
            time.sleep(0.5)
        grid = self.ask("rect cxGrid_QX")
        rows = {}
        for row in range(self.ask("cell cxGrid_QX 0 0").get("rows") or 0):
            c = self.ask(f"cell cxGrid_QX {row} 0")
            if c.get("key") and "y" in c and "y" in grid and grid["y"] + 20 <= c["y"] \
                    and c["y"] + c["h"] <= grid["y"] + grid["h"]:
                rows[c["key"]] = row
        return rows

    def click_sector_row(self, sector, double=False):
        """A click on the sector's row of the ranking grid, found again just before it (the
        ranking moves with the market); the click's time, or None."""
        row = self.ranking_rows().get(sector)
        return None if row is None else self.click_row("cxGrid_QX", row=row, col=0, double=double)

    def tip_sector_trend(self, opener):
        """The sector page's trend, on a sector that trades: picked by a click on its row of the
        ranking grid when the one shown does not."""
        self.tip_page("sectors", opener)
        view = self.wait_for("a TFrm_BK_QS on screen", lambda: self.tip_view("TFrm_BK_QS", False), timeout_s=15)
        shown = self.prop([view], "vtCode")
        rows = self.ranking_rows()
        sector, why = self.await_market("a sector", lambda st: self.trading_sector(st, shown, set(rows) | {shown}))
        if sector is None:
            return None, why
        if sector != shown:
            self.click_sector_row(sector)
            self.wait_for(f"the sector trend on {sector}", lambda: self.prop([view], "vtCode") == sector, timeout_s=15)
            time.sleep(2)
        return sector, None

    def tip_market_trend(self, opener):
        """The market index's trend, which moves while one of its products trades (not from 01:00
        to 02:30, when only products outside it do)."""
        self.tip_page("sectors", opener)
        return self.await_market("the market index", lambda st: "dp" if (self.sector_left(st, "dp") or -1) >= MIN_LEFT else None)

    def tip_sector_kline(self, opener):
        """The sector K-line of a sector that trades, opened by a double click on its row of the
        ranking grid."""
        self.tip_page("sectors", opener)
        rows = self.ranking_rows()
        sector, why = self.await_market("a sector on screen", lambda st: self.trading_sector(st, among=set(rows)))
        if sector is None:
            return None, why
        if self.click_sector_row(sector, double=True) is None:
            raise TourFailure("no sector row to open")
        view = self.wait_for("the sector K-line on screen", lambda: self.tip_view("TFrm_KX_BK", False), timeout_s=15)
        time.sleep(2)
        return self.prop([view], "vtCode") or sector, None

    def tip_panorama_kline(self):
        """A panorama cell's floating K-line window (its tool strip's "K"), of a cell whose
        contract trades: the cells are tried in turn, each window's contract read and the window
        closed again when it does not trade with minutes to go."""
        self.tip_page("panorama", self.tool_or_menu("Button_Tool_RD_2", "dxBar_3", "mButton_RD2"))
        if not hasattr(self, "cell_codes"):
            self.cell_codes = {}  # panorama cell -> the contract its K window showed
        cells = self.panorama_cells()
        state = self.market_state()
        known = [c for c in cells if (self.code_left(state, self.cell_codes.get(c)) or -1) >= MIN_LEFT]
        unknown = [c for c in cells if c not in self.cell_codes]
        for cell in known + unknown:
            self.panorama_kline(keep_open=True, cell=cell, shot=False)
            try:
                view = self.wait_for("the cell's K window", lambda: self.tip_view("TFrm_KX", True), timeout_s=10)
            except TourFailure:
                view = None
            code = self.prop([view], "vtCode") if view else None
            if code:
                self.cell_codes[cell] = code
            if code and (self.code_left(self.market_state(), code) or -1) >= MIN_LEFT:
                time.sleep(2)
                return code, None
            self.close_extra_windows()
        # None of them trades now: the next session that one of them trades in.
        cell, why = self.await_market("a panorama cell", lambda st: next(
            (c for c in cells if (self.code_left(st, self.cell_codes.get(c)) or -1) >= MIN_LEFT), None))
        if cell is None:
            return None, f"{why} (the cells show {', '.join(sorted(set(self.cell_codes.values())))})"
        self.panorama_kline(keep_open=True, cell=cell, shot=False)
        time.sleep(2)
        return self.cell_codes[cell], None

    # ---------------------------------------------------------------- reading

    def tip_view(self, cls, floating):
        """The object name of the view of that class on screen (docked or floating), or None."""
        shown = [v for v in self.views() if v.get("class") == cls and v.get("visible") and
                 bool(v.get("floating")) == floating]
        return shown[-1]["object"] if shown else None

    def view_child(self, view, name):
        """The largest widget of that name on screen inside the view, or None."""
        kids = [k for k in self.ask(f"children {view}").get("children", []) if k["name"] == name and k.get("w", 0) > 0]
        return max(kids, key=lambda k: k["w"] * k["h"]) if kids else None

    def tip_read(self, kind, view):
        """The crosshair's state, the bar the view reports under it and the texts of its tip's
        labels on screen, read one after the other."""
        bar = self.prop([view], "vtCrosshairBar")
        labels = TIP_LABELS[kind]
        wanted = set(labels["time"]) | set(labels["values"].values())
        kids = self.ask(f"children {view}").get("children", [])
        tip = {k["name"]: k.get("text") for k in kids if k["name"] in wanted}
        # The crosshair's time tag on the time axis (the K-lines' and the intraday chart's), when on screen.
        tags = [k.get("text") for k in kids if k["name"] == "Label_X" and k.get("visible", True) and k.get("w", 0) > 0]
        return {"on": bool(bar), "bar": bar or {}, "tip": tip, "tag": tags[0] if tags else None}

    def newest(self, view):
        """What moves when the chart refreshes: its newest bar (or, on the intraday chart, minute)."""
        return tuple(self.prop([view], p) for p in ("vtLastBarTime", "vtLastBarClose", "vtNewestMinute"))

    def tip_mouse_left(self, chart, view):
        """The mouse moved a little to the left over the chart: the crosshair follows it."""
        x, y = self.at(chart, 0.55, 0.2)
        self.xdo("mousemove", str(x), str(y))

    def tip_mouse_onto_a_minute(self, chart, view):
        """The mouse moved left over the intraday chart until the crosshair stands on a minute
        before the newest one: the session's slots run on to its close, and the live minute moves
        on at every refresh, while a minute the market has passed stays where it is."""
        x, y = self.at(chart, 0.15, 0.3)
        left, _ = self.at(chart, 0.02, 0.3)
        while x > left:
            self.xdo("mousemove", str(x), str(y))
            time.sleep(0.3)
            bar = self.prop([view], "vtCrosshairBar") or {}
            if bar.get("time") and bar.get("time") != self.prop([view], "vtNewestMinute"):
                break
            x -= 8

    # ---------------------------------------------------------------- the check

    def tip_check(self, name, kind, cls, floating, opener, move):
        check = f"tip_{name}"
        watched, why = opener()
        if watched is None:
            self.check(check, "unavailable", why=why)
            return
        try:
            view = self.wait_for(f"a {cls} on screen", lambda: self.tip_view(cls, floating), timeout_s=15)
        except TourFailure:
            view = None
        chart = self.view_child(view, "Chart_M") if view else None
        if not chart:
            self.check(check, "failed", why=f"no {cls} with a chart on screen")
            return
        # On by a double click on the chart (over the candles, right of the middle), then moved by
        # the keys or the mouse, as a trader puts it on a bar.
        self.click_at(*self.at(chart, 0.7, 0.2), double=True)
        time.sleep(0.8)
        move(chart, view)
        time.sleep(0.8)
        if self.prop([view], "vtCrosshairBar") is None:
            self.check(check, "unavailable", why=f"{view} reports no vtCrosshairBar")
            return
        before = self.tip_read(kind, view)
        newest0 = self.newest(view)
        state0 = self.market_state() or {}
        # A live refresh of the chart: its newest bar moves (or a new one comes).
        end = time.monotonic() + REFRESH_WAIT_S
        refreshed = False
        while time.monotonic() < end:
            time.sleep(1)
            if self.newest(view) != newest0:
                refreshed = True
                break
        state1 = self.market_state() or {}
        time.sleep(1)  # the refresh's drawing done
        after = self.tip_read(kind, view)
        path = self.shot(f"tip-{name}")
        step = path.rsplit("/", 1)[-1][:-len(".png")]
        audit = self.figures["audit"].get(step, {})
        tip_labels = set(TIP_LABELS[kind]["values"].values()) | set(TIP_LABELS[kind]["time"])
        cut = [f for f in audit.get("faults", [])
               if any(part in str(f.get("widget", "")) for part in tip_labels | {"Panel_TS"})]
        problems = compare_tip_refresh(kind, before, after)
        problems += [f"{when}: {p}" for when, read in (("before the refresh", before), ("after the refresh", after))
                     for p in tag_problems(read)]
        problems += [f"the audit finds {f.get('widget', '')} {f.get('text', '')!r}: {f.get('kind')} {f.get('detail', '')}"
                     for f in cut]
        market = {"contract": watched, "minute": state0.get("minute"), "minute_after": state1.get("minute")}
        result = "failed" if problems else "ok"
        if not refreshed:
            # The calendar's doing when what it shows stopped trading before a minute came.
            verdict, text = missed_refresh(watched, self.watched_left(state0, watched), state0, state1)
            result = verdict if not problems else "failed"
            problems.append(f"no live refresh within {REFRESH_WAIT_S} s (newest bar {newest0}): {text}")
        self.check(check, result, why="; ".join(problems) or None, before=before, after=after,
                   audited=not audit.get("unavailable"), market=market)
        # The crosshair off again (a double click on the chart), so the pages after it start as usual.
        self.click_at(*self.at(chart, 0.7, 0.2), double=True)
        time.sleep(0.5)
        log(f"{check}: {'ok' if not problems else problems} ({watched} from {market['minute']} to {market['minute_after']})")
