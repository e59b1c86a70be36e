"""Checks of what a user meets, each an entry in figures.json's "checks" (ok, failed, or
unavailable while a view does not report the state read): the sorted quote table's click, the
daily bar against the quote block, the crosshair's keys, the watch assistant's rows and its
综合分析 pop-up, every grid scrolled by keys. Views report their state as properties, read with the
probe."""
import os
import time

from .common import TourFailure, log


class Checks:
    """The checks and the views' state they read."""

    def check(self, name, result, **details):
        """One check's outcome in figures.json: ok, failed (also in the failure list) or unavailable
        (the view does not report what the check reads yet)."""
        entry = {"result": result, **{k: v for k, v in details.items() if v is not None}}
        self.figures["checks"][name + self.theme_tag] = entry
        log(f"check {name}: {result}" + (f" ({details['why']})" if details.get("why") else ""))
        if result == "failed":
            self.failures.append(f"check {name}: {details.get('why') or 'failed'}")

    KLINE = ["Frm_KX_M", "Frm_KX"]

    QUOTES = ["Frm_BB_M", "Frm_BB"]

    def selected_quote(self, grid):
        """The quote table's selected contract: as the view reports it, else its grid's current row."""
        code = self.prop(self.QUOTES, "vtSelectedCode")
        if code is not None:
            return code, "vtSelectedCode"
        current = self.ask(f"cell {grid} 0 1").get("current", -1)
        if current is None or current < 0:
            return None, "grid"
        return self.ask(f"cell {grid} {current} 1").get("key"), "grid"

    def quote_sort_click(self):
        """The quote table sorted by a live column (a click on 涨幅), then a click aimed at a row:
        the contract opened is the one under the mouse at the click, and it stays selected while
        the live sort moves the rows."""
        self.page("quotes-sorted", self.tool_or_menu("Button_Tool_HQ_2", "dxBar_1", "mButton_HQ1"), shot=False)
        grid = "cxGrid_BJ"
        head = self.ask(f"header {grid} 涨幅")
        if head.get("none") or "x" not in head:
            self.check("quote_sort_click", "failed", why="no 涨幅 header on the quote table")
            return
        self.click_at(*self.centre(head))
        time.sleep(1)
        after = self.ask(f"header {grid} 涨幅")
        sorted_by = after.get("sort_shown") and after.get("sort_section") == after.get("section")
        self.shot("quotes-sorted")
        # The row under the mouse: read just before and just after the click; a live re-sort in
        # between makes the aim unknown, and the click is tried again on another row.
        aimed = None
        for attempt, row in enumerate((3, 5, 7, 4, 6)):
            c = self.ask(f"cell {grid} {row} 1")
            if "x" not in c:
                break
            self.xdo("mousemove", *map(str, self.centre(c)))
            time.sleep(0.05)
            key0 = self.ask(f"cell {grid} {row} 1").get("key")
            self.xdo("click", "1")
            key1 = self.ask(f"cell {grid} {row} 1").get("key")
            if key0 and key0 == key1:
                aimed = key0
                break
            time.sleep(0.5)
        if aimed is None:
            self.check("quote_sort_click", "failed", why="no row stayed under the mouse for a click", sorted=sorted_by)
            return
        time.sleep(1)
        selected, source = self.selected_quote(grid)
        # A click opens the contract in the table's own small K-line (the main window's current
        # contract changes only with a double click elsewhere).
        current = self.prop(["Frm_K_JH"], "vtCode")
        # The live sort goes on: the selection must follow the contract, not the row.
        seen = []
        for _ in range(6):
            time.sleep(1)
            seen.append(self.selected_quote(grid)[0])
        self.shot("quotes-sorted-selected")
        problems = []
        if not sorted_by:
            problems.append("the 涨幅 header click did not sort by it")
        opened = current if current is not None else selected
        if opened is not None and opened.strip() != aimed.strip():
            problems.append(f"clicked {aimed}, opened {opened}")
        if any(code is not None and code.strip() != aimed.strip() for code in seen):
            problems.append(f"the selection moved while the table re-sorted: {seen}")
        self.check("quote_sort_click", "failed" if problems else "ok", why="; ".join(problems) or None,
                   aimed=aimed, selected=selected, selected_from=source, current=current, later=seen,
                   sort=after)

    def daily_bar_vs_quote(self):
        """The daily K-line's newest bar against the quote block: its close is the last price."""
        self.tool_or_menu("Button_Tool_JS_1", "dxBar_2", "mButton_JS1")()
        button = self.visible("Button_Type8", timeout_s=10)
        self.click_at(*self.centre(button))
        time.sleep(2)
        close = self.prop(self.KLINE, "vtLastBarClose")
        price = self.prop(self.KLINE, "vtQuotePrice")
        code = self.prop(self.KLINE, "vtCode")
        self.shot("kline-daily")
        if close is None or price is None:
            self.check("daily_bar_vs_quote", "unavailable", why="no vtLastBarClose/vtQuotePrice", close=close,
                       price=price)
            return
        ok = abs(float(close) - float(price)) <= 1e-6 * max(1.0, abs(float(price)))
        self.check("daily_bar_vs_quote", "ok" if ok else "failed",
                   why=None if ok else f"newest daily close {close}, quote {price}", close=close, price=price,
                   code=code)

    def crosshair_state(self):
        return {"index": self.prop(self.KLINE, "vtCrosshairIndex"), "tag": self.prop(self.KLINE, "vtCrosshairTag"),
                "panel": self.prop(self.KLINE, "vtPanelIndex"), "code": self.prop(self.KLINE, "vtCode")}

    def crosshair_keys(self, when):
        """With the crosshair on, Left and Right move its line, its time tag and the data panel
        together, one bar a key."""
        chart = self.visible("Chart_M")
        self.click_at(*self.at(chart, 2 / 3, 0.5), double=True)
        time.sleep(0.8)
        states = [self.crosshair_state()]
        for key in ("Left", "Left", "Right"):
            self.key(key)
            time.sleep(0.4)
            states.append(self.crosshair_state())
        self.shot(f"kline-crosshair-keys-{when}")
        self.key("Escape")
        name = f"crosshair_keys_{when}"
        if states[0]["index"] is None:
            self.check(name, "unavailable", why="no vtCrosshairIndex", states=states)
            return
        problems = []
        if states[0]["index"] < 0:
            problems.append("the crosshair did not come on")
        for prev, cur, step in zip(states, states[1:], (-1, -1, 1)):
            if prev["index"] is not None and cur["index"] is not None and prev["index"] >= 0 \
                    and cur["index"] != prev["index"] + step:
                problems.append(f"index {prev['index']} -> {cur['index']} for a step of {step}")
            if cur["panel"] is not None and cur["panel"] != cur["index"]:
                problems.append(f"data panel at {cur['panel']}, crosshair at {cur['index']}")
            if cur["tag"] is not None and prev["tag"] is not None and cur["index"] != prev["index"] \
                    and cur["tag"] == prev["tag"]:
                problems.append(f"time tag stayed {cur['tag']!r} while the line moved")
        self.check(name, "failed" if problems else "ok", why="; ".join(problems) or None, states=states)

    def crosshair_checks(self):
        """The crosshair's keys on the K-line page, after a contract switch from the side panel,
        and after one through the keyboard wizard."""
        self.tool_or_menu("Button_Tool_JS_1", "dxBar_2", "mButton_JS1")()
        time.sleep(1)
        self.crosshair_keys("before")
        before = self.prop(self.KLINE, "vtCode")
        t0 = self.click_row("cxGrid_PZ", row=4, col=0, double=True)
        if t0 is not None:
            time.sleep(2)
            self.crosshair_keys("after-side-switch")
        # The keys go to the chart: a click on it takes the focus from the side panel.
        chart = self.visible("Chart_M")
        self.click_at(*self.at(chart, 0.5, 0.5))
        time.sleep(0.3)
        self.key("Escape")
        time.sleep(0.5)  # keys closer than 300 ms to the last one are taken for a held key's repeats
        self.type_text("rb")
        self.visible("Frm_JPJL", timeout_s=5)
        time.sleep(0.5)
        self.key("Return")
        time.sleep(2)
        self.crosshair_keys("after-wizard")
        self.figures["checks"]["crosshair_codes"] = {"before": before, "after": self.prop(self.KLINE, "vtCode")}

    def first_alert_cell(self):
        """The watch assistant's first alert cell, once there is one. Alerts come with the live
        market: a little while after the assistant opens at the latest."""
        end = time.monotonic() + 15
        cell = self.ask("cell cxGrid_MN 0 2")
        while not cell.get("none") and not cell.get("rows") and time.monotonic() < end:
            time.sleep(0.5)
            cell = self.ask("cell cxGrid_MN 0 2")
        return cell

    def watch_assistant_rows(self):
        """A click on an alert row marks it; a double click shows its contract. What the assistant
        and the main window report goes to the checks."""
        self.open_watch_assistant()
        cell = self.first_alert_cell()
        if cell.get("none") or not cell.get("rows"):
            self.check("watch_assistant_rows", "unavailable", why="no alert rows")
            self.shot("watch-assistant")
            self.close_extra_windows()
            return
        # A row on screen next to the focused newest one: with many alerts the grid has scrolled
        # to them, and a row scrolled out of view has no place to click.
        grid = self.ask("rect cxGrid_MN")
        row = 0
        for candidate in range(cell["rows"] - 2, -1, -1):
            c = self.ask(f"cell cxGrid_MN {candidate} 2")
            if "y" in c and "y" in grid and grid["y"] + 20 <= c["y"] and c["y"] + c["h"] <= grid["y"] + grid["h"]:
                row = candidate
                break
        cell = self.ask(f"cell cxGrid_MN {row} 2")
        before = {"marked": self.prop(["Frm_MN"], "vtMarkedRow"), "current": self.prop(["Form1"], "vtCurrentCode"),
                  "rows": cell.get("rows")}
        self.click_at(*self.centre(cell))
        time.sleep(1)
        clicked = {"marked": self.prop(["Frm_MN"], "vtMarkedRow"), "current": self.prop(["Form1"], "vtCurrentCode"),
                   "grid_current": self.ask(f"cell cxGrid_MN {row} 0").get("current"),
                   "rows": self.ask(f"cell cxGrid_MN {row} 2").get("rows")}
        self.shot("watch-assistant-click")
        cell = self.ask(f"cell cxGrid_MN {row} 2")
        self.click_at(*self.centre(cell), double=True)
        time.sleep(1.5)
        doubled = {"marked": self.prop(["Frm_MN"], "vtMarkedRow"), "current": self.prop(["Form1"], "vtCurrentCode"),
                   "windows": [w["name"] for w in self.windows()]}
        self.shot("watch-assistant-double-click")
        details = {"row": row, "row_text": cell.get("text"), "row_key": cell.get("key"), "before": before,
                   "after_click": clicked, "after_double_click": doubled}
        if clicked["marked"] is None:
            self.check("watch_assistant_rows", "unavailable", why="no vtMarkedRow", **details)
        else:
            ok = clicked["marked"] == row
            if not ok and (clicked["rows"] or 0) > (before["rows"] or 0):
                # Alerts that arrive put the focus on the newest row, as the assistant does at
                # every arrival: the click then shows in the contract it selected.
                ok = clicked["marked"] in (0, clicked["rows"] - 1) and clicked["current"] == cell.get("text")
            self.check("watch_assistant_rows", "ok" if ok else "failed",
                       why=None if ok else f"row {row} clicked, {clicked['marked']} marked", **details)
        self.close_extra_windows()

    def assistant_and_popup(self):
        """The watch assistant open beside the 综合分析 pop-up its alert row opens (on the quote
        page, where a click on an alert opens it): the audit looks at both."""
        self.page("quotes-assistant", self.tool_or_menu("Button_Tool_HQ_2", "dxBar_1", "mButton_HQ1"), shot=False)
        self.open_watch_assistant()
        cell = self.first_alert_cell()
        if cell.get("none") or not cell.get("rows") or "x" not in cell:
            self.check("assistant_and_popup", "unavailable", why="no alert row to open the pop-up with")
            self.close_extra_windows()
            return
        # A row on screen: with many alerts the grid has scrolled to the newest.
        grid = self.ask("rect cxGrid_MN")
        for candidate in range(cell["rows"] - 1, -1, -1):
            c = self.ask(f"cell cxGrid_MN {candidate} 2")
            if "y" in c and "y" in grid and grid["y"] + 20 <= c["y"] and c["y"] + c["h"] <= grid["y"] + grid["h"]:
                cell = c
                break
        self.click_at(*self.centre(cell))
        try:
            self.wait_for("the 综合分析 pop-up", lambda: any(w["name"] == "Frm_PopZH" or "综合分析" in (w.get("text") or "")
                                                          for w in self.windows()), timeout_s=10)
            opened = True
        except TourFailure:
            opened = False
        time.sleep(1.5)
        self.shot("assistant-and-popup")
        self.check("assistant_and_popup", "ok" if opened else "failed",
                   why=None if opened else "a click on an alert row opened no 综合分析 pop-up",
                   windows=[w["name"] for w in self.windows()])
        self.close_extra_windows()

    # The grids that scroll, on the page that shows each: the page's opener, the widget the grid
    # is sought under (the side panel's and the hot-topics page's contract grids share a name).
    # The side panel is shown beside the K-line page.
    SCROLLED_GRIDS = [
        ("quotes", ("Button_Tool_HQ_2", "dxBar_1", "mButton_HQ1"), "PageViewer_Main", "cxGrid_BJ"),
        ("funds", ("Button_Tool_HQ_3", "dxBar_1", "mButton_HQ2"), "PageViewer_Main", "cxGrid_BJ"),
        ("themes-sectors", ("Button_Tool_RD_1", "dxBar_3", "mButton_RD1"), "Frm_TC", "cxGrid_BK"),
        ("themes-contracts", ("Button_Tool_RD_1", "dxBar_3", "mButton_RD1"), "Frm_TC", "cxGrid_PZ"),
        ("positions", None, "PageViewer_Main", "cxGrid_BJ"),
        ("side", ("Button_Tool_JS_1", "dxBar_2", "mButton_JS1"), "Frm_Side", "cxGrid_PZ"),
    ]

    def grid_scrolls(self):
        """Each grid that scrolls, scrolled by keys as a trader does (a click on a row, End, a wait
        for the refreshes, Left thirty times, then a page down): the audit of the screenshot
        after each finds the grid's pixels on screen equal to a fresh paint of it (no "stale")."""
        for label, tool, owner, name in self.SCROLLED_GRIDS:
            self.guarded(f"grid scroll {label}", lambda: self.grid_scroll(label, tool, owner, name))

    def grid_scroll(self, label, tool, owner, name):
        if label == "positions":
            self.positions_opener()()
        elif tool:
            self.tool_or_menu(*tool)()
        time.sleep(2)
        kids = self.ask(f"children {owner}").get("children", [])
        grids = [k for k in kids if k["name"] == name and k.get("w", 0) > 60 and k.get("h", 0) > 60]
        check = f"grid_scroll_{label}"
        if not grids:
            self.check(check, "failed", why=f"no {name} on screen under {owner}")
            return
        # A row a little below the captions, left of the middle: a cell, not a painted mini chart.
        self.click_at(*self.at(grids[0], 0.3, 0.25))
        time.sleep(0.5)
        self.key("End")
        time.sleep(2)
        self.key(*["Left"] * 30)
        # A page down last: a key that jumps back to the first column repaints the grid whole and
        # would wipe what the sideways scrolls left.
        self.key("Next")
        path = self.shot(f"grid-scroll-{label}")
        # Back to the first row and column: later steps click rows by their place on screen.
        self.key("ctrl+Home")
        step = os.path.basename(path)[:-len(".png")]
        audit = self.figures["audit"].get(step, {})
        if audit.get("unavailable"):
            self.check(check, "unavailable", why="the terminal did not answer the audit")
            return
        stale = [f for f in audit.get("faults", []) if f.get("kind") == "stale"]
        self.check(check, "failed" if stale else "ok",
                   why="; ".join(f"{f.get('widget', '')}: {f.get('detail', '')}" for f in stale) or None)
