"""The X server of the tour's own (Xvfb on a free display, its frame buffer as a file) and the
window manager on it (openbox): starting them, the screen read from the frame-buffer file, and
the top-level windows as the window manager stacks them."""
import os
import re
import subprocess
import tempfile
import time

from .common import TourFailure, log


class XServer:
    """The X server and window manager the terminal runs under."""

    def start_x(self):
        read_fd, write_fd = os.pipe()
        # The screen's frame buffer as a file: a screenshot reads it without holding the server.
        self.fbdir = tempfile.mkdtemp(prefix="vt-tour-fb-")
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                                      f"{self.screen_w}x{self.screen_h}x24", "-fbdir", self.fbdir,
                                      "-nolisten", "tcp", "-noreset"], pass_fds=(write_fd,),
                                     stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.out, "xvfb.log"), "w"))
        os.close(write_fd)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_fd, 16)
            if not chunk:
                raise TourFailure("Xvfb did not start")
            number += chunk
        os.close(read_fd)
        self.display = ":" + number.decode().strip()
        log(f"X display {self.display}")
        # A window manager, as on a desktop: dialogs get their frames and Alt+F4 closes them.
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env={**os.environ, "DISPLAY": self.display},
                                   stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.out, "wm.log"), "w"))
        end = time.monotonic() + 30
        while time.monotonic() < end:
            probe = subprocess.run(["xprop", "-display", self.display, "-root", "_NET_SUPPORTING_WM_CHECK"],
                                   capture_output=True, text=True)
            if "window id" in probe.stdout:
                break
            time.sleep(0.2)
        else:
            raise TourFailure("the window manager did not start")

    def grab_screen(self, path):
        """The whole screen into `path`, read from the frame buffer file (a grab through the
        server holds it while it reads); through the server when there is no file."""
        frame = os.path.join(self.fbdir or "", "Xvfb_screen0")
        if self.fbdir and os.path.exists(frame):
            subprocess.run(["convert", f"xwd:{frame}", path], check=True, stderr=subprocess.DEVNULL)
        else:
            subprocess.run(["import", "-display", self.display, "-window", "root", path], check=True,
                           stderr=subprocess.DEVNULL)

    def stacking(self):
        """The top-level windows as the window manager stacks them, bottom first."""
        out = subprocess.run(["xprop", "-display", self.display, "-root", "_NET_CLIENT_LIST_STACKING"],
                             capture_output=True, text=True).stdout
        return ",".join(re.findall(r"0x[0-9a-fA-F]+", out))
