"""The run: a build, fresh demo data, the data server, the X server and the terminal started; the
steps in their order for the quick, full and idle tours; every process stopped and figures.json
written at the end."""
import json
import os
import shlex
import shutil
import signal
import socket
import sqlite3
import subprocess
import time
import traceback

from .audit import Shots
from .checks import Checks
from .common import ROOT, TourFailure, free_port, log
from .driver import Driver
from .figures import Figures
from .gridkeys import GridKeys
from .formats import FormatSteps
from .history import History
from .idle import Idle
from .market import Market
from .motion import Motion
from .outages import Outages
from .pages import Pages
from .probe import Probe, ProbeQueries
from .rollover import LIVE_FROM, Rollover
from .tags import Tags
from .themes import Themes
from .tips import Tips
from .values import ValueSteps
from .windows import Windows
from .xserver import XServer


class Tour(XServer, ProbeQueries, Driver, Shots, Figures, Pages, Windows, GridKeys, Themes, Checks, ValueSteps,
           FormatSteps, Tips, Motion, Tags, History, Outages, Idle, Market, Rollover):
    """One run of the terminal, driven through X input; each concern's steps come from its mixin."""

    def __init__(self, args):
        self.args = args
        self.last_page = None  # the label of the page opened last
        self.mode = "quick" if args.quick or (args.screens and not args.full) else "full"
        if args.only:
            self.mode = "full"
        if args.idle_pages:
            self.mode = "idle"
        self.build = os.path.join(ROOT, args.build)
        self.out = os.path.join(ROOT, args.out)
        self.data = os.path.join(self.out, "data")
        self.step = 0
        self.procs = []
        self.failures = []
        # --size is the screen as the terminal sees it; a terminal scaled by --scale has an X screen
        # that many times larger, and every place the probe reports is scaled to it (Driver.to_screen).
        self.scale = args.scale
        self.screen_w, self.screen_h = (round(v * self.scale) for v in args.size)
        self.restore_settings = None
        self.figures = {"mode": self.mode, "build": args.build, "screen": f"{self.screen_w}x{self.screen_h}",
                        "scale": self.scale,
                        "pages": [], "idle_cpu_percent": {}, "audit": {}, "audit_faults": 0, "checks": {}}
        self.shots = {}
        self.last_input = 0.0
        self.audit_present = None  # unknown until the first answer
        self.theme_tag = ""        # the screenshot suffix of a theme pass after the first
        self.terminal = None
        self.terminal_log = os.path.join(self.out, "terminal.log")
        self.server = None
        self.xvfb = None
        self.fbdir = None
        self.wm = None
        self.display = None
        self.probe = None

    def ensure_build(self):
        exe = os.path.join(self.build, "app", "veltrane")
        if self.args.build == "build/release":
            if not os.path.exists(os.path.join(self.build, "build.ninja")):
                subprocess.run(["cmake", "-S", ROOT, "-B", self.build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                                "-DVT_BUILD_TESTS=OFF", "-DVT_BUILD_BENCH=OFF"], check=True)
            jobs = os.environ.get("VT_TOUR_JOBS", "3")
            subprocess.run(["cmake", "--build", self.build, "--parallel", jobs, "--target", "veltrane",
                            "vt-demodata", "vt-dataserver"], check=True)
        for path in (exe, self.tool("demodata", "vt-demodata"), self.tool("dataserver", "vt-dataserver")):
            if not os.path.exists(path):
                raise TourFailure(f"{path} is missing; build {self.args.build} first")

    def tool(self, folder, name):
        return os.path.join(self.build, "tools", folder, name)

    def write_data(self):
        shutil.rmtree(self.data, ignore_errors=True)
        os.makedirs(self.data)
        self.http_port = free_port()
        self.tcp_port = free_port()
        self.udp_port = free_port(socket.SOCK_DGRAM)
        # The terminal runs from a copy of its own, with its own settings folder beside it: on
        # close it ends every other process of its program file, which would end a tour running
        # side by side from the same build; and a tour's theme and saves stay its own.
        program = os.path.join(self.out, "program")
        shutil.rmtree(program, ignore_errors=True)
        os.makedirs(program)
        self.exe = os.path.join(program, "veltrane")
        shutil.copy2(os.path.join(self.build, "app", "veltrane"), self.exe)
        cfg = self.cfg = os.path.join(program, "cfg")
        built_cfg = os.path.join(self.build, "app", "cfg")
        if os.path.isdir(built_cfg):
            shutil.copytree(built_cfg, cfg, ignore=shutil.ignore_patterns("*.tour-kept"))
        subprocess.run([self.tool("demodata", "vt-demodata"), "--out", self.data, "--http-port", str(self.http_port),
                        "--settings", cfg] + shlex.split(self.args.demodata or ""), check=True,
                       stdout=subprocess.DEVNULL)
        # Both server lines point at this tour's own server ports.
        line = f"127.0.0.1:{self.udp_port}:{self.tcp_port}"
        with sqlite3.connect(os.path.join(self.data, "userdb.sqlite")) as db:
            db.execute("UPDATE glo_info SET ipstr = ?", (f"{line}(){line}",))
        with open(os.path.join(self.data, "userdb.ini"), "w") as f:
            f.write("[userdb]\ndriver=sqlite\ndatabase=userdb.sqlite\n")
        # The sector file, the code-table copy and the signal pictures are read relative to the working folder.
        os.symlink(os.path.join(ROOT, "img"), os.path.join(self.data, "img"))
        os.makedirs(os.path.join(self.data, "userdata"), exist_ok=True)
        self.note_demo_end()
        self.error_log = os.path.join(self.data, "userdata", "error.log")
        self.error_log_start = os.path.getsize(self.error_log) if os.path.exists(self.error_log) else 0

    def rollover_runs(self):
        """The full tour and --only rollover watch a trading day's close."""
        return self.mode == "full" and (not self.args.only or "rollover" in self.args.only.split(","))

    def start_server(self):
        # The demo data end at 15:00; --market-start runs the market's clock on to another minute
        # before the server serves (a minute's work for a night, more at a larger size). The tours
        # that watch a close start it shortly before one, unless told another minute.
        market_start = self.args.market_start or (LIVE_FROM if self.rollover_runs() else None)
        start = ["--live-from", market_start] if market_start else []
        log_path = os.path.join(self.out, "dataserver.log")
        self.server = subprocess.Popen([self.tool("dataserver", "vt-dataserver"), "--root", self.data, "--host",
                                        "127.0.0.1", "--http-port", str(self.http_port), "--tcp-port",
                                        str(self.tcp_port), "--udp-port", str(self.udp_port), "--live"] + start,
                                       stdout=open(log_path, "w"), stderr=subprocess.STDOUT)
        # It names its ports once it serves.
        end = time.monotonic() + 900
        while time.monotonic() < end and self.server.poll() is None:
            with open(log_path, encoding="utf-8", errors="replace") as f:
                if "vt-dataserver:" in f.read():
                    break
            time.sleep(0.2)
        self.server_started = time.monotonic()
        if self.server.poll() is not None:
            raise TourFailure("the data server did not start (see dataserver.log)")
        state = self.market_state()
        # The first start's (the outage step starts the server again later).
        self.figures.setdefault("market_start", state.get("minute") if state else None)
        log(f"data server up, the market at {state.get('minute') if state else 'the demo data end'}")

    def start_terminal(self):
        env = dict(os.environ)
        env.pop("QT_QPA_PLATFORM", None)
        env["DISPLAY"] = self.display
        env["VT_USERDB_INI"] = os.path.join(self.data, "userdb.ini")
        self.probe_path = os.path.join(self.out, "probe.sock")
        env["VT_TOUR_GEOMETRY"] = self.probe_path
        env.pop("QT_SCALE_FACTOR", None)
        if self.scale != 1:
            env["QT_SCALE_FACTOR"] = f"{self.scale:g}"
        # The X keyboard library copies its keymap with strndup over a buffer that has no final NUL,
        # which strict string checks take for an overflow; everything else stays as the caller set it.
        if "ASAN_OPTIONS" in env:
            env["ASAN_OPTIONS"] = env["ASAN_OPTIONS"].replace("strict_string_checks=1", "strict_string_checks=0")
        self.terminal_log = os.path.join(self.out, "terminal.log")
        self.terminal = subprocess.Popen([self.exe], cwd=self.data, env=env,
                                         stdout=open(self.terminal_log, "w"), stderr=subprocess.STDOUT)
        self.probe = Probe(self.probe_path)
        self.probe.connect(120, lambda: self.terminal.poll() is None)

    def check_alive(self):
        if self.terminal is not None and self.terminal.poll() is not None:
            raise TourFailure(f"the terminal ended unexpectedly (exit {self.terminal.returncode})")

    def guarded(self, what, step):
        """A step that cannot find its way is reported and the tour goes on; a crash still ends it."""
        try:
            step()
        except (TourFailure, KeyError, IndexError, TypeError, ValueError, subprocess.CalledProcessError) as e:
            self.check_alive()
            if not isinstance(e, TourFailure):
                # The tour's own slip (a reply not as expected): the step is lost, not the tour.
                traceback.print_exc()
                e = f"tour error {type(e).__name__}: {e}"
            self.failures.append(f"{what}: {e}")
            log(f"{what}: {e}")
            self.shot(f"{what.replace(' ', '-')}-failed", audit=False)
            self.close_extra_windows()

    def only_steps(self):
        """Only the full tour's steps named with --only, after the sign-in."""
        steps = {"outage": self.outage, "save-failure": self.save_failure, "assistant-popup": self.assistant_and_popup,
                 "side-panel": self.side_panel, "watch-assistant": self.watch_assistant_rows,
                 "quote-sort": self.quote_sort_click, "daily-bar": self.daily_bar_vs_quote,
                 "settings": self.settings_dialogs, "panorama-drill-downs": self.panorama_drill_downs,
                 "wizard": self.kline_wizard, "stacking": self.stacking_steps, "window-drags": self.window_drags,
                 "drill-down-frames": self.drill_down_frames, "grid-keys": self.funds_keys,
                 "grid-scrolls": self.grid_scrolls, "tips": self.tip_checks, "tips-in-motion": self.tips_in_motion,
                 "price-tags": self.price_tags, "history": self.history_checks,
                 "rollover": self.rollover}
        for name in self.args.only.split(","):
            if name not in steps:
                raise TourFailure(f"no step {name}; steps: {', '.join(steps)}")
            self.guarded(name, steps[name])

    def full_tour(self):
        if self.args.only:
            self.only_steps()
            return
        # First: the market's close comes a couple of minutes after the server's start.
        self.guarded("rollover", self.rollover)
        self.idle_cpu("landing", self.args.idle_seconds)
        for label, opener in self.page_openers():
            self.guarded(label, lambda: self.full_page(label, opener))
        self.guarded("side panel", self.side_panel)
        self.guarded("watch assistant", self.watch_assistant_rows)
        self.guarded("quote sort and click", self.quote_sort_click)
        self.guarded("daily bar and quote", self.daily_bar_vs_quote)
        self.guarded("crosshair keys", self.crosshair_checks)
        self.tip_checks()
        self.tips_in_motion()
        self.price_tags()
        self.grid_scrolls()
        self.guarded("grid keys", self.funds_keys)
        self.guarded("theme round trip", self.theme_round_trip)
        self.guarded("colour themes", self.colour_themes)
        self.guarded("settings", self.settings_dialogs)
        self.guarded("supplement", self.supplement)
        self.guarded("article and news", self.article_and_news)
        self.guarded("password", self.password_dialog)
        self.guarded("panorama drill-downs", self.panorama_drill_downs)
        self.guarded("stacking", self.stacking_steps)
        self.guarded("window drags", self.window_drags)
        self.guarded("drill-down frames", self.drill_down_frames)
        self.guarded("assistant and pop-up", self.assistant_and_popup)
        self.guarded("save failure", self.save_failure)
        self.history_checks()
        self.guarded("outage", self.outage)

    def stop_all(self):
        self.unlock_settings()
        for p in (self.terminal, self.server, self.wm, self.xvfb):
            if p is not None and p.poll() is None:
                if p is self.server:
                    p.send_signal(signal.SIGCONT)
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
        if self.fbdir:
            shutil.rmtree(self.fbdir, ignore_errors=True)
            self.fbdir = None

    def run(self):
        os.makedirs(self.out, exist_ok=True)
        for name in os.listdir(self.out):
            if name.endswith(".png") or name in ("figures.json", "terminal.log"):
                os.remove(os.path.join(self.out, name))
        self.ensure_build()
        try:
            for attempt in range(5):
                # A port found free may be taken before the server binds it (another program's
                # connections take ports of the same range): the data again on other ports.
                self.write_data()
                try:
                    self.start_server()
                    break
                except TourFailure:
                    if attempt == 4:
                        raise
                    log("the data server could not bind its ports; trying others")
            self.start_x()
            self.start_terminal()
            self.sign_in()
            if self.mode == "quick":
                self.theme_passes(self.quick_pages)
                self.history_checks()
            elif self.mode == "idle":
                self.idle_pages()
            else:
                self.theme_passes(self.full_tour)
            self.figures["rss_after_tour_mib"] = self.rss_mib()
            self.figures["threads_after_tour"] = self.proc_status("Threads")
            if self.args.cycles:
                self.page_cycles(self.args.cycles)
            if (self.mode == "full" and not self.args.only) or self.args.cycles:
                self.back_to_landing()
                # The terminal gives memory back after a minute without input; the figure is
                # read a little after that.
                idle = max(2 * self.args.idle_seconds, 75)
                time.sleep(idle)
                self.figures["rss_after_idle_mib"] = self.rss_mib()
                self.figures["rss_idle_seconds"] = idle
            self.stall_figure()
            self.close_program()
        except TourFailure as e:
            self.failures.append(str(e))
            try:
                self.shot("failure", audit=False)
            except Exception:
                pass
        finally:
            self.stop_all()
            self.read_log()
            self.sanitizer_report()
            self.figures["failures"] = self.failures
            with open(os.path.join(self.out, "figures.json"), "w") as f:
                json.dump(self.figures, f, ensure_ascii=False, indent=2)
        if self.args.screens and not self.failures:
            self.refresh_screens()
        for f in self.failures:
            log(f"FAILED: {f}")
        log(f"figures in {os.path.relpath(os.path.join(self.out, 'figures.json'), ROOT)}")
        return 1 if self.failures else 0
