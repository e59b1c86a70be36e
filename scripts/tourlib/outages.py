"""Faults made on purpose: the data server frozen and killed (the "行情中断" banner and the feed's
return timed) and a settings save that cannot succeed (the "文件保存失败" warning)."""
import os
import re
import shutil
import signal
import subprocess
import time

from .common import TourFailure, mono_ms


class Outages:
    """The outage and save-failure steps."""

    def outage(self):
        """The data server frozen (SIGSTOP), then killed: for each, how long the terminal takes to
        flag the feed ("行情中断", from the pause or the kill) and to show it back ("行情" with a
        new time, from the resume or the restart)."""
        flagged, recovered, status = {}, {}, {}
        for how in ("frozen", "killed"):
            before = self.ask("rect Label_Feed").get("text", "")
            t0 = mono_ms()
            if how == "frozen":
                self.server.send_signal(signal.SIGSTOP)
            else:
                self.server.kill()
                self.server.wait(10)
            during = None
            try:
                during = self.wait_for(f"the feed flagged after the server was {how}",
                                       lambda: (lambda t: t if "行情中断" in t or "无响应" in t else None)(
                                           self.ask("rect Label_Feed").get("text", "")), timeout_s=30, poll_s=0.1)
                flagged[how] = round(mono_ms() - t0)
            except TourFailure:
                flagged[how] = None
                during = self.ask("rect Label_Feed").get("text", "")
            self.shot(f"outage-{how}")
            last = re.search(r"最后更新\s*(\S+)", during or "")
            t1 = mono_ms()
            if how == "frozen":
                self.server.send_signal(signal.SIGCONT)
            else:
                self.start_server()
            def back():
                text = self.ask("rect Label_Feed").get("text", "")
                m = re.match(r"^行情 (\S+)", text)
                return text if m and (not last or m.group(1) != last.group(1)) else None
            try:
                after = self.wait_for(f"the feed back after the server was {how}", back, timeout_s=60, poll_s=0.1)
                recovered[how] = round(mono_ms() - t1)
            except TourFailure:
                recovered[how] = None
                after = self.ask("rect Label_Feed").get("text", "")
            status[how] = {"before": before, "during": during, "after": after}
            problems = []
            if flagged[how] is None:
                problems.append(f"no \"行情中断\" within 30 s of the server {how}")
            if recovered[how] is None:
                problems.append("the feed did not come back with a new time within 60 s")
            self.check(f"outage_{how}", "failed" if problems else "ok", why="; ".join(problems) or None,
                       flagged_ms=flagged[how], recovered_ms=recovered[how], **status[how])
            time.sleep(1)
            self.shot(f"outage-{how}-recovered")
        self.figures["outage_flagged_ms"] = flagged
        self.figures["outage_recovered_ms"] = recovered
        self.figures["feed_status"] = status

    def save_failure(self):
        """A setting that cannot be saved: the theme's settings file made read-only (a link into a
        folder nobody may write; for root, whom no permission stops, the terminal's file-size
        limit lowered below the file's size, as a full disk does), then a theme chosen. The
        "文件保存失败" warning must come, in front and readable; the audit looks at it."""
        if os.geteuid() == 0:
            if not shutil.which("prlimit"):
                self.check("save_failure_warning", "unavailable", why="running as root without prlimit")
                return
            def arm():
                subprocess.run(["prlimit", "--pid", str(self.terminal.pid), "--fsize=64:"], check=True)
                self.restore_settings = ("fsize", self.terminal.pid)
            try:
                # The limit holds every file the terminal writes: laid on only with the skin menu
                # open, at the click on its item, so that no other file's failure (a tick file's, the
                # error log's) comes first and its warning closes the menu.
                self.theme_save_failure("a file-size limit", arm)
            finally:
                self.unlock_settings()
            return
        target = os.path.join(self.cfg, "config.ini")
        if os.path.islink(target):
            self.check("save_failure_warning", "unavailable", why=f"{target} is a link already")
            return
        locked = os.path.join(self.out, "read-only-settings")
        shutil.rmtree(locked, ignore_errors=True)
        os.makedirs(locked)
        kept = os.path.join(locked, "config.ini")
        backup = target + ".tour-kept"
        if os.path.isfile(target):
            shutil.copy2(target, kept)
            os.replace(target, backup)
        else:
            open(kept, "w").close()
        os.chmod(locked, 0o555)
        os.symlink(kept, target)
        self.restore_settings = (target, backup, locked)
        try:
            self.theme_save_failure("a read-only settings file")
        finally:
            self.unlock_settings()

    def theme_save_failure(self, cause, arm=None):
        start = self.themes()[0] if self.themes() else "N_BlackTheme"
        other = "N_WhiteTheme" if start != "N_WhiteTheme" else "N_BlackTheme"
        self.switch_theme(other, "save failure", armed=arm)
        try:
            box = self.wait_for("the 文件保存失败 warning", lambda: next(
                (w for w in self.windows() if "文件保存失败" in (w.get("text") or "")), None), timeout_s=10)
        except TourFailure:
            box = None
        # The warning is looked at as it came, the setting still not saved.
        self.shot("save-failed")
        self.unlock_settings()
        self.check("save_failure_warning", "ok" if box else "failed", cause=cause,
                   why=None if box else f"no 文件保存失败 warning after a failed save ({cause})",
                   windows=[w.get("text") for w in self.windows()])
        self.close_extra_windows()
        self.switch_theme(start, "save failure, back")

    def unlock_settings(self):
        if not getattr(self, "restore_settings", None):
            return
        if self.restore_settings[0] == "fsize":
            pid = self.restore_settings[1]
            self.restore_settings = None
            subprocess.run(["prlimit", "--pid", str(pid), "--fsize=unlimited:"], check=False)
            return
        target, backup, locked = self.restore_settings
        self.restore_settings = None
        if os.path.islink(target):
            os.remove(target)
        if os.path.exists(backup):
            os.replace(backup, target)
        os.chmod(locked, 0o755)
        shutil.rmtree(locked, ignore_errors=True)
