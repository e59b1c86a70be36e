"""The colour themes, chosen through the title bar's skin menu: the switch and its timing, the
passes of the pages in each theme, and the round trip with the K-line open."""
import time

from .common import TourFailure, log


THEME_WAIT_MS = 5000    # how long the open views are given to repaint after a theme switch
# The theme menu's items and the short names the screenshots carry.
THEMES = {"N_BlackTheme": "black", "N_WhiteTheme": "white", "N_MordenTheme": "morden", "N_ClassicTheme": "classic"}
THEME_WORDS = {"黑色": "N_BlackTheme", "白色": "N_WhiteTheme", "时尚": "N_MordenTheme", "经典": "N_ClassicTheme"}


class Themes:
    """Theme switches and the passes in each theme."""

    def themes(self):
        """The themes the run goes through, the first one the tour starts in."""
        if not self.args.theme:
            return []
        if self.args.theme == "all":
            return list(THEMES)
        return [THEME_WORDS.get(self.args.theme, self.args.theme)]

    def switch_theme(self, item, context, armed=None):
        """Chooses a theme through the title bar's skin menu, as a user does; `armed` is called with
        the menu open, just before the click on the item. The figure runs from the click on the item
        to the end of the first repaint after it of the last open view on screen (each view's own
        beside it)."""
        applied0 = self.ask("views").get("theme_applied", 0)  # every open view watched before the click
        self.click_named("scButton_R1")
        if armed:
            self.wait_for(f"menu item {item}", lambda: (lambda r: not r.get("none") and r.get("w", 0) > 0)(
                self.ask(f"action {item}")), timeout_s=5)
            armed()
        t0 = self.click_action(item)
        # A paint counts once the switch has been applied (a live view may repaint in between).
        try:
            applied = self.wait_for(f"the {THEMES[item]} theme applied", lambda: (lambda a: a if a > applied0 else None)(
                self.ask("views").get("theme_applied", 0)), timeout_s=THEME_WAIT_MS / 1000, poll_s=0.02)
        except TourFailure:
            applied = t0
        ms, each = self.views_first_paint(max(applied, t0), timeout_ms=THEME_WAIT_MS, origin=t0)
        # Views on screen the theme broadcast does not know of (they recolour by other ways, if at all).
        unlisted = sorted(v["name"] for v in self.views() if v.get("visible") and v.get("kind") == "view"
                          and not v.get("registered"))
        self.figures.setdefault("theme_switches", []).append(
            {"theme": THEMES[item], "context": context, "ms": ms, "views_ms": each, "views_not_registered": unlisted})
        done = [e["ms"] for e in self.figures["theme_switches"]]
        self.figures["theme_switch_ms"] = None if None in done else max(done)
        if ms is None:
            late = [n for n, v in each.items() if v is None]
            self.failures.append(f"theme {THEMES[item]} ({context}): views not repainted within "
                                 f"{THEME_WAIT_MS} ms: {', '.join(late) or 'none on screen'}")
        log(f"theme {THEMES[item]} ({context}): {ms} ms to the last view repainted")
        return ms

    def theme_passes(self, first_pass):
        """The first pass in the first theme; then for each other theme: the switch with the
        panorama's divergence window (and, in the full tour, the watch assistant) still open, the
        pages visited again (the views already open are recoloured, not reopened), then in the full
        tour the floating windows and dialogs."""
        order = self.themes()
        # The start switch only when another theme is on show: a switch to the theme already on
        # show leaves nothing to recolour (and no previous theme to look for).
        current = {"dark_theme": "N_BlackTheme", "light_theme": "N_WhiteTheme", "morden_theme": "N_MordenTheme",
                   "classic_theme": "N_ClassicTheme"}.get(self.ask("views").get("theme", ""))
        if order and order[0] != current:
            self.switch_theme(order[0], "start")
        first_pass()
        for item in order[1:]:
            def one_pass(item=item):
                floating = self.mode == "full"
                if floating:
                    self.guarded("watch assistant", self.watch_assistant_aside)
                self.guarded("divergence window aside", self.divergence_window_aside)
                switched = []
                self.guarded(f"theme {THEMES[item]}", lambda: switched.append(self.switch_theme(item, "pass")))
                if not switched:
                    return
                self.theme_tag = "-" + THEMES[item]
                self.shot("switched")
                self.close_extra_windows()
                for label, opener in self.page_openers():
                    self.guarded(label, lambda: self.page(label, opener))
                if floating:
                    self.guarded("floating windows", self.floating_windows)
            try:
                one_pass()
            finally:
                self.theme_tag = ""

    def divergence_window_aside(self):
        """The panorama cell's 背 window left open while the theme changes, so the switch's shot
        audits a floating window recoloured in place: its title strip, caption and close follow the
        theme as its chart does."""
        self.page("panorama", self.tool_or_menu("Button_Tool_RD_2", "dxBar_3", "mButton_RD2"), shot=False)
        self.panorama_tool("btnButton_Tool_3", "panorama-divergence", keep_open=True)

    def theme_round_trip(self):
        """白色 then 黑色 with the K-line open: each audited."""
        self.tool_or_menu("Button_Tool_JS_1", "dxBar_2", "mButton_JS1")()
        time.sleep(1)
        for item in ("N_WhiteTheme", "N_BlackTheme"):
            self.switch_theme(item, "kline round trip")
            self.shot(f"kline-theme-{THEMES[item]}")
        start = self.themes()[0] if self.themes() else None
        if start and start != "N_BlackTheme":
            self.switch_theme(start, "back to the tour's theme")

    def colour_themes(self):
        first = (self.themes() or ["N_BlackTheme"])[0]
        for item in [t for t in THEMES if t != first] + [first]:
            self.switch_theme(item, "colour themes")
            self.shot(f"theme-{THEMES[item]}")
