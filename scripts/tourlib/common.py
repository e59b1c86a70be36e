"""What every part of the tour shares: the repository's place, the page time limits, the log line,
the monotonic clock the probe's times are read on, and the failure a step raises when it cannot
find its way."""
import os
import socket
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


PAGE_LIMIT_MS = 15000
QUIET_CAP_MS = 5000     # how long a page is watched for going quiet


def log(msg):
    print(f"tour: {msg}", flush=True)


def mono_ms():
    return time.monotonic() * 1000.0


def free_port(kind=socket.SOCK_STREAM):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class TourFailure(Exception):
    pass
