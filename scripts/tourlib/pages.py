"""The pages, opened as a user opens them (toolbar button, else menu item) and timed to their
first and settled paint, with what each page offers a click into: a row, the K-line's crosshair,
periods and contract wizard, the sector and panorama drill-downs."""
import re
import time

from .common import PAGE_LIMIT_MS, TourFailure, log, mono_ms


class Pages:
    """The pages and their drill-downs."""

    def page(self, label, opener, root="PageViewer_Main", shot=True):
        """Opens a page with `opener` (which clicks and returns the click time) and times it to the
        last paint of its content."""
        before = {w["name"] for w in self.windows()}
        shown_before = self.shown_views()
        t0 = opener()
        time.sleep(0.15)
        new = [w for w in self.windows() if w["name"] not in before and w["name"] != "Form1"]
        watched = new[0]["name"] if new and new[0]["name"] else root
        # The first complete paint: every view the page brought on screen has painted since the click.
        first, each = self.views_first_paint(t0, exclude=shown_before)
        if first is None:
            first = self.first_paint(watched, t0)
        ms = self.settle(watched, t0)
        entry = {"page": label + self.theme_tag, "open_ms": round(ms) if ms is not None else None, "first_paint_ms": first,
                 "views_first_paint_ms": each}
        entry["views_on_screen"] = sorted(self.shown_views() - {"Form1"})
        if ms is None and first is not None:
            entry["never_quiet"] = True  # still repainting when the quiet was no longer waited for
        if new:
            entry["window"] = watched
        # The click found its page already up (a theme pass starting on the page the last step
        # left open): nothing new comes on screen and nothing needs a repaint, so there is no
        # opening to time, and none missing.
        same_page = (self.last_page or "").split("-")[0] == label.split("-")[0]
        if first is None and not new and same_page and shown_before and self.shown_views() == shown_before:
            entry["already_on_screen"] = True
        self.last_page = label
        self.figures["pages"].append(entry)
        if not entry.get("already_on_screen") and (first is None or first > PAGE_LIMIT_MS):
            self.failures.append(f"page {label} did not open within {PAGE_LIMIT_MS // 1000} s")
        log(f"page {label}: {entry['open_ms']} ms")
        if shot:
            self.shot(label)
        self.value_checks(label)
        self.format_checks(label)
        return ms

    def page_openers(self):
        return [
            ("quotes", self.tool_or_menu("Button_Tool_HQ_2", "dxBar_1", "mButton_HQ1")),
            ("funds", self.tool_or_menu("Button_Tool_HQ_3", "dxBar_1", "mButton_HQ2")),
            ("kline", self.tool_or_menu("Button_Tool_JS_1", "dxBar_2", "mButton_JS1")),
            ("intraday", self.tool_or_menu("Button_Tool_JS_4", "dxBar_2", "mButton_JS4")),
            ("sectors", self.tool_or_menu("Button_Tool_JS_5", "dxBar_2", "mButton_JS5")),
            ("themes", self.tool_or_menu("Button_Tool_RD_1", "dxBar_3", "mButton_RD1")),
            ("panorama", self.tool_or_menu("Button_Tool_RD_2", "dxBar_3", "mButton_RD2")),
            ("positions", self.positions_opener()),
            ("combo-panorama", self.tool_or_menu("Button_Tool_YM_2", "dxBar_4", "mButton_YM1")),
            ("combo-trend", self.tool_or_menu("Button_Tool_YM_3", "dxBar_4", "mButton_YM2")),
            ("combo-follow", self.tool_or_menu("Button_Tool_YM_4", "dxBar_4", "mButton_YM3")),
            ("combo-standard", self.tool_or_menu("Button_Tool_YM_5", "dxBar_4", "mButton_YM4")),
        ]

    def positions_opener(self):
        def opener():
            r = self.ask("tab PageControl_HQ 2")
            if not r.get("visible"):
                self.tool_or_menu("Button_Tool_HQ_2", "dxBar_1", "mButton_HQ1")()
                time.sleep(1)
            return self.tab_opener("PageControl_HQ", 2)()
        return opener

    def quick_pages(self):
        self.page("quotes", self.tool_or_menu("Button_Tool_HQ_2", "dxBar_1", "mButton_HQ1"))
        grid = self.first_grid()
        if grid and self.click_row(grid) is not None:
            time.sleep(1)
            self.shot("quotes-row")
        self.page("funds", self.tool_or_menu("Button_Tool_HQ_3", "dxBar_1", "mButton_HQ2"))
        self.page("kline", self.tool_or_menu("Button_Tool_JS_1", "dxBar_2", "mButton_JS1"))
        self.crosshair()
        self.periods(quick=True)
        self.guarded("keyboard wizard", self.wizard)
        self.guarded("kline ticks after a hidden page", lambda: self.ticks_after_a_hidden_page(
            self.tool_or_menu("Button_Tool_JS_1", "dxBar_2", "mButton_JS1"),
            self.tool_or_menu("Button_Tool_HQ_2", "dxBar_1", "mButton_HQ1"), "kline"))
        self.page("intraday", self.tool_or_menu("Button_Tool_JS_4", "dxBar_2", "mButton_JS4"))
        self.page("sectors", self.tool_or_menu("Button_Tool_JS_5", "dxBar_2", "mButton_JS5"))
        self.sector_drill()
        self.page("themes", self.tool_or_menu("Button_Tool_RD_1", "dxBar_3", "mButton_RD1"))
        self.page("panorama", self.tool_or_menu("Button_Tool_RD_2", "dxBar_3", "mButton_RD2"))
        self.panorama_drill()
        self.page("positions", self.positions_opener())
        grid = self.first_grid()
        if grid and self.click_row(grid) is not None:
            time.sleep(1)
            self.shot("positions-row")
        for i, label in enumerate(("combo-panorama", "combo-trend", "combo-follow", "combo-standard"), start=2):
            self.page(label, self.tool_or_menu(f"Button_Tool_YM_{i}", "dxBar_4", f"mButton_YM{i - 1}"))
        self.guarded("side help", self.side_help)
        self.grid_scrolls()
        self.tip_checks()
        self.tips_in_motion()
        self.price_tags()

    def full_page(self, label, opener):
        self.page(label, opener)
        if label == "quotes" or label == "positions":
            grid = self.first_grid()
            if grid and self.click_row(grid) is not None:
                time.sleep(1)
                self.shot(f"{label}-row")
        elif label == "kline":
            self.crosshair()
            self.periods(quick=False)
            self.wizard()
            self.guarded("kline ticks after a hidden page", lambda: self.ticks_after_a_hidden_page(
                self.tool_or_menu("Button_Tool_JS_1", "dxBar_2", "mButton_JS1"),
                self.tool_or_menu("Button_Tool_HQ_2", "dxBar_1", "mButton_HQ1"), "kline"))
        elif label == "sectors":
            self.sector_drill()
        elif label == "panorama":
            self.panorama_drill()
        self.close_extra_windows()
        self.idle_cpu(label, self.args.idle_seconds)

    def back_to_landing(self):
        self.close_extra_windows()
        self.tool_or_menu("Button_Tool_JS_1", "dxBar_2", "mButton_JS1")()
        time.sleep(2)

    def crosshair(self):
        chart = self.ask("rect Chart_M")
        if not chart.get("visible"):
            log("no K-line chart on screen for the crosshair")
            return
        self.click_at(*self.at(chart, 2 / 3, 0.5), double=True)
        time.sleep(0.8)
        self.xdo("mousemove", *map(str, self.at(chart, 0.5, 1 / 3)))
        time.sleep(0.6)
        self.shot("kline-crosshair")
        self.key("Escape")

    def periods(self, quick):
        names = [f"Button_Type{i}" for i in range(1, 9)]
        if quick:
            names = ["Button_Type4", "Button_Type8"]
        times = {}
        for name in names:
            r = self.ask(f"rect {name}")
            if not r.get("visible"):
                continue
            t0 = mono_ms()
            self.click_at(*self.centre(r))
            ms = self.settle("PageViewer_Main", t0, quiet_ms=400)
            times[r.get("text") or name] = round(ms) if ms is not None else None
            if self.first_paint("PageViewer_Main", t0) is None:
                self.failures.append(f"period {name} did not repaint within {PAGE_LIMIT_MS // 1000} s")
        self.figures["period_switch_ms"] = times
        log(f"period switches: {times}")
        self.shot("kline-periods")

    def wizard(self):
        """Changes the contract by typing its code: the keyboard wizard opens with the typed text,
        Enter takes the row it shows as chosen, and the K-line is drawn on that contract. A step
        whose contract did not change fails (its figures would time a repaint of the old one)."""
        chart = self.visible("Chart_M")
        self.xdo("mousemove", *map(str, self.centre(chart)))
        code0 = self.prop(self.KLINE, "vtCode")
        drawn0 = self.prop(self.KLINE, "vtDrawnCode")
        # A product's code and the year of the contract on show ("ag27"): its first letter finds
        # many rows, the next ones narrow them to a few, as a trader types.
        year = re.search(r"\d{2}(?=\d{2}$)", str(code0 or ""))
        typed = ("cu" if str(code0 or "").lower().startswith("ag") else "ag") + (year.group(0) if year else "")
        self.type_text(typed)
        self.visible("Frm_JPJL", timeout_s=5)
        chosen = self.wizard_chosen(typed)
        self.shot("kline-wizard")
        self.views()
        t0 = mono_ms()
        self.key("Return")
        self.figures["contract_change_first_paint_ms"] = None
        self.figures["contract_change_ms"] = None
        try:
            code = self.wait_for("the K-line on the new contract",
                                 lambda: (c := self.prop(self.KLINE, "vtCode")) not in (None, code0) and c,
                                 timeout_s=10, poll_s=0.02)
        except TourFailure:
            self.check("contract change", "failed",
                       why=f"the K-line stayed on {code0} after Enter in the keyboard wizard (search {typed!r})")
            self.close_extra_windows()
            return
        if chosen is not None:
            self.check("wizard pick", "ok" if code == chosen else "failed",
                       why=None if code == chosen else f"Enter opened {code}, the list showed {chosen} as chosen")
        # The first paint of the new contract: the K-line's first repaint after its series were
        # first drawn from the new contract's pass (vtCodeDrawnMs, the terminal's monotonic clock),
        # else its first repaint after it reports the new code. A repaint after the script saw
        # the change would miss the first one when it came sooner.
        since = mono_ms()
        if drawn0 is not None:
            try:
                self.wait_for("the K-line drawn on the new contract",
                              lambda: self.prop(self.KLINE, "vtDrawnCode") not in (None, drawn0), timeout_s=10, poll_s=0.02)
                since = max(t0, float(self.prop(self.KLINE, "vtCodeDrawnMs") or mono_ms()))
            except TourFailure:
                self.check("contract change", "failed", why=f"the K-line was not drawn on {code} within 10 s")
                return
        self.check("contract change", "ok")
        first, _ = self.views_first_paint(since, names={"Frm_KX_M"})
        self.figures["contract_change_first_paint_ms"] = round(first + since - t0) if first is not None else None
        ms = self.settle("PageViewer_Main", t0)
        self.figures["contract_change_ms"] = round(ms) if ms is not None else None
        log(f"contract change to {code}: first paint {self.figures['contract_change_first_paint_ms']} ms, quiet {ms}")
        self.shot("kline-contract")

    def kline_wizard(self):
        self.page("kline", self.tool_or_menu("Button_Tool_JS_1", "dxBar_2", "mButton_JS1"))
        self.wizard()

    def wizard_chosen(self, typed):
        """The code of the row the keyboard wizard shows as chosen, after its search reads what was
        typed, in the order typed; None (with a failed check) when it does not, or when the chosen
        row lies outside the list."""
        try:
            self.wait_for("the typed text in the wizard's search",
                          lambda: self.prop(["Edit_JL"], "text") == typed, timeout_s=5)
        except TourFailure:
            self.check("wizard search", "failed",
                       why=f"the search reads {self.prop(['Edit_JL'], 'text')!r} after typing {typed!r}")
            return None
        time.sleep(0.3)
        row = self.ask("cell cxGrid_JPJL 0 1").get("current", -1)
        if row < 0:
            self.check("wizard search", "failed", why=f"no row shown as chosen for {typed!r}")
            return None
        cell = self.ask(f"cell cxGrid_JPJL {row} 1")
        grid = self.ask("rect cxGrid_JPJL")
        inside = cell.get("y", -1) >= grid["y"] and cell.get("y", 0) + cell.get("h", 0) <= grid["y"] + grid["h"]
        self.check("wizard search", "ok" if inside else "failed",
                   why=None if inside else f"the chosen row {cell.get('text')} (row {row}) lies outside the list")
        return cell.get("text") if inside else None

    def sector_drill(self, keep_open=False):
        # The ranking grid sits behind the sector page's 板块谱图 tab.
        tab = self.ask("rect scGPButton8")
        if tab.get("visible"):
            t0 = mono_ms()
            self.click_at(*self.centre(tab))
            self.settle("PageViewer_Main", t0, quiet_ms=400)
            self.shot("sectors-ranking")
        grid = self.first_grid()
        if not grid:
            log("no ranking grid on the sector page")
            return
        before = {w["name"] for w in self.windows()}
        t0 = self.click_row(grid, row=1, col=1, double=True)
        if t0 is None:
            return
        time.sleep(0.3)
        new = [w["name"] for w in self.windows() if w["name"] not in before]
        ms = self.settle(new[0] if new and new[0] else "PageViewer_Main", t0)
        self.figures["pages"].append({"page": "sector-kline", "open_ms": round(ms) if ms is not None else None})
        self.shot("sector-kline")
        self.value_checks("sector-kline")
        if not keep_open:
            self.close_extra_windows()

    def panorama_drill(self):
        kids = self.ask("children PageViewer_Main").get("children", [])
        big = [k for k in kids if k["w"] > 300 and k["h"] > 200 and k["class"] not in ("QWidget", "QFrame",
                                                                                          "QStackedWidget", "QTabWidget")]
        if not big:
            log("no panorama chart to drill into")
            return
        target = max(big, key=lambda k: k["w"] * k["h"])
        before = {w["name"] for w in self.windows()}
        t0 = mono_ms()
        self.click_at(*self.at(target, 0.25, 0.25), double=True)
        time.sleep(0.3)
        new = [w["name"] for w in self.windows() if w["name"] not in before]
        ms = self.settle(new[0] if new and new[0] else "PageViewer_Main", t0)
        self.figures["pages"].append({"page": "panorama-drill", "open_ms": round(ms) if ms is not None else None})
        self.shot("panorama-drill")
        self.close_extra_windows()
        # A second double click restores the grid.
        self.click_at(*self.at(target, 0.25, 0.25), double=True)
        time.sleep(0.5)
        self.panorama_kline()

    def panorama_kline(self, keep_open=False, cell="Chart3", shot=True):
        """Hovers a cell and clicks "K" on its tool strip: the first click opens the cell's K-line
        window (timed, shot and its values checked unless shot is False)."""
        self.panorama_tool("btnButton_Tool_4", "panorama-kline", keep_open, cell, shot)

    def panorama_tools(self):
        """Each drill-down of a panorama cell's tool strip (仓, 背, K), opened, audited and closed."""
        for button, label in (("btnButton_Tool_1", "panorama-positions"), ("btnButton_Tool_3", "panorama-divergence"),
                              ("btnButton_Tool_4", "panorama-kline")):
            self.guarded(label, lambda: self.panorama_tool(button, label))

    def panorama_cells(self):
        """The names of the panorama's cells on screen, the third first (the one the steps open by
        default), then in their order."""
        kids = self.ask("children PageViewer_Main").get("children", [])
        names = [k["name"] for k in kids if re.fullmatch(r"Chart\d+", k["name"] or "")
                 and k["class"].split("::")[-1] == "TChart" and k["w"] > 60 and k["h"] > 60]
        return sorted(set(names), key=lambda n: (n != "Chart3", int(n[len("Chart"):])))

    def panorama_cell_tool(self, button_name, cell="Chart3"):
        """Hovers a panorama cell so its tool strip shows; returns the strip's button, or None when
        the page shows no cell."""
        kids = self.ask("children PageViewer_Main").get("children", [])
        cells = [k for k in kids if k["name"] == cell and k["class"].split("::")[-1] == "TChart"
                 and k["w"] > 60 and k["h"] > 60]
        if not cells:
            log("no panorama cell to hover")
            return None
        self.xdo("mousemove", *map(str, self.at(cells[0], 0.5, 0.6)))
        time.sleep(0.4)
        return self.visible(button_name, timeout_s=5)

    def panorama_tool(self, button_name, label, keep_open=False, cell="Chart3", shot=True):
        button = self.panorama_cell_tool(button_name, cell)
        if button is None:
            return
        before = {w["name"] for w in self.windows()}
        t0 = mono_ms()
        self.click_at(*self.centre(button))
        try:
            new = self.wait_for(f"the cell's window after the first click on {button.get('text') or button_name}",
                                lambda: [w for w in self.windows() if w["name"] not in before], timeout_s=10)
        except TourFailure as e:
            self.failures.append(str(e))
            self.shot(f"{label}-failed", audit=False)
            return
        if shot:
            ms = self.settle(new[0]["name"] or "Form1", t0)
            self.figures["pages"].append({"page": label + self.theme_tag, "open_ms": round(ms) if ms is not None else None})
            self.shot(label)
            self.value_checks(label)
        if not keep_open:
            self.close_extra_windows()

    def panorama_drill_downs(self):
        self.page("panorama", self.tool_or_menu("Button_Tool_RD_2", "dxBar_3", "mButton_RD2"), shot=False)
        self.panorama_tools()
