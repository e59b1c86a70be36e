"""The terminal's test-only probe (VT_TOUR_GEOMETRY, a local socket): where its named widgets are,
when they last painted, what its views report as properties. Everything the tour reads of the
terminal is asked here; nothing is called inside it."""
import json
import socket
import time

from .common import PAGE_LIMIT_MS, QUIET_CAP_MS, TourFailure, mono_ms


class Probe:
    """The terminal's test-only geometry channel (a local socket)."""

    def __init__(self, path):
        self.path = path
        self.sock = None
        self.buf = b""
        self.asks = 0

    def connect(self, deadline_s, alive):
        end = time.monotonic() + deadline_s
        while time.monotonic() < end:
            if not alive():
                raise TourFailure("the terminal ended before it answered")
            try:
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                s.connect(self.path)
                s.settimeout(30)
                self.sock = s
                return
            except OSError:
                time.sleep(0.1)
        raise TourFailure("the terminal's probe never answered")

    def ask(self, line):
        self.asks += 1
        self.sock.sendall(line.encode() + b"\n")
        while b"\n" not in self.buf:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise TourFailure("the terminal closed its probe")
            self.buf += chunk
        reply, self.buf = self.buf.split(b"\n", 1)
        return json.loads(reply)


class ProbeQueries:
    """Questions to the running terminal, and waits on their answers."""

    def ask(self, line):
        self.check_alive()
        return self.to_screen(self.probe.ask(line))

    def ask_quietly(self):
        try:
            return self.to_screen(self.probe.ask("windows"))["windows"]
        except (OSError, TourFailure, ValueError):
            return []

    def wait_for(self, what, predicate, timeout_s=15, poll_s=0.05):
        end = time.monotonic() + timeout_s
        while time.monotonic() < end:
            value = predicate()
            if value:
                return value
            time.sleep(poll_s)
        raise TourFailure(f"timed out waiting for {what}")

    def visible(self, name, timeout_s=15):
        def look():
            r = self.ask(f"rect {name}")
            return r if r.get("visible") and r.get("w", 0) > 0 else None
        return self.wait_for(f"{name} on screen", look, timeout_s)

    def windows(self):
        return [w for w in self.ask("windows")["windows"] if w["class"] not in ("QMenu", "QToolTip", "QTipLabel")]

    def settle(self, root, since, quiet_ms=600, timeout_ms=QUIET_CAP_MS):
        """Milliseconds from `since` to the last paint under `root` before it stayed quiet for
        quiet_ms; None when it never went quiet (or never painted) within the time limit (a live
        page may never go quiet)."""
        self.ask(f"painted {root}")
        end = since + timeout_ms + quiet_ms
        while True:
            p = self.ask(f"painted {root}")
            now = p["now"]
            last = p["last"]
            if last > since and now - last >= quiet_ms:
                return last - since
            if now > end:
                return None
            time.sleep(0.05)

    def first_paint(self, root, since):
        first = self.ask(f"painted {root} {since}").get("first_after", 0)
        return round(first - since) if first > since else None

    def views(self, since=None):
        reply = self.ask("views" if since is None else f"views {since}")
        return reply.get("views", [])

    def shown_views(self):
        return {v["name"] for v in self.views() if v.get("visible")}

    def views_first_paint(self, since, timeout_ms=PAGE_LIMIT_MS, names=None, exclude=(), origin=None):
        """Milliseconds from `origin` (default `since`) until every view on screen (or the named
        ones, less those excluded) has ended a repaint after `since`, with each view's own figure;
        None for the whole when one never did (or none came on screen within a second)."""
        origin = since if origin is None else origin
        end = mono_ms() + timeout_ms
        while True:
            shown = [v for v in self.views(since) if v.get("visible") and v["name"] not in exclude
                     and (names is None or v["name"] in names)]
            if not shown and mono_ms() - since > 1000:
                return None, {}
            each = {v["name"]: (round(v["first_after"] - origin) if v.get("first_after", 0) > since else None)
                    for v in shown}
            done = shown and all(ms is not None for ms in each.values())
            if done or mono_ms() > end:
                return (max(each.values()) if done else None), each
            time.sleep(0.03)

    def prop(self, names, prop):
        """A view's reported state: the property on the first of these widgets that has it."""
        for name in names:
            r = self.ask(f"prop {name} {prop}")
            if "value" in r:
                return r["value"]
        return None
