"""The grids under the keys while their rows re-rank: the live 资金表 with a contract chosen keeps
the rows in view (it never jumps to where the ranking put the contract), and PageDown and PageUp go
one page from the page shown."""
import time

from .common import log


class GridKeys:
    """Steps on a live grid driven by the keyboard."""

    def grid_top(self, grid):
        """The first row in view and the current row of the grid, as the probe reports them."""
        c = self.ask(f"cell {grid} 0 1")
        return c.get("top"), c.get("current"), c.get("rows")

    def funds_keys(self):
        """The 资金表, ranked live by its money columns: a click chooses a contract, PageDown shows the
        next page; for twelve seconds of the live market (several passes, the ranking moving the
        chosen contract) the rows in view stay where they are; then PageDown and PageUp each go one
        page from the page shown."""
        self.tool_or_menu("Button_Tool_HQ_3", "dxBar_1", "mButton_HQ2")()
        time.sleep(2)
        kids = self.ask("children PageViewer_Main").get("children", [])
        grids = [k for k in kids if k["name"] == "cxGrid_BJ" and k.get("w", 0) > 60 and k.get("h", 0) > 60]
        if not grids:
            self.check("grid_keys_funds", "failed", why="no 资金表 grid on screen")
            return
        grid = "cxGrid_BJ"
        # A row near the top, left of the middle: a cell, not a painted mini chart.
        self.click_at(*self.at(grids[0], 0.2, 0.2))
        time.sleep(0.6)
        self.key("Next")
        time.sleep(0.6)
        page, current, rows = self.grid_top(grid)
        if page is None:
            self.check("grid_keys_funds", "unavailable", why="the probe reports no grid's first row in view")
            return
        if not page or rows is None or rows < 3 * page:
            self.check("grid_keys_funds", "unavailable", why=f"{rows} rows, {page} a page: too few to page through")
            return
        chosen = self.ask(f"cell {grid} {current} 1").get("key")
        # The rows in view while the live ranking goes on.
        tops, places, end = set(), set(), time.monotonic() + 12
        while time.monotonic() < end:
            top, now, _ = self.grid_top(grid)
            tops.add(top)
            places.add(now)
            time.sleep(0.5)
        moved = len(places) - 1
        why = None
        if tops != {page}:
            why = f"the rows in view moved with the ranking: first row {sorted(tops)} (was {page}), {chosen} at rows {sorted(places)}"
        self.check("grid_keys_funds_still", "failed" if why else "ok", why=why, chosen=chosen,
                   ranking_moves=moved, first_row=page)
        self.shot("grid-keys-funds")
        steps = (("Next", 2 * page), ("Prior", page), ("Prior", 0))
        pages = []
        why = None
        for key, want in steps:
            self.key(key)
            time.sleep(0.6)
            top, now, _ = self.grid_top(grid)
            pages.append((key, top))
            if top != want and why is None:
                why = f"{key} from the page at row {pages[-2][1] if len(pages) > 1 else page} showed row {top} first, not {want}"
        self.check("grid_keys_funds_pages", "failed" if why else "ok", why=why, pages=pages, page=page)
        log(f"资金表 keys: page {page} rows, {chosen} moved {moved} times in the ranking meanwhile")
        self.key("ctrl+Home")
