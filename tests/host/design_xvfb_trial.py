#!/usr/bin/python3
"""A sheet author's session in the designer under Xvfb with a window manager,
driven like a user with xdotool: open 笔试考场清单打印.frf of a demo
installation, add a 座位号 column (a copy of the 签名 cells, narrowed, moved
right of them and given new texts in the memo editor), move the heading 5 mm
down, set the title to 黑体 16 (Ctrl+D), save; talven print --template then
shows the new column on every page and the heading lower (pdftotext -bbox);
undoing everything and saving again gives the file's bytes back.

The page is found on the screen in a picture of it (xwd): the paper's white
against the canvas; objects are then reached through their positions in the
template. Exits 77 (skipped) without Xvfb, openbox, xdotool, xwd or
pdftotext. DESIGN_TRIAL_SHOTS=DIR keeps the pictures taken (PNG)."""

import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

TALVEN = sys.argv[1]
SHEET = "笔试考场清单打印.frf"
# Pixels a report unit at 100 % (96 dpi, 18 units to 5 mm), as the canvas.
SCALE = 96.0 / 25.4 * 5.0 / 18.0
CANVAS = (0xC8, 0xCC, 0xD2)

for tool in ("Xvfb", "openbox", "xdotool", "xwd", "pdftotext"):
    if shutil.which(tool) is None:
        print(f"skipped: no {tool}")
        sys.exit(77)

work = tempfile.mkdtemp(prefix="design-trial-")
shots = os.environ.get("DESIGN_TRIAL_SHOTS", os.path.join(work, "shots"))
os.makedirs(shots, exist_ok=True)
home = os.path.join(work, "demo")
template = os.path.join(home, "报表", SHEET)
processes = []
failures = []


def fail(message):
    failures.append(message)
    print("FAIL", message)


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs).stdout


# ---------------------------------------------------------------- the screen

def start_display():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1200x24", "-nolisten", "tcp"],
                            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    processes.append(xvfb)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            break
        number += chunk
    os.close(read)
    os.environ["DISPLAY"] = ":" + number.decode().strip()
    processes.append(subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    time.sleep(1)


def xdo(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True, capture_output=True)
    time.sleep(0.15)


def windows(name):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], capture_output=True, text=True)
    return found.stdout.split()


def wait_for(what, condition, timeout=60):
    """Waits until the condition holds (the machine may be busy)."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    raise SystemExit(f"gave up waiting for {what}")


def dialog(name, open_it, then):
    """Opens the dialog of that title by `open_it` (again, as a user would,
    when a busy machine took a double-click for two clicks), does `then`,
    and waits until it has gone."""
    for attempt in range(3):
        open_it()
        try:
            wait_for(f"the dialog {name}", lambda: windows(name), timeout=10 * (attempt + 1))
            break
        except SystemExit:
            if attempt == 2:
                raise
    time.sleep(0.3)
    then()
    wait_for(f"the dialog {name} to close", lambda: not windows(name))


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def keys(*names, times=1):
    for _ in range(times):
        xdo("key", "--delay", "40", *names)


def screen():
    """The screen as (width, height, rows of RGB bytes)."""
    data = subprocess.run(["xwd", "-root", "-silent"], check=True, capture_output=True).stdout
    header = struct.unpack(">25I", data[:100])
    size, width, height = header[0], header[4], header[5]
    byte_order, bits, line = header[7], header[11], header[12]
    colours = header[19]
    pixels = data[size + colours * 12:]
    step = bits // 8  # 24 bits: packed, with the line padded to bytes_per_line
    if bits not in (24, 32):
        raise SystemExit(f"xwd: {bits} bits a pixel, {line} bytes a line")
    rows = []
    for y in range(height):
        row = pixels[y * line:y * line + width * step]
        if byte_order == 0:  # least significant byte first: B G R
            rows.append(bytes(b for i in range(0, len(row), step) for b in (row[i + 2], row[i + 1], row[i])))
        else:
            o = step - 3
            rows.append(bytes(b for i in range(0, len(row), step) for b in (row[i + o], row[i + o + 1], row[i + o + 2])))
    return width, height, rows


def save_png(picture, name):
    width, height, rows = picture
    raw = b"".join(b"\0" + r for r in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(os.path.join(shots, name), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def paper_corner(picture):
    """The top left pixel of the page: white, with the canvas left of it and
    above it."""
    width, height, rows = picture

    def at(x, y):
        i = 3 * x
        return tuple(rows[y][i:i + 3])

    for y in range(1, height):
        row = rows[y]
        x = row.find(b"\xff\xff\xff")
        while 0 < x < width:
            if x % 3 == 0:
                px = x // 3
                if at(px - 1, y) == CANVAS and at(px, y - 1) == CANVAS and at(px + 20, y) == (255, 255, 255):
                    return px, y
            x = row.find(b"\xff\xff\xff", x + 1)
    raise SystemExit("the page is not on the screen")


# ---------------------------------------------------------------- the print

def words(pdf):
    """(page, text, top) of every word of the PDF."""
    html = run("pdftotext", "-bbox", pdf, "-")
    found = []
    for page, part in enumerate(html.split("<page ")[1:]):
        for m in re.finditer(r'<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>([^<]*)</word>', part):
            found.append((page, m.group(3), float(m.group(2))))
    return found


def print_sheets(pdf, *extra):
    run(TALVEN, "print", "--home", home, "--quiet", "--out", pdf, *extra)
    return words(pdf)


def objects_of(frf):
    dumped = json.loads(run(TALVEN, "template", "dump", frf))
    return {o["Name"]: o for page in dumped["pages"] for o in page["objects"]}


# ---------------------------------------------------------------- the session

try:
    run(TALVEN, "demo-db", "--out", home, "--provinces", "1", "--centres-per-city", "1", "--rooms-per-centre", "2",
        "--candidates-per-room", "45", "--no-photos")
    with open(template, "rb") as f:
        original = f.read()
    before = print_sheets(os.path.join(work, "before.pdf"))
    pages = 1 + max(p for p, _, _ in before)
    placed = objects_of(template)
    heading_text = next(t for p, t, y in before if p == 0 and t.endswith("笔试考场签到表"))

    start_display()
    designer = subprocess.Popen([TALVEN, "design", template, "--home", home], stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True)
    processes.append(designer)
    window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "报表设计"], check=True,
                            capture_output=True, text=True, timeout=60).stdout.split()[0]
    xdo("windowmove", "--sync", window, 0, 0)
    xdo("windowsize", "--sync", window, 1560, 1160)
    xdo("windowactivate", "--sync", window)
    keys("ctrl+0")  # 100 %
    time.sleep(1)

    def page_shown():
        """The screen and the page's corner once the page is there at 100 %:
        its top row white for the A4 sheet's 210 mm and no further."""
        shown = screen()
        try:
            x, y = paper_corner(shown)
        except SystemExit:
            return None
        row, width = shown[2][y], round(210 / 25.4 * 96)
        white = lambda px: row[3 * px:3 * px + 3] == b"\xff\xff\xff"
        return (shown, (x, y)) if white(x + width - 2) and not white(x + width + 2) else None

    picture, (left, top) = wait_for("the page on the screen", page_shown)
    save_png(picture, "1-opened.png")

    def at(x, y):
        return round(left + x * SCALE), round(top + y * SCALE)

    def middle(name, dx=0):
        o = placed[name]
        return at(o["Left"] + o["Width"] / 2 + dx, o["Top"] + o["Height"] / 2)

    def click(point, *modifiers):
        for m in modifiers:
            xdo("keydown", m)
        xdo("mousemove", "--sync", *point)
        xdo("click", 1)
        for m in modifiers:
            xdo("keyup", m)

    def edit_text(point, text):
        def double_click():
            xdo("mousemove", "--sync", *point)
            xdo("click", "--repeat", 2, "--delay", 80, 1)

        def typed():
            keys("ctrl+a")
            xdo("type", "--delay", 60, text)
            keys("ctrl+Return")

        dialog("文本 - ", double_click, typed)

    # Room for the column: 签名 and its cell 6 grid steps (54 units)
    # narrower; a copy of both moved right of them, 54 units wide.
    click(middle("Caption5"))
    click(middle("Cell5"), "shift")
    keys("shift+Left", times=6)
    keys("ctrl+c")
    keys("ctrl+v")  # one grid step right of and below the originals
    keys("Right", times=10)
    keys("ctrl+Right")
    keys("Up")
    keys("shift+Left", times=5)
    keys("ctrl+shift+Left")
    column = placed["Caption5"]["Left"] + placed["Caption5"]["Width"] - 54
    edit_text(at(column + 27, placed["Caption5"]["Top"] + 14), "座位号")
    edit_text(at(column + 27, placed["Cell5"]["Top"] + 12), "[LINE#]")
    # The heading 5 mm (18 units) down, a unit a Ctrl+Down.
    click(middle("Heading", -200))
    keys("ctrl+Down", times=18)
    # The title 黑体 16.
    click(middle("memo5", -200))
    def font():
        xdo("type", "--delay", 60, "黑体")
        keys("Tab")
        keys("ctrl+a")
        xdo("type", "16")
        keys("Return")

    dialog("^字体$", lambda: keys("ctrl+d"), font)
    save_png(screen(), "2-edited.png")
    keys("ctrl+s")
    wait_for("the template saved", lambda: file_bytes(template) != original, timeout=30)
    edited = objects_of(template)
    seat = [o for o in edited.values() if o.get("Memo") == ["座位号"]]
    line = [o for o in edited.values() if o.get("Memo") == ["[LINE#]"] and o["Name"] != "Cell1"]
    if len(seat) != 1 or len(line) != 1:
        fail(f"the new column's memos: {len(seat)} 座位号, {len(line)} [LINE#]")
    else:
        for o, band_top in ((seat[0], placed["Caption5"]["Top"]), (line[0], placed["Cell5"]["Top"])):
            if (o["Left"], o["Top"], o["Width"]) != (column, band_top, 54):
                fail(f"{o['Name']} at {o['Left']}, {o['Top']}, {o['Width']} wide")
    if edited["Heading"]["Top"] != placed["Heading"]["Top"] + 18:
        fail(f"the heading at {edited['Heading']['Top']}")
    font = edited["memo5"]["Font"]
    if (font["Name"], font["Size"]) != ("黑体", 16):
        fail(f"the title's font {font['Name']} {font['Size']}")

    after = print_sheets(os.path.join(work, "after.pdf"), "--template", template)
    if 1 + max(p for p, _, _ in after) != pages:
        fail("the number of pages changed")
    with_column = {p for p, t, _ in after if t == "座位号"}
    if with_column != set(range(pages)):
        fail(f"座位号 on pages {sorted(with_column)} of {pages}")
    moved = [y for p, t, y in after if p == 0 and t == heading_text]
    was = [y for p, t, y in before if p == 0 and t == heading_text]
    if not moved or abs(moved[0] - was[0] - 5 / 25.4 * 72) > 1.0:
        fail(f"the heading moved from {was} to {moved}")

    # Everything undone and saved: the file as it was.
    saved = file_bytes(template)
    keys("ctrl+z", times=60)
    save_png(screen(), "3-undone.png")
    keys("ctrl+s")
    try:
        wait_for("the template saved again", lambda: file_bytes(template) != saved, timeout=30)
    except SystemExit:
        pass
    if file_bytes(template) != original:
        fail("undoing everything and saving does not give the file back")
    keys("alt+F4")
    try:
        designer.wait(timeout=20)
    except subprocess.TimeoutExpired:
        fail("the designer did not close")
except SystemExit:
    # What the screen showed when the session gave up.
    failures.append("gave up")
    if "DISPLAY" in os.environ:
        save_png(screen(), "gave-up.png")
    raise
finally:
    for p in reversed(processes):
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
    if not failures and "DESIGN_TRIAL_SHOTS" not in os.environ:
        shutil.rmtree(work, ignore_errors=True)
    elif failures:
        print("pictures in", shots)

sys.exit(1 if failures else 0)
