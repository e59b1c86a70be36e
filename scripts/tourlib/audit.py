"""Screenshots and the terminal's audit of each (a cut or overlapping text, poor contrast, a widget
in the wrong theme, a window off screen, an empty view): the faults into figures.json and a copy
of the screenshot with a red box round each; and the README's pictures refreshed from a tour."""
import os
import re
import subprocess
import time

from .common import ROOT, log, mono_ms


SHOT_SETTLE_MS = 2000   # a screenshot comes this long after the last input at the earliest


class Shots:
    """Screenshots, audited."""

    def shot(self, label, audit=True):
        """A screenshot of the whole screen, then (unless the step is a failure's) the terminal's
        audit of what is on it; the stall figure of the step goes with it."""
        if audit:
            wait = SHOT_SETTLE_MS - (mono_ms() - self.last_input)
            if wait > 0:
                time.sleep(wait / 1000.0)
        self.step += 1
        label = label + self.theme_tag
        step = f"{self.step:02d}-{label}"
        path = os.path.join(self.out, f"{step}.png")
        if audit and self.probe and self.probe.sock:
            # The step's stall before the screenshot, the screenshot's own moment left out.
            before = self.probe.ask("stall")
            if "since_mark_ms" in before:
                self.figures.setdefault("stall_before_shot_ms", {})[step] = before["since_mark_ms"]
        self.grab_screen(path)
        self.shots[label] = path
        if audit and self.probe and self.probe.sock:
            self.audit(step, path)
            stall = self.probe.ask("stall mark")
            if "since_mark_ms" in stall:
                self.figures.setdefault("stall_per_step_ms", {})[step] = stall["since_mark_ms"]
        return path

    def audit(self, step, path):
        stack = self.stacking()
        reply = self.ask(f"audit {step}" + (f" stack={stack}" if stack else ""))
        if "faults" not in reply:
            # A terminal without the audit answers as for an unknown name.
            absent = reply.get("none") or reply.get("error") == "unknown request"
            if self.audit_present is None:
                self.audit_present = not absent
                if absent:
                    log("audit unavailable: the terminal does not answer 'audit'")
            self.figures["audit"][step] = {"unavailable": True, "reply": reply}
            if not absent and self.mode == "quick":
                self.failures.append(f"audit of {step} did not answer: {reply}")
            return
        self.audit_present = True
        faults = reply.get("faults", [])
        entry = {"faults": faults, "allowed": reply.get("allowed", [])}
        for k in ("texts", "widgets", "windows", "ms"):
            if k in reply:
                entry[k] = reply[k]
        self.figures["audit"][step] = entry
        self.figures["audit_faults"] += len(faults)
        if not faults:
            return
        self.mark_faults(path, faults)
        for f in faults:
            log(f"audit {step}: {f.get('kind')} {f.get('window', '')}/{f.get('widget', '')} "
                f"{f.get('text', '')!r}: {f.get('detail', '')}")
        self.failures.append(f"audit of {step}: {len(faults)} fault(s) "
                             f"({', '.join(sorted({f.get('kind', '?') for f in faults}))})")

    def mark_faults(self, path, faults):
        """A copy of the screenshot with a red box round each fault's rectangle."""
        places = {}
        draws = []
        for f in faults:
            r = f.get("rect")
            if not r or r.get("w", 0) <= 0 or r.get("h", 0) <= 0:
                continue
            key = (r.get("win"), r.get("wx"), r.get("wy"), r.get("x"), r.get("y"))
            if key not in places:
                places[key] = self.screen_origin(r)
            x, y = places[key]
            draws += ["-draw", f"rectangle {x - 1},{y - 1} {x + r['w']},{y + r['h']}"]
        if not draws:
            return
        out = path[:-len(".png")] + ".audit.png"
        subprocess.run(["convert", path, "-fill", "none", "-stroke", "red", "-strokewidth", "2", *draws, out],
                       check=False, stderr=subprocess.DEVNULL)

    SCREENS = [("quotes", "quotes", "报价表: the quote table"),
               ("intraday", "intraday", "分时: the intraday chart"),
               ("kline-crosshair", "kline", "技术: the K-line with the crosshair on"),
               ("sectors", "sectors", "板块: the sector page"),
               ("panorama", "panorama", "全景图: the panorama"),
               ("combo-standard", "combo", "页面组合: the standard combined page")]

    def refresh_screens(self):
        target = os.path.join(ROOT, "docs", "screens")
        os.makedirs(target, exist_ok=True)
        lines = []
        for label, name, caption in self.SCREENS:
            src = self.shots.get(label)
            if not src:
                continue
            dst = os.path.join(target, f"{name}.png")
            subprocess.run(["convert", src, "-resize", "1200x", "-strip", "-colors", "256", "-define",
                            "png:compression-level=9", dst], check=True)
            lines.append(f"![{caption}](docs/screens/{name}.png)")
        readme = os.path.join(ROOT, "README.md")
        with open(readme) as f:
            text = f.read()
        audited = ", each audited" if self.audit_present else ""
        section = f"## Screens\n\nTaken by `scripts/tour --screens` on the demo market ({self.screen_w}x{self.screen_h}, " \
            f"scaled){audited}.\n\n" + \
            "\n\n".join(lines) + "\n"
        pattern = re.compile(r"## Screens\n.*?(?=\n## |\Z)", re.S)
        if pattern.search(text):
            text = pattern.sub(lambda _: section, text, count=1)
        else:
            text = text.rstrip("\n") + "\n\n" + section
        with open(readme, "w") as f:
            f.write(text)
        log(f"refreshed {len(lines)} pictures in docs/screens and the README")
