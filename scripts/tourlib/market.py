"""The live market as the tour's data server states it: its clock's minute and, for each trading
session, whether it trades in that minute and for how many more of the market's minutes it goes
on trading within that trading day (the server's live-market.json beside the data); with the code
table and the terminal's sector table, which contract, sector or index trades now. A check that needs a chart to move
picks its contract here, and waits for the next session when none trades long enough."""
import json
import os
import time

from .common import log


# Market minutes a picked contract must trade on: its page opened, the crosshair put on and a
# refresh waited for (30 s at most) take about this many of the market's 3 s minutes.
MIN_LEFT = 20
# How long a pick waits for a session to open (or to have minutes enough left): the day session's
# last minutes pass, or the night opens, within a minute or so of the market's clock; the market
# index stands from 01:00 to 02:30 (ninety of its minutes), while only products outside it trade.
SESSION_WAIT_S = 330


def minutes_left(state, key):
    """The market minutes a session goes on trading after the state's minute, within its trading
    day; None when it does not trade in that minute."""
    s = (state or {}).get("sessions", {}).get(key)
    return s["left"] if s and s.get("trading") else None


def codes_trading(state, keys, min_left=MIN_LEFT):
    """Of the contracts ({code: session key}, in the code table's order), those that trade at the
    state's minute with min_left minutes to go, the longest first."""
    codes = [c for c, key in keys.items() if (minutes_left(state, key) or -1) >= min_left]
    return sorted(codes, key=lambda c: -minutes_left(state, keys[c]))


def missed_refresh(watched, left0, state0, state1):
    """A chart that did not refresh between two states of the market: "failed" when what it shows
    traded two market minutes or more meanwhile (a chart a minute behind may miss one), else
    "unavailable" (its session closed, or the clock stood); with the reason."""
    traded = min(left0 or 0, (state1.get("step") or 0) - (state0.get("step") or 0))
    if traded >= 2:
        return "failed", (f"{watched} traded {traded} market minutes from {state0.get('minute')} to "
                          f"{state1.get('minute')}")
    return "unavailable", (f"{watched} traded {traded} market minute(s) from {state0.get('minute')} to "
                           f"{state1.get('minute')}: its session closed or the clock stood")


class Market:
    """What trades at the market's minute, read from the data server's files."""

    def market_state(self):
        """The server's state of its clock: {"minute", "step", "sessions": {key: {"trading",
        "left", "next"}}}, or None before its first step."""
        try:
            with open(os.path.join(self.data, "live-market.json"), encoding="ascii") as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    def session_keys(self):
        """{contract code: its session key} from the data's code table."""
        if getattr(self, "_session_keys", None) is None:
            keys = {}
            with open(os.path.join(self.data, "userdata", "base", "code2023.ini"), encoding="gbk",
                      errors="replace") as f:
                for line in f:
                    fields = line.strip().split(",")
                    if len(fields) >= 9:
                        keys[fields[1]] = fields[7]
            self._session_keys = keys
        return self._session_keys

    def sector_members(self):
        """{sector id: its product keys} as the terminal's sector table holds them, the market
        index "dp" among them (its products are not all the market's)."""
        if not getattr(self, "_sector_members", None):
            self._sector_members = self.ask("sectors").get("sectors", {})
        return self._sector_members

    def code_left(self, state, code):
        return minutes_left(state, self.session_keys().get(str(code or "").strip(), ""))

    def sector_left(self, state, sector):
        """A sector moves while any of its products trades: the longest any of them goes on."""
        products = set(self.sector_members().get(sector, []))
        lefts = [minutes_left(state, key) for code, key in self.session_keys().items() if code[:2] in products]
        lefts = [n for n in lefts if n is not None]
        return max(lefts) if lefts else None

    def trading_codes(self, state, min_left=MIN_LEFT):
        return codes_trading(state, self.session_keys(), min_left)

    def session_text(self, state):
        """The sessions at the state's minute, for a reason given: "2300 closed (next in 213)"."""
        parts = []
        for key, s in sorted((state or {}).get("sessions", {}).items()):
            parts.append(f"{key} {'trading, ' + str(s['left']) + ' left' if s.get('trading') else 'closed'}"
                         + ("" if s.get("trading") else f" (next in {s.get('next')})"))
        return ", ".join(parts)

    def await_market(self, what, pick, wait_s=SESSION_WAIT_S):
        """Waits until pick(state) gives a choice (something trading with minutes enough left):
        returns (choice, state), or (None, the reason) when the market has none within wait_s."""
        end = time.monotonic() + wait_s
        state = self.market_state()
        waited = False
        while True:
            if state is not None:
                choice = pick(state)
                if choice is not None:
                    if waited:
                        log(f"{what}: the market at {state['minute']} has it: {choice}")
                    return choice, state
            if time.monotonic() > end:
                break
            if not waited:
                log(f"{what}: nothing trades long enough at {(state or {}).get('minute')}; waiting for the next session")
                waited = True
            time.sleep(1)
            state = self.market_state()
        if state is None:
            return None, "the data server states no market clock (live-market.json)"
        return None, (f"nothing of {what} trades {MIN_LEFT} market minutes on from {state['minute']} within "
                      f"{wait_s} s: {self.session_text(state)}")
