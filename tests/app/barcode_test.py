#!/usr/bin/python3
"""Barcodes as a scanner reads them: the example sheet of 报表/示例 printed
through talven print --template for a centre of 30 rooms, every admission
number's barcode read back by zbarimg from the PDF at 150 dpi (row by row,
beside the number printed in the row) and from the program's PNG pictures
at 100 dpi (page by page); the room's QR code read back as its exact Chinese
text; a table of symbologies and rotated symbols read back (the matrix and
stacked ones by zxing-cpp's reader); a turned barcode is its level twin
turned, text and all, in the PDF file and the PNG picture; a barcode in a
workbook is a picture at its place; data a symbology cannot hold gives a
warning and a crossed box and stops nothing; --photo-template.

Usage: barcode_test.py TALVEN"""
import atexit
import glob
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import zipfile

import numpy
import PIL.Image
import zxingcpp

TALVEN = sys.argv[1]
WORK = tempfile.mkdtemp()
atexit.register(shutil.rmtree, WORK, True)
EXAM = os.path.join(WORK, "exam")
EXAMPLE = os.path.join(EXAM, "报表", "示例", "笔试考场清单打印(条码).frf")
failures = []
UNIT_INCHES = 5 / 18 / 25.4  # 18 report units are 5 mm; objects stand where their page puts them


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(*args, **kw):
    return subprocess.run([TALVEN, *args], cwd=WORK, capture_output=True, text=True, **kw)


def zbar(*files):
    """The symbols zbarimg reads in the files, as (type, data bytes)."""
    out = subprocess.run(["zbarimg", "-q", "--raw", "-Sbinary", *files], capture_output=True).stdout
    return out


def zbar_xml(files):
    """{file: [(type, text)]} of the Code 128 and other linear symbols."""
    found = {f: [] for f in files}
    for start in range(0, len(files), 200):
        out = subprocess.run(["zbarimg", "-q", "--xml", *files[start:start + 200]],
                             capture_output=True, text=True).stdout
        for source, body in re.findall(r"<source href='([^']*)'>(.*?)</source>", out, re.S):
            found[source] = re.findall(r"<symbol type='([^']*)'[^>]*><data><!\[CDATA\[(.*?)\]\]></data>", body, re.S)
    return found


def symbols(png):
    """[(type, text)] of one picture, zbarimg's plain output."""
    out = subprocess.run(["zbarimg", "-q", "-Scodabar.enable", png], capture_output=True).stdout.decode("utf-8")
    result = []
    kinds = "QR-Code|CODE-128|CODE-39|CODE-93|EAN-13|EAN-8|UPC-A|UPC-E|I2/5|Codabar|DataBar|DataBar-Exp|PDF417"
    for line in re.split(r"\n(?=(?:%s):)" % kinds, out.strip("\n")):
        if line:
            kind, _, data = line.partition(":")
            result.append((kind, data))
    return result


def numbered(prefix, extension):
    """The pictures pdftoppm or the program numbered, in page order."""
    files = glob.glob(os.path.join(WORK, prefix + "-*." + extension))
    return sorted(files, key=lambda f: int(re.search(r"-(\d+)\.", f).group(1)))


def read_pgm(path):
    data = open(path, "rb").read()
    parts = data.split(maxsplit=4)
    assert parts[0] == b"P5", path
    width, height = int(parts[1]), int(parts[2])
    return width, height, data[len(data) - width * height:]


def write_pgm(path, width, rows):
    with open(path, "wb") as f:
        f.write(b"P5\n%d %d\n255\n" % (width, len(rows)))
        for row in rows:
            f.write(row)


# ---- the example sheet of a centre of 30 rooms
subprocess.run([TALVEN, "demo-db", "--out", EXAM, "--rooms-per-centre", "30", "--candidates-per-room", "30",
                "--provinces", "1", "--centres-per-city", "1"],
               check=True, capture_output=True)
check(os.path.exists(EXAMPLE), "the demo installation has the example template")
r = run("print", "--home", EXAM, "--template", EXAMPLE, "--quiet", "--out", "sheets.pdf")
check(r.returncode == 0 and r.stderr == "", "print --template: %s" % r.stderr)
r = run("print", "--home", EXAM, "--template", EXAMPLE, "--quiet", "--out", "sheets.frp")
check(r.returncode == 0, "the sheets as a prepared report: %s" % r.stderr)
pdf = os.path.join(WORK, "sheets.pdf")

# The admission numbers of each page, with their rows (pdftotext -bbox).
bbox = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, text=True).stdout
pages = []
for page in re.findall(r"<page width=\"([\d.]+)\" height=\"([\d.]+)\">(.*?)</page>", bbox, re.S):
    words = re.findall(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>',
                       page[2])
    numbers = [(float(w[1]), float(w[3]), w[4]) for w in words if re.fullmatch(r"\d{13}", w[4])]
    pages.append({"height": float(page[1]), "numbers": numbers, "words": [w[4] for w in words]})
total = sum(len(p["numbers"]) for p in pages)
r = run("print", "--home", EXAM, "--template", EXAMPLE, "--out", "count.pdf")
printed = int(re.search(r"(\d+) candidates", r.stderr).group(1))
check(total == printed and total > 800, "every candidate's number is printed: %d of %d" % (total, printed))
rooms = {re.search(r"考场号：(\S*)", t).group(1) for t in
         subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True).stdout.split("\f") if "考场号" in t}
# The centre's rooms as the database has them: those with candidates, less
# the rooms merged into others (their candidates print under those).
db = sqlite3.connect(os.path.join(EXAM, "exam.db"))
centre_code = db.execute("select kddm from t_bskc group by kddm order by kddm limit 1").fetchone()[0]
want_rooms = {r for (r,) in db.execute(
    "select trim(bskch) from t_bskc where kddm = ? and ksrs > 0 and bskch not in "
    "(select trim(bskch) from t_bshhkc where kddm = ?)", (centre_code, centre_code))}
db.close()
check(rooms == want_rooms, "the centre's rooms are printed: %s" % sorted(rooms ^ want_rooms))

# Rasterised at 150 dpi: the band of each row holds one barcode, the row's
# admission number.
subprocess.run(["pdftoppm", "-r", "150", "-gray", pdf, os.path.join(WORK, "p150")], check=True)
crops, expected = [], {}
p150 = numbered("p150", "pgm")
for n, page in enumerate(pages, 1):
    path = p150[n - 1]
    width, height, pixels = read_pgm(path)
    scale = 150 / 72
    for i, (top, bottom, number) in enumerate(page["numbers"]):
        middle = (top + bottom) / 2 * scale
        y0, y1 = int(middle - 8 * scale), int(middle + 8 * scale)
        crop = os.path.join(WORK, "row-%d-%d.pgm" % (n, i))
        write_pgm(crop, width, [pixels[y * width:(y + 1) * width] for y in range(y0, y1)])
        crops.append(crop)
        expected[crop] = number
read = zbar_xml(crops)
wrong = [(os.path.basename(c), expected[c], read[c]) for c in crops if read[c] != [("CODE-128", expected[c])]]
check(not wrong, "rows whose barcode is not their admission number at 150 dpi: %s" % wrong[:5])

# The room's QR code on every page: centre, room, exam and time as printed
# in the heading, exactly.
for n, page in enumerate(pages, 1):
    text = subprocess.run(["pdftotext", "-f", str(n), "-l", str(n), "-layout", pdf, "-"],
                          capture_output=True, text=True).stdout
    centre = re.search(r"(\S+)笔试考场签到表", text).group(1)
    room = re.search(r"考场号：(\S*)", text).group(1)
    exam = re.search(r"级别语言：(\S*)", text).group(1)
    when = re.search(r"考试时间：(.*?)\s*$", text, re.M).group(1)
    qr = [d for kind, d in symbols(p150[n - 1]) if kind == "QR-Code"]
    want = "考点：%s\r\n考场：%s\r\n考试：%s\r\n时间：%s" % (centre, room, exam, when)
    check(qr == [want], "page %d: the QR code reads %r, not %r" % (n, qr, want))

# The program's own pictures at 100 dpi: each page's barcodes are the
# page's admission numbers.
r = run("frp", "render", "sheets.frp", "--dpi", "100", "--out", "p100.png")
check(r.returncode == 0, "frp render --dpi 100: %s" % r.stderr)
pngs = numbered("p100", "png")
check(len(pngs) == len(pages), "%d pictures for %d pages" % (len(pngs), len(pages)))
by_png = zbar_xml(pngs)
for n, png in enumerate(pngs):
    codes = sorted(d for kind, d in by_png[png] if kind == "CODE-128")
    want = sorted(number for _, _, number in pages[n]["numbers"])
    check(codes == want, "picture %s at 100 dpi: %s read, %s not" % (
        os.path.basename(png), sorted(set(codes) - set(want)), sorted(set(want) - set(codes))))

# ---- a table of symbologies, and rotated symbols
TABLE = [  # symbology, data, what zbarimg reads
    (0, "Talven-128 abc", "CODE-128", "Talven-128 abc"),
    (1, "CODE 39 SHEET", "CODE-39", "CODE 39 SHEET"),
    (2, "690123456789", "EAN-13", "6901234567892"),
    (3, "1234567890", "I2/5", "1234567890"),
    (4, "笔试考场 QR 二维码", "QR-Code", "笔试考场 QR 二维码"),
    (7, "9638507", "EAN-8", "96385074"),
    (8, "03600029145", "EAN-13", "0036000291452"),  # zbarimg reads UPC-A as EAN-13
    (9, "CODE93 X", "CODE-93", "CODE93 X"),
    (10, "A40156B", "Codabar", "A40156B"),  # read with -Scodabar.enable
]
objects = [{"class": "TfrBandView", "Name": "Title", "BandKind": 0, "Top": 20, "Height": 1000}]
for i, (symbology, data, _, _) in enumerate(TABLE):
    objects.append({"class": "TfrBarcodeView", "Name": "Code%d" % i, "Left": 40, "Top": 30 + 100 * i,
                    "Width": 330 if symbology != 4 else 90, "Height": 80, "Data": data, "Symbology": symbology,
                    "FillColor": "0x00FFFFFF"})
TURNED = {}  # rotation: (the turned object's box, its level twin's box)
for i, rotation in enumerate((90, 180, 270)):
    # Turned by 180 the bars stay upright, in a wide box; sideways in a tall one.
    box = {"Left": 420, "Top": 560, "Width": 330, "Height": 90} if rotation == 180 else \
          {"Left": 420 + 110 * i, "Top": 30, "Width": 90, "Height": 330}
    objects.append({"class": "TfrBarcodeView", "Name": "Turned%d" % rotation, **box, "Data": "TURNED%d" % rotation,
                    "Symbology": 0, "Rotation": rotation, "GapX": 2, "GapY": 2})
    # Its level twin: the same symbol and text in the box turned back (the
    # same gaps all round, so that the room inside turns too).
    twin = {"Left": 420, "Top": 670 + 110 * i, "Width": 330, "Height": 90}
    objects.append({"class": "TfrBarcodeView", "Name": "Level%d" % rotation, **twin, "Data": "TURNED%d" % rotation,
                    "Symbology": 0, "GapX": 2, "GapY": 2})
    TURNED[rotation] = (box, twin)
    objects.append({"class": "TfrBarcodeView", "Name": "TurnedQr%d" % rotation, "Left": 420 + 110 * i,
                    "Top": 420, "Width": 90, "Height": 90, "Data": "转%d度" % rotation, "Symbology": 4,
                    "Rotation": rotation})
template = {"pages": [{"Name": "Page1", "Size": 9, "objects": objects}]}


def table_page(objects, name):
    with open(os.path.join(WORK, name + ".json"), "w") as f:
        json.dump({"pages": [{"Name": "Page1", "Size": 9, "objects": objects}]}, f, ensure_ascii=False)
    r = run("template", "build", name + ".json", "-o", name + ".frf")
    check(r.returncode == 0, "template build %s: %s" % (name, r.stderr))
    return r


table_page(objects, "table")
r = run("report", "run", "table.frf", "--rows", "1", "--quiet", "--out", "table.pdf")
check(r.returncode == 0 and "warning" not in r.stderr, "the table prints: %s" % r.stderr)
subprocess.run(["pdftoppm", "-r", "150", "-png", "table.pdf", "table"], cwd=WORK, check=True)
read = set(symbols(os.path.join(WORK, "table-1.png")))
for symbology, data, kind, text in TABLE:
    check((kind, text) in read, "%s of %r reads back as %s" % (kind, data, text))
for rotation in (90, 180, 270):
    check(("CODE-128", "TURNED%d" % rotation) in read, "Code 128 turned by %d reads back" % rotation)
    check(("QR-Code", "转%d度" % rotation) in read, "QR code turned by %d reads back" % rotation)

# The matrix and stacked symbologies, which zbarimg does not read: the
# second reader. Chinese data is read as written (UTF-8 with its ECI).
MATRIX_TABLE = [  # symbology, data, the reader's name of the format
    (5, "数据矩阵 Data Matrix 01", "DataMatrix"),
    (6, "PDF417 考场 24004", "PDF417"),
    (11, "Aztec 阿兹特克", "Aztec"),
    (4, "二维码 QR", "QRCode"),
]
matrix = [{"class": "TfrBandView", "Name": "Title", "BandKind": 0, "Top": 20, "Height": 1000}]
for i, (symbology, data, _) in enumerate(MATRIX_TABLE):
    matrix.append({"class": "TfrBarcodeView", "Name": "Matrix%d" % i, "Left": 40, "Top": 30 + 200 * i,
                   "Width": 400 if symbology == 6 else 160, "Height": 160, "Data": data, "Symbology": symbology})
table_page(matrix, "matrix")
r = run("report", "run", "matrix.frf", "--rows", "1", "--quiet", "--out", "matrix.pdf")
check(r.returncode == 0 and "warning" not in r.stderr, "the matrix symbols print: %s" % r.stderr)
subprocess.run(["pdftoppm", "-r", "150", "-gray", "-singlefile", "matrix.pdf", "matrix"], cwd=WORK, check=True)
width, height, pixels = read_pgm(os.path.join(WORK, "matrix.pgm"))
page = numpy.frombuffer(pixels, dtype=numpy.uint8).reshape(height, width)
for (symbology, data, kind), box in zip(MATRIX_TABLE, matrix[1:]):
    # The reader takes one matrix symbol a picture: the object's box, with
    # a margin.
    x0, y0 = (max(0, round(box[k] * UNIT_INCHES * 150) - 20) for k in ("Left", "Top"))
    x1 = round((box["Left"] + box["Width"]) * UNIT_INCHES * 150) + 20
    y1 = round((box["Top"] + box["Height"]) * UNIT_INCHES * 150) + 20
    found = [(str(b.format).split(".")[-1], b.text) for b in zxingcpp.read_barcodes(page[y0:y1, x0:x1])]
    check(found == [(kind, data)], "%s of %r reads back: %s" % (kind, data, found))


# A turned barcode is its level twin turned, text and all: in the PDF file
# (poppler's words and pixels at 150 dpi) and in the program's PNG picture
# (at 100 dpi).
def read_png(path):
    """(width, height, grey bytes) of a PNG file."""
    with PIL.Image.open(path) as image:
        grey = image.convert("L")
        return grey.width, grey.height, grey.tobytes()


def ink(picture, box, dpi):
    """The dark pixels around a box of the page (rows of booleans), cut to
    where they are: the page's scale may differ from the report's a little."""
    width, height, pixels = picture
    page = numpy.frombuffer(pixels, dtype=numpy.uint8).reshape(height, width)
    margin = dpi // 15
    x0, y0 = (max(0, round(box[k] * UNIT_INCHES * dpi) - margin) for k in ("Left", "Top"))
    x1 = round((box["Left"] + box["Width"]) * UNIT_INCHES * dpi) + margin
    y1 = round((box["Top"] + box["Height"]) * UNIT_INCHES * dpi) + margin
    dark = page[y0:y1, x0:x1] < 128
    rows, columns = numpy.nonzero(dark.any(axis=1))[0], numpy.nonzero(dark.any(axis=0))[0]
    return dark[rows[0]:rows[-1] + 1, columns[0]:columns[-1] + 1] if len(rows) else dark


def turned_alike(picture, rotation, dpi):
    """The share of the twin's ink that the turned box has where the turn
    puts it, and the other way round (the smaller; within a pixel, at the
    best shift of up to two)."""
    box, twin = TURNED[rotation]
    moved = numpy.rot90(ink(picture, twin, dpi), rotation // 90)  # counter-clockwise on the page
    turned = ink(picture, box, dpi)
    if moved.sum() < 100 or not turned.any():
        return 0.0
    # Both on one canvas with room for the shifts.
    rows, columns = max(moved.shape[0], turned.shape[0]) + 4, max(moved.shape[1], turned.shape[1]) + 4

    def placed(a):
        out = numpy.zeros((rows, columns), dtype=bool)
        out[2:2 + a.shape[0], 2:2 + a.shape[1]] = a
        return out

    def near(a):
        return numpy.logical_or.reduce([numpy.roll(a, (dy, dx), (0, 1)) for dy in (-1, 0, 1) for dx in (-1, 0, 1)])

    moved, turned = placed(moved), placed(turned)
    near_turned = near(turned)
    best = 0.0
    for sy in range(-2, 3):
        for sx in range(-2, 3):
            shifted = numpy.roll(moved, (sy, sx), (0, 1))
            there = (shifted & near_turned).sum() / shifted.sum()
            back = (turned & near(shifted)).sum() / turned.sum()
            best = max(best, min(there, back))
    return best


words = re.findall(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>',
                   subprocess.run(["pdftotext", "-bbox", os.path.join(WORK, "table.pdf"), "-"],
                                  capture_output=True, text=True).stdout)
r = run("report", "run", "table.frf", "--rows", "1", "--quiet", "--out", "table.frp")
r = r.returncode == 0 and run("frp", "render", "table.frp", "--dpi", "100", "--out", "table100.png")
check(r and r.returncode == 0, "the table as the program's picture: %s" % (r and r.stderr))
subprocess.run(["pdftoppm", "-r", "150", "-gray", "-singlefile", "table.pdf", "table150"], cwd=WORK, check=True)
in_pdf = read_pgm(os.path.join(WORK, "table150.pgm"))
in_png = read_png(numbered("table100", "png")[0])
for rotation in (90, 180, 270):
    box, twin = TURNED[rotation]
    # poppler reads the turned text as one word (its glyphs run its way),
    # upright at 180, standing at 90 and 270, on the side the bars' foot is
    # turned to.
    found = [[float(v) for v in w[:4]] for w in words if w[4] == "TURNED%d" % rotation]
    middle_x = (box["Left"] + box["Width"] / 2) * UNIT_INCHES * 72
    middle_y = (box["Top"] + box["Height"] / 2) * UNIT_INCHES * 72
    placed = {90: lambda b: b[2] - b[0] < b[3] - b[1] and b[0] > middle_x,
              180: lambda b: b[2] - b[0] > b[3] - b[1] and b[3] < middle_y,
              270: lambda b: b[2] - b[0] < b[3] - b[1] and b[2] < middle_x}[rotation]
    check(len([b for b in found if placed(b)]) == 1, "the text of the barcode turned by %d: %s" % (rotation, found))
    for name, picture, dpi in (("PDF", in_pdf, 150), ("PNG", in_png, 100)):
        share = turned_alike(picture, rotation, dpi)
        check(share > 0.97, "%s: the barcode turned by %d is its level twin turned (%.2f)" % (name, rotation, share))

# ---- a workbook holds each barcode as a picture at its place
r = run("print", "--home", EXAM, "--template", EXAMPLE, "--from", "1", "--to", "1", "--quiet", "--out", "room.xlsx")
check(r.returncode == 0, "the workbook: %s" % r.stderr)
with zipfile.ZipFile(os.path.join(WORK, "room.xlsx")) as book:
    sheet = book.read("xl/worksheets/sheet1.xml").decode()
    drawing = "".join(book.read(n).decode() for n in book.namelist() if n.startswith("xl/drawings/drawing"))


def column_number(ref):
    letters = re.match(r"[A-Z]+", ref).group(0)
    n = 0
    for c in letters:
        n = n * 26 + ord(c) - 64
    return n


cells = {}  # text -> [(row, column)], both from 1
for ref, text in re.findall(r'<c r="([A-Z]+\d+)"[^>]*t="inlineStr"[^>]*><is><t[^>]*>([^<]*)</t></is>', sheet):
    cells.setdefault(text, []).append((int(re.search(r"\d+", ref).group(0)), column_number(ref)))
anchors = [(int(r) + 1, int(c) + 1) for c, r in re.findall(r"<xdr:from><xdr:col>(\d+)</xdr:col>.*?<xdr:row>(\d+)</xdr:row>",
                                                            drawing, re.S)]
column = cells.get("准考证条码", [(0, 0)])[0][1]
number_rows = sorted(r for text, at in cells.items() if re.fullmatch(r"\d{13}", text) for r, _ in at)
picture_rows = sorted(r for r, c in anchors if c == column)
check(len(number_rows) >= 20 and picture_rows == number_rows,
      "the workbook's barcode pictures stand in the rows of their numbers: %s / %s" % (picture_rows[:5], number_rows[:5]))
others = {c for r, c in anchors if c != column}
check(len(others) == 1 and min(others) > column, "the other pictures are the QR codes, right of the barcodes: %s" % others)
with zipfile.ZipFile(os.path.join(WORK, "room.xlsx")) as book:
    media = [n for n in book.namelist() if n.startswith("xl/media/")]
    for n in media:
        book.extract(n, WORK)
decoded = [s for n in media for s in symbols(os.path.join(WORK, n))]
check(any(kind == "CODE-128" for kind, _ in decoded), "a workbook picture reads as a barcode: %s" % decoded[:3])

# ---- data a symbology cannot hold: a warning naming object, page and data,
# a crossed box with the reason, and the report goes on.
bad = [{"class": "TfrBandView", "Name": "MasterData1", "BandKind": 5, "Top": 100, "Height": 100,
        "DataSource": "frUserDataset1"},
       {"class": "TfrBarcodeView", "Name": "Article", "Left": 40, "Top": 100, "Width": 300, "Height": 80,
        "Data": "12AB[LINE#]", "Symbology": 2},
       {"class": "TfrMemoView", "Name": "After", "Left": 400, "Top": 100, "Width": 200, "Height": 30,
        "Memo": ["row [LINE#]"]}]
table_page(bad, "bad")
r = run("report", "run", "bad.frf", "--rows", "12", "--quiet", "--out", "bad.pdf")
check(r.returncode == 0, "bad data stops the report: %s" % r.stderr)
warnings = [l for l in r.stderr.splitlines() if "warning" in l]
check(len(warnings) == 12, "one warning a bad barcode: %s" % r.stderr)
check(any(l.startswith("talven report: warning: Article (page 2): EAN13 cannot hold \"12AB12\"") and
          "12 digits" in l for l in warnings), "the warning names object, page and data: %s" % warnings[-1:])
text = subprocess.run(["pdftotext", os.path.join(WORK, "bad.pdf"), "-"], capture_output=True, text=True).stdout
check(text.count("EAN-13 takes 12 digits") == 12 and "row 12" in text, "the crossed boxes say why: %r" % text[:200])
subprocess.run(["pdftoppm", "-r", "60", "-f", "1", "-l", "1", "bad.pdf", "bad"], cwd=WORK, check=True)
ppm = open(numbered("bad", "ppm")[0], "rb").read()
head = ppm.split(maxsplit=4)
w, h = int(head[1]), int(head[2])
px = ppm[len(ppm) - 3 * w * h:]


def red(x, y):
    r, g, b = px[3 * (y * w + x):3 * (y * w + x) + 3]
    return r > 150 and g < 120 and b < 120


# The first box: the red pixels of the page's first rows, and its
# diagonals through a quarter and three quarters of its width.
reds = [(x, y) for y in range(h // 7) for x in range(w // 2) if red(x, y)]
check(reds, "the bad barcode is drawn as a red box")
if reds:
    x0, x1 = min(x for x, _ in reds), max(x for x, _ in reds)
    y0, y1 = min(y for _, y in reds), max(y for _, y in reds)
    for fx in (0.25, 0.75):
        x, y = int(x0 + fx * (x1 - x0)), int(y0 + fx * (y1 - y0))
        check(any(red(x + dx, y + dy) for dx in range(-2, 3) for dy in range(-2, 3)), "the box is crossed at %s" % fx)

# ---- --photo-template: the photo sheet through an office's own template
photo_json = run("template", "dump", os.path.join(EXAM, "报表", "笔试考场清单打印(相片).frf")).stdout
photo = json.loads(photo_json)
photo["pages"][0]["objects"].append({"class": "TfrMemoView", "Name": "OfficeMark", "Left": 36, "Top": 40,
                                      "Width": 300, "Height": 20, "Memo": ["本考点自制模板"]})
with open(os.path.join(WORK, "office.json"), "w") as f:
    json.dump(photo, f, ensure_ascii=False)
run("template", "build", "office.json", "-o", "office.frf")
r = run("print", "--home", EXAM, "--photos", "--from", "1", "--to", "1", "--photo-template", "office.frf",
        "--quiet", "--out", "photos.pdf")
check(r.returncode == 0, "print --photo-template: %s" % r.stderr)
text = subprocess.run(["pdftotext", os.path.join(WORK, "photos.pdf"), "-"], capture_output=True, text=True).stdout
check("本考点自制模板" in text, "the photo sheet went through the office's template")
r = run("print", "--home", EXAM, "--template", "none.frf", "--quiet", "--out", "none.pdf")
check(r.returncode == 1 and "none.frf" in r.stderr, "a missing template is named: %s" % r.stderr)

# ---- a candidate whose admission number the example's Code 128 cannot hold:
# the sheets print, and the warning names object, page and data on the
# command line and in the summary of many centres.
db = sqlite3.connect(os.path.join(EXAM, "exam.db"))
first = db.execute("select min(zkzh) from t_ksxx where kd = ?", (centre_code,)).fetchone()[0]
db.execute("update t_ksxx set zkzh = '1234567890号' where zkzh = ?", (first,))
db.commit()
r = run("print", "--home", EXAM, "--centre", centre_code, "--template", EXAMPLE, "--quiet", "--out", "bad-row.pdf")
said = [l for l in r.stderr.splitlines() if "cannot hold" in l]
check(r.returncode == 0 and len(said) == 1 and
      re.match(r'talven print: AdmissionBarcode \(page \d+\): Code128 cannot hold "1234567890号"', said[0]),
      "print says the bad row once, naming object, page and data: %s" % r.stderr)
r = run("print", "--home", EXAM, "--centres", centre_code, "--template", EXAMPLE, "--out-dir", "bad-rows",
        "--jobs", "1")
summary = [l for l in r.stdout.splitlines() if "warning:" in l]
check(r.returncode == 0 and len(summary) == 1 and
      re.search(r'warning: %s\S* .*AdmissionBarcode \(page \d+\): Code128 cannot hold "1234567890号"' % centre_code,
                summary[0]) and "cannot hold" not in r.stderr,
      "the summary counts the bad row once: %s / %s" % (r.stdout, r.stderr))
db.execute("update t_ksxx set zkzh = ? where zkzh = '1234567890号'", (first,))
db.commit()
db.close()

if failures:
    sys.exit("%d failures" % len(failures))
print("barcodes: ok")
