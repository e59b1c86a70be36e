"""The floating panels in motion (step tips-in-motion, checks "motion_CHART"): the K-line's bar tip and
the legend strips over each pane of every chart kind that shows them (the K-line, the sector
K-line, a panorama cell's K window, the quote table's mini K-line, the intraday chart, the sector
and market trends), each held to its own render after what a trader does with the crosshair on:
the mouse swept up and down through the tip and sideways over the bars, the main window maximised
and restored, the period and the contract switched.

After each move, once the view has painted, the terminal renders every panel by itself into a file
(the probe's "panels"), the tour reads the panel's place from the X server's frame buffer, and the
terminal renders the panels again: every pixel of the panel's own (not under another widget or
window, nor the mouse pointer) that both renders show alike must be on screen as rendered. Its
frame, background, title and captions never change between the renders, so a chart painted over
the panel, a panel that repaints only its changed labels, or one that skips its background fails;
a value the market moved between the two renders is left out.

The comparison is tried on recorded panels with planted faults in the value checks' self-test
(`self_test`)."""
import os
import struct
import subprocess
import time

from .common import TourFailure, log, mono_ms

# The mouse pointer as the X server draws it into its frame buffer: the box right of and below
# its hot spot that the comparison leaves out, in pixels of an unscaled screen.
POINTER_BOX = 32
SETTLE_QUIET_MS = 300
SETTLE_CAP_MS = 2500


# ---------------------------------------------------------------- pictures

def read_netpbm(path):
    """A binary PPM (P6) or PGM (P5) file as (width, height, channels, rows of bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    words, at = [], 0
    while len(words) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        words.append(data[at:end])
        at = end
    at += 1  # the one blank after the maximum
    magic, w, h = words[0], int(words[1]), int(words[2])
    channels = {b"P6": 3, b"P5": 1}[magic]
    stride = w * channels
    return w, h, channels, [data[at + y * stride:at + (y + 1) * stride] for y in range(h)]


def write_ppm(path, w, rows):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, len(rows)))
        for row in rows:
            f.write(row)


class FrameBuffer:
    """The X server's screen as Xvfb keeps it in its frame-buffer file (XWD): rectangles read
    straight from the file, without asking the server (which a grab would hold)."""

    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            head = f.read(100)
        fields = struct.unpack(">25I", head)
        header_size, self.w, self.h = fields[0], fields[4], fields[5]
        self.bpp, self.stride, ncolors = fields[11], fields[12], fields[19]
        masks, little = fields[14:17], fields[7] == 0
        if self.bpp != 32:
            raise TourFailure(f"the frame buffer has {self.bpp} bits a pixel, not 32")
        # Which byte of a pixel holds red, green and blue.
        self.bytes = [(m.bit_length() - 1) // 8 if little else 3 - (m.bit_length() - 1) // 8 for m in masks]
        self.offset = header_size + 12 * ncolors

    def rect(self, x, y, w, h):
        """Rows of RGB bytes of the screen's rectangle; pixels off the screen read black."""
        rows = []
        r, g, b = self.bytes
        with open(self.path, "rb") as f:
            for yy in range(y, y + h):
                out = bytearray(3 * w)
                if 0 <= yy < self.h:
                    x0, x1 = max(0, x), min(self.w, x + w)
                    if x1 > x0:
                        f.seek(self.offset + yy * self.stride + 4 * x0)
                        raw = f.read(4 * (x1 - x0))
                        part = bytearray(3 * (x1 - x0))
                        part[0::3], part[1::3], part[2::3] = raw[r::4], raw[g::4], raw[b::4]
                        out[3 * (x0 - x):3 * (x1 - x)] = part
                rows.append(bytes(out))
        return rows


def compare_panel(screen, render, again, mask, skip=None):
    """A panel on screen against its render: rows of RGB bytes of the screen, of the render before
    the screen was read and after it, and the probe's mask rows (1: the screen must show the render
    here; 2: the panel paints nothing here; 0: not the panel's). `skip`: a box (x0, y0, x1, y1) in
    the panel's pixels left out (the mouse pointer). Returns the counts and where the differing
    pixels lie: {"compared", "differ", "unpainted", "changed", "box"}."""
    out = {"compared": 0, "differ": 0, "unpainted": 0, "changed": 0, "box": None}
    box = None
    for y, m in enumerate(mask):
        s, a, b = screen[y], render[y], again[y]
        if not m.strip(b"\0"):
            continue
        same = s == a == b
        for x, kind in enumerate(m):
            if not kind or (skip and skip[0] <= x < skip[2] and skip[1] <= y < skip[3]):
                continue
            if kind == 2:
                out["unpainted"] += 1
            elif not same and a[3 * x:3 * x + 3] != b[3 * x:3 * x + 3]:
                out["changed"] += 1  # a value the market moved between the two renders
                continue
            else:
                out["compared"] += 1
                if same or s[3 * x:3 * x + 3] == a[3 * x:3 * x + 3]:
                    continue
                out["differ"] += 1
            box = [x, y, x + 1, y + 1] if box is None else \
                [min(box[0], x), min(box[1], y), max(box[2], x + 1), max(box[3], y + 1)]
    out["box"] = box
    return out


def panel_problem(name, got):
    """What is wrong with a panel's comparison, or None."""
    parts = []
    if got["differ"]:
        parts.append(f"{got['differ']} of its {got['compared']} pixels on screen are not its render's")
    if got["unpainted"]:
        parts.append(f"it paints nothing on {got['unpainted']} of its pixels")
    if not parts:
        return None
    box = got.get("box")
    where = f" (within x {box[0]}..{box[2]}, y {box[1]}..{box[3]} of it)" if box else ""
    return f"{name}: {' and '.join(parts)}{where}"


# ---------------------------------------------------------------- the step

class Motion:
    """Every floating panel held to its own render while the crosshair, the window and the chart move."""

    def motion_charts(self):
        """(name, the view's class, floating, how its page is opened, the actions after the sweeps
        in the full tour, and in the quick one)."""
        kline = self.tool_or_menu("Button_Tool_JS_1", "dxBar_2", "mButton_JS1")
        sectors = self.tool_or_menu("Button_Tool_JS_5", "dxBar_2", "mButton_JS5")
        intraday = self.tool_or_menu("Button_Tool_JS_4", "dxBar_2", "mButton_JS4")
        quotes = self.tool_or_menu("Button_Tool_HQ_2", "dxBar_1", "mButton_HQ1")
        panorama = self.tool_or_menu("Button_Tool_RD_2", "dxBar_3", "mButton_RD2")
        return [
            ("kline", "TFrm_KX", False, lambda: self.motion_page(kline), ("maximise", "periods", "contract"),
             ("maximise", "periods", "contract")),
            ("sector_kline", "TFrm_KX_BK", False, lambda: self.motion_sector_kline(sectors), ("periods", "sector"),
             ("periods", "sector")),
            ("panorama_kline", "TFrm_KX", True, lambda: self.motion_panorama_kline(panorama), ("periods",),
             ("periods",)),
            ("mini_kline", "TFrm_K_JH", False, lambda: self.motion_page(quotes), ("row",), ("row",)),
            ("intraday", "TFrm_FS", False, lambda: self.motion_page(intraday), ("maximise", "contract"),
             ("contract",)),
            ("sector_trend", "TFrm_BK_QS", False, lambda: self.motion_page(sectors), ("sector",), ("sector",)),
            ("market_trend", "TFrm_DP_QS", False, lambda: self.motion_page(sectors), (), ()),
        ]

    def tips_in_motion(self):
        if not hasattr(self, "motion_dir"):
            self.motion_dir = os.path.join(self.out, "motion")
            os.makedirs(self.motion_dir, exist_ok=True)
        t0 = time.monotonic()
        for name, cls, floating, opener, full, quick in self.motion_charts():
            actions = quick if self.quick_motion() else full
            self.guarded(f"tips in motion {name}", lambda: self.motion_check(name, cls, floating, opener, actions))
            self.close_extra_windows()
        self.figures.setdefault("tips_in_motion_s", {})[self.theme_tag or "first"] = round(time.monotonic() - t0, 1)

    # ---------------------------------------------------------------- opening

    def motion_page(self, opener):
        opener()
        time.sleep(1.5)

    def motion_sector_kline(self, opener):
        self.motion_page(opener)
        self.motion_open_sector(1)

    def motion_open_sector(self, row):
        """The sector K-line of a row of the sector page's ranking (behind its 板块谱图 tab)."""
        tab = self.ask("rect scGPButton8")
        if tab.get("visible"):
            self.click_at(*self.centre(tab))
            time.sleep(0.8)
        if self.click_row("cxGrid_QX", row=row, col=1, double=True) is None:
            raise TourFailure("no sector row to open")
        time.sleep(2)

    def motion_panorama_kline(self, opener):
        self.motion_page(opener)
        self.panorama_kline(keep_open=True, shot=False)
        time.sleep(2)

    # ---------------------------------------------------------------- reading

    def motion_view(self, cls, floating):
        """The view of that class on screen (docked or floating): (the name the probe finds it by,
        its object name), or None."""
        shown = [v for v in self.views() if v.get("class") == cls and v.get("visible") and
                 bool(v.get("floating")) == floating]
        return (shown[-1]["name"], shown[-1]["object"]) if shown else None

    def motion_settle(self, obj, since):
        """Until the view (by its object name) has painted after `since` and stayed quiet a moment
        (a live chart may not)."""
        self.settle(obj, since, quiet_ms=SETTLE_QUIET_MS, timeout_ms=SETTLE_CAP_MS)

    def pointer(self):
        out = subprocess.run(["xdotool", "getmouselocation"], capture_output=True, text=True,
                             env={**os.environ, "DISPLAY": self.display}).stdout
        words = dict(w.split(":", 1) for w in out.split() if ":" in w)
        return int(words.get("x", -1000)), int(words.get("y", -1000))

    def frame_buffer(self):
        path = os.path.join(self.fbdir or "", "Xvfb_screen0")
        if not self.fbdir or not os.path.exists(path):
            raise TourFailure("no frame-buffer file to read the screen from")
        if getattr(self, "fb", None) is None:
            self.fb = FrameBuffer(path)
        return self.fb

    def hold_panels(self, chart_name, view, step):
        """Every panel of the view on screen against its own render, after `step`: the problems."""
        tag = f"{chart_name}-{step}{self.theme_tag}"
        prefix = os.path.join(self.motion_dir, tag)
        stack = self.stacking()
        ask = f"panels {view} {prefix}" + (f" stack={stack}" if stack else "")
        first = self.probe.ask(ask).get("panels")
        if first is None:
            raise TourFailure(f"the terminal renders no panels of {view}")
        again = []
        try:
            time.sleep(0.15)  # the repaints the render flushed reach the X server
            fb = self.frame_buffer()
            px, py = self.pointer()
            shots, windows = [], {}
            for p in first:
                if "error" in p:
                    raise TourFailure(p["error"])
                if p.get("win") and p["win"] not in windows:
                    windows[p["win"]] = self.screen_origin({"win": p["win"], "wx": 0, "wy": 0, "x": 0, "y": 0})
                wx, wy = windows.get(p.get("win"), (0, 0))
                origin = (wx + p["dx"], wy + p["dy"])
                shots.append((p, origin, fb.rect(origin[0], origin[1], p["dw"], p["dh"]),
                              read_netpbm(p["render"])[3], read_netpbm(p["mask"])[3]))
            again = self.probe.ask(ask.replace(prefix, prefix + "-again")).get("panels", [])
            # Each panel's second render by its file's name, of the same size.
            later = {(q["render"][len(prefix) + len("-again"):], q["dw"], q["dh"]): q for q in again if "render" in q}
            problems, counts = [], {}
            reach = round(POINTER_BOX * self.scale) + 2
            for p, (ox, oy), screen, render, mask in shots:
                q = later.get((p["render"][len(prefix):], p["dw"], p["dh"]))
                if q is None:
                    continue  # it moved or went between the renders: read at the next step
                skip = (px - ox - 2, py - oy - 2, px - ox + reach, py - oy + reach)
                got = compare_panel(screen, render, read_netpbm(q["render"])[3], mask, skip)
                panel = p["render"][len(prefix) + 1:-len(".ppm")]  # its name, numbered after the first of it
                counts[panel] = {k: got[k] for k in ("compared", "differ", "unpainted", "changed")}
                why = panel_problem(panel, got)
                if why:
                    problems.append(why)
                    self.keep_panel_pictures(f"{tag}-{panel}", p["dw"], screen, render, mask)
        finally:
            for p in first + again:
                for key in ("render", "mask"):
                    try:
                        os.remove(p[key])
                    except (KeyError, OSError):
                        pass
        return problems, counts

    def keep_panel_pictures(self, tag, w, screen, render, mask):
        """The screen's pixels beside the render's, and the differing ones in red, into a PNG."""
        rows = []
        for s, a, m in zip(screen, render, mask):
            diff = bytearray(3 * w)
            for x in range(w):
                if m[x] == 2 or (m[x] == 1 and s[3 * x:3 * x + 3] != a[3 * x:3 * x + 3]):
                    diff[3 * x] = 255
            rows.append(s + b"\xff\xff\xff" * 4 + a + b"\xff\xff\xff" * 4 + bytes(diff))
        ppm = os.path.join(self.motion_dir, tag + ".ppm")
        write_ppm(ppm, 3 * w + 8, rows)
        subprocess.run(["convert", ppm, os.path.join(self.out, f"motion-{tag}.png")], check=False,
                       stderr=subprocess.DEVNULL)
        os.remove(ppm)

    # ---------------------------------------------------------------- moves

    def glide(self, points, pause_s=0.015):
        """The mouse through the points in one xdotool run, a small pause at each, as a hand moves it."""
        words = []
        for x, y in points:
            words += ["mousemove", str(x), str(y), "sleep", f"{pause_s:g}"]
        if words:
            self.xdo(*words)

    def motion_check(self, name, cls, floating, opener, actions):
        check = f"motion_{name}"
        began = time.monotonic()
        opener()
        found = self.wait_for(f"a {cls} on screen", lambda: self.motion_view(cls, floating), timeout_s=15)
        view, obj = found
        chart = self.view_child(view, "Chart_M") or self.view_child(obj, "Chart_M")
        if not chart:
            self.check(check, "failed", why=f"no {cls} with a chart on screen")
            return
        steps, problems, timing = {}, [], {}

        def hold(step, since):
            t0 = mono_ms()
            self.motion_settle(obj, since)  # the paint clock knows a view by its object name
            t1 = mono_ms()
            found, counts = self.hold_panels(name, view, step)
            steps[step] = counts
            timing[step] = [round(t0 - since), round(t1 - t0), round(mono_ms() - t1)]
            problems.extend(f"after {step.replace('-', ' ')}: {p}" for p in found)
            if not counts:
                problems.append(f"after {step.replace('-', ' ')}: no panel of {view} on screen")

        # The crosshair on as a trader puts it on: a double click low in the price pane.
        t = mono_ms()
        self.click_at(*self.at(chart, 0.7, 0.8), double=True)
        time.sleep(0.6)
        hold("crosshair-on", t)
        tip = self.view_child(view, "Panel_TS") or self.view_child(obj, "Panel_TS")
        self.motion_sweeps(chart, tip, hold)
        for action in actions:
            getattr(self, f"motion_{action}")(view, obj, chart, hold)
        # Each step's milliseconds: the move, the wait for the view to paint, the renders and the comparison.
        self.check(check, "failed" if problems else "ok", why="; ".join(problems[:6]) or None,
                   problems=len(problems), steps=steps, step_ms=timing, seconds=round(time.monotonic() - began, 1))

    def quick_motion(self):
        """The quick tour's shorter round (also with --quick --only tips-in-motion)."""
        return self.mode == "quick" or self.args.quick

    def motion_sweeps(self, chart, tip, hold):
        """Straight up beside the tip (the crosshair's line runs through it), down through the tip
        itself, and sideways over the bars at the tip's height (and lower down in the full tour),
        in small steps as a hand moves the mouse; the quick tour from nearer the tip."""
        quick = self.quick_motion()
        left, top = self.at(chart, 0, 0)
        width, height = chart["w"], chart["h"]
        bottom = top + height - 12
        if tip:
            tx, ty = self.at(tip, 0, 0)
            beside = min(left + width - 10, tx + tip["w"] + 24)
            through = tx + tip["w"] // 2
            level = ty + tip["h"] // 2
            tip_bottom = ty + tip["h"]
        else:
            beside, through, level, tip_bottom = left + width // 3, left + width // 4, top + height // 4, top + height // 2
        step = max(3, round((6 if quick else 4) * self.scale))
        across = max(4, round(7 * self.scale))
        t = mono_ms()
        self.glide([(beside, y) for y in range(min(bottom, tip_bottom + 60) if quick else bottom, top + 6, -step)])
        hold("sweep-up", t)
        t = mono_ms()
        self.glide([(through, y) for y in range(top + 6, min(bottom, tip_bottom + 40), step)])
        hold("sweep-down-through", t)
        t = mono_ms()
        rows = (level,) if quick else (level, top + (3 * height) // 4)
        start = left + (width * 3) // 5 if quick else left + width - 30
        for y in rows:
            self.glide([(x, y) for x in range(max(start, beside + across), beside, -across)])
        hold("sideways", t)
        if not quick:
            t = mono_ms()
            self.glide([(beside, y) for y in range(top + 6, bottom, step)])
            hold("sweep-down", t)

    def motion_maximise(self, view, obj, chart, hold):
        """The main window maximised, the mouse moved over the chart, then restored and moved again."""
        was = self.ask("rect Form1")
        if was["w"] >= self.screen_w - 20:
            return
        for state in ("maximised", "restored"):
            t = self.click_named("Btn_Form_Max")
            time.sleep(1.0)
            hold(state, t)
            chart = self.view_child(view, "Chart_M") or self.view_child(obj, "Chart_M") or chart
            t = mono_ms()
            self.glide([self.at(chart, f, 0.45) for f in (0.62, 0.6, 0.58)], pause_s=0.1)
            hold(f"{state}-first-move", t)

    def motion_periods(self, view, obj, chart, hold):
        """Other periods with the crosshair on (its tool strip's buttons), and back."""
        kids = self.ask(f"children {view}").get("children", []) or self.ask(f"children {obj}").get("children", [])
        # The period buttons left to right, each window naming them its own way.
        row = sorted((k for k in kids if k["name"].startswith("Button_Type") and k.get("w", 0) > 0),
                     key=lambda k: (k["y"], k["x"]))
        # The quick tour: the second and the last period, then the first; the full one: every
        # period in turn, the first last.
        picked = (row[1:2] + row[-1:] if self.quick_motion() else row[1:]) + row[:1] if len(row) > 1 else []
        for button in picked:
            t = mono_ms()
            self.click_at(*self.centre(button))
            hold(f"period-{button.get('text') or button['name']}", t)

    def motion_contract(self, view, obj, chart, hold):
        """Another contract through the keyboard wizard, the crosshair on."""
        code = self.prop([view, obj], "vtCode")
        others = [c for c in ("ag2706", "cu2706", "rb2705", "ag2705", "cu2705") if c != code]
        state = self.market_state() or {}
        trading = [c for c in self.trading_codes(state) if c != code] if state else []
        target = (trading or others)[0]
        t = mono_ms()
        # Keys closer than 300 ms to the last one are taken for a held key's repeats.
        time.sleep(0.5)
        self.type_text(target)
        self.visible("Frm_JPJL", timeout_s=5)
        time.sleep(0.5)
        self.key("Return")
        try:
            self.wait_for(f"{view} on {target}", lambda: self.prop([view, obj], "vtCode") == target, timeout_s=10)
        except TourFailure:
            self.close_extra_windows()
            raise
        hold("contract", t)
        self.motion_after_switch(view, obj, chart, hold, "contract")

    def crosshair_on(self, view, obj):
        """Whether the view's crosshair is on, as it reports it (None: it does not say)."""
        for name in (view, obj):
            r = self.ask(f"prop {name} vtCrosshairBar")
            if "value" in r:
                return bool(r["value"])
        return None

    def motion_after_switch(self, view, obj, chart, hold, step):
        """After a switch, the mouse moved sideways over the new chart's bars (the crosshair put on
        again by a double click where the switch took it off)."""
        chart = self.view_child(view, "Chart_M") or self.view_child(obj, "Chart_M") or chart
        t = mono_ms()
        if self.crosshair_on(view, obj) is False:
            self.click_at(*self.at(chart, 0.7, 0.8), double=True)
            time.sleep(0.6)
        self.glide([self.at(chart, f / 100, 0.3) for f in range(80, 40, -3)])
        hold(f"{step}-move", t)

    def motion_sector(self, view, obj, chart, hold):
        """Another sector with the crosshair on: a row of the ranking clicked (the sector trend) or
        opened (the sector K-line, which takes the page again)."""
        code = self.prop([view, obj], "vtCode")
        kline = "KX_BK" in view or "KX_BK" in obj
        if kline:
            self.tool_or_menu("Button_Tool_JS_5", "dxBar_2", "mButton_JS5")()
            time.sleep(1.5)
        rows = self.ranking_rows()  # the 板块谱图 tab's ranking, brought up
        t = mono_ms()
        for sector in [s for s in rows if s != code][:3]:
            if self.click_row("cxGrid_QX", row=rows[sector], col=1, double=kline) is None:
                continue
            try:
                self.wait_for("another sector", lambda: self.prop([view, obj], "vtCode") not in (None, code), timeout_s=8)
                break
            except TourFailure:
                continue
        if kline:
            time.sleep(1)
        hold("sector", t)
        self.motion_after_switch(view, obj, chart, hold, "sector")

    def motion_row(self, view, obj, chart, hold):
        """Another row of the quote table clicked, the mini K-line's crosshair on."""
        code = self.prop([view, obj], "vtCode")
        grid = self.first_grid()
        t = mono_ms()
        for row in (4, 5, 6):
            if grid and self.click_row(grid, row=row, col=1) is not None:
                try:
                    self.wait_for("the mini K-line on another contract",
                                  lambda: self.prop([view, obj], "vtCode") not in (None, code), timeout_s=8)
                    break
                except TourFailure:
                    continue
        hold("row", t)
        self.motion_after_switch(view, obj, chart, hold, "row")


# ---------------------------------------------------------------- the self-test

def self_test():
    """The comparison over recorded panels, planted faults among them: the number of cases decided
    otherwise than they should be, and the number of cases. A tip of 40 x 30 pixels over a chart:
    its frame, its background, a caption and a value; the chart's candles and a dotted grid line
    behind it."""
    w, h = 40, 30
    ground, frame, ink, value_ink = b"\x00\x00\x00", b"\x80\x80\x80", b"\xc0\xc0\xc0", b"\xff\x40\x40"
    caption, value = (3, 8, 6, 12), (20, 37, 6, 12)  # x0, x1, y0, y1
    band = (20, 37, 16, 22)                            # a second value row

    def inside(box, x, y):
        return box[0] <= x < box[1] and box[2] <= y < box[3]

    def tip(digit=0):
        """The panel's render; `digit` moves a stroke of the value, as another value draws."""
        rows = []
        for y in range(h):
            row = bytearray()
            for x in range(w):
                if x in (0, w - 1) or y in (0, h - 1):
                    row += frame
                elif inside(caption, x, y) and (x + y) % 2:
                    row += ink
                elif (inside(value, x, y) or inside(band, x, y)) and (x + digit) % 3 == 0:
                    row += value_ink
                else:
                    row += ground
            rows.append(bytes(row))
        return rows

    def chart():
        rows = []
        for y in range(h):
            row = bytearray()
            for x in range(w):
                if x % 7 in (2, 3) and 5 + x % 5 <= y <= 20 + x % 4:
                    row += b"\x20\xc0\x60" if x % 2 else b"\xe0\x30\x30"
                elif y == 14 and x % 3 == 0:
                    row += b"\x60\x60\x60"
                else:
                    row += ground
            rows.append(bytes(row))
        return rows

    def mix(top, under, keep):
        """The screen where `keep(x, y, pixel)` shows the panel's pixel, else the chart's."""
        return [bytes(b"".join(top[y][3 * x:3 * x + 3] if keep(x, y, top[y][3 * x:3 * x + 3]) else
                               under[y][3 * x:3 * x + 3] for x in range(w))) for y in range(h)]

    whole = [bytes([1] * w)] * h
    render, moved, behind = tip(), tip(1), chart()
    shown = lambda x, y, px: True
    cases = [
        ("the tip on screen as rendered", render, render, render, whole, None, True),
        ("a value the market moved between the renders, the screen showing either", moved, render, moved, whole,
         None, True),
        ("the mouse pointer over the tip", mix(render, behind, lambda x, y, px: not (10 <= x < 20 and 10 <= y < 20)),
         render, render, whole, (8, 8, 22, 22), True),
        ("a tag stacked over the tip's corner, not the tip's pixels",
         mix(render, behind, lambda x, y, px: x < 30 or y < 20), render, render,
         [bytes([1] * 30 + [0] * 10) if y >= 20 else bytes([1] * w) for y in range(h)], None, True),
        ("a planted panel that skips its background: the chart shows through it",
         mix(render, behind, lambda x, y, px: px != ground), render, render, whole, None, False),
        ("a planted chart painted over the tip, only the changed value labels repainted",
         mix(moved, behind, lambda x, y, px: inside(value, x, y)), render, moved, whole, None, False),
        ("a planted band of the chart's repaint across one row of the tip",
         mix(render, behind, lambda x, y, px: not inside(band, x, y)), render, render, whole, None, False),
        ("a planted tip left on its frame and captions alone, its values gone",
         mix(render, [ground * w] * h, lambda x, y, px: not (inside(value, x, y) or inside(band, x, y))),
         render, render, whole, None, False),
        ("a planted panel that paints nothing on part of itself", render, render, render,
         [bytes([2] * 5 + [1] * (w - 5))] * h, None, False),
    ]
    failed = 0
    for name, screen, first, again, mask, skip, passes in cases:
        got = compare_panel(screen, first, again, mask, skip)
        if (panel_problem("tip", got) is None) != passes:
            failed += 1
            print(f"tour self-test: {name}: expected {'pass' if passes else 'a failure'}, got {got}")
    return failed, len(cases)
