"""The value checks: one contract's last price wherever it is shown, read from the terminal's
`values` snapshots; with the recorded states they are tried on (`python3 -m tourlib.values`, or
`scripts/tour --self-test`, runs them and exits non-zero when a check decides otherwise than it
should). A new check of shown values goes here, with a planted case among the recorded ones."""
import datetime
import os
import re
import sys
import time

from .market import codes_trading, missed_refresh

NUMBER = re.compile(r"^[-+]?\d+(?:\.(\d+))?$")


def shown_number(text):
    """A price as a view shows it: (value, tolerance) with the tolerance of its shown decimals, or
    None for a text that is not a plain number ("--", a shortened 1.2万, empty)."""
    if text is None:
        return None
    if isinstance(text, (int, float)) and not isinstance(text, bool):
        return float(text), 1e-6 * max(1.0, abs(float(text)))
    text = str(text).strip().split("\n")[0].replace(",", "")
    m = NUMBER.match(text)
    if not m:
        return None
    decimals = len(m.group(1) or "")
    return float(text), 0.5 * 10 ** -decimals + 1e-9


def same_price(a, b):
    return abs(a[0] - b[0]) <= a[1] + b[1]


def price_sources(snapshot):
    """What one `values` snapshot shows of each contract's last price: {code: {source: (value,
    tolerance)}}, with the rows that read 0 and the status bar's index text beside it."""
    by_code, zeros = {}, []
    blank = []  # tables whose every row reads no price ("--" across a board is no quote either)

    def put(code, source, value):
        code = (code or "").strip().lower()
        if code and value is not None:
            by_code.setdefault(code, {})[source] = value

    for grid in snapshot.get("grids", []):
        headers = grid.get("headers", [])
        column = next((i for i, h in enumerate(headers) if h in ("最新", "价格")), None)
        if column is None:
            continue
        source = f"{grid.get('view') or '?'}/{grid.get('name')}"
        priced = 0
        for row in grid.get("rows", []):
            cells = row.get("cells", [])
            value = shown_number(cells[column]) if column < len(cells) else None
            if value is not None and value[0] == 0:
                zeros.append(f"{row.get('key')} in {source}")
            priced += value is not None
            put(row.get("key"), source, value)
        if grid.get("rows") and not priced:
            blank.append(source)
    for view in snapshot.get("views", []):
        props = view.get("props", {})
        code = props.get("vtCode")
        quote = shown_number(props.get("vtQuotePrice"))
        if quote is not None and quote[0] == 0:
            zeros.append(f"{code} in {view.get('name')}'s quote block")
        put(code, f"{view.get('name')} quote block", quote)
        # A trend whose statistics leave out a member its quote counts is an index of its own:
        # held to other charts of that index, not to the sector's quote.
        own = f"{code} statistics" if code and props.get("vtIndexBasis") == "statistics" else code
        put(own, f"{view.get('name')} newest bar", shown_number(props.get("vtLastBarClose")))
    index_text = snapshot.get("status", {}).get("Label_DP_new")
    index = shown_number(index_text)
    if index is not None and "dp" in by_code:
        by_code["dp"]["status-bar index"] = index
    return by_code, zeros + [f"every row of {b}" for b in blank], index_text


DATE = re.compile(r"^(\d\d)(\d\d)-(\d\d)-(\d\d)$")
TIME_CODE = re.compile(r"^\d{10}$")


def trading_day(shown):
    """The trading day ("yyMMdd") of a chart's newest bar as a view reports it: a time code
    yyMMddhhmm (a night session from 21:00 opens the next weekday's; past midnight it is still the
    evening's) or a daily chart's date yyyy-mm-dd; None for another text."""
    text = str(shown or "").strip()
    m = DATE.match(text)
    if m:
        return m.group(2) + m.group(3) + m.group(4)
    if not TIME_CODE.match(text):
        return None
    try:
        day = datetime.date(2000 + int(text[0:2]), int(text[2:4]), int(text[4:6]))
    except ValueError:
        return None
    hhmm = int(text[6:10])
    if hhmm >= 2100 or hhmm < 900:
        if hhmm < 900:
            day -= datetime.timedelta(days=1)
        day += datetime.timedelta(days=1)
        while day.weekday() > 4:
            day += datetime.timedelta(days=1)
    return day.strftime("%y%m%d")


def stale_days(snapshot):
    """Charts whose newest bar does not lie on the feed's trading day (the day of the feed's
    newest minute): an index chart ("dp" over every product, a sector over its members) behind
    it, a sector's only while a day session is open (a sector may have no night session); and
    any chart ahead of it. A contract's chart may end before it (a product that has not traded
    yet in the session)."""
    feed = snapshot.get("status", {}).get("vtFeedMinute")
    feed_day = trading_day(feed)
    if feed_day is None:
        return []
    night = int(str(feed)[6:10]) >= 2100 or int(str(feed)[6:10]) < 900
    problems = []
    for view in snapshot.get("views", []):
        props = view.get("props", {})
        shown = props.get("vtLastBarTime")
        day = trading_day(shown)
        if day is None:
            continue
        code = str(props.get("vtCode") or "")
        held = code == "dp" or (code.startswith("block_") and not night)
        if day > feed_day or (held and day < feed_day):
            problems.append(f"{view.get('name')} ({code}) ends on {shown}, the feed's trading day is {feed_day} "
                            f"(its newest minute {feed})")
    return problems


# How many reads back a chart's newest bar may stand: bars are rebuilt every fourth pass of the
# fast refresh (about a second each) and the chart's own worker reads them on its next pass, so a
# bar can show the quote of some seconds ago; reads are a second apart.
BAR_LAG_READS = 8


def compare_values(snapshots):
    """The value checks over snapshots taken one after the other: every contract shown in more
    than one place shows one last price in one snapshot, or across two following ones (a view a
    refresh pass behind another); a chart's newest bar shows a price its quote sources showed in
    the last BAR_LAG_READS reads; no quote row reads 0; the status bar's index is a number.
    Returns (problems, compared codes)."""
    read = [price_sources(s) for s in snapshots]
    problems = []
    codes = set()
    for by_code, _, _ in read:
        codes |= {c for c, sources in by_code.items() if len(sources) > 1}

    def is_bar(source):
        return source.endswith("newest bar")

    def agree(sets):
        # One value every source showed (in one of the snapshots given).
        values = [v for vs in sets.values() for v in vs]
        return any(all(any(same_price(v, w) for w in vs) for vs in sets.values()) for v in values)

    def quotes_agree(code):
        # The quote sources (tables, quote blocks, the status bar) with each other.
        if not any(sum(not is_bar(s) for s in r[0].get(code, {})) > 1 for r in read):
            return True
        for i in range(len(read)):
            for span in (read[i:i + 1], read[i:i + 2]):
                sets = {}
                for by_code, _, _ in span:
                    for source, value in by_code.get(code, {}).items():
                        if not is_bar(source):
                            sets.setdefault(source, []).append(value)
                if len(sets) > 1 and agree(sets):
                    return True
        return False

    def bars_follow(code):
        # Each chart's newest bar at a price a quote source showed a little before (or one read after).
        bars = {s for r in read for s in r[0].get(code, {}) if is_bar(s)}
        for bar in bars:
            shown = [(j, r[0][code][bar]) for j, r in enumerate(read) if bar in r[0].get(code, {})]
            quoted = lambda j: [v for r in read[max(0, j - BAR_LAG_READS):j + 2]
                                for s, v in r[0].get(code, {}).items() if not is_bar(s)]
            if not any(quoted(j) for j, _ in shown):
                continue  # nothing quotes this code: nothing to hold the bar to
            if not any(any(same_price(v, q) for q in quoted(j)) for j, v in shown):
                return False
        return True

    for code in sorted(codes):
        if not (quotes_agree(code) and bars_follow(code)):
            last = next((r[0][code] for r in reversed(read) if len(r[0].get(code, {})) > 1), {})
            problems.append(f"{code}: " + ", ".join(f"{s} {v[0]:g}" for s, v in sorted(last.items())))
    _, zeros, index_text = read[-1] if read else ({}, [], None)
    if zeros:
        problems.append(f"a last price of 0 or none at all on {len(zeros)} row(s): " + ", ".join(zeros[:6]))
    if read and shown_number(index_text) is None:
        problems.append(f"the status-bar index reads {index_text!r}")
    if snapshots:
        problems += stale_days(snapshots[-1])
    return problems, sorted(codes)


# The tour's data server moves its market one minute every 3 s (its --live-interval-ms default).
MARKET_MINUTE_S = 3.0

NATURES = ["多开", "空开", "双开", "多平", "空平", "双平", "多换", "空换", "双换"]


def server_deals(text):
    """The deals of a server tick list ("hhmmss,price,volume,oi change,nature code" lines, oldest
    first) as the terminal lists them: (time hh:mm:ss, price, 现手, 增仓, 性质)."""
    deals = []
    for line in text.splitlines():
        f = line.strip().split(",")
        if len(f) != 5 or len(f[0]) != 6 or "e" in line.lower():
            continue
        try:
            price, volume, oi = float(f[1]), int(float(f[2])), int(float(f[3]))
        except ValueError:
            continue
        nature = NATURES[int(f[4])] if f[4] in [str(i) for i in range(9)] else ""
        deals.append((f"{f[0][:2]}:{f[0][2:4]}:{f[0][4:]}", price, volume, oi, nature))
    return deals


def listed_deal(cells):
    """A tick-list row as the probe gives it: (time, (price, tolerance), 现手, 增仓, 性质), or None."""
    if len(cells) != 5:
        return None
    price = shown_number(cells[1])
    try:
        return cells[0], price, int(cells[2]), int(cells[3]), cells[4]
    except ValueError:
        return None


def same_deal(row, deal):
    return (row[0] == deal[0] and row[1] is not None and same_price(row[1], (deal[1], 1e-9))
            and row[2:] == tuple(deal[2:]))


# The rows a K-line tick list keeps beside the newest deal.
TICK_LIST_BOUND = 50


def compare_ticks(snapshots, server=None, seen=None):
    """The tick-list checks over snapshots taken one after the other: one deal (time, price, 现手)
    reads one 增仓 and 性质 in every list on screen, in every read; and, where the server's tick list
    of the contract is given ({code: deals}), each list's rows are a run of the server's deals, one
    after the other: no deal left out (a page that slept), none carrying another's volume or
    open-interest change. A list may stand a few deals behind the server. `seen` carries the deals
    read by earlier checks (other pages, other views), to hold them to one 增仓 too. Returns
    (problems, compared lists)."""
    problems, compared = [], set()
    seen = {} if seen is None else seen  # (code, time, price, 现手) -> {(增仓, 性质): where first read}
    before = {k: len(v) for k, v in seen.items()}
    for snapshot in snapshots:
        for tick in snapshot.get("ticks", []):
            code = (tick.get("code") or "").strip()
            for cells in tick.get("rows", []):
                row = listed_deal(cells)
                if row is None or row[1] is None:
                    continue
                key = (code, row[0], round(row[1][0], 6), row[2])
                seen.setdefault(key, {}).setdefault(row[3:], tick.get("view"))
    for (code, when, price, volume), reads in sorted(seen.items()):
        if len(reads) > 1 and len(reads) > before.get((code, when, price, volume), 1):
            problems.append(f"{code} {when} {price:g} 现手 {volume} reads " +
                            ", ".join(f"增仓 {oi} {nature} in {view}" for (oi, nature), view in reads.items()))
    # A list above its bound (after a full load) comes down a row a pass and never grows, however
    # many deals the server makes between two snapshots.
    counts = {}
    for snapshot in snapshots:
        for tick in snapshot.get("ticks", []):
            key = (tick.get("view"), (tick.get("code") or "").strip())
            n = len(tick.get("rows", []))
            if key in counts and n > max(TICK_LIST_BOUND + 1, counts[key]):
                problems.append(f"{key[1]} in {key[0]}: the list grew from {counts[key]} to {n} rows, past its bound "
                                f"of {TICK_LIST_BOUND}")
            counts[key] = n
    problems += stale_lists(snapshots[-1]) if snapshots else []
    for tick in (snapshots[-1].get("ticks", []) if snapshots and server else []):
        code = (tick.get("code") or "").strip()
        deals = server.get(code)
        rows = [listed_deal(c) for c in tick.get("rows", [])]
        if not deals or not rows:
            continue
        compared.add(f"{tick.get('view')}/{code}")
        if any(r is None for r in rows):
            problems.append(f"{code} in {tick.get('view')}: a row that is not a deal")
            continue
        starts = [i for i, d in enumerate(deals) if same_deal(rows[0], d)]
        best, at = -1, None
        for i in starts:
            n = 0
            while n < len(rows) and i + n < len(deals) and same_deal(rows[n], deals[i + n]):
                n += 1
            if n > best:
                best, at = n, i
        if best == len(rows):
            continue
        if at is None:
            problems.append(f"{code} in {tick.get('view')}: its oldest row {cells_text(rows[0])} is no deal of the server's")
        else:
            d = deals[at + best] if at + best < len(deals) else None
            problems.append(f"{code} in {tick.get('view')}: row {best} reads {cells_text(rows[best])} where the server's "
                            f"next deal is {cells_text(d) if d else 'none'}")
    return problems, sorted(compared)


def stale_lists(snapshot):
    """Tick lists that do not follow their quote block: the quote block and the list are handed
    over together, so once a pass has shown a snapshot, the list's newest row is the deal that
    snapshot ends on (vtQuoteDeal: its time, price and 现手). A list that stood still while its
    quote moved on (its catch-up refused or never joined) ends on an older deal."""
    deals = {v.get("name"): v.get("props", {}).get("vtQuoteDeal") for v in snapshot.get("views", [])}
    problems = []
    for tick in snapshot.get("ticks", []):
        deal = deals.get(tick.get("view"))
        if not deal or not deal.get("time"):
            continue  # no snapshot shown yet
        code = (tick.get("code") or "").strip()
        rows = tick.get("rows", [])
        newest = listed_deal(rows[-1]) if rows else None
        quoted = (deal["time"], float(deal.get("price") or 0), int(deal.get("volume") or 0))
        if newest is None or newest[1] is None or not same_deal(newest[:3], quoted):
            shown = cells_text(newest) if newest and newest[1] is not None else "no deal"
            problems.append(f"{code} in {tick.get('view')}: the list ends on {shown} ({len(rows)} rows), its quote "
                            f"block on the deal {quoted[0]} {quoted[1]:g} {quoted[2]}")
    return problems


def cells_text(row):
    price = row[1][0] if isinstance(row[1], tuple) else row[1]
    return f"{row[0]} {price:g} {row[2]} {row[3]} {row[4]}"


# Each chart's tip: the labels that show the time of the bar under the crosshair (read one after
# the other, digits only) and the label of each value the view reports of that bar.
TIP_LABELS = {
    "kline": {"time": ["Label_TS_date", "Label_TS_time"],
              "values": {"open": "Label_TS_open", "high": "Label_TS_high", "low": "Label_TS_low",
                         "close": "Label_TS_close", "volume": "Label_TS_vol", "openInterest": "Label_TS_position"}},
    "trend": {"time": ["Label_TS_title", "Label_TS_date"],
              "values": {"open": "Label_TS_open", "high": "Label_TS_high", "low": "Label_TS_low",
                         "close": "Label_TS_close",
                         **{k: f"Label_TS_{k}" for k in ("jg", "sm", "dh", "zh", "sh")},
                         **{k + "bd": f"Label_TS_{k}bd" for k in ("jg", "sm", "dh", "zh", "sh")}}},
    "intraday": {"time": ["Label_M_3"], "values": {"price": "Label_M_1", "average": "Label_M_2"}},
}

TIP_NUMBER = re.compile(r"[-+]?\d+(?:\.(\d+))?")


def tip_number(text):
    """The number a tip label shows, with the tolerance of its decimals ("新:3721↑", "▼-12.0",
    "+0.35%"), or None for a label that shows none."""
    m = TIP_NUMBER.search(str(text or "").replace(",", ""))
    if not m:
        return None
    return float(m.group(0)), 0.5 * 10 ** -len(m.group(1) or "") + 1e-9


def compare_tip(kind, read):
    """One read of a chart's tip against the bar under its crosshair as the view reports it:
    read = {"on": crosshair on, "bar": {time, value...}, "tip": {label: text} of the labels on
    screen}. Returns the problems: the crosshair off, no tip on screen, another bar's time, a value
    that is not the bar's (a value the view reports as none shows nothing)."""
    labels = TIP_LABELS[kind]
    bar, tip = read.get("bar") or {}, read.get("tip") or {}
    if not read.get("on"):
        return ["the crosshair is off"]
    if not bar:
        return ["the view reports no bar under the crosshair"]
    if not any(name in tip for name in labels["values"].values()):
        return ["no tip on screen"]
    problems = []
    digits = "".join(ch for name in labels["time"] for ch in str(tip.get(name) or "") if ch.isdigit())
    time_digits = "".join(ch for ch in str(bar.get("time") or "") if ch.isdigit())
    if len(digits) < 4 or not time_digits.endswith(digits):
        problems.append(f"the tip reads the time {' '.join(str(tip.get(n) or '') for n in labels['time']).strip()!r}, "
                        f"the crosshair stands on {bar.get('time')}")
    for key, name in labels["values"].items():
        if key not in bar:
            continue
        value, shown = bar[key], tip.get(name)
        if value is None:
            if tip_number(shown) is not None:
                problems.append(f"{name} reads {shown!r} where the bar has no {key}")
            continue
        number = tip_number(shown)
        if number is None or abs(number[0] - float(value)) > number[1] + 1e-6 * max(1.0, abs(float(value))):
            problems.append(f"{name} reads {shown!r}, the bar's {key} is {float(value):g}")
    return problems


def compare_tip_refresh(kind, before, after):
    """The tip before and after a live refresh: each read right (compare_tip), and the crosshair on
    the same bar (by its time) after it as before."""
    problems = [f"before the refresh: {p}" for p in compare_tip(kind, before)]
    problems += [f"after the refresh: {p}" for p in compare_tip(kind, after)]
    t0, t1 = (before.get("bar") or {}).get("time"), (after.get("bar") or {}).get("time")
    if after.get("on") and t0 and t1 and t0 != t1:
        problems.append(f"the refresh moved the crosshair from {t0} to {t1}")
    return problems


def self_test():
    """The value checks over recorded states, a planted mismatch among them: exits non-zero when
    a check decides otherwise than it should."""
    def snap(quote_row="3721", side="3721\n0.50%", block=3721.0, bar=3721.0, index="1736.77", dp_bar=1736.77,
             feed="2612181035", bar_time="2612181035", dp_time="2612181035", sector_row="14089.49",
             sector_bar=14089.49, sector_day="2026-12-18", sector_basis=""):
        dp_quote = float(index) if shown_number(index) else 1736.77
        return {"grids": [{"name": "cxGrid_BJ", "view": "Frm_BB_M", "headers": ["代码", "最新"],
                           "rows": [{"key": "rb2405", "cells": ["rb2405", quote_row]},
                                    {"key": "hc2405", "cells": ["hc2405", "3512"]}]},
                          {"name": "cxGrid_PZ", "view": "Frm_Side", "headers": ["名称", "价格", "迷你图", "指标"],
                           "rows": [{"key": "rb2405", "cells": ["螺纹", side, "", ""]}]},
                          {"name": "cxGrid_BK", "view": "Frm_TC_M", "headers": ["", "名称", "代码", "最新"],
                           "rows": [{"key": "block_3", "cells": ["1", "黑色", "block_3", sector_row]}]}],
                "views": [{"name": "Frm_KX_M", "props": {"vtCode": "rb2405", "vtQuotePrice": block, "vtLastBarClose": bar,
                                                         "vtLastBarTime": bar_time}},
                          {"name": "Frm_KX_DP_TC", "props": {"vtCode": "dp", "vtQuotePrice": dp_quote,
                                                              "vtLastBarClose": dp_bar, "vtLastBarTime": dp_time}},
                          {"name": "Frm_BK_QS_TC", "props": {"vtCode": "block_3", "vtLastBarClose": sector_bar,
                                                              "vtLastBarTime": sector_day,
                                                              "vtIndexBasis": sector_basis}}],
                "status": {"Label_DP_new": index, "vtFeedMinute": feed}}
    cases = [
        ("one price everywhere", [snap()], True),
        ("the K-line's newest bar a pass behind its quote block", [snap(bar=3720.0), snap()], True),
        ("a planted mismatch: the quote block shifted by one", [snap(block=3722.0)] * 3, False),
        ("the side panel's row a price apart", [snap(side="3719\n0.40%")] * 3, False),
        ("a quote row reading 0", [snap(quote_row="0")], False),
        ("a quote unknown reads --, not 0", [snap(quote_row="--")], True),
        ("a table whose every row reads --", [snap(quote_row="--", side="--")], False),
        ("the status-bar index reads --", [snap(index="--")], False),
        ("the index K-line a session behind the status bar", [snap(dp_bar=1734.52)] * 3, False),
        ("the index K-line's bar one pass behind", [snap(dp_bar=1736.5), snap()], True),
        ("the index K-line's bar a K-line pass behind a moving index",
         [snap(index="1736.50", dp_bar=1736.2)] + [snap(index=f"{1736.6 + k / 10:.2f}", dp_bar=1736.5) for k in range(5)],
         True),
        ("the index K-line's bar at a price the index never showed",
         [snap(index=f"{1736.6 + k / 10:.2f}", dp_bar=1736.55) for k in range(6)], False),
        ("a sector's chart at the price its table row shows", [snap()], True),
        ("a planted sector chart whose close stayed while its row moved",
         [snap(sector_row=f"{14089.49 - 10 * k:.2f}", sector_bar=14101.89) for k in range(10)], False),
        ("a sector trend whose statistics leave out a member closes apart from the sector's quote",
         [snap(sector_bar=13375.2, sector_basis="statistics")] * 3, True),
        ("the same trend counted as the sector's quote", [snap(sector_bar=13375.2)] * 3, False),
        ("the index's day chart on the feed's trading day", [snap(dp_time="2612181500")], True),
        ("a planted index day chart a day behind the feed", [snap(dp_time="2612171500")] * 3, False),
        ("the night session opens the next trading day: a day chart of the evening's date is behind",
         [snap(feed="2612172103", bar_time="2612172103", dp_time="2612171500", sector_day="2026-12-18")] * 3, False),
        ("the night session: the index's minute chart and the next day's candle",
         [snap(feed="2612172103", bar_time="2612172103", dp_time="2612181500", sector_day="2026-12-18")], True),
        ("a sector trend a day behind in a day session", [snap(sector_day="2026-12-17")] * 3, False),
        ("a sector trend a day behind at night: a sector may have no night session",
         [snap(feed="2612172103", bar_time="2612172103", dp_time="2612172103", sector_day="2026-12-17")], True),
        ("a contract's chart that has not traded yet today", [snap(bar_time="2612171500")], True),
        ("a chart ahead of the feed", [snap(bar_time="2612211035")] * 3, False),
        ("no feed minute known: no day to hold the charts to", [snap(feed=None, dp_time="2612171500")], True),
    ]
    failed = 0
    for name, snapshots, passes in cases:
        problems, _ = compare_values(snapshots)
        if (not problems) != passes:
            failed += 1
            print(f"tour self-test: {name}: expected {'pass' if passes else 'a failure'}, got {problems}")

    # Tick lists: the server's deals, and lists that show them well or not.
    deals = server_deals("\n".join(["225930,3490,4,2,0", "225950,3491,6,-3,3", "230010,3489,2,0,7",
                                    "230030,3489,5,1,2", "230050,3488,3,-4,4", "230110,3487,7,2,1"]))

    def rows(*picked, oi=None):
        out = []
        for i in picked:
            t, p, v, o, n = deals[i]
            out.append([t, f"{p:g}", str(v), str(oi if oi is not None and i == picked[-1] else o), n])
        return out

    def ticks(*lists):
        return {"ticks": [{"view": f"Frm_KX_{k}", "code": "rb2705", "rows": r} for k, r in enumerate(lists)]}

    def long_rows(n):
        # n distinct deals a second apart, for the lists' bound.
        return [[f"{9 + i // 3600:02d}{i // 60 % 60:02d}{i % 60:02d}", "3490", "1", "0", "多开"] for i in range(n)]

    def quoted(snapshot, *picked):
        # Each list's view with the deal its quote block's snapshot ends on (None: no snapshot yet).
        views = []
        for k, i in enumerate(picked):
            deal = {} if i is None else {"time": deals[i][0], "price": deals[i][1], "volume": deals[i][2]}
            views.append({"name": f"Frm_KX_{k}", "props": {"vtCode": "rb2705", "vtQuoteDeal": deal}})
        return {**snapshot, "views": views}

    server = {"rb2705": deals}
    # (name, the reads of each check one after the other, held to the server's list, passes)
    tick_cases = [
        ("two lists of the server's deals", [[ticks(rows(0, 1, 2, 3, 4, 5), rows(2, 3, 4, 5))]], True, True),
        ("a list a deal behind the server", [[ticks(rows(0, 1, 2, 3, 4))]], True, True),
        ("a hole where the page slept", [[ticks(rows(0, 1, 4, 5))]], True, False),
        ("the first deal after the hole with the gap's 增仓", [[ticks(rows(0, 1, 4, oi=-3))]], True, False),
        # The lists alone, without the server's.
        ("one deal, two 增仓 in two lists", [[ticks(rows(0, 1, 2, 3, 4), rows(3, 4, oi=-7))]], False, False),
        ("one deal, another 增仓 in a later read", [[ticks(rows(0, 1, 2)), ticks(rows(0, 1, 2, oi=5))]], False, False),
        ("an earlier page's deal read with another 增仓", [[ticks(rows(0, 1, 2))], [ticks(rows(1, 2, oi=9))]], False,
         False),
        ("the same deals read again on another page", [[ticks(rows(0, 1, 2))], [ticks(rows(1, 2, 3))]], False, True),
        ("a full load coming down a row a pass", [[ticks(long_rows(149)), ticks(long_rows(148)), ticks(long_rows(140))]],
         False, True),
        ("a list at its bound with the newest deal", [[ticks(long_rows(51)), ticks(long_rows(51))]], False, True),
        ("a planted list that grows past its bound", [[ticks(long_rows(51)), ticks(long_rows(53))]], False, False),
        ("a planted full load that grows on", [[ticks(long_rows(149)), ticks(long_rows(150))]], False, False),
        # Each list held to the deal its quote block shows.
        ("lists that end on their quotes' deal", [[quoted(ticks(rows(0, 1, 2, 3, 4, 5), rows(2, 3, 4)), 5, 4)]], True,
         True),
        ("a quote block that shows no snapshot yet", [[quoted(ticks(rows(0, 1, 2)), None)]], True, True),
        ("a planted list left on an earlier session while its quote moved on",
         [[quoted(ticks(rows(0, 1, 2)), 5)]], True, False),
        ("a planted list a deal behind its quote in another list's view", [[quoted(ticks(rows(2, 3, 4), rows(2, 3, 4, 5)), 5, 5)]],
         True, False),
    ]
    for name, checks, held, passes in tick_cases:
        seen, problems = {}, []
        for reads in checks:
            problems = compare_ticks(reads, server if held else None, seen=seen)[0]
        if (not problems) != passes:
            failed += 1
            print(f"tour self-test: {name}: expected {'pass' if passes else 'a failure'}, got {problems}")

    # Tips: a read of each chart's tip and the bar the view reports under its crosshair, before
    # and after a live refresh; the planted cases shift a value, the bar or the crosshair.
    def kline_read(close=3721.0, shown_close="3721", time="2612181035", shown_time=("26/12/18", "10:35"),
                   on=True, tip=True):
        bar = {"time": time, "open": 3718.0, "high": 3724.0, "low": 3716.0, "close": close, "volume": 1834,
               "openInterest": 1987654}
        texts = {"Label_TS_date": shown_time[0], "Label_TS_time": shown_time[1], "Label_TS_open": "3718",
                 "Label_TS_high": "3724", "Label_TS_low": "3716", "Label_TS_close": shown_close,
                 "Label_TS_zd": "▲3", "Label_TS_zdf": "+0.08%", "Label_TS_vol": "1834", "Label_TS_position": "1987654"}
        return {"on": on, "bar": bar, "tip": texts if tip else {}}

    def index_read(close=14418.83, shown="14418.8"):
        read = kline_read()
        read["bar"].update(open=14402.5, high=14430.25, low=14398.0, close=close, volume=123456, openInterest=2345678)
        read["tip"].update(Label_TS_open="14402.5", Label_TS_high="14430.3", Label_TS_low="14398.0", Label_TS_close=shown,
                           Label_TS_vol="123456", Label_TS_position="2345678")
        return read

    def trend_read(close=14418.83, shown_close="14418.8", date="2026-12-17", title="26/12/17", jg=123.4, shown_jg="123.4",
                   live=False):
        bar = {"time": date, "open": 14255.8, "high": 14480.0, "low": 14201.2, "close": close,
               **{k: (None if live else v) for k, v in (("jg", jg), ("sm", -45.6), ("dh", 7.0), ("zh", -1.2), ("sh", -83.6))},
               **{k: (None if live else v) for k, v in (("jgbd", 1.25), ("smbd", -0.5), ("dhbd", 0.0), ("zhbd", 0.1),
                                                         ("shbd", -0.86))}}
        texts = {"Label_TS_title": title, "Label_TS_open": "14255.8", "Label_TS_high": "14480.0", "Label_TS_low": "14201.2",
                 "Label_TS_close": shown_close}
        for k, v in (("jg", shown_jg), ("sm", "-45.6"), ("dh", "7.0"), ("zh", "-1.2"), ("sh", "-83.6")):
            texts[f"Label_TS_{k}"] = "" if live else v
        for k, v in (("jg", "1.25"), ("sm", "-0.50"), ("dh", "0.00"), ("zh", "0.10"), ("sh", "-0.86")):
            texts[f"Label_TS_{k}bd"] = "" if live else v
        return {"on": True, "bar": bar, "tip": texts}

    def market_read(**kw):
        r = trend_read(**kw)
        r["tip"]["Label_TS_date"] = r["bar"]["time"]
        r["tip"]["Label_TS_title"] = " 大盘"
        return r

    def intraday_read(price=3721.0, shown="新:3721↑", time="2612181035", hhmm="10:35"):
        return {"on": True, "bar": {"time": time, "price": price, "average": 3719.55},
                "tip": {"Label_M_1": shown, "Label_M_2": "均:3719.55↑", "Label_M_3": hhmm, "Label_M_4": "幅:1.20%"}}

    tip_cases = [
        ("kline: the tip of the bar under the crosshair", "kline", kline_read(), kline_read(close=3722.0, shown_close="3722"),
         True),
        ("kline: a planted offset, the tip one bar off", "kline", kline_read(shown_time=("26/12/18", "10:34")),
         kline_read(), False),
        ("kline: a planted close a tick off after the refresh", "kline", kline_read(),
         kline_read(close=3722.0, shown_close="3721"), False),
        ("kline: the refresh moved the crosshair to the newest bar", "kline", kline_read(),
         kline_read(time="2612181036", shown_time=("26/12/18", "10:36")), False),
        ("kline: the refresh switched the crosshair off", "kline", kline_read(), kline_read(on=False), False),
        ("kline: the refresh hid the tip", "kline", kline_read(), kline_read(tip=False), False),
        ("sector K-line: an index to one decimal", "kline", index_read(), index_read(close=14420.1, shown="14420.1"),
         True),
        ("sector K-line: a planted close without its leading digit", "kline", index_read(shown="4418.8"), index_read(),
         False),
        ("panorama K window: a planted tip of the bar before, its time and prices", "kline",
         kline_read(shown_time=("26/12/18", "10:32"), shown_close="3719"), kline_read(), False),
        ("sector trend: five digits, one decimal", "trend", trend_read(), trend_read(close=14420.1, shown_close="14420.1"),
         True),
        ("sector trend: the live day, its classes not known yet", "trend", trend_read(live=True),
         trend_read(live=True), True),
        ("sector trend: a planted price without its leading digit", "trend", trend_read(shown_close="4418.8"),
         trend_read(), False),
        ("sector trend: a planted position of the day before", "trend", trend_read(shown_jg="121.9"), trend_read(),
         False),
        ("sector trend: a planted date a day off", "trend", trend_read(title="26/12/16"), trend_read(), False),
        ("market trend: the date under its title", "trend", market_read(), market_read(), True),
        ("market trend: a planted close of the day after", "trend", market_read(shown_close="14502.3"), market_read(),
         False),
        ("intraday: the minute under the crosshair", "intraday", intraday_read(),
         intraday_read(price=3723.0, shown="新:3723↑"), True),
        ("intraday: a planted price the refresh left behind", "intraday", intraday_read(),
         intraday_read(price=3723.0, shown="新:3721↑"), False),
        ("intraday: a planted minute off", "intraday", intraday_read(hhmm="10:36"), intraday_read(), False),
    ]
    for name, kind, before, after, passes in tip_cases:
        problems = compare_tip_refresh(kind, before, after)
        if (not problems) != passes:
            failed += 1
            print(f"tour self-test: {name}: expected {'pass' if passes else 'a failure'}, got {problems}")
    # The tip checks' choice of a contract that trades, and their verdict on a chart that did not
    # refresh, over recorded states of the market's clock.
    def clock(minute, step, **left):
        return {"minute": minute, "step": step,
                "sessions": {k[1:]: {"trading": n is not None, "left": n or 0, "next": 0 if n is not None else 1}
                             for k, n in left.items()}}

    keys = {"rb2705": "2300", "cu2705": "0100", "wr2705": "1500"}
    market_cases = [
        ("22:58: rb's night closes in two minutes, cu's goes on", codes_trading(
            clock("2612182258", 100, s2300=2, s0100=122, s1500=None), keys), ["cu2705"]),
        ("14:58: every trading day ends in two minutes: none is picked, the tip waits for the night", codes_trading(
            clock("2612211458", 500, s2300=2, s0100=2, s1500=2), keys), []),
        ("21:05: what trades, the longest first", codes_trading(
            clock("2612182105", 4, s2300=115, s0100=235, s1500=None), keys), ["cu2705", "rb2705"]),
        ("a planted chart that stood while its contract traded nine minutes", missed_refresh(
            "rb2705", 60, clock("2612182200", 60), clock("2612182209", 69))[0], "failed"),
        ("no refresh: its session closed a minute into the wait", missed_refresh(
            "rb2705", 1, clock("2612182259", 119), clock("2612182308", 128))[0], "unavailable"),
        ("no refresh: the market's clock stood", missed_refresh(
            "rb2705", 60, clock("2612182200", 60), clock("2612182200", 60))[0], "unavailable"),
    ]
    for name, got, expected in market_cases:
        if got != expected:
            failed += 1
            print(f"tour self-test: {name}: expected {expected}, got {got}")
    from .formats import self_test as format_self_test
    format_failed, format_cases = format_self_test()
    failed += format_failed
    from .history import self_test as history_self_test
    history_failed, history_cases = history_self_test()
    failed += history_failed
    # The rollover step's records (tourlib/rollover.py), with their planted faults.
    from .rollover import rollover_self_test
    rollover_total, rollover_failed = rollover_self_test()
    failed += rollover_failed
    from .windows import self_test as windows_self_test
    windows_failed, windows_cases = windows_self_test()
    failed += windows_failed
    # The floating panels held to their renders (tourlib/motion.py), with their planted faults.
    from .motion import self_test as motion_self_test
    motion_failed, motion_cases = motion_self_test()
    failed += motion_failed
    # The crosshair's price tag read off the screen (tourlib/tags.py), with its planted faults.
    from .tags import self_test as tags_self_test
    tags_failed, tags_cases = tags_self_test()
    failed += tags_failed
    total = len(cases) + len(tick_cases) + len(tip_cases) + len(market_cases) + format_cases + history_cases + \
        rollover_total + windows_cases + motion_cases + tags_cases
    print(f"tour self-test: {total - failed} of {total} value-check cases as expected")
    return 1 if failed else 0


class ValueSteps:
    """The value checks run on the page on screen."""

    def value_checks(self, label):
        """The same contract's last price in every view on screen that shows it (quote table,
        side panel, K-line quote block and newest bar; the index K-line and the status bar's
        index; a sector's chart and its row in the sector table), no quote row at 0, the index a
        number, every chart's newest bar on the feed's trading day (stale_days). A mismatch is
        read again, a second apart, until a chart's newest bar has had time to follow its quote,
        before it counts."""
        snapshots = []
        problems, codes, lists = [], [], []
        for attempt in range(BAR_LAG_READS + 2):
            snapshots.append(self.ask("values"))
            problems, codes = compare_values(snapshots)
            # The server's tick lists, read after the terminal's: a list may only stand behind them.
            tick_problems, lists = compare_ticks(snapshots[-1:], self.server_tick_lists(snapshots[-1]))
            problems += tick_problems
            if not problems:
                break
            time.sleep(1.0)
        # One deal, one 增仓, over every read of this check and of those before it.
        if not hasattr(self, "deals_seen"):
            self.deals_seen = {}
        problems += [p for p in compare_ticks(snapshots, seen=self.deals_seen)[0] if p not in problems]
        if not snapshots[-1].get("views") and not snapshots[-1].get("grids") and not snapshots[-1].get("status"):
            self.check(f"values_{label}", "unavailable", why="the terminal does not answer 'values'")
            return
        self.check(f"values_{label}", "failed" if problems else "ok", why="; ".join(problems) or None,
                   compared=codes, tick_lists=lists, index=snapshots[-1].get("status", {}).get("Label_DP_new"),
                   # What the trading-day check held the charts to: without it that check has no day.
                   feed_minute=snapshots[-1].get("status", {}).get("vtFeedMinute"),
                   reads=len(snapshots))

    def server_tick_lists(self, snapshot):
        """The data server's tick list of each contract whose tick list is on screen."""
        server = {}
        for tick in snapshot.get("ticks", []):
            code = (tick.get("code") or "").strip()
            if not code or code in server or not re.match(r"^[A-Za-z0-9]+$", code):
                continue
            try:
                with open(os.path.join(self.data, "userdata", "tick", code + ".txt"), encoding="ascii",
                          errors="replace") as f:
                    text = f.read()
            except OSError:
                continue
            server[code] = server_deals(text[:text.rfind("\n") + 1])
        return server

    def ticks_after_a_hidden_page(self, opener, other_opener, label):
        """A page with a tick list is hidden behind another while the market moves two minutes,
        then shown again: its list holds the deals of those minutes as the server has them."""
        self.page(f"{label}-before-hidden", opener, shot=False)
        self.page(f"{label}-hidden-behind", other_opener, shot=False)
        time.sleep(2 * MARKET_MINUTE_S + 1)
        self.page(f"{label}-shown-again", opener, shot=False)


if __name__ == "__main__":
    sys.exit(self_test())
