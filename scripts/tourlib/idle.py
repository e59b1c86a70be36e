"""Idle CPU and memory: the terminal's processor time while nothing happens on a page (per thread,
with its wake-ups and the speed anchor), the pages and drilled windows it is measured on, and the
page cycles the memory figures are read after."""
import os
import shutil
import signal
import subprocess
import time

from .common import PAGE_LIMIT_MS, TourFailure, log
from .figures import SpeedAnchor


class Idle:
    """Idle CPU and memory steps."""

    def idle_cpu(self, label, seconds):
        # As after every page: the figure starts once what the last step set off has run (the
        # window settled, the workers' first passes done), and nothing asks the probe meanwhile.
        time.sleep(2)
        # The probe's paint clock rests until the next request: its work after every repaint is the
        # instrument's, not the terminal's.
        self.ask("idle")
        perf = None
        if self.args.idle_profile and shutil.which("perf"):
            # Who works while nothing happens: a call-graph profile of the idle period.
            perf = subprocess.Popen(["perf", "record", "-q", "--call-graph", "dwarf,32768", "-F", "1999", "-p", str(self.terminal.pid),
                                     "-o", os.path.join(self.out, f"perf-{label}.data")],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        anchor = SpeedAnchor()
        asks0 = self.probe.asks
        th0 = self.thread_cpu()
        c0, t0 = self.cpu_seconds(), time.monotonic()
        time.sleep(seconds)
        c1, t1 = self.cpu_seconds(), time.monotonic()
        th1 = self.thread_cpu()
        # Which threads worked, in per cent of a core, and how often each woke, a second (a thread
        # that ended meanwhile is left out).
        per = {n: round(100.0 * (c - th0[0].get(n, 0.0)) / (t1 - t0), 2) for n, c in th1[0].items()}
        self.figures.setdefault("idle_threads_percent", {})[label] = \
            dict(sorted(((n, v) for n, v in per.items() if v > 0), key=lambda kv: -kv[1]))
        woke = {n: round((w - th0[1].get(n, 0)) / (t1 - t0), 1) for n, w in th1[1].items()}
        self.figures.setdefault("idle_thread_wakes_per_second", {})[label] = \
            dict(sorted(((n, v) for n, v in woke.items() if v > 0), key=lambda kv: -kv[1]))
        # The figure is the terminal's own: nothing asks the probe while it is taken.
        self.figures.setdefault("probe_asks_while_idle", {})[label] = self.probe.asks - asks0
        if perf:
            perf.send_signal(signal.SIGINT)
            perf.wait(30)
        speed = anchor.finish()
        self.figures.setdefault("speed_anchor_ms", {})[label] = speed
        pct = round(100.0 * (c1 - c0) / (t1 - t0), 2)
        self.figures["idle_cpu_percent"][label] = pct
        log(f"idle {label}: {pct} % of a core (speed anchor {speed})")

    def idle_pages(self):
        """Idle CPU on the chosen pages only, then on the K-line page once all of them were visited
        (the pages left behind must not keep working). The way back is the toolbar's K-line page: the
        landing page has no button of its own, so the figure to set it beside is the K-line page's."""
        openers = dict(self.page_openers())
        windows = [label for label, *_ in self.drilled_windows()]
        chosen = list(openers) if self.args.idle_pages == "all" else self.args.idle_pages.split(",")
        self.idle_cpu("landing", self.args.idle_seconds)
        for label in chosen:
            if label in windows:
                continue
            if label not in openers:
                raise TourFailure(f"no page {label}; pages: {', '.join(openers)}; windows: {', '.join(windows)}")
            self.guarded(label, lambda: self.page(label, openers[label]))
            self.idle_cpu(label, self.args.idle_seconds)
        self.back_to_landing()
        self.idle_cpu("kline-after-pages", self.args.idle_seconds)
        if self.args.idle_pages == "all":
            self.idle_windows()
        elif any(label in windows for label in chosen):
            self.idle_windows([label for label in chosen if label in windows])

    def drilled_windows(self):
        """The drilled views idle CPU is measured with: (label, page, drill, floating)."""
        return (("sector-kline", "sectors", self.sector_drill, False),
                ("window-panorama-kline", "panorama", self.panorama_kline, True))

    def idle_windows(self, only=None):
        """Idle CPU with a drilled view open: the sector K-line (a double click in the sector
        ranking, docked in the analysis page) and a panorama cell's floating K-line window (its "K"
        button), each left open while idle (all of them, or those named in `only`)."""
        openers = dict(self.page_openers())
        for label, page, drill, floating in self.drilled_windows():
            if only is not None and label not in only:
                continue
            def step():
                self.page(page, openers[page], shot=False)
                before = len(self.windows())
                drill(keep_open=True)
                if floating and len(self.windows()) <= before:
                    raise TourFailure(f"no floating window for {label}")
                self.idle_cpu(label, self.args.idle_seconds)
                self.close_extra_windows()
            self.guarded(label, step)

    def page_cycles(self, n):
        """Opens n pages one after the other, round the toolbar's pages, each until it is quiet;
        no screenshots and no page figures, only the resident memory afterwards."""
        openers = [self.tool_or_menu(b, m, i) for b, m, i in (
            ("Button_Tool_HQ_2", "dxBar_1", "mButton_HQ1"), ("Button_Tool_HQ_3", "dxBar_1", "mButton_HQ2"),
            ("Button_Tool_JS_1", "dxBar_2", "mButton_JS1"), ("Button_Tool_JS_4", "dxBar_2", "mButton_JS4"),
            ("Button_Tool_JS_5", "dxBar_2", "mButton_JS5"), ("Button_Tool_RD_1", "dxBar_3", "mButton_RD1"),
            ("Button_Tool_RD_2", "dxBar_3", "mButton_RD2"), ("Button_Tool_YM_2", "dxBar_4", "mButton_YM1"),
            ("Button_Tool_YM_3", "dxBar_4", "mButton_YM2"), ("Button_Tool_YM_4", "dxBar_4", "mButton_YM3"),
            ("Button_Tool_YM_5", "dxBar_4", "mButton_YM4"))]
        self.close_extra_windows()
        for k in range(n):
            t0 = openers[k % len(openers)]()
            time.sleep(0.15)
            if self.settle("PageViewer_Main", t0) is None:
                log(f"cycle {k + 1}: the page was not quiet within {PAGE_LIMIT_MS // 1000} s")
            self.close_extra_windows()
        self.figures["page_cycles"] = n
        self.figures["rss_after_cycles_mib"] = self.rss_mib()
        log(f"{n} page cycles: {self.figures['rss_after_cycles_mib']} MiB resident")
