"""Real X input (xdotool): clicks at the widgets' on-screen places, typed keys, menus, tabs, rows,
and closing the windows a step left open. A terminal scaled by QT_SCALE_FACTOR (--scale) reports
its places in its own unscaled pixels; they are turned into the screen's as they come (`to_screen`)."""
import math
import os
import re
import subprocess
import time

from .common import TourFailure, log, mono_ms


def scaled_rects(reply, scale):
    """A probe reply with every rectangle in it ({x, y, w, h}, with {wx, wy} its place in its
    window) in screen pixels: the program's own pixels times its scale, each edge rounded to the
    screen pixel it falls on."""
    if isinstance(reply, list):
        return [scaled_rects(r, scale) for r in reply]
    if not isinstance(reply, dict):
        return reply
    out = {k: scaled_rects(v, scale) for k, v in reply.items()}
    px = lambda v: math.floor(v * scale + 0.5)  # as Qt rounds a place to the screen's pixels
    number = lambda k: isinstance(reply.get(k), (int, float)) and not isinstance(reply.get(k), bool)
    if not (number("w") and number("h")):
        return out
    for at, size in (("x", "w"), ("y", "h")):
        if number(at):
            out[at] = px(reply[at])
            out[size] = px(reply[at] + reply[size]) - out[at]
        else:
            out[size] = px(reply[size])
    for k in ("wx", "wy"):
        if number(k):
            out[k] = px(reply[k])
    return out


class Driver:
    """Input to the terminal as a user gives it."""

    def to_screen(self, reply):
        """A probe reply in screen pixels (unchanged on an unscaled terminal)."""
        return reply if self.scale == 1 else scaled_rects(reply, self.scale)

    def own_size(self, r):
        """A reported rectangle's size as the terminal has it ("1024x600" on any scale)."""
        return round(r["w"] / self.scale), round(r["h"] / self.scale)

    def xdo(self, *words):
        self.check_alive()
        subprocess.run(["xdotool", *words], check=True, env={**os.environ, "DISPLAY": self.display})
        self.last_input = mono_ms()

    def click_at(self, x, y, button=1, double=False):
        if double:
            self.xdo("mousemove", str(x), str(y), "click", "--repeat", "2", "--delay", "90", str(button))
        else:
            self.xdo("mousemove", str(x), str(y), "click", str(button))

    def centre(self, r):
        return self.at(r, 0.5, 0.5)

    def at(self, r, fx, fy):
        """A point inside a reported rectangle, as fractions of its width and height."""
        x, y = self.screen_origin(r)
        return x + int(r["w"] * fx), y + int(r["h"] * fy)

    def screen_origin(self, r):
        """Where a reported rectangle's top-left really is: its top-level window's place as the X
        server has it, plus the offset within that window."""
        if "win" not in r:
            return r["x"], r["y"]
        info = subprocess.run(["xwininfo", "-display", self.display, "-id", r["win"]], capture_output=True, text=True)
        ax = re.search(r"Absolute upper-left X:\s+(-?\d+)", info.stdout)
        ay = re.search(r"Absolute upper-left Y:\s+(-?\d+)", info.stdout)
        if not ax or not ay:
            return r["x"], r["y"]
        return int(ax.group(1)) + r["wx"], int(ay.group(1)) + r["wy"]

    def key(self, *keys):
        self.xdo("key", "--delay", "60", *keys)

    def type_text(self, text):
        self.xdo("type", "--delay", "60", text)

    def type_into(self, name, text):
        for attempt in range(5):
            self.click_at(*self.centre(self.visible(name)))
            time.sleep(0.2 + attempt)
            self.key("ctrl+a")
            self.type_text(text)
            time.sleep(0.3)
            if self.ask(f"rect {name}").get("text") == text:
                return
        raise TourFailure(f"typing into {name} did not arrive")

    def click_named(self, name, double=False, button=1):
        r = self.visible(name)
        t0 = mono_ms()
        self.click_at(*self.centre(r), button=button, double=double)
        return t0

    def open_menu_item(self, menu, item):
        """Clicks a menu bar title, then its item; returns the click time of the item."""
        title = self.wait_for(f"menu {menu}", lambda: (lambda r: r if r.get("visible") else None)(
            self.ask(f"menu {menu}")))
        self.click_at(*self.centre(title))
        return self.click_action(item)

    def click_action(self, item, double=False):
        a = self.wait_for(f"menu item {item}", lambda: (lambda r: r if not r.get("none") and r.get("w", 0) > 0
                                                         else None)(self.ask(f"action {item}")), timeout_s=5)
        t0 = mono_ms()
        self.click_at(*self.centre(a), double=double)
        return t0

    def hover_action(self, item):
        a = self.wait_for(f"menu item {item}", lambda: (lambda r: r if not r.get("none") and r.get("w", 0) > 0
                                                         else None)(self.ask(f"action {item}")), timeout_s=5)
        self.xdo("mousemove", *map(str, self.centre(a)))
        time.sleep(0.4)

    def tool_or_menu(self, button, menu, item):
        def opener():
            r = self.ask(f"rect {button}")
            if r.get("visible"):
                return self.click_named(button)
            return self.open_menu_item(menu, item)
        return opener

    def tab_opener(self, tabs, index):
        def opener():
            t = self.wait_for(f"tab {index} of {tabs}", lambda: (lambda r: r if r.get("visible") else None)(
                self.ask(f"tab {tabs} {index}")))
            t0 = mono_ms()
            self.click_at(*self.centre(t))
            return t0
        return opener

    def first_grid(self, root="PageViewer_Main"):
        kids = self.ask(f"children {root}").get("children", [])
        for k in kids:
            if k["class"].split("::")[-1] in ("GridView", "QTableView", "QTreeView", "QTreeWidget") and k["w"] > 100 \
                    and k["h"] > 60:
                return k["name"]
        return None

    def click_row(self, grid, row=2, col=1, double=False):
        c = self.ask(f"cell {grid} {row} {col}")
        if c.get("none") or "x" not in c:
            log(f"{grid} has no row {row}")
            return None
        t0 = mono_ms()
        self.click_at(*self.centre(c), double=double)
        return t0

    def close_extra_windows(self):
        """Closes every window but the main one, the newest first: its own close control, else
        Escape, else Alt+F4, each with the window made active first, as a user clicks into it."""
        tries = {}
        for _ in range(16):
            extra = [w for w in self.windows() if w["name"] != "Form1"]
            if not extra:
                return
            w = extra[-1]
            key = w.get("win") or w["name"]
            n = tries[key] = tries.get(key, 0) + 1
            if n > 3:
                log(f"could not close the window {w['name'] or w['class']}")
                return
            if w.get("win"):
                subprocess.run(["xdotool", "windowactivate", w["win"]], env={**os.environ, "DISPLAY": self.display},
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(0.2)
            kids = self.ask(f"children {w['name']}").get("children", []) if w["name"] else []
            closers = sorted((k for k in kids if k["name"] in ("Btn_Form_Close", "btnCancel")),
                             key=lambda k: k["name"] != "Btn_Form_Close")
            if n == 1 and closers:
                self.click_at(*self.centre(closers[0]))
            elif n <= 2:
                self.xdo("mousemove", *map(str, self.centre(w)))
                self.key("Escape")
            else:
                self.xdo("mousemove", *map(str, self.centre(w)))
                self.key("alt+F4")
            time.sleep(0.5)
