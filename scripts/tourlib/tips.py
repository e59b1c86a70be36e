"""The tip of every chart kind (checks "tip_CHART"): the crosshair put on a bar by real input (a
double click on the chart, then keys or the mouse), the tip's texts read back and held to the bar
the view reports under its crosshair (vtCrosshairBar), before and after a live refresh of the
chart, and the screenshot with the tip open audited: a tip label the audit finds cut (a price
without its leading digit) fails the check."""
import time

from .common import TourFailure, log
from .values import TIP_LABELS, compare_tip_refresh


REFRESH_WAIT_S = 30  # the live market moves a minute every 3 s; a chart follows within seconds


class Tips:
    """One check per chart kind that shows a tip."""

    def tip_charts(self):
        """(check name, tip kind, the view's class, whether it is a floating window, how its page is
        opened, how the crosshair is moved by input once on)."""
        kline = self.tool_or_menu("Button_Tool_JS_1", "dxBar_2", "mButton_JS1")
        sectors = self.tool_or_menu("Button_Tool_JS_5", "dxBar_2", "mButton_JS5")
        keys = lambda chart, view: self.key("Left", "Left", "Left")
        return [
            ("kline", "kline", "TFrm_KX", False, lambda: self.tip_page("kline", kline), keys),
            ("sector_trend", "trend", "TFrm_BK_QS", False, lambda: self.tip_page("sectors", sectors), self.tip_mouse_left),
            ("market_trend", "trend", "TFrm_DP_QS", False, lambda: self.tip_page("sectors", sectors), self.tip_mouse_left),
            ("sector_kline", "kline", "TFrm_KX_BK", False, lambda: self.tip_sector_kline(sectors), keys),
            ("panorama_kline", "kline", "TFrm_KX", True, self.tip_panorama_kline, keys),
            ("intraday", "intraday", "TFrm_FS", False,
             lambda: self.tip_page("intraday", self.tool_or_menu("Button_Tool_JS_4", "dxBar_2", "mButton_JS4")),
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

    def tip_sector_kline(self, opener):
        """The sector K-line, opened by a double click on a sector of the ranking grid."""
        self.tip_page("sectors", opener)
        tab = self.ask("rect scGPButton8")
        if tab.get("visible"):
            self.click_at(*self.centre(tab))
            time.sleep(0.5)
        if self.click_row("cxGrid_QX", row=1, col=0, double=True) is None:
            raise TourFailure("no sector row to open")
        self.wait_for("the sector K-line on screen", lambda: self.tip_view("TFrm_KX_BK", False), timeout_s=15)
        time.sleep(2)

    def tip_panorama_kline(self):
        """A panorama cell's floating K-line window (its tool strip's "K")."""
        self.tip_page("panorama", self.tool_or_menu("Button_Tool_RD_2", "dxBar_3", "mButton_RD2"))
        self.panorama_kline(keep_open=True)
        time.sleep(2)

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
        return {"on": bool(bar), "bar": bar or {}, "tip": tip}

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
        opener()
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
        # A live refresh of the chart: its newest bar moves (or a new one comes).
        end = time.monotonic() + REFRESH_WAIT_S
        refreshed = False
        while time.monotonic() < end:
            time.sleep(1)
            if self.newest(view) != newest0:
                refreshed = True
                break
        time.sleep(1)  # the refresh's drawing done
        after = self.tip_read(kind, view)
        path = self.shot(f"tip-{name}")
        step = path.rsplit("/", 1)[-1][:-len(".png")]
        audit = self.figures["audit"].get(step, {})
        tip_labels = set(TIP_LABELS[kind]["values"].values()) | set(TIP_LABELS[kind]["time"])
        cut = [f for f in audit.get("faults", [])
               if any(part in str(f.get("widget", "")) for part in tip_labels | {"Panel_TS"})]
        problems = compare_tip_refresh(kind, before, after)
        problems += [f"the audit finds {f.get('widget', '')} {f.get('text', '')!r}: {f.get('kind')} {f.get('detail', '')}"
                     for f in cut]
        if not refreshed:
            problems.append(f"no live refresh of the chart within {REFRESH_WAIT_S} s (newest bar {newest0})")
        self.check(check, "failed" if problems else "ok", why="; ".join(problems) or None, before=before, after=after,
                   audited=not audit.get("unavailable"))
        # The crosshair off again (a double click on the chart), so the pages after it start as usual.
        self.click_at(*self.at(chart, 0.7, 0.2), double=True)
        time.sleep(0.5)
        log(f"{check}: {'ok' if not problems else problems}")
