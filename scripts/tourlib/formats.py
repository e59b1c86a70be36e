"""The number formats of the grids (checks "formats_PAGE"): every cell of every grid on screen read
against its column's format, a price with the decimals the code table gives its contract, and
what the grid paints of the cell held to the cell's whole text: the whole text, nothing (a column
the scroll edge cuts), or one of the grid kit's shorter forms of it (no thousands separators,
fewer decimals, 万/亿), never another number. `self_test` tries the check on recorded rows, planted
faults among them (run by `scripts/tour --self-test` and ctest with the value checks)."""
import os
import re
from decimal import ROUND_HALF_UP, Decimal


# ---------------------------------------------------------------- the formats

WHOLE = r"(?:0|[1-9]\d*)"


def price_form(decimals):
    """A number rounded to `decimals` and written in its shortest form, as a number column without
    a display format shows it: 3650.5 and 3650 under "0.0", never 3650.50 or 3650.46."""
    if decimals is None:
        return GENERAL
    if decimals == 0:
        return re.compile(rf"^-?{WHOLE}$")
    return re.compile(rf"^-?{WHOLE}(?:\.\d{{0,{decimals - 1}}}[1-9])?$")


GENERAL = re.compile(rf"^-?{WHOLE}(?:\.\d*[1-9])?$")  # general decimal text: no trailing zeros
FIXED2 = re.compile(rf"^-?{WHOLE}\.\d\d$")
PERCENT2 = re.compile(rf"^-?{WHOLE}\.\d\d%$")
LOTS = re.compile(rf"^{WHOLE}$")
GROUPED = re.compile(r"^-?(?:0|[1-9]\d{0,2}(?:,\d{3})*)$")


def general_ok(text):
    """General decimal text of up to 15 significant digits."""
    return bool(GENERAL.match(text)) and len(text.lstrip("-").replace(".", "").lstrip("0")) <= 15


def form_ok(form, text, decimals):
    """Whether a cell's whole text is written in `form` (the row's price decimals given)."""
    if re.match(r"^-0(?:\.0*)?%?$", text):
        return False  # a value that rounds to zero is written unsigned
    if form == "price":
        return bool(price_form(decimals).match(text)) and (decimals is not None or general_ok(text))
    if form == "short2":
        return bool(price_form(2).match(text))
    if form == "fixed2":
        return bool(FIXED2.match(text))
    if form == "percent2":
        return bool(PERCENT2.match(text))
    if form == "lots":
        return bool(LOTS.match(text))
    if form == "grouped":
        return bool(GROUPED.match(text))
    if form == "general":
        return general_ok(text)
    if form == "side":
        # The side panel's price cell: the last price, a line feed, the change in per cent.
        lines = text.split("\n")
        return (len(lines) == 2 and (general_ok(lines[0]) or lines[0] == "--") and
                (bool(PERCENT2.match(lines[1])) or lines[1] == "--") and not re.match(r"^-0\.00%$", lines[1]))
    raise ValueError(f"no form {form}")


FORM_WORDS = {"price": "the contract's decimals, shortest form", "short2": "two decimals at most, shortest form",
              "fixed2": "two decimals", "percent2": "two decimals and %", "lots": "whole lots",
              "grouped": "a whole number with thousands separators", "general": "general decimal text",
              "side": "general decimal text, a line feed, two decimals and %"}

UNKNOWN = "--"  # a field the feed has not given yet

# Each grid: how it is told from the others (its name and a caption it has), then per column
# caption its form and the texts it may show besides ("--" unknown, "" no value).
GRIDS = [
    ("quote table", "cxGrid_BJ", "振幅", {
        "最新": ("price", {UNKNOWN}), "涨跌": ("price", {UNKNOWN}), "涨幅": ("percent2", {UNKNOWN}),
        "成交量": ("lots", {UNKNOWN}), "持仓量": ("grouped", {UNKNOWN}), "昨结": ("price", {UNKNOWN}),
        "振幅": ("short2", {UNKNOWN}), "今开": ("price", {UNKNOWN}), "最高": ("price", {UNKNOWN}),
        "最低": ("price", {UNKNOWN}), "投机度": ("fixed2", {UNKNOWN}), "乘数": ("general", set()),
        "保证金%": ("general", set())}),
    ("money-flow table", "cxGrid_BJ", "特大m10", {
        "最新": ("price", {UNKNOWN}), "涨幅": ("short2", {UNKNOWN}),
        **{c: ("fixed2", {""}) for c in ("特大m10", "特大m30", "特大60m", "大户m10", "大户m30", "大户m60",
                                         "散户m10", "散户m30", "散户m60")}}),
    ("hot topics' sectors", "cxGrid_BK", "最新", {
        "最新": ("general", {UNKNOWN}), "涨跌": ("fixed2", {UNKNOWN, ""}), "涨幅": ("percent2", {UNKNOWN, ""}),
        "成交量": ("lots", {UNKNOWN}), "持仓量": ("general", {UNKNOWN})}),
    ("hot topics' contracts", "cxGrid_PZ", "市场", {
        "最新": ("general", {UNKNOWN}), "涨跌": ("fixed2", {UNKNOWN, ""}), "涨幅": ("percent2", {UNKNOWN, ""}),
        "成交量": ("lots", {UNKNOWN}), "持仓量": ("general", {UNKNOWN})}),
    ("hot topics' bar-page contracts", "cxGrid_PZ2", "涨跌幅", {
        "最新": ("general", {UNKNOWN}), "涨跌幅": ("fixed2", {UNKNOWN, ""}), "涨跌": ("fixed2", {UNKNOWN, ""}),
        "成交量": ("lots", {UNKNOWN}), "持仓量": ("general", {UNKNOWN})}),
    ("side panel's contracts", "cxGrid_PZ", "价格", {"价格": ("side", set())}),
    ("side panel's watch list", "cxGrid_ZX", "价格", {"价格": ("side", set())}),
]


def grid_spec(grid):
    headers = grid.get("headers", [])
    for what, name, caption, columns in GRIDS:
        if grid.get("name") == name and caption in headers:
            return what, columns
    return None, None


# ---------------------------------------------------------------- the grid kit's shorter forms

def round_text(value, k):
    """value with k decimals, halves away from zero, as the terminal's number patterns round."""
    q = Decimal(1).scaleb(-k)
    text = str(Decimal(repr(value)).quantize(q, rounding=ROUND_HALF_UP))
    return text[1:] if re.match(r"^-0(?:\.0*)?$", text) else text


def shorter_forms(text):
    """Every shorter form the grid kit may paint of a number text, as it documents them: without
    its thousands separators, with fewer decimals (rounded), in 万 or 亿 units; text around the
    number (a sign, "%", a unit) stays."""
    m = re.search(r"\d[\d,]*(?:\.\d*)?", text)
    if not m:
        return set()
    start, end = m.start(), m.end()
    sign = ""
    if start > 0 and text[start - 1] in "+-":
        sign, start = text[start - 1], start - 1
    prefix, suffix = text[:start], text[end:]
    digits = m.group(0).replace(",", "")
    try:
        magnitude = float(digits)
    except ValueError:
        return set()
    value = -magnitude if sign == "-" else magnitude
    decimals = len(digits.split(".")[1]) if "." in digits else 0

    def form(v, k, unit):
        n = round_text(v, k)
        if sign == "+" and not n.startswith("-"):
            n = "+" + n
        return prefix + n + unit + suffix

    forms = {prefix + sign + digits + suffix}
    forms |= {form(value, k, "") for k in range(decimals, -1, -1)}
    if magnitude >= 1e8:
        forms |= {form(value / 1e8, k, "亿") for k in range(3)}
    elif magnitude >= 1e4:
        forms |= {form(value / 1e4, k, "万") for k in range(2)}
    forms.discard(text)
    return forms


def painted_ok(whole, shown):
    """What the grid paints of a cell: its whole text, nothing, or a shorter form the kit makes."""
    return shown == whole or shown == "" or shown in shorter_forms(whole)


# ---------------------------------------------------------------- the check

def read_code_table(path):
    """{code: price decimals} from a code-table file (GBK lines: exchange, code, name, pinyin,
    multiplier, decimals, ...); a code whose decimals are not 0, 1 or 2 has none."""
    decimals = {}
    try:
        with open(path, "rb") as f:
            text = f.read().decode("gbk", "replace")
    except OSError:
        return decimals
    for line in text.splitlines():
        fields = line.split(",")
        if len(fields) >= 9 and fields[5].strip() in ("0", "1", "2"):
            decimals[fields[1].strip()] = int(fields[5].strip())
    return decimals


def compare_formats(snapshot, decimals):
    """Every number cell of the known grids in one `values` snapshot against its column's format,
    and what each paints against its whole text. Returns (problems, the grids read): one problem per
    grid, column and kind of fault, with how many cells have it and the first of them."""
    faults, read = {}, []

    def fault(what, caption, kind, example):
        entry = faults.setdefault((what, caption, kind), [0, example])
        entry[0] += 1

    for grid in snapshot.get("grids", []):
        what, columns = grid_spec(grid)
        if not what:
            continue
        headers = grid.get("headers", [])
        read.append(f"{grid.get('view') or '?'}/{grid.get('name')}")
        numbers_in_view = painted = 0
        for row in grid.get("rows", []):
            if row.get("group"):
                continue  # an exchange's caption row
            key = str(row.get("key") or "")
            cells, shown = row.get("cells", []), row.get("shown")
            for i, caption in enumerate(headers):
                if caption not in columns or i >= len(cells):
                    continue
                form, extra = columns[caption]
                text = str(cells[i])
                d = decimals.get(key)
                if text not in extra and not form_ok(form, text, d):
                    need = FORM_WORDS[form]
                    if form == "price" and d is not None:
                        need += f" ({d} decimal{'' if d == 1 else 's'})"
                    fault(what, caption, "format", f"{key} reads {text!r}, its format is {need}")
                if shown is None or i >= len(shown):
                    continue  # a row out of view
                numbers_in_view += text != ""
                painted += str(shown[i]) != ""
                if not painted_ok(text, str(shown[i])):
                    fault(what, caption, "paint", f"{key} paints {shown[i]!r} for {text!r}")
        # Nothing painted of any number in view: the paint was not read, and nothing above held it.
        if numbers_in_view and not painted:
            fault(what, "", "unread", f"none of the {numbers_in_view} numbers in view is reported painted")
    problems = [f"{what} {caption}: {example}" + (f" (and {n - 1} more)" if n > 1 else "")
                for (what, caption, _), (n, example) in faults.items()]
    return problems, read


class FormatSteps:
    """The format check run on the page on screen."""

    def format_checks(self, label):
        """Each grid on screen, every cell in its column's format (compare_formats)."""
        if not hasattr(self, "price_decimals"):
            self.price_decimals = read_code_table(os.path.join(self.data, "userdata", "base", "code2023.ini"))
        snapshot = self.ask("values rows")
        problems, read = compare_formats(snapshot, self.price_decimals)
        if not read:
            return  # no grid of these on the page
        if not self.price_decimals:
            problems.insert(0, "the code table gave no price decimals")
        self.check(f"formats_{label}", "failed" if problems else "ok", why="; ".join(problems) or None,
                   grids=read)


# ---------------------------------------------------------------- the recorded cases

def self_test():
    """The format check over recorded rows, planted faults among them: returns the number of cases
    decided otherwise than they should be, and how many there were."""
    decimals = {"rb2705": 0, "i2709": 1, "ZC2709": 1, "bb2709": 2, "au2706": 2, "cu2706": 0}
    quote_headers = ["", "代码", "名称", "迷你图", "最新", "涨跌", "涨幅", "成交量", "持仓量", "昨结", "振幅", "市场",
                     "今开", "最高", "最低", "投机度", "乘数", "保证金%", "拼音"]

    def quote(key="i2709", last="831.5", change="-17", pct="-2.00%", vol="180", oi="1,234,567", ref="848.5",
              amp="1.9", spec="0.15", day=("840", "842.5", "825"), shown=None):
        cells = ["", key, "铁矿石2709", "", last, change, pct, vol, oi, ref, amp, "大商所", *day, spec, "100", "15",
                 "TKS"]
        row = {"key": key, "cells": cells}
        if shown is not None:
            row["shown"] = [shown.get(i, c) for i, c in enumerate(cells)]
        return {"grids": [{"name": "cxGrid_BJ", "view": "Frm_BB_M", "headers": quote_headers, "rows": [row]}]}

    flow_headers = ["", "代码", "名称", "5分钟迷你图", "最新", "涨幅", "特大户迷你图", "大户迷你图", "散户迷你图", "特大m10",
                    "特大m30", "特大60m", "大户m10", "大户m30", "大户m60", "散户m10", "散户m30", "散户m60"]

    def flow(key="bb2709", last="162.45", pct="-3.1", m="-0.35"):
        cells = ["", key, "胶合板2709", "", last, pct, "", "", "", m, "1.20", "", "0.00", "2.50", "-12.00", "3.40",
                 "0.10", "-0.01"]
        return {"grids": [{"name": "cxGrid_BJ", "view": "Frm_BBZJ_M", "headers": flow_headers,
                           "rows": [{"key": key, "cells": cells}]}]}

    def sectors(last="1749.5", change="-3.21", pct="-0.18%", oi="2345678"):
        return {"grids": [{"name": "cxGrid_BK", "view": "Frm_TC_M",
                           "headers": ["", "名称", "代码", "最新", "涨跌", "涨幅", "成交量", "持仓量"],
                           "rows": [{"key": "dp", "cells": ["", "商品大盘", "dp", last, change, pct, "123456", oi]},
                                    {"key": "block_3", "cells": ["", "黑色", "block_3", "1750.01", "", "", "0", "--"]}]}]}

    def side(price="3721\n0.50%", shown=None):
        row = {"key": "rb2705", "cells": ["螺纹\nrb2705", price, "", ""]}
        if shown is not None:
            row["shown"] = ["螺纹\nrb2705", shown, "", ""]
        caption = {"key": "上期所", "cells": ["上期所", "", "", ""], "group": True}
        return {"grids": [{"name": "cxGrid_PZ", "view": "Frm_Side", "headers": ["名称", "价格", "迷你图", "指标"],
                           "rows": [caption, row]}]}

    cases = [
        ("quote table: a 0.5-tick contract's row as its formats write it", quote(), True),
        ("quote table: a 0.05-tick contract, two decimals", quote(key="bb2709", last="162.45", change="1.2",
                                                                   ref="161.25"), True),
        ("quote table: a price the feed has not given", quote(last="--", change="--", pct="--"), True),
        ("quote table: a planted price with more decimals than its contract has", quote(last="831.55"), False),
        ("quote table: a 1-tick contract, whole numbers", quote(key="rb2705", last="3721", change="5", ref="3716",
                                                                 day=("3710", "3725", "3702")), True),
        ("quote table: a planted price in a 1-tick contract with a decimal",
         quote(key="rb2705", last="3721.5", change="5", ref="3716", day=("3710", "3725", "3702")), False),
        ("quote table: a planted trailing zero (the column shows the shortest form)", quote(last="831.0"), False),
        ("quote table: a planted change in per cent without its sign", quote(pct="-2.00"), False),
        ("quote table: a planted -0.00%", quote(pct="-0.00%"), False),
        ("quote table: a planted volume with decimals", quote(vol="180.00"), False),
        ("quote table: a planted open interest without its separators", quote(oi="1234567"), False),
        ("quote table: a planted speculation ratio of one decimal", quote(spec="0.2"), False),
        ("quote table: the open interest painted without its separators", quote(shown={8: "1234567"}), True),
        ("quote table: a price painted with fewer decimals", quote(shown={4: "832"}), True),
        ("quote table: the open interest painted in 万", quote(shown={8: "123.5万"}), True),
        ("quote table: a column cut by the scroll edge paints nothing", quote(shown={8: ""}), True),
        ("quote table: a planted painted price cut short", quote(shown={4: "31.5"}), False),
        ("quote table: a planted painted number elided", quote(shown={8: "1,23…"}), False),
        ("quote table: a planted painted price rounded the wrong way", quote(shown={4: "831"}), False),
        ("quote table: a planted paint that reports no text at all",
         quote(shown={i: "" for i in range(19)}), False),
        ("money-flow table: 涨幅 as its format writes it, no per-cent sign", flow(), True),
        ("money-flow table: a planted 涨幅 with a per-cent sign", flow(pct="-3.10%"), False),
        ("money-flow table: a planted money change of one decimal", flow(m="-0.3"), False),
        ("money-flow table: a planted last price of three decimals", flow(last="162.455"), False),
        ("hot topics: the index in general decimal text", sectors(), True),
        ("hot topics: a planted trailing zero on the index", sectors(last="1749.50"), False),
        ("hot topics: a planted change of one decimal", sectors(change="-3.2"), False),
        ("hot topics: a planted open interest with a binary tail", sectors(oi="2345678.0000000002"), False),
        ("side panel: the price and its change, under its exchange's caption row", side(), True),
        ("side panel: a quote not given yet", side(price="--\n--"), True),
        ("side panel: a planted change of one decimal", side(price="3721\n0.5%"), False),
        ("side panel: a planted price painted elided", side(shown="37…\n0.50%"), False),
    ]
    failed = 0
    for name, snapshot, passes in cases:
        problems, _ = compare_formats(snapshot, decimals)
        if (not problems) != passes:
            failed += 1
            print(f"tour self-test: {name}: expected {'pass' if passes else 'a failure'}, got {problems}")
    return failed, len(cases)
