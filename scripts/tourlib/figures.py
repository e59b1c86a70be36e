"""The terminal's process figures (memory, processor time per thread, GUI stalls), the speed anchor
an idle figure is read beside, and what the run leaves behind to read: the error log's lines and
a sanitizer's report."""
import os
import re
import threading
import time

from .common import log


STALL_LIMIT_MS = 3000
STALL_TAG = "[界面停顿] "


class SpeedAnchor:
    """Times a fixed textbook loop once a second on a thread of the tour's own while an idle period
    runs: the same work each time, so it reads higher when the machine runs slower. This machine's
    speed drifts within seconds, so one timing before the period says little; the median of the
    period's timings is its speed (ms per million turns of the loop). The loop takes a few ms a
    second of the tour's own processor time, on another core than the terminal's."""

    TURNS = 100_000

    def __init__(self):
        self.samples = []
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stop.wait(1.0):
            t0 = time.thread_time()
            total = 0
            for i in range(self.TURNS):
                total += i * i
            self.samples.append((time.thread_time() - t0) * 1000 * (1_000_000 / self.TURNS))

    def finish(self):
        self.stop.set()
        self.thread.join()
        if not self.samples:
            return None
        ordered = sorted(self.samples)
        return {"median": round(ordered[len(ordered) // 2], 1), "max": round(ordered[-1], 1)}


class Figures:
    """Figures read from /proc and from the terminal's logs."""

    def proc_status(self, field):
        with open(f"/proc/{self.terminal.pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        return 0

    def rss_mib(self):
        return round(self.proc_status("VmRSS") / 1024.0, 1)

    def cpu_seconds(self):
        with open(f"/proc/{self.terminal.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def thread_cpu(self):
        """CPU seconds and wake-ups (voluntary context switches) of each of the terminal's threads by
        thread name (threads of one name summed)."""
        tick = os.sysconf("SC_CLK_TCK")
        cpu, wakes = {}, {}
        task = f"/proc/{self.terminal.pid}/task"
        for tid in os.listdir(task):
            try:
                with open(f"{task}/{tid}/stat") as f:
                    text = f.read()
                with open(f"{task}/{tid}/status") as f:
                    woke = next(int(l.split()[1]) for l in f if l.startswith("voluntary_ctxt_switches:"))
            except (OSError, StopIteration):
                continue  # ended meanwhile
            name = text[text.index("(") + 1:text.rindex(")")]
            fields = text.rsplit(")", 1)[1].split()
            cpu[name] = cpu.get(name, 0.0) + (int(fields[11]) + int(fields[12])) / tick
            wakes[name] = wakes.get(name, 0) + woke
        return cpu, wakes

    def stall_figure(self):
        """The longest GUI-thread stall over the whole run, whatever its length."""
        stall = self.ask("stall")
        if "longest_ms" in stall:
            self.figures["longest_gui_stall_ms"] = stall["longest_ms"]
            worst = max(self.figures.get("stall_per_step_ms", {}).items(), key=lambda kv: kv[1], default=None)
            if worst:
                self.figures["longest_gui_stall_step"] = worst[0]
            log(f"longest GUI stall: {stall['longest_ms']} ms")
        outside = self.figures.get("stall_before_shot_ms")
        if outside:
            self.figures["longest_gui_stall_outside_shots_ms"] = max(outside.values())
            log(f"longest GUI stall outside the screenshots: {max(outside.values())} ms")

    def read_log(self):
        lines = []
        error_log = getattr(self, "error_log", None)  # not set when the run ended before the terminal started
        if error_log and os.path.exists(error_log):
            with open(error_log, "rb") as f:
                f.seek(self.error_log_start)
                lines = [l.decode("gbk", "replace").rstrip("\r\n") for l in f.read().split(b"\n") if l.strip()]
        stalls = [int(m.group(1)) for l in lines for m in [re.search(re.escape(STALL_TAG) + r"(?:still blocked after )?(\d+) ms", l)] if m]
        self.figures["longest_logged_stall_ms"] = max(stalls) if stalls else 0
        if "longest_gui_stall_ms" not in self.figures and self.figures.get("stall_per_step_ms"):
            self.figures["longest_gui_stall_ms"] = max(self.figures["stall_per_step_ms"].values())
        self.figures["errors"] = lines
        if stalls and max(stalls) > STALL_LIMIT_MS:
            self.failures.append(f"a GUI stall of {max(stalls)} ms")

    def sanitizer_report(self):
        if not os.path.exists(self.terminal_log):
            return
        with open(self.terminal_log, "rb") as f:
            text = f.read().decode("utf-8", "replace")
        for pattern in ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "SUMMARY: UndefinedBehaviorSanitizer"):
            if pattern in text:
                self.failures.append(f"sanitizer report in terminal.log: {pattern}")
                break
