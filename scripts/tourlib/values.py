"""The value checks: one contract's last price wherever it is shown, read from the terminal's
`values` snapshots; with the recorded states they are tried on (`python3 -m tourlib.values`, or
`scripts/tour --self-test`, runs them and exits non-zero when a check decides otherwise than it
should). A new check of shown values goes here, with a planted case among the recorded ones."""
import re
import sys
import time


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
        put(code, f"{view.get('name')} newest bar", shown_number(props.get("vtLastBarClose")))
    index_text = snapshot.get("status", {}).get("Label_DP_new")
    index = shown_number(index_text)
    if index is not None and "dp" in by_code:
        by_code["dp"]["status-bar index"] = index
    return by_code, zeros + [f"every row of {b}" for b in blank], index_text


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
    return problems, sorted(codes)


def self_test():
    """The value checks over recorded states, a planted mismatch among them: exits non-zero when
    a check decides otherwise than it should."""
    def snap(quote_row="3721", side="3721\n0.50%", block=3721.0, bar=3721.0, index="1736.77", dp_bar=1736.77):
        dp_quote = float(index) if shown_number(index) else 1736.77
        return {"grids": [{"name": "cxGrid_BJ", "view": "Frm_BB_M", "headers": ["代码", "最新"],
                           "rows": [{"key": "rb2405", "cells": ["rb2405", quote_row]},
                                    {"key": "hc2405", "cells": ["hc2405", "3512"]}]},
                          {"name": "cxGrid_PZ", "view": "Frm_Side", "headers": ["名称", "价格", "迷你图", "指标"],
                           "rows": [{"key": "rb2405", "cells": ["螺纹", side, "", ""]}]}],
                "views": [{"name": "Frm_KX_M", "props": {"vtCode": "rb2405", "vtQuotePrice": block, "vtLastBarClose": bar}},
                          {"name": "Frm_KX_DP_TC", "props": {"vtCode": "dp", "vtQuotePrice": dp_quote,
                                                              "vtLastBarClose": dp_bar}}],
                "status": {"Label_DP_new": index}}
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
    ]
    failed = 0
    for name, snapshots, passes in cases:
        problems, _ = compare_values(snapshots)
        if (not problems) != passes:
            failed += 1
            print(f"tour self-test: {name}: expected {'pass' if passes else 'a failure'}, got {problems}")
    print(f"tour self-test: {len(cases) - failed} of {len(cases)} value-check cases as expected")
    return 1 if failed else 0


class ValueSteps:
    """The value checks run on the page on screen."""

    def value_checks(self, label):
        """The same contract's last price in every view on screen that shows it (quote table,
        side panel, K-line quote block and newest bar; the index K-line and the status bar's
        index), no quote row at 0, the index a number. A mismatch is read again, a second apart,
        until a chart's newest bar has had time to follow its quote, before it counts."""
        snapshots = []
        problems, codes = [], []
        for attempt in range(BAR_LAG_READS + 2):
            snapshots.append(self.ask("values"))
            problems, codes = compare_values(snapshots)
            if not problems:
                break
            time.sleep(1.0)
        if not snapshots[-1].get("views") and not snapshots[-1].get("grids") and not snapshots[-1].get("status"):
            self.check(f"values_{label}", "unavailable", why="the terminal does not answer 'values'")
            return
        self.check(f"values_{label}", "failed" if problems else "ok", why="; ".join(problems) or None,
                   compared=codes, index=snapshots[-1].get("status", {}).get("Label_DP_new"), reads=len(snapshots))


if __name__ == "__main__":
    sys.exit(self_test())
