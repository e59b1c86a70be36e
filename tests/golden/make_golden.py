#!/usr/bin/python3
"""Reference values for the engine's standard indicators, computed with pandas and numpy.

Run with /usr/bin/python3 (the interpreter Debian's python3-pandas and python3-numpy install
into). Writes golden_input.csv (the fixed bars) and golden_expected.csv (one column per
indicator line) beside this script; the C++ tests read both and compare within 1e-9.

The reference libraries do the arithmetic; the engine's edge rules (seeding, leading values,
NaN handling, where the first full window lands) are applied explicitly around them.
"""
import os

import numpy as np
import pandas as pd
from numpy.lib.stride_tricks import sliding_window_view

HERE = os.path.dirname(os.path.abspath(__file__))
BARS = 5000


# ---- the fixed input -------------------------------------------------------------------------

def make_input():
    rng = np.random.default_rng(20261214)
    price = np.empty(BARS)
    p = 3500.0
    for i in range(BARS):
        p += rng.normal(0.0, 4.0)
        if i % 613 == 400:          # price gaps between sessions
            p += rng.choice([-1, 1]) * rng.uniform(60, 120)
        price[i] = round(p, 1)
    # flat runs (a locked market): the whole bar stays at one price
    flat = np.zeros(BARS, dtype=bool)
    for start, length in [(700, 45), (1900, 30), (3300, 60), (4400, 12)]:
        price[start:start + length] = price[start]
        flat[start:start + length] = True
    spread_hi = np.round(np.abs(rng.normal(0, 3.0, BARS)), 1)
    spread_lo = np.round(np.abs(rng.normal(0, 3.0, BARS)), 1)
    open_ = np.round(np.concatenate([[price[0]], price[:-1]]) + rng.normal(0, 1.0, BARS), 1)
    open_[flat] = price[flat]
    high = np.maximum(open_, price) + np.where(flat, 0.0, spread_hi)
    low = np.minimum(open_, price) - np.where(flat, 0.0, spread_lo)
    close = price.copy()
    # missing closes: three leading ones, scattered single ones and a run of five
    close[:3] = np.nan
    for i in [150, 151, 999, 2500, 2501, 2502, 2503, 2504, 3999, 4950]:
        close[i] = np.nan
    # a money-like column: leading zeros (SMA seeds past them), zeros and NaN later
    flow = np.round(rng.normal(0, 1000.0, BARS), 0)
    flow[:6] = 0.0
    flow[[40, 41, 800]] = 0.0
    flow[[60, 1200]] = np.nan
    return pd.DataFrame({"open": open_, "high": high, "low": low, "close": close, "flow": flow})


# ---- the engine's rules around the reference arithmetic ---------------------------------------

def ema(x, n):
    x = np.asarray(x, dtype=float)
    if n <= 0 or len(x) == 0:
        return x.copy()
    valid = np.flatnonzero(~np.isnan(x))
    if len(valid) == 0:
        return x.copy()
    s = valid[0]
    y = pd.Series(x).ewm(alpha=2.0 / (n + 1), adjust=False, ignore_na=True).mean().to_numpy()
    y[:s + 1] = x[s]                       # bars up to the seed hold the seed
    return y


def sma(x, n, m):
    """The Chinese SMA(X, N, M): weight M out of N, seeded past leading NaN and zeros."""
    x = np.asarray(x, dtype=float)
    if len(x) == 0 or n <= 0 or m < 0 or not m < n:
        return np.array([])
    seeds = np.flatnonzero(~np.isnan(x) & (x != 0))
    if len(seeds) == 0:
        return x.copy()
    h = seeds[0]
    out = np.empty(len(x))
    out[:h + 1] = x[h]
    tail = pd.Series(x[h:]).ewm(alpha=m / n, adjust=False, ignore_na=True).mean().to_numpy()
    out[h:] = tail                         # a NaN keeps the previous value; a later 0 counts
    return out


def ma(x, n):
    x = np.asarray(x, dtype=float)
    out = x.copy()
    if n < 2 or len(x) <= n:
        return out
    r = pd.Series(x).rolling(n).mean().to_numpy()
    out[n:] = r[n:]                        # the first mean stands at index N, not N - 1
    return out


def std(x, n):
    x = np.asarray(x, dtype=float)
    out = np.zeros(len(x))
    if n < 1 or n > len(x):
        return out
    windows = sliding_window_view(x, n)
    out[n - 1:] = windows.std(axis=1, ddof=0)   # population deviation, first at N - 1
    return out


def extreme(x, n, kind):
    x = np.asarray(x, dtype=float)
    if len(x) == 0 or n < 0 or np.isnan(x).any():
        return x.copy()                    # any NaN: the input comes back unchanged
    w = len(x) if n == 0 else min(n, len(x))
    roll = pd.Series(x).rolling(w, min_periods=1)
    return (roll.max() if kind == "max" else roll.min()).to_numpy()


def ref(x, n):
    x = np.asarray(x, dtype=float)
    out = x.copy()
    n = max(n, 0)
    if len(x) and n < len(x):
        out[n:] = x[:len(x) - n]
    return out


def stoch_position(c, h, l, n):
    hh, ll = extreme(h, n, "max"), extreme(l, n, "min")
    rng = hh - ll
    with np.errstate(invalid="ignore", divide="ignore"):
        p = np.where(rng > 0, (c - ll) / rng * 100, 0.0)
    return np.where(np.isnan(p), 0.0, p)


def kdj(p, a, b):
    k = sma(p, a, 1)
    d = sma(k, b, 1)
    return k, d, 3 * k - 2 * d


def macd(x, s, l, m):
    dif = ema(x, s) - ema(x, l)
    dea = ema(dif, m)
    return dif, dea, 2 * (dif - dea)


def boll(x, n, k):
    mid = ma(x, n)
    s = std(x, n)
    return mid, mid + k * s, mid - k * s


def rsi(c, m):
    prev = ref(c, 1)
    with np.errstate(invalid="ignore"):
        gain = np.where(c >= prev, c - prev, 0.0)
    move = np.abs(c - prev)
    sg, sa = sma(gain, m, 1), sma(move, m, 1)
    with np.errstate(invalid="ignore", divide="ignore"):
        return np.where(sa > 0, sg / sa * 100, 0.0)


def main():
    bars = make_input()
    c, h, l, f = (bars[k].to_numpy() for k in ("close", "high", "low", "flow"))
    out = {}
    out["ema_close_12"] = ema(c, 12)
    out["ema_close_26"] = ema(c, 26)
    out["ema_flow_5"] = ema(f, 5)
    out["sma_close_3_1"] = sma(c, 3, 1)
    out["sma_close_13_8"] = sma(c, 13, 8)
    out["sma_flow_5_1"] = sma(f, 5, 1)
    out["ma_close_5"] = ma(c, 5)
    out["ma_close_20"] = ma(c, 20)
    out["ma_high_60"] = ma(h, 60)
    out["std_close_20"] = std(c, 20)
    out["std_high_20"] = std(h, 20)
    out["std_high_7"] = std(h, 7)
    out["hhv_high_9"] = extreme(h, 9, "max")
    out["llv_low_9"] = extreme(l, 9, "min")
    out["hhv_high_34"] = extreme(h, 34, "max")
    out["llv_low_0"] = extreme(l, 0, "min")
    out["hhv_close_9"] = extreme(c, 9, "max")
    out["ref_close_3"] = ref(c, 3)
    out["macd_dif"], out["macd_dea"], out["macd_macd"] = macd(c, 12, 26, 9)
    out["boll_mid"], out["boll_upper"], out["boll_lower"] = boll(c, 20, 2.0)
    out["kdj_k"], out["kdj_d"], out["kdj_j"] = kdj(stoch_position(c, h, l, 9), 3, 3)
    out["rsi_9"] = rsi(c, 9)
    out["rsi_26"] = rsi(c, 26)

    fmt = lambda v: "nan" if np.isnan(v) else repr(float(v))
    bars.to_csv(os.path.join(HERE, "golden_input.csv"), index=False, float_format="%.17g",
                na_rep="nan")
    names = list(out)
    with open(os.path.join(HERE, "golden_expected.csv"), "w") as fh:
        fh.write(",".join(names) + "\n")
        for i in range(BARS):
            fh.write(",".join(fmt(out[k][i]) for k in names) + "\n")


if __name__ == "__main__":
    main()
