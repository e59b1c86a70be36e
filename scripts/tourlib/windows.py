"""The terminal's windows and dialogs: the sign-in, the main window's size, the side panel and its
menu, the watch assistant, settings, supplement, article and news, password, the floating windows
of a theme pass, the windows' stacking under the window manager, windows dragged by their title
strips, and the close."""
import os
import re
import subprocess
import time

from .common import TourFailure, log, mono_ms


def free_spot(lo, hi, covers, margin=4, least=8):
    """The middle of the widest stretch of [lo, hi) at least `margin` pixels clear of every cover
    (a, b) and of the stretch's own ends (a window's resize band); None when no stretch is `least`
    pixels wide."""
    spans, x = [], lo + margin
    for a, b in sorted(covers):
        if a - margin > x:
            spans.append((x, a - margin))
        x = max(x, b + margin)
    if hi - margin > x:
        spans.append((x, hi - margin))
    best = max(spans, key=lambda s: s[1] - s[0], default=None)
    return (best[0] + best[1]) // 2 if best and best[1] - best[0] >= least else None


def self_test():
    """Where the window steps press, over recorded title strips: the number of cases decided
    otherwise than they should be, and the number of cases."""
    # The main window's top bar at its smallest (1024 x 600): the logo, the menu, 视频教程 and 说明书,
    # then 补充数据, the user, three glyphs and the window's buttons; free between 说明书 and 补充数据.
    strip = (85, 1099)
    controls = [(85, 249), (249, 567), (567, 639), (639, 697), (771, 844), (844, 943), (943, 963), (963, 983),
                (983, 1003), (1003, 1033), (1033, 1063), (1063, 1099)]
    article = (253, 1003)  # an article window in front of it, full height
    cases = [
        ("the smallest main window's top bar: the gap between 说明书 and 补充数据", free_spot(*strip, controls),
         lambda x: 697 + 4 <= x < 771 - 4),
        ("the top bar with a window in front over that gap: no free spot", free_spot(*strip, controls + [article]),
         lambda x: x is None),
        ("the menu bar's room beside its titles, a window in front over part of it",
         free_spot(567, 749, [(600, 700)], least=16), lambda x: 700 + 4 <= x < 749 - 4),
        ("a strip whose controls leave only a sliver", free_spot(0, 100, [(0, 45), (52, 100)]), lambda x: x is None),
    ]
    failed = 0
    for name, got, right in cases:
        if not right(got):
            failed += 1
            print(f"tour self-test: {name}: got {got}")
    return failed, len(cases)


class Windows:
    """Steps through the windows and dialogs."""

    def sign_in(self):
        self.visible("Frm_Login", timeout_s=120)
        self.wait_for("the sign-in window active", lambda: any(w["name"] == "Frm_Login" and w["active"]
                                                                for w in self.windows()), timeout_s=30)
        # The window manager frames a new window a moment after the program shows it; input sent
        # before that is lost.
        time.sleep(2)
        self.type_into("Edit_UserName", "demo")
        self.type_into("Edit_Password", "demo8888")
        risk = self.visible("CheckBox_FX")
        if not risk.get("checked"):
            x, y = self.screen_origin(risk)
            self.click_at(x + 8, y + risk["h"] // 2)
        self.wait_for("the risk notice ticked", lambda: self.ask("rect CheckBox_FX").get("checked"), 5)
        self.close_notice_windows()
        self.shot("signin")
        self.click_at(*self.centre(self.visible("Edit_Password")))
        t0 = mono_ms()
        self.key("Return")
        first = self.wait_for("the main window's first paint",
                              lambda: (lambda p: p if p["first"] > t0 else None)(self.ask("painted Form1")),
                              timeout_s=120, poll_s=0.02)
        self.figures["signin_click_to_paint_ms"] = round(first["first"] - t0)
        log(f"sign-in: {self.figures['signin_click_to_paint_ms']} ms from Enter to the main window painted")
        settled = self.settle("PageViewer_Main", t0, timeout_ms=60000)
        self.figures["signin_to_landing_settled_ms"] = round(settled) if settled else None
        self.close_extra_windows()
        self.size_window()
        self.shot("landing")
        self.figures["rss_after_signin_mib"] = self.rss_mib()
        # The peak resident set so far: what the sign-in's loads held at their height.
        self.figures["peak_rss_signin_mib"] = round(self.proc_status("VmHWM") / 1024.0, 1)

    def size_window(self):
        """The main window at the size the run asks for: as it opens (nine tenths of the screen),
        maximised with its title bar's button, or shrunk to its minimum by its size grip, as a
        trader does."""
        mode = self.args.window
        opened = self.ask("rect Form1")
        ow, oh = self.own_size(opened)
        self.figures["window_opened"] = f"{ow}x{oh}"
        if mode == "max" and opened["w"] < self.screen_w - 20:
            t1 = self.click_named("Btn_Form_Max")
            self.settle("PageViewer_Main", t1)
        elif mode == "min":
            grip = self.visible("SizeBox_Form")
            x, y = self.centre(grip)
            # Dragged far up and left: the window stops at its minimum.
            self.xdo("mousemove", str(x), str(y), "mousedown", "1")
            for k in range(1, 9):
                self.xdo("mousemove", str(x - k * 120), str(y - k * 60))
                time.sleep(0.05)
            self.xdo("mouseup", "1")
            time.sleep(0.5)
            if self.ask("rect Form1")["w"] > opened["w"] - 100:
                # A window manager that gave the grip no resize: asked of it directly.
                win = opened.get("win")
                if win:
                    subprocess.run(["xdotool", "windowsize", win, str(round(1024 * self.scale)),
                                    str(round(600 * self.scale))],
                                   env={**os.environ, "DISPLAY": self.display}, check=False)
            t1 = mono_ms()
            self.settle("PageViewer_Main", t1 - 600)
        w, h = self.own_size(self.ask("rect Form1"))
        self.figures["window"] = {"mode": mode, "size": f"{w}x{h}"}
        log(f"main window {mode}: {w}x{h} (opened at {ow}x{oh})")
        if mode == "min" and (w > 1024 or h > 600):
            self.failures.append(f"the main window did not shrink to 1024x600 (it is {w}x{h})")

    def close_notice_windows(self):
        for w in self.windows():
            if w["name"] == "Frm_FXS":
                self.close_extra_windows()

    def side_panel(self):
        for mode in ("N_JH", "N_JJ", "N_FULL"):
            self.right_click_side_row()
            self.hover_action("显示模式")
            t0 = self.click_action(mode)
            self.settle("Panel_Size", t0, quiet_ms=400)
            self.shot(f"side-{mode[2:].lower()}")
        t0 = self.click_row("cxGrid_PZ", row=3, col=0, double=True) or mono_ms()
        self.settle("PageViewer_Main", t0)
        self.shot("side-double-click")
        self.close_extra_windows()
        self.side_help()

    def right_click_side_row(self):
        self.visible("cxGrid_PZ")
        cell = self.ask("cell cxGrid_PZ 2 0")
        if "x" not in cell:
            raise TourFailure("the side panel has no rows")
        self.click_at(*self.centre(cell), button=3)

    def side_help(self):
        """Opens the side panel's tutorial article from its menu and looks at the article window."""
        self.right_click_side_row()
        before = {w["name"] for w in self.windows()}
        t0 = self.click_action("N1")
        try:
            new = self.wait_for("the article window", lambda: [w for w in self.windows() if w["name"] not in before],
                                timeout_s=10)
        except TourFailure as e:
            self.failures.append(str(e))
            self.shot("side-help-failed")
            return
        self.settle(new[0]["name"] or "Form1", t0)
        self.shot("side-help-article")
        self.close_extra_windows()

    def open_watch_assistant(self):
        t0 = self.click_named("scButton_R3")
        self.visible("Frm_MN", timeout_s=10)
        self.settle("Frm_MN", t0)

    def watch_assistant_aside(self):
        """The watch assistant open while the theme changes; it opens in the screen's top-right
        corner, over the title bar's skin button, so it is dragged down by its title as a user would."""
        self.open_watch_assistant()
        skin = self.ask("rect scButton_R1")
        mn = self.ask("rect Frm_MN")
        sx, sy = self.centre(skin)
        mx, my = self.screen_origin(mn)
        if not (mx <= sx < mx + mn["w"] and my <= sy < my + mn["h"]):
            return
        title = next((k for k in self.ask("children Frm_MN").get("children", []) if k["name"] == "Panel_Title"), None)
        if not title:
            return
        x, y = self.at(title, 0.3, 0.5)
        self.xdo("mousemove", str(x), str(y), "mousedown", "1")
        for dy in (40, 120, 220, 300):
            self.xdo("mousemove", str(x), str(y + dy))
            time.sleep(0.05)
        self.xdo("mouseup", "1")
        time.sleep(0.5)

    def watch_assistant(self):
        self.open_watch_assistant()
        self.shot("watch-assistant")
        self.close_extra_windows()

    def floating_windows(self):
        """Every floating window and dialog once, audited (the theme passes after the first)."""
        self.guarded("watch assistant", self.watch_assistant)
        self.guarded("article and news", self.article_and_news)
        self.guarded("password", self.password_dialog)
        def settings():
            self.open_menu_item("dxBar_5", "dxButton_Set")
            self.visible("Frm_Set")
            self.shot("settings")
            self.close_extra_windows()
        self.guarded("settings", settings)
        def drills():
            self.page("panorama", self.tool_or_menu("Button_Tool_RD_2", "dxBar_3", "mButton_RD2"), shot=False)
            self.panorama_tools()
        self.guarded("panorama drill-downs", drills)

    def settings_dialogs(self):
        self.open_menu_item("dxBar_5", "dxButton_Set")
        self.visible("Frm_Set")
        tabs = self.ask("tab scGPPageControl1 -1").get("tabs", [])
        for i, text in enumerate(tabs):
            if not text:
                continue  # a hidden tab
            self.tab_opener("scGPPageControl1", i)()
            time.sleep(0.5)
            self.shot(f"settings-{i + 1}")
        self.close_extra_windows()
        self.open_menu_item("dxBar_5", "dxBarLargeButton9")
        time.sleep(1)
        self.shot("settings-toolbar")
        self.close_extra_windows()
        # The K-line's indicator groups, from its chart menu.
        self.tool_or_menu("Button_Tool_JS_1", "dxBar_2", "mButton_JS1")()
        chart = self.visible("Chart_M")
        self.click_at(*self.centre(chart), button=3)
        self.hover_action("N2")
        self.click_action("N3")
        time.sleep(1)
        self.shot("settings-indicator-groups")
        self.close_extra_windows()

    def supplement(self):
        self.click_named("scGPButton_BC")
        t0 = self.click_action("N3")
        time.sleep(0.5)
        end = time.monotonic() + 60
        while time.monotonic() < end and self.ask("rect Panel_Progress").get("visible"):
            time.sleep(0.2)
        self.figures["supplement_day_ms"] = round(mono_ms() - t0)
        self.shot("supplement-day")
        self.close_extra_windows()

    def article_and_news(self):
        # An article: the side panel's menu opens its help article.
        self.right_click_side_row()
        self.click_action("N1")
        self.visible("Frm_ZX_NR", timeout_s=15)
        time.sleep(1.5)
        self.shot("article")
        self.close_extra_windows()
        self.open_menu_item("dxBar_6", "dxLarButton_71")
        self.visible("Frm_Inf")
        time.sleep(1)
        self.shot("news")
        self.close_extra_windows()

    def password_dialog(self):
        """The password dialog, then its refusal of a wrong old password."""
        self.open_menu_item("dxBar_5", "mButton_PW")
        self.visible("Frm_PW")
        self.shot("password")
        before = {w["name"] for w in self.windows()}
        self.type_into("Edit_PW_Org", "wrong-pw")
        self.type_into("Edit_PW_New", "abcd1234")
        self.type_into("Edit_PW_New2", "abcd1234")
        self.click_named("Button_GXPW")
        try:
            self.wait_for("the refusal message", lambda: [w for w in self.windows() if w["name"] not in before],
                          timeout_s=5)
        except TourFailure:
            log("no message window after a wrong old password")
        self.shot("password-refused")
        self.close_extra_windows()

    # ---- stacking under the window manager --------------------------------------------------------

    def stack_order(self):
        """The X ids of the managed windows as the window manager stacks them, bottom first."""
        return [int(x, 16) for x in self.stacking().split(",") if x]

    def main_window_id(self):
        return int(next(w["win"] for w in self.windows() if w["name"] == "Form1"))

    def front_covers(self, y):
        """The stretches (x0, x1) of the screen row y that the program's windows stacked in front of
        its main window cover, frames included."""
        order = self.stack_order()
        main = self.main_window_id()
        above = set(order[order.index(main) + 1:]) if main in order else set()
        covers = []
        for w in self.windows():
            win = int(w["win"])
            if win not in above:
                continue
            x, top = self.client_origin(win)
            left, right, up, down = self.frame_extents(win) or (0, 0, 0, 0)
            if top - up <= y < top + w["h"] + down:
                covers.append((x - left, x + w["w"] + right))
        return covers

    def click_menu_bar(self):
        """A click on the main window's menu bar, as a trader brings the main window back, where no
        window in front of it covers the bar: beside its menu titles where the bar has room, else on
        a free spot of the top bar, else on a title, whose menu Escape closes, else on the product
        title at the bar's left end (which does nothing)."""
        titles = [t for t in (self.ask(f"menu dxBar_{i}") for i in range(1, 8)) if t.get("visible")]
        bar = self.ask("rect GPPanel_Menu")
        if not titles:
            raise TourFailure("the main window shows no menu bar")
        last = max(titles, key=lambda t: t["x"] + t["w"])
        lx, ly = self.screen_origin(last)
        y = ly + last["h"] // 2
        fronts = self.front_covers(y)
        bx, _ = self.screen_origin(bar) if bar.get("visible") else (0, 0)
        x = free_spot(lx + last["w"], bx + bar.get("w", 0), fronts, least=16)
        if x is None:
            strip = next((k for k in self.ask("children Form1").get("children", []) if k["name"] == "Panel_Title"), None)
            spot = self.strip_spot("Form1", strip, fronts) if strip else None
            x, y = spot if spot else (None, y)
        if x is not None:
            self.click_at(x, y)
        else:
            def clear(r):
                """A spot of the menu title r that no window in front covers; None where there is none."""
                rx, ry = self.screen_origin(r)
                x = free_spot(rx, rx + r["w"], fronts, margin=2)
                return (x, ry + r["h"] // 2) if x is not None else None
            spot = next((s for s in map(clear, titles) if s), None)
            if spot is not None:
                self.click_at(*spot)
                time.sleep(0.3)
                self.key("Escape")
            else:
                logo = self.ask("rect Btn_Form_Logo")
                lx0, ly0 = self.screen_origin(logo) if logo.get("visible") else (0, 0)
                x = free_spot(lx0, lx0 + logo.get("w", 0), fronts) if logo.get("visible") else None
                if x is None:
                    raise TourFailure("the main window's top bar is hidden behind the windows in front of it")
                self.click_at(x, ly0 + logo["h"] // 2)
        time.sleep(1.0)

    def stays_in_front(self, label, opener, name=None):
        """Opens a window with `opener`, clicks the main window's menu bar and reads the window
        manager's stacking: the window must still stand in front of the main window."""
        before = {w.get("win") for w in self.windows()}
        opener()
        new = self.wait_for(f"the {label} window", lambda: [w for w in self.windows() if w.get("win") not in before
                                                            and w["name"] != "Form1"
                                                            and (name is None or w["name"] == name)], timeout_s=15)
        window = new[-1]
        win = int(window["win"])
        # Framed and mapped by the window manager before the click.
        time.sleep(1.0)
        self.click_menu_bar()
        order = self.stack_order()
        main = self.main_window_id()
        if win not in order:
            why = f"{window['name'] or window['class']} is no longer on the screen after a click on the main window"
        elif main in order and order.index(win) < order.index(main):
            why = f"{window['name'] or window['class']} went under the main window at a click on its menu bar"
        else:
            why = None
        self.check(f"stacking_{label}", "failed" if why else "ok", why=why)
        if why:
            self.shot(f"stacking-{label}-failed", audit=False)
        return win

    def stacking_steps(self):
        """Every window the terminal opens in front of its main window stays in front of it when the
        main window is clicked; the watch assistant stays in front of the main window but not of a
        window of another program."""
        self.close_extra_windows()
        # A page beside the side panel, whose menu opens the article.
        self.page("kline", self.tool_or_menu("Button_Tool_JS_1", "dxBar_2", "mButton_JS1"), shot=False)
        menu = self.open_menu_item
        plain = (("settings", lambda: menu("dxBar_5", "dxButton_Set"), "Frm_Set"),
                 ("about", lambda: self.click_named("scButton_R2"), None),
                 ("article", lambda: (self.right_click_side_row(), self.click_action("N1")), "Frm_ZX_NR"),
                 ("news", lambda: menu("dxBar_6", "dxLarButton_71"), "Frm_Inf"),
                 ("password", lambda: menu("dxBar_5", "mButton_PW"), "Frm_PW"),
                 ("watch-assistant", lambda: self.click_named("scButton_R3"), "Frm_MN"))
        for label, opener, name in plain:
            self.guarded(f"stacking {label}", lambda: (self.stays_in_front(label, opener, name),
                                                       self.close_extra_windows()))
        self.guarded("stacking assistant and other program", self.assistant_under_other_program)
        # The keyboard wizard and the 综合分析 pop-up its pick opens, over the quote table.
        self.page("quotes", self.tool_or_menu("Button_Tool_HQ_2", "dxBar_1", "mButton_HQ1"), shot=False)

        def type_code():
            self.xdo("mousemove", *map(str, self.centre(self.visible(self.first_grid() or "PageViewer_Main"))))
            self.type_text("cu")
        self.guarded("stacking keyboard-wizard", lambda: (self.stays_in_front("keyboard-wizard", type_code, "Frm_JPJL"),
                                                          self.close_extra_windows()))

        def pick():
            type_code()
            self.visible("Frm_JPJL", timeout_s=5)
            time.sleep(0.5)
            self.key("Return")
        self.guarded("stacking popup", lambda: (self.stays_in_front("popup", pick, "Frm_PopZH"),
                                                self.close_extra_windows()))
        # The panorama cell's drill-downs.
        self.page("panorama", self.tool_or_menu("Button_Tool_RD_2", "dxBar_3", "mButton_RD2"), shot=False)
        for button, label in (("btnButton_Tool_4", "panorama-kline"), ("btnButton_Tool_3", "panorama-divergence"),
                              ("btnButton_Tool_1", "panorama-positions"), ("btnButton_Tool_2", "panorama-seats")):
            b = self.panorama_cell_tool(button)
            if b is None or not b.get("enabled", True):
                # A button that opens no window (the seats' has none yet) has nothing to stack.
                self.check(f"stacking_{label}", "unavailable", why="no window to open")
                continue

            def drill(button=button):
                self.click_at(*self.centre(self.panorama_cell_tool(button)))
            self.guarded(f"stacking {label}", lambda: (self.stays_in_front(label, drill), self.close_extra_windows()))

    # ---- moving a window by its title strip ------------------------------------------------------

    def client_origin(self, win):
        """Where the X server has the top-left of the window `win` (the program's own window, inside
        any frame the window manager put round it)."""
        info = subprocess.run(["xwininfo", "-display", self.display, "-id", str(win)], capture_output=True,
                              text=True).stdout
        return (int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1)),
                int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1)))

    def pointer(self):
        out = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True, text=True,
                             env={**os.environ, "DISPLAY": self.display}).stdout
        return int(re.search(r"X=(-?\d+)", out).group(1)), int(re.search(r"Y=(-?\d+)", out).group(1))

    def strip_spot(self, name, strip, fronts=()):
        """A spot of the title strip that presses the strip itself or its caption, clear of its
        buttons and menus and of the stretches `fronts` that windows in front of it cover: the
        middle of the widest free stretch; None where there is none."""
        sx, sy = self.screen_origin(strip)
        covers = list(fronts)
        for k in self.ask(f"children {name}").get("children", []):
            if k.get("win") != strip.get("win") or k["name"] in ("Panel_Title", "Label_Form_Title"):
                continue
            kx, ky = self.screen_origin(k)
            # The strip's own controls: inside its height (the panels that hold the strip are not).
            if kx < sx + strip["w"] and sx < kx + k["w"] and sy <= ky and ky + k["h"] <= sy + strip["h"]:
                covers.append((kx, kx + k["w"]))
        x = free_spot(sx, sx + strip["w"], covers)
        return (x, sy + strip["h"] // 2) if x is not None else None

    def title_spot(self, name, strip):
        """The spot a drag of the window `name` by its title strip starts at."""
        spot = self.strip_spot(name, strip)
        if spot is None:
            raise TourFailure(f"no free spot on the title strip of {name}")
        return spot

    def drag_by_strip(self, label, name, way=(-160, -90), steps=6, win=None):
        """Drags the window `name` (the one with the X id `win` where several share the name) by its
        title strip ("Panel_Title") as a person does, the button held over several moves, and checks
        where the X server has the window: it moved exactly as far as the pointer, held and after the
        release (a move that mixes the window manager's frame into the window's place, or one taken
        over late, leaves the window behind the pointer)."""
        if win is None:
            win = next(w for w in self.windows() if w["name"] == name)["win"]
        strip = next((k for k in self.ask(f"children {name}").get("children", [])
                      if k["name"] == "Panel_Title" and k.get("win") == win), None)
        if strip is None:
            raise TourFailure(f"{name} shows no title strip to drag")
        x, y = self.title_spot(name, strip)
        before = self.client_origin(win)
        # Along each axis the way that keeps the pointer and the whole window on the screen: this one,
        # else the other, else as far as the room on the roomier side allows (a window almost as
        # tall as a small screen). The X server stops the pointer at the screen's edge, and the
        # window with it; a corner pushed off the screen cannot be taken to resize the window.
        way = tuple(self.fitting_move(d, spot, origin, size, screen) for d, spot, origin, size, screen in
                    zip(way, (x, y), before, self.client_size(win), (self.screen_w, self.screen_h)))
        self.xdo("mousemove", str(x), str(y), "mousedown", "1")
        time.sleep(0.2)
        for k in range(1, steps + 1):
            self.xdo("mousemove", str(x + way[0] * k // steps), str(y + way[1] * k // steps))
            time.sleep(0.08)
        time.sleep(0.5)
        px, py = self.pointer()
        held = self.client_origin(win)
        self.xdo("mouseup", "1")
        time.sleep(0.5)
        after = self.client_origin(win)
        went = (px - x, py - y)
        slips = {when: (at[0] - before[0] - went[0], at[1] - before[1] - went[1])
                 for when, at in (("held", held), ("released", after))}
        why = None
        if went != tuple(way):
            why = f"the pointer went {went}, not {way}"
        elif any(slip != (0, 0) for slip in slips.values()):
            why = (f"{name} moved {after[0] - before[0]},{after[1] - before[1]} while the pointer went "
                   f"{went[0]},{went[1]} (left behind by {slips['held']} with the button held, "
                   f"{slips['released']} after the release)")
        self.check(f"drag_{label}", "failed" if why else "ok", why=why)
        if why:
            self.shot(f"drag-{label}-failed", audit=False)

    @staticmethod
    def fitting_move(d, spot, origin, size, screen):
        """A move of d along one axis, from a pointer at spot over a window at origin of that size,
        turned or shortened so that the pointer stays on the screen and the window's edges within
        it (its near edge at least 2 px in)."""
        def fits(m):
            return 0 <= spot + m < screen and origin + m >= 2 and origin + m + size <= screen
        if fits(d):
            return d
        if fits(-d):
            return -d
        back, on = origin - 2, screen - origin - size  # the room before and after the window
        room = max(back, on, 0)
        m = min(abs(d), room, spot, screen - 1 - spot)
        return -m if back > on else m

    def window_drags(self):
        """Windows dragged by their title strips under the window manager: the keyboard wizard,
        opened by typing over the quote table, and the main window by its top bar, there and back."""
        self.close_extra_windows()
        self.page("quotes", self.tool_or_menu("Button_Tool_HQ_2", "dxBar_1", "mButton_HQ1"), shot=False)

        def wizard():
            self.xdo("mousemove", *map(str, self.centre(self.visible(self.first_grid() or "PageViewer_Main"))))
            self.type_text("cu")
            self.visible("Frm_JPJL", timeout_s=5)
            # Framed (or left frameless) by the window manager before the press.
            time.sleep(1.0)
            self.drag_by_strip("keyboard-wizard", "Frm_JPJL")
            self.close_extra_windows()
        self.guarded("drag keyboard wizard", wizard)
        # A main window that opened maximised (--window max) stays where it is when dragged: that is
        # checked first, and the drags that move it are made restored, then it is maximised again.
        maximised = self.ask("rect Form1")["w"] >= self.screen_w - 20
        if maximised:
            self.guarded("drag maximised main window", self.maximised_drag)
            self.click_named("Btn_Form_Max")
            time.sleep(1.0)
        # Down and right first: the main window stands near the top of the screen.
        self.guarded("drag main window", lambda: (self.drag_by_strip("main-window", "Form1", (160, 90)),
                                                  self.drag_by_strip("main-window-back", "Form1", (-160, -90))))
        if maximised:
            self.click_named("Btn_Form_Max")
            time.sleep(1.0)
        else:
            self.guarded("drag maximised main window", self.maximised_drag)

    def maximised_drag(self):
        """The main window maximised by its button, then dragged by its top bar as a trader does: it
        stays where it is, filling the work area with its close and restore buttons on the screen, and
        restored by the button again it moves by its bar as before."""
        win = next(w for w in self.windows() if w["name"] == "Form1")["win"]
        was = self.ask("rect Form1")
        if was["w"] < self.screen_w - 20:
            self.click_named("Btn_Form_Max")
            time.sleep(1.0)
        filled = self.ask("rect Form1")
        strip = next(k for k in self.ask("children Form1").get("children", [])
                     if k["name"] == "Panel_Title" and k.get("win") == win)
        x, y = self.title_spot("Form1", strip)
        before = self.client_origin(win)
        self.xdo("mousemove", str(x), str(y), "mousedown", "1")
        time.sleep(0.2)
        for k in range(1, 7):
            self.xdo("mousemove", str(x + 160 * k // 6), str(y + 90 * k // 6))
            time.sleep(0.08)
        self.xdo("mouseup", "1")
        time.sleep(0.5)
        after = self.client_origin(win)
        now = self.ask("rect Form1")
        why = None
        if after != before or (now["w"], now["h"]) != (filled["w"], filled["h"]):
            why = (f"the maximised main window went from {before} to {after} ({now['w']}x{now['h']}, was "
                   f"{filled['w']}x{filled['h']}) by a drag of its top bar")
        self.check("drag_main-window-maximised", "failed" if why else "ok", why=why)
        if why:
            self.shot("drag-main-window-maximised-failed", audit=False)
        if was["w"] < self.screen_w - 20:
            self.click_named("Btn_Form_Max")
            time.sleep(1.0)
            self.drag_by_strip("main-window-restored", "Form1", (120, 60))
            self.drag_by_strip("main-window-restored-back", "Form1", (-120, -60))

    def frame_extents(self, win):
        """The frame the window manager put round the window `win` (left, right, top, bottom), as it
        announces it; None where it announces none."""
        out = subprocess.run(["xprop", "-display", self.display, "-id", str(win), "_NET_FRAME_EXTENTS"],
                             capture_output=True, text=True).stdout
        m = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", out)
        return tuple(int(v) for v in m.groups()) if m else None

    def frames_readable(self):
        """Whether a frame of the window manager's reads as one: a window of another program, which
        the window manager frames, is read as the drill-downs are. A reading that found no frame
        there would find none round a drill-down either, and its check could not fail."""
        known = set(self.stack_order())
        other = subprocess.Popen(["xmessage", "-center", "a framed window"], env={**os.environ, "DISPLAY": self.display},
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            new = self.wait_for("the other program's window", lambda: [w for w in self.stack_order() if w not in known],
                                timeout_s=15)
            time.sleep(1.0)
            extents = self.frame_extents(hex(new[-1]))
        finally:
            other.terminate()
            other.wait(10)
        log(f"another program's window: frame {extents}")
        return bool(extents and any(extents))

    def drill_down_frames(self):
        """The panorama cell's drill-downs (K, 背, 仓) under the window manager: no frame of the window
        manager's round any of them (one title, their own strip; no minimise that takes the main
        window and every window it owns along), and each dragged by its strip."""
        self.close_extra_windows()
        readable = self.frames_readable()
        self.page("panorama", self.tool_or_menu("Button_Tool_RD_2", "dxBar_3", "mButton_RD2"), shot=False)
        for button, label in (("btnButton_Tool_4", "panorama-kline"), ("btnButton_Tool_3", "panorama-divergence"),
                              ("btnButton_Tool_1", "panorama-positions")):
            def one(button=button, label=label):
                b = self.panorama_cell_tool(button)
                if b is None:
                    raise TourFailure("no panorama cell shows its tools")
                before = {w.get("win") for w in self.windows()}
                self.click_at(*self.centre(b))
                window = self.wait_for(f"the {label} window", lambda: [w for w in self.windows()
                                                                       if w.get("win") not in before], timeout_s=10)[-1]
                # Framed (or left frameless) by the window manager.
                time.sleep(1.0)
                extents = self.frame_extents(window["win"])
                if not readable or extents is None:
                    self.check(f"frameless_{label}", "unavailable",
                               why="the window manager's frames cannot be read here")
                elif any(extents):
                    self.check(f"frameless_{label}", "failed",
                               why=f"the window manager framed {window['name']} (frame {extents}): a second title "
                                   f"bar and close over its own strip, and a minimise")
                    self.shot(f"frameless-{label}-failed", audit=False)
                else:
                    self.check(f"frameless_{label}", "ok")
                self.drag_by_strip(label, window["name"], win=window["win"])
                if button != "btnButton_Tool_1":
                    self.resize_by_edge(label, window["name"], window["win"])
                self.close_extra_windows()
            self.guarded(f"frame {label}", one)

    def client_size(self, win):
        info = subprocess.run(["xwininfo", "-display", self.display, "-id", str(win)], capture_output=True,
                              text=True).stdout
        return (int(re.search(r"Width:\s+(\d+)", info).group(1)), int(re.search(r"Height:\s+(\d+)", info).group(1)))

    def pixel(self, x, y):
        """The colour of the screen's pixel at (x, y), as "#rrggbb"."""
        frame = os.path.join(self.fbdir or "", "Xvfb_screen0")
        source = f"xwd:{frame}" if self.fbdir and os.path.exists(frame) else None
        if source is None:
            return None
        out = subprocess.run(["convert", source, "-crop", f"1x1+{x}+{y}", "-format", "%[hex:p{0,0}]", "info:-"],
                             capture_output=True, text=True).stdout.strip()
        return "#" + out[:6].lower() if out else None

    def resize_by_edge(self, label, name, win, way=(80, 50)):
        """A window that nothing frames, resized by its bottom-right corner as by a window manager's
        frame: it grows with the pointer; and its edge shows a line of its own, not the colour of what
        lies behind it nor of its inside."""
        x0, y0 = self.client_origin(win)
        w0, h0 = self.client_size(win)
        # The edge at the middle of its left side: the line, what lies just outside, what just inside.
        edge, outside, inside = (self.pixel(x0, y0 + h0 // 2), self.pixel(x0 - 2, y0 + h0 // 2),
                                 self.pixel(x0 + 4, y0 + h0 // 2))
        why = None
        if edge is None:
            self.check(f"edge_{label}", "unavailable", why="the screen's pixels cannot be read here")
        else:
            if x0 < 2 or edge == outside or edge == inside:
                why = f"{name}'s left edge shows {edge}, beside {outside} behind it and {inside} inside"
            self.check(f"edge_{label}", "failed" if why else "ok", why=why)
        x, y = x0 + w0 - 2, y0 + h0 - 2
        # Shrunk instead along an axis where growing would take the corner off the screen.
        way = tuple(d if c + d < screen else -d for d, c, screen in zip(way, (x, y), (self.screen_w, self.screen_h)))
        self.xdo("mousemove", str(x), str(y), "mousedown", "1")
        time.sleep(0.2)
        for k in range(1, 7):
            self.xdo("mousemove", str(x + way[0] * k // 6), str(y + way[1] * k // 6))
            time.sleep(0.08)
        time.sleep(0.3)
        self.xdo("mouseup", "1")
        time.sleep(0.8)
        w1, h1 = self.client_size(win)
        grew = (w1 - w0, h1 - h0)
        why = None
        if abs(grew[0] - way[0]) > 6 or abs(grew[1] - way[1]) > 6:
            why = f"{name} grew by {grew[0]}x{grew[1]} when its corner was dragged {way[0]},{way[1]} (was {w0}x{h0})"
        self.check(f"resize_{label}", "failed" if why else "ok", why=why)
        if why:
            self.shot(f"resize-{label}-failed", audit=False)

    def assistant_under_other_program(self):
        """The watch assistant, open, and a window of another program brought to the front: that
        window stands in front of the assistant."""
        self.open_watch_assistant()
        assistant = int(next(w["win"] for w in self.windows() if w["name"] == "Frm_MN"))
        known = set(self.stack_order())
        other = subprocess.Popen(["xmessage", "-center", "another program's window"],
                                 env={**os.environ, "DISPLAY": self.display},
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            new = self.wait_for("the other program's window", lambda: [w for w in self.stack_order() if w not in known],
                                timeout_s=15)
            time.sleep(1.0)
            # Brought to the front as a trader does, by a click into it.
            x, y = self.client_origin(hex(new[-1]))
            self.click_at(x + 5, y + 5)
            time.sleep(1.0)
            order = self.stack_order()
            above = assistant in order and new[-1] in order and order.index(assistant) > order.index(new[-1])
            self.check("stacking_assistant_below_other_program", "failed" if above else "ok",
                       why="the watch assistant stands above another program's window brought to the front"
                       if above else None)
            if above:
                self.shot("stacking-assistant-above-other-program-failed", audit=False)
        finally:
            other.terminate()
            other.wait(10)
        self.close_extra_windows()

    def close_program(self):
        r = self.visible("Btn_Form_Close")
        self.close_extra_windows()
        self.click_at(*self.centre(r))
        end = time.monotonic() + 60
        while time.monotonic() < end and self.terminal.poll() is None:
            # A confirmation, if one comes, is answered with its default button.
            extra = [w for w in self.ask_quietly() if w["name"] != "Form1"]
            if extra:
                self.shot("close-confirm")
                self.key("Return")
            time.sleep(0.5)
        if self.terminal.poll() is None:
            self.failures.append("the terminal did not end within 60 s of its close button")
        else:
            code = self.terminal.returncode
            self.figures["exit_code"] = code
            log(f"terminal ended with {code}")
            # The close path ends the process with code 9 on purpose; anything else is a crash.
            if code not in (0, 9):
                self.failures.append(f"the terminal ended with {code} on close")
