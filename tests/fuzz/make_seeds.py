#!/usr/bin/env python3
"""Writes the seed corpora of tests/fuzz/corpus/<target>/ from a demo data root.

    build/test/tools/demodata/vt-demodata --out /tmp/demo --days 2 --history 2 --contracts 6
    tests/fuzz/make_seeds.py /tmp/demo

Seeds are kept small (a few KB each): the fuzzer finds its way from a valid file of each kind.
"""
import os
import sys
import zlib

root = sys.argv[1]
here = os.path.dirname(os.path.abspath(__file__))


def data(path):
    with open(os.path.join(root, path), 'rb') as f:
        return f.read()


def inflated(path):
    return zlib.decompress(data(path))


def head_blocks(text, limit):
    """The file's first blocks (ends at a code line) within about limit bytes."""
    out, pos = b'', 0
    while True:
        mark = text.find(b'{{}}', pos)
        if mark < 0:
            break
        end = text.find(b'\n', mark)
        end = len(text) if end < 0 else end + 1
        block = text[pos:end]
        if out and len(out) + len(block) > limit:
            break
        if len(block) > limit:  # one long block: its last lines and the code line
            lines = block.splitlines(keepends=True)
            block = b''.join(lines[-(limit // 90):])
        out += block
        pos = end
    return out


def head_lines(text, limit):
    lines, n = [], 0
    for line in text.splitlines(keepends=True):
        if n + len(line) > limit:
            break
        lines.append(line)
        n += len(line)
    return b''.join(lines)


def seed(target, name, content):
    folder = os.path.join(here, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(content)


ud = 'userdata/'
bars = inflated(ud + 'bc/min5_all.cps')
osr = inflated(ud + 'bc/osr_all.cps')
fullsx = inflated(ud + 'bc/fullsx_all.cps')
cc10 = inflated(ud + 'bc/cc10_all.cps')
tick = inflated(ud + 'bc/bctick.cps')
tick2 = inflated(ud + 'bc/bctick2.cps')
bcnew = inflated(ud + 'bc/bcnew_all.cps')
osrnew = inflated(ud + 'osr/new_k.cps')
min5new = inflated(ud + 'min5/new_k.cps')
fb = data(ud + 'fb/cu2701.txt')
ticklist = data(ud + 'tick/cu2701.txt')

# validator: lines of every kind
seed('validator', 'bars', head_lines(data(ud + 'min1/cu2701.min'), 1500))
seed('validator', 'osr', head_lines(data(ud + 'osr/cu2701.min'), 1500))
seed('validator', 'fullsx_cc10', head_lines(fullsx, 600) + head_lines(cc10, 1200))
seed('validator', 'ticks', tick + tick2)
seed('validator', 'snapshot_ticklist', fb + b'\n' + head_lines(ticklist, 800))
seed('validator', 'positions', head_lines(data(ud + 'bc/cc10_tj.min'), 1500))

# bulk files: two setting bytes (part size and helpers; arrival pieces), then the text
for target, text in (('bulk_bars', bars), ('bulk_osr', osr), ('bulk_fullsx', fullsx), ('bulk_cc10', cc10)):
    body = head_blocks(text, 6000)
    seed(target, 'whole', b'\x05\x00' + body)
    seed(target, 'small_parts_helper', b'\x12\x03' + body)
    seed(target, 'cut_short', b'\xc8\x02' + body)

seed('ticks', 'both', b'\x00' + tick + b'\n====\n' + tick2)
seed('newdata', 'bars_and_osr', head_lines(bcnew, 2500) + head_lines(osrnew, 800))
seed('newdata', 'period_file', min5new)
seed('ticklist', 'reply', head_lines(ticklist, 2000))

# quote: replies cut at "\n====\n"; the second moves the day volume (a deal), the third is another contract's
line = fb.split(b'__', 1)[1]
fields = line.split(b',')
moved = list(fields)
moved[2] = moved[2][:17] + b'05' + moved[2][19:]
moved[8] = str(int(fields[8]) + 7).encode()
moved[9] = str(int(fields[9]) - 3).encode()
other = list(fields)
other[1] = b'cu2702'
seed('quote', 'polls', fb + b'\n====\n' + b'150005__' + b','.join(moved) + b'\n====\n' + b'150010__' + b','.join(other))

seed('codetable', 'demo', data(ud + 'base/code2023.ini'))
seed('levels', 'demo', data(ud + 'ylzc.min') + b'rb|||rb|||3500,3600, 3700 ,x,\r\n')
seed('sectors', 'demo', head_lines(data('cfg/block.ini'), 4000))

seed('inflate', 'zlib', b'\x3f\x19\x07' + zlib.compress(head_lines(bars, 3000)))
raw = zlib.compressobj(6, zlib.DEFLATED, -15)
seed('inflate', 'raw', b'\x7f\x19\x07' + raw.compress(head_lines(osr, 3000)) + raw.flush())
seed('inflate', 'bomb', b'\x00\x01\x00' + zlib.compress(b'\x00' * 200000, 9))

seed('ini', 'config', b'\x00value\n' + head_lines(data('cfg/config.ini'), 3000))
seed('ini', 'groups', b'\x41 quoted \n' + head_lines(data('cfg/zhibiao.ini'), 3000))
seed('ini', 'odd', b'\xc3x\n\xef\xbb\xbf[a]\r\nk = "v" \r\n;c=1\r[ B ]\nK=2\n[a]\nk=3\nnokey\n=v\n')
themes = os.path.join(here, '..', '..', 'settings', 'themes')
seed('theme', 'dark', open(os.path.join(themes, 'dark_theme.ini'), 'rb').read())
seed('theme', 'odd', b'[Colors]\r\nform_color=$00FF00\r\nchart_bg_color=0x123456\r\npanel_color=clbtnface\r\n'
     b'label_bt=clNone\r\nkup_color=nonsense\r\nkdown_color=-1\r\n')
group = head_lines(data('cfg/zhibiao.ini'), 2500)
seed('groupfile', 'update', b'\x48\nname\nitKMA\nitMACD\n\n\n\n\n' + group)
seed('groupfile', 'create', b'\x80new group\nname\nitKMA\n\n\n\n\n\n' + group)
seed('groupfile', 'erase_move', b'\x28\n\n\n\n\n\n\n\n' + group)
seed('watchlist', 'lists', b'\x81rb' + b'[zx_01]\r\ncode=cu,rb,,a\r\n[zx_02]\r\ncode="sc,au"\r\n')
seed('qjtpage', 'pages', b'\x09' + b'[page_qjt_001]\r\npageName=p1\r\nnumRows=2\r\nnumCols=3\r\ncode0=rb\r\ncode1=a\r\n'
     b'code5=cu\r\nbz=n0{[()]}n1{[()]}{[()]}n3\r\n[page_qjt_002]\r\nnumRows=9\r\nnumCols=x\r\n')
seed('gbk', 'names', head_lines(cc10, 600))
seed('gbk', 'mixed', 'ASCII 螺纹钢 ½ € 𠀀'.encode('gb18030') + b'\x81\x30\x81\x30\xff\xfe\x80')
