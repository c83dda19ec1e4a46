#!/usr/bin/env python3
"""The sign-in sheet window on a real X server with a window manager, driven
as a clerk drives it, with the keyboard first:

  * the window opens with the focus in the tree; Tab goes round it in order,
    ringing each control it reaches; Tab twice reaches 到, Ctrl+A
    and 3 replace its text, four more Tabs reach 打印 and Return presses it;
  * the preview comes up over the window; Ctrl+P and Return print the range
    to the test's CUPS queue: one job of three pages;
  * page setup, confirmed, prepares the pages again; its dialog comes up
    whole, and afterwards the main window is still under the preview, every
    time (ROUNDS times with the filter dialog closed, ROUNDS with it open,
    which must stay under the preview and its dialogs too);
  * the find dialog comes up whole, over everything, and the name typed into
    it shows found (its box inverted on the page);
  * the save dialog comes up whole, over everything, and Return saves in the
    user's folder under the report's title; so do the print and open dialogs;
  * Escape closes the preview, then the window, and the program ends.

The window stack is read from the window manager (_NET_CLIENT_LIST_STACKING,
bottom to top). Every wait is a wait for a condition, with a generous limit;
a failure says what was expected and shows the windows as they stood.

Arguments: the talven program and a work folder; CUPS_SERVER and CUPS_OUT
name the test's CUPS scheduler and the folder its queue writes to. With
TRIAL_SHOTS set to a folder, pictures of the screen are kept there.
"""

import os
import re
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

TALVEN = sys.argv[1]
WORK = tempfile.mkdtemp(prefix="trial.", dir=sys.argv[2])
CUPS_OUT = os.environ["CUPS_OUT"]
ROUNDS = int(os.environ.get("TRIAL_ROUNDS", "20"))
SHOTS = os.environ.get("TRIAL_SHOTS", "")

MAIN = "笔试考场签到表打印"
PREVIEW = "预览"
FILTER = "数据过滤"
FIND = "查找文本"
# Boxes of the program: an error or information box means something failed.
BOXES = ("talven", "错误", "信息")


class Failure(Exception):
    pass


def fail(message):
    raise Failure(message)


env = dict(os.environ)
env.pop("QT_QPA_PLATFORM", None)
env["HOME"] = WORK
env["XDG_CONFIG_HOME"] = os.path.join(WORK, "config")
env["LC_ALL"] = "C.UTF-8"
# Under the sanitizers the window's run checks for faults but not for leaks:
# the X libraries keep what they allocate for the life of the process.
if "ASAN_OPTIONS" in env:
    env["ASAN_OPTIONS"] += ":detect_leaks=0"
children = []


def wait_for(what, condition, timeout=30.0):
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            fail("no %s after %g s; windows: %s" % (what, timeout, describe()))
        time.sleep(0.05)


def run(*args, check=True):
    done = subprocess.run(args, env=env, capture_output=True, timeout=60)
    if check and done.returncode != 0:
        fail("%s failed: %s" % (" ".join(args), done.stderr.decode(errors="replace").strip()))
    return done.stdout.decode("utf-8", errors="replace")


# ---- the X server, the window manager and what they show

def start_x():
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    children.append(xvfb)
    os.close(w)
    number = b""
    with os.fdopen(r, "rb") as f:
        number = f.readline().strip()
    if not number:
        fail("Xvfb did not start")
    env["DISPLAY"] = ":" + number.decode()
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    children.append(wm)
    wait_for("window manager", lambda: "window id" in run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False))


def stacking():
    """The managed windows, bottom to top."""
    out = run("xprop", "-root", "_NET_CLIENT_LIST_STACKING", check=False)
    return [int(i, 16) for i in re.findall(r"0x[0-9a-fA-F]+", out.partition("#")[2])]


def name_of(window):
    out = run("xprop", "-id", hex(window), "_NET_WM_NAME", check=False)
    m = re.search(r'= "(.*)"', out)
    return m.group(1) if m else ""


def windows():
    return [(w, name_of(w)) for w in stacking()]


def describe():
    return "; ".join("%s %r" % (hex(w), n) for w, n in windows()) + " (bottom to top)"


def named(prefix):
    for w, n in windows():
        if n.startswith(prefix):
            return w
    return None


def geometry(window):
    out = run("xwininfo", "-id", hex(window), check=False)
    get = lambda key: int(re.search(key + r":\s+(-?\d+)", out).group(1))
    return get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"), get("Height")


def no_box():
    for w, n in windows():
        if n in BOXES or n.startswith("talven"):
            fail("a box came up: %r; windows: %s" % (n, describe()))


def key(*keys):
    run("xdotool", "key", "--clearmodifiers", *keys)


def type_text(text):
    run("xdotool", "type", "--delay", "40", text)


def click(window, x, y):
    run("xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1")


def activate(window):
    run("xdotool", "windowactivate", "--sync", str(window), check=False)
    wait_for("active window %s" % hex(window), lambda: active() == window, timeout=30)


def active():
    out = run("xprop", "-root", "_NET_ACTIVE_WINDOW", check=False)
    m = re.search(r"0x[0-9a-fA-F]+", out.partition("#")[2])
    return int(m.group(0), 16) if m else None


def picture(window):
    """The window's pixels as (width, height, rows of (r, g, b))."""
    raw = subprocess.run(["xwd", "-silent", "-id", hex(window)], env=env, capture_output=True, timeout=60).stdout
    if len(raw) < 100:
        fail("xwd took no picture of %s" % hex(window))
    h = struct.unpack(">25I", raw[:100])
    header_size, width, height, byte_order, bpp, bpl, ncolors = h[0], h[4], h[5], h[7], h[11], h[12], h[19]
    if bpp not in (24, 32):
        fail("xwd gave %d bits a pixel" % bpp)
    step = bpp // 8
    data = raw[header_size + 12 * ncolors:]
    rows = []
    for y in range(height):
        line = data[y * bpl:y * bpl + width * step]
        if byte_order == 0:
            rows.append([(line[i + 2], line[i + 1], line[i]) for i in range(0, len(line), step)])
        else:
            rows.append([tuple(line[i + step - 3:i + step]) for i in range(0, len(line), step)])
    return width, height, rows


def shot(label):
    if not SHOTS:
        return
    time.sleep(0.5)  # for the picture only: windows just mapped paint first
    root = int(re.search(r"0x[0-9a-fA-F]+", run("xwininfo", "-root")).group(0), 16)
    width, height, rows = picture(root)
    body = b"".join(b"\0" + bytes(c for px in row for c in px) for row in rows)
    chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data +
                                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(body, 6)) + chunk(b"IEND", b""))
    os.makedirs(SHOTS, exist_ok=True)
    with open(os.path.join(SHOTS, label + ".png"), "wb") as f:
        f.write(png)


# ---- the checks

def above(upper, lower, when):
    order = stacking()
    if upper not in order or lower not in order or order.index(upper) < order.index(lower):
        fail("%s: %s is not above %s; windows: %s" % (when, hex(upper), hex(lower), describe()))


def on_top(window, when):
    order = stacking()
    if not order or order[-1] != window:
        fail("%s: %s is not the top window; windows: %s" % (when, hex(window), describe()))


def fully_visible(window, when):
    """On top of every window that overlaps it, and inside the screen."""
    x, y, w, h = geometry(window)
    if x < 0 or y < 0 or x + w > 1280 or y + h > 1024:
        fail("%s: %s at %d,%d %dx%d is not inside the screen" % (when, hex(window), x, y, w, h))
    order = stacking()
    for other in order[order.index(window) + 1:]:
        ox, oy, ow, oh = geometry(other)
        if ox < x + w and x < ox + ow and oy < y + h and y < oy + oh:
            fail("%s: %s covers part of %s; windows: %s" % (when, hex(other), hex(window), describe()))


def settled(known, hold=0.5):
    """A condition: only the known windows have been there for hold seconds
    (the dialog and the progress window are gone, and no other comes)."""
    since = [None]

    def condition():
        if not set(stacking()) <= set(known):
            since[0] = None
            return False
        if since[0] is None:
            since[0] = time.monotonic()
        return time.monotonic() - since[0] >= hold
    return condition


def page_setup_button(preview):
    """Where the page setup button's picture (its blue dashed margin) is."""
    width, height, rows = picture(preview)
    points = [(x, y) for y in range(min(height, 80)) for x, px in enumerate(rows[y][:min(width, 900)])
              if px == (60, 110, 200)]
    if not points:
        fail("no page setup button in the preview's toolbar")
    return sum(p[0] for p in points) // len(points), sum(p[1] for p in points) // len(points)


def page_setup_rounds(preview, main, filter_dialog, rounds, label):
    known = [w for w in (main, preview, filter_dialog) if w]
    x, y = page_setup_button(preview)
    for i in range(rounds):
        when = "page setup %d of %d (%s)" % (i + 1, rounds, label)
        before = set(stacking())
        activate(preview)
        click(preview, x, y)
        dialog = wait_for("page setup dialog (%s)" % when,
                          lambda: next((w for w in stacking() if w not in before), None))
        wait_for("page setup dialog on top (%s)" % when, lambda: stacking()[-1:] == [dialog], timeout=30)
        if i == 0:
            shot("page-setup-" + label.replace(" ", "-"))
            fully_visible(dialog, when)
        wait_for("focus in the page setup dialog (%s)" % when, lambda: active() == dialog, timeout=30)
        key("Return")
        wait_for("the pages prepared again (%s)" % when, settled(known, hold=1.0), timeout=60)
        no_box()
        # The main window and the filter dialog stay under the preview (a
        # progress window late to come up may stand over it: it is the
        # preview's).
        above(preview, main, when)
        if filter_dialog:
            above(preview, filter_dialog, when)


# Controls of the main window whose place the window's layout fixes (client
# coordinates: left, top, width, height).
PLACES = {
    "从": (22, 307, 42, 20), "到": (93, 307, 42, 20), "含相片": (349, 308, 57, 17),
    "过滤": (478, 303, 65, 25), "打印": (413, 303, 65, 25), "退出": (543, 303, 65, 25),
}
# Tab from the tree, all the way round (按座位顺序的S型打印 is hidden).
TAB_ROUND = ["从", "到", "含相片", "过滤", "grid", "打印", "退出", "tree"]


def edges(rows, place):
    x, y, w, h = place
    return {rows[y + h // 2][x], rows[y + h // 2][x + w - 1], rows[y][x + w // 2], rows[y + h - 1][x + w // 2]}


def tab_round(main_window):
    """Tab goes round the window in its order, and the control with the
    focus is ringed: the edges of the controls whose place is known show the
    ring's colour when they have the focus and only then."""
    _, _, rows = picture(main_window)
    unfocused = edges(rows, PLACES["从"])
    ring = None
    for step, expected in enumerate(TAB_ROUND):
        key("Tab")

        # The picture once the control reached is ringed; on 从 that sets
        # the ring's colour: one colour all round, not 从's own.
        def looks():
            _, _, rows = picture(main_window)
            if ring is None:
                colours = edges(rows, PLACES["从"])
                return rows if len(colours) == 1 and not colours & unfocused else None
            ringed = [n for n, place in PLACES.items() if edges(rows, place) == {ring}]
            return rows if ringed == ([expected] if expected in PLACES else []) else None
        rows = wait_for("the focus ring on %s after Tab %d" % (expected, step + 1), looks, timeout=30)
        if ring is None:
            ring = edges(rows, PLACES["从"]).pop()


def found_shown(window):
    """Whether the window shows a match of a search: the text's box
    inverted, as wide as a name (30 to 200 pixels), its last two rows black
    throughout and the twelve above them hardly white anywhere (a page's
    rules are a pixel thin, with white cells around them)."""
    _, _, rows = picture(window)
    marks = ["".join("k" if px == (0, 0, 0) else "." if px == (255, 255, 255) else "+" for px in row)
             for row in rows]
    for y in range(13, len(marks) - 2):
        for run in re.finditer(r"(?<!k)k{30,200}(?!k)", marks[y]):
            a, b = run.start(), run.end()
            black = "k" * (b - a)
            if marks[y + 1][a:b] != black or marks[y + 2][a:b] == black:
                continue
            white = sum(marks[y - d][a:b].count(".") for d in range(1, 13))
            if white <= 0.2 * 12 * (b - a):
                return True
    return False


def pdf_pages(path):
    out = run("pdfinfo", path)
    return int(re.search(r"Pages:\s+(\d+)", out).group(1))


def main():
    home = os.path.join(WORK, "home")
    run(TALVEN, "demo-db", "--out", home, "--rooms-per-centre", "6", "--candidates-per-room", "20")
    name = run("sqlite3", os.path.join(home, "exam.db"),
               "select xm from t_ksxx where kd='110101' and trim(kch)='15002' order by wzh limit 1 offset 4").strip()
    start_x()
    log = open(os.path.join(WORK, "window.log"), "w+b")
    program = subprocess.Popen([TALVEN, "window", "--home", home], env=env, stdout=log, stderr=subprocess.STDOUT)
    children.append(program)
    main_window = wait_for("main window", lambda: named(MAIN), timeout=60)
    activate(main_window)
    shot("1-window")
    no_box()

    tab_round(main_window)
    # The range typed with the keyboard: tree, 从, 到; select all and 3;
    # 含相片, 过滤, the grid, 打印.
    key("Tab", "Tab", "ctrl+a")
    type_text("3")
    key("Tab", "Tab", "Tab", "Tab", "Return")
    preview = wait_for("preview after Return on 打印", lambda: named(PREVIEW), timeout=60)
    wait_for("preview settled", settled([main_window, preview]), timeout=60)
    shot("2-preview")
    no_box()
    above(preview, main_window, "the preview opened")

    # Print: Ctrl+P, then Return in the print dialog.
    activate(preview)
    before = set(stacking())
    key("ctrl+p")
    dialog = wait_for("print dialog", lambda: next((w for w in stacking() if w not in before), None))
    wait_for("focus in the print dialog", lambda: active() == dialog, timeout=30)
    key("Return")
    jobs = lambda: sorted(f for f in os.listdir(CUPS_OUT) if f.startswith("job-") and f.endswith(".pdf"))
    wait_for("print job in the queue's folder", lambda: jobs() and not run("lpstat", "-o", check=False).strip(),
             timeout=60)
    wait_for("preview settled after printing", settled([main_window, preview]), timeout=60)
    pages = pdf_pages(os.path.join(CUPS_OUT, jobs()[0]))
    if len(jobs()) != 1 or pages != 3:
        fail("the range 1 to 3 printed as %d job(s), the first of %d page(s)" % (len(jobs()), pages))
    no_box()

    page_setup_rounds(preview, main_window, None, ROUNDS, "filter closed")
    key("Escape")
    wait_for("preview closed", lambda: named(PREVIEW) is None, timeout=30)

    # The filter dialog, left open while the preview works.
    activate(main_window)
    click(main_window, 478 + 32, 303 + 12)  # 过滤
    filter_dialog = wait_for("filter dialog", lambda: named(FILTER), timeout=30)
    above(filter_dialog, main_window, "the filter dialog opened")
    activate(main_window)
    click(main_window, 413 + 32, 303 + 12)  # 打印
    preview = wait_for("preview with the filter dialog open", lambda: named(PREVIEW), timeout=60)
    wait_for("preview settled", settled([main_window, filter_dialog, preview]), timeout=60)
    shot("3-preview-filter-open")
    above(preview, filter_dialog, "the preview opened over the filter dialog")
    page_setup_rounds(preview, main_window, filter_dialog, ROUNDS, "filter open")

    # Find, its dialog whole and on top.
    activate(preview)
    if found_shown(preview):
        fail("a match shows before the search")
    key("ctrl+f")
    find = wait_for("find dialog", lambda: named(FIND), timeout=30)
    wait_for("focus in the find dialog", lambda: active() == find, timeout=30)
    shot("4-find")
    on_top(find, "the find dialog")
    fully_visible(find, "the find dialog")
    type_text(name)
    key("Return")
    wait_for("find dialog closed", lambda: named(FIND) is None, timeout=30)
    wait_for("the match of %r shown" % name, lambda: found_shown(preview), timeout=40)
    no_box()
    shot("5-found")

    # Save: the dialog comes up whole, over everything, in the user's folder
    # with the report's title as the name; Return saves under it.
    title = dict(windows())[preview].partition(" - ")[2]
    before = set(stacking())
    key("ctrl+s")
    save = wait_for("save dialog", lambda: next((w for w in stacking() if w not in before), None))
    wait_for("focus in the save dialog", lambda: active() == save, timeout=30)
    shot("6-save")
    on_top(save, "the save dialog")
    fully_visible(save, "the save dialog")
    key("Return")
    saved = lambda: [f for f in os.listdir(WORK) if f.startswith(title + ".")]
    wait_for("file %r.* in %s" % (title, WORK), saved, timeout=60)
    wait_for("preview settled after saving", settled([main_window, filter_dialog, preview]), timeout=60)
    no_box()

    # The print and open dialogs too come up whole over the filter dialog;
    # Escape leaves them.
    for keys, label in (("ctrl+p", "print dialog"), ("ctrl+o", "open dialog")):
        activate(preview)
        before = set(stacking())
        key(keys)
        dialog = wait_for(label, lambda: next((w for w in stacking() if w not in before), None))
        wait_for("focus in the %s" % label, lambda: active() == dialog, timeout=30)
        on_top(dialog, "the " + label)
        fully_visible(dialog, "the " + label)
        key("Escape")
        wait_for("preview settled after the %s" % label, settled([main_window, filter_dialog, preview]), timeout=30)
    no_box()

    key("Escape")
    wait_for("preview closed", lambda: named(PREVIEW) is None, timeout=30)
    activate(main_window)
    key("Escape")
    try:
        code = program.wait(timeout=30)
    except subprocess.TimeoutExpired:
        fail("Escape did not close the window; windows: %s" % describe())
    if code != 0:
        log.seek(0)
        fail("talven window ended with %d: %s" % (code, log.read().decode(errors="replace")))


def stop():
    for child in reversed(children):
        if child.poll() is None:
            child.send_signal(signal.SIGTERM)
            try:
                child.wait(timeout=30)
            except subprocess.TimeoutExpired:
                child.kill()


if __name__ == "__main__":
    started = time.monotonic()
    try:
        main()
    except Failure as e:
        print("FAIL: %s" % e)
        stop()
        sys.exit(1)
    stop()
    print("window trial: ok (%d page setups, %.0f s)" % (2 * ROUNDS, time.monotonic() - started))
