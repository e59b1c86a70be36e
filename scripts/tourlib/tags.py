"""The crosshair's price tag at the price axis read off the screen (step price-tags, checks
"price_tag_CHART"): on the sector K-line of 热点题材's 板块实时 (a sector of three digits and
decimals and one of five digits) and on the K-line page, the crosshair put on by a double click
and the mouse moved to a few heights over the price pane, away from the tip; at each, the tag's
place and text come from the probe and its pixels from the X server's frame buffer. The tag
must lie inside its pane, and its text must end before its right edge: a text cut at the tag's
edge, or a tag whose right part something else covers, leaves other than the tag's background in
its last column. The offscreen view tests measure the tag with the fonts they have; this reads
what the window manager's screen shows with the terminal's real fonts.

The pixel test is tried on recorded tags with planted faults in the value checks' self-test
(`self_test`)."""
import time

from .common import TourFailure, log

INK_STEP = 48  # a channel this far from the background is the text's (antialiased edges included)
HEIGHTS = (0.15, 0.5, 0.85)  # where the mouse stands over the price pane's plot, in parts of its height
PLOT_TOP, PLOT_FOOT = 32, 20  # the legend strip and margin above the plot, the margin below (unscaled)
AXIS_ROOM = 100              # and how far left of the pane's right edge (unscaled pixels): the
                             # mouse pointer, drawn right of and below its hot spot, stays off the tag


def ink_columns(rows):
    """The columns of a tag's pixels (rows of RGB bytes) that hold something besides its
    background, the colour most of its pixels have."""
    counts = {}
    for row in rows:
        for x in range(0, len(row), 3):
            px = row[x:x + 3]
            counts[px] = counts.get(px, 0) + 1
    if not counts:
        return set()
    ground = max(counts, key=counts.get)
    cols = set()
    for row in rows:
        for x in range(0, len(row), 3):
            if max(abs(a - b) for a, b in zip(row[x:x + 3], ground)) > INK_STEP:
                cols.add(x // 3)
    return cols


def tag_problem(rows, tag, pane):
    """What is wrong with a price tag on screen, or None: `rows` its pixels, `tag` and `pane` the
    probe's rectangles of the tag and of the pane it stands on, in screen pixels."""
    if not rows or not rows[0]:
        return "the tag has no pixels"
    right, bottom = tag["x"] + tag["w"], tag["y"] + tag["h"]
    if tag["x"] < pane["x"] or right > pane["x"] + pane["w"] or tag["y"] < pane["y"] or bottom > pane["y"] + pane["h"]:
        return f"the tag ({tag['x']},{tag['y']} {tag['w']}x{tag['h']}) runs out of its pane " \
               f"({pane['x']},{pane['y']} {pane['w']}x{pane['h']})"
    cols = ink_columns(rows)
    w = len(rows[0]) // 3
    if not cols:
        return "the tag shows no text"
    if w - 1 in cols:
        return f"its text reaches the tag's right edge (ink in columns {min(cols)}..{max(cols)} of {w}): cut or covered"
    if 0 in cols:
        return f"its text starts at the tag's left edge (ink in columns {min(cols)}..{max(cols)} of {w})"
    return None


class Tags:
    """The crosshair's price tag of the K-lines, whole on screen."""

    def price_tags(self):
        self.guarded("price tags of the sector K-line", self.sector_price_tags)
        self.guarded("price tag of the K-line", self.kline_price_tag)

    def sector_price_tags(self):
        # 热点题材, the sector table's rows by their last price: a three-digit sector and a five-digit one.
        self.tool_or_menu("Button_Tool_RD_1", "dxBar_3", "mButton_RD1")()
        time.sleep(2)
        self.tab_opener("PageControl_BK", 0)()
        time.sleep(1)
        picked = {}
        for row in range(12):
            c = self.ask(f"cell cxGrid_BK {row} 3")
            if c.get("none") or "x" not in c:
                break
            digits = str(c.get("text", "")).split(".")[0].strip()
            if digits.isdigit() and len(digits) in (3, 5) and len(digits) not in picked:
                picked[len(digits)] = row
        if not picked:
            self.check("price_tag_sector_kline", "unavailable", why="no sector of three or five digits in the table")
            return
        for digits, row in sorted(picked.items()):
            self.tab_opener("PageControl_BK", 0)()
            time.sleep(1)
            self.click_row("cxGrid_BK", row, 1, double=True)
            time.sleep(3)
            self.tag_check(f"price_tag_sector_kline_{digits}", "Frm_KX_BK_TC")
        # The page as it was: its sector table in front.
        self.tab_opener("PageControl_BK", 0)()

    def kline_price_tag(self):
        self.tool_or_menu("Button_Tool_JS_1", "dxBar_2", "mButton_JS1")()
        view = self.wait_for("the K-line on screen", lambda: self.tip_view("TFrm_KX", False), timeout_s=15)
        self.tag_check("price_tag_kline", view)

    def tag_check(self, check, view):
        chart = self.view_child(view, "Chart_M")
        if not chart:
            self.check(check, "failed", why=f"no price pane of {view} on screen")
            return
        code = self.prop([view], "vtCode")
        # Inside the plot, left of the price axis's labels, and never over the tip (the mouse over
        # the tip moves no crosshair).
        x = chart["x"] + chart["w"] - round(AXIS_ROOM * self.scale)
        if self.prop([view], "vtCrosshairIndex") in (None, -1):
            self.click_at(x, chart["y"] + chart["h"] // 2, double=True)
            time.sleep(0.8)
        fb = self.frame_buffer()
        problems, seen = [], []
        off_at = (x, chart["y"] + chart["h"] // 2)
        for fy in HEIGHTS:
            # Inside the plot: above it the crosshair's line, and the tag with it, stop at its top.
            top, foot = round(PLOT_TOP * self.scale), round(PLOT_FOOT * self.scale)
            y = chart["y"] + top + round(max(0, chart["h"] - top - foot) * fy)
            tip = self.view_child(view, "Panel_TS")  # as wide as its values: read at each move
            if tip and tip["x"] <= x < tip["x"] + tip["w"] and tip["y"] <= y < tip["y"] + tip["h"]:
                continue
            # The horizontal line keeps its price when a new bar fits the axes again, and the tag
            # goes with it: a refit between the move and the read leaves both a few pixels off the
            # mouse. A fresh move must then bring the tag to it; a tag that never follows fails.
            for attempt in range(3):
                my = y + attempt % 2
                off_at = (x, my)
                self.xdo("mousemove", str(x), str(my))
                time.sleep(1.0 if attempt == 0 else 0.3)
                kids = self.ask(f"children {view}").get("children", [])
                tags = [k for k in kids if k["name"] == "Label_Y" and k.get("visible") and k.get("w", 0) > 0]
                if not tags or my - tags[0]["h"] - 1 <= tags[0]["y"] <= my + 1:
                    break
            y = my
            panes = [k for k in kids if k["name"] == "Chart_M" and k.get("w", 0) > 0]
            if not tags or not panes:
                problems.append(f"mouse at {fy:.0%} of the pane: no price tag on screen")
                continue
            tag, pane = tags[0], max(panes, key=lambda k: k["w"] * k["h"])
            rows = fb.rect(tag["x"], tag["y"], tag["w"], tag["h"])
            problem = tag_problem(rows, tag, pane)
            if not problem and not y - tag["h"] - 1 <= tag["y"] <= y + 1:
                problem = f"the tag stands at {tag['y']}, the mouse at {y}"
            seen.append({"text": tag.get("text"), "x": tag["x"], "y": tag["y"], "w": tag["w"], "mouse_y": y,
                         "ink": sorted(ink_columns(rows))[-1:]})
            if problem:
                problems.append(f"{tag.get('text')!r} at {fy:.0%}: {problem}")
        self.shot(check, audit=False)
        # The crosshair off again, so the pages after it start as usual.
        self.click_at(*off_at, double=True)
        time.sleep(0.5)
        result = "failed" if problems else "ok" if seen else "unavailable"
        why = "; ".join(problems) or (None if seen else "the tip covers every place the mouse was to stand")
        self.check(check, result, why=why, code=code, tags=seen)
        log(f"{check} on {code}: {'ok' if not problems else problems}")


def self_test():
    """The pixel test over recorded tags, planted faults among them: the number of cases decided
    otherwise than they should be, and the number of cases. A tag of 44 x 15 pixels, its text's
    strokes in columns 1..41 as "807.93" stands in it, on the pane at its right edge."""
    w, h = 44, 15
    ground, ink, axis = b"\x30\x30\x30", b"\xd0\xd0\xd0", b"\x90\x20\x20"

    def tag(last_ink=41, cover_from=None):
        rows = []
        for y in range(h):
            row = bytearray()
            for x in range(w):
                if cover_from is not None and x >= cover_from:
                    row += axis if y % 2 else b"\x00\x00\x00"
                elif 3 <= y <= 11 and 1 <= x <= last_ink and x % 7 in (1, 2, 5):
                    row += ink
                else:
                    row += ground
            rows.append(bytes(row))
        return rows

    pane = {"x": 500, "y": 100, "w": 400, "h": 200}
    at = {"x": 856, "y": 150, "w": w, "h": h}
    cases = [
        ("the whole text with a column of background at its right", tag(), at, True),
        ("the text two columns short of the edge", tag(40), at, True),
        ("a planted text cut at the tag's right edge: half a digit lost", tag(w - 1), at, False),
        ("a planted tag whose right part another widget covers", tag(cover_from=w - 5), at, False),
        ("a planted tag standing past its pane's right edge", tag(), {**at, "x": 860}, False),
        ("a tag with no text", [ground * w] * h, at, False),
    ]
    failed = 0
    for name, rows, rect, passes in cases:
        got = tag_problem(rows, rect, pane)
        if (got is None) != passes:
            failed += 1
            print(f"tour self-test: {name}: expected {'pass' if passes else 'a failure'}, got {got}")
    return failed, len(cases)
