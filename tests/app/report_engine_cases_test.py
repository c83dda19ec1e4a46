#!/usr/bin/python3
"""talven report run over small templates, as their authors would write them,
and a 25-row table with a group field: what each printed object shows, page
by page, where the data ends, where pages and columns break in the middle of
printing, and where the template leaves the dataset to the report.

Usage: report_engine_cases_test.py TALVEN"""
import atexit
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

TALVEN = sys.argv[1]
WORK = tempfile.mkdtemp()
atexit.register(shutil.rmtree, WORK, True)
DB = os.path.join(WORK, "cand.db")
SQL = "select grp, name, n from cand order by n"

# 25 candidates N1..N25 (n = 1..25) in the groups G1 (1-10), G2 (11-20), G3 (21-25).
db = sqlite3.connect(DB)
db.execute("create table cand (grp text, name text, n integer)")
db.executemany("insert into cand values (?, ?, ?)",
               [("G1" if i <= 10 else "G2" if i <= 20 else "G3", "N%d" % i, i) for i in range(1, 26)])
db.commit()
db.close()

MASTER_HEADER, MASTER_DATA, MASTER_FOOTER = 4, 5, 6
PAGE_HEADER, PAGE_FOOTER, REPORT_TITLE, REPORT_SUMMARY = 2, 3, 0, 1
COLUMN_HEADER, COLUMN_FOOTER, GROUP_HEADER, GROUP_FOOTER = 14, 15, 16, 17
CROSS_DATA, CHILD = 19, 21
ON_LAST_PAGE, REPEAT_HEADER, TEXT_ONLY = 0x20, 0x40, 0x10


def field(name):
    """A field of the table by its dataset, as bands without a dataset of
    their own (headers, footers, child bands) name it."""
    return '[frDBDataSet1."%s"]' % name


def band(kind, name, top, height, **more):
    return dict({"class": "TfrBandView", "Name": name, "BandKind": kind, "Left": 0, "Top": top,
                 "Width": 720, "Height": height}, **more)


def memo(name, top, text, left=0, width=400, height=10, **more):
    return dict({"class": "TfrMemoView", "Name": name, "Left": left, "Top": top, "Width": width,
                 "Height": height, "Memo": text if isinstance(text, list) else [text]}, **more)


def page(objects, height=1000, **more):
    """A page 720 units wide and height tenths of a millimetre high, with 18
    units kept at the top and bottom (1000 tenths: bands from 18 to 342)."""
    return dict({"Name": "Page%d" % id(objects), "Size": 256, "PaperWidth": 2000, "PaperHeight": height,
                 "TopMargin": 18, "BottomMargin": 18, "LeftMargin": 0, "RightMargin": 0,
                 "objects": objects}, **more)


def run(name, pages, source="db"):
    """Builds the template, runs it over the table (source "db") or over 25
    counted rows ("rows"), and gives the printed texts page by page as
    (object name, text) pairs in print order; the run must succeed."""
    base = os.path.join(WORK, name)
    with open(base + ".json", "w", encoding="utf-8") as f:
        json.dump({"pages": pages}, f, ensure_ascii=False)
    subprocess.run([TALVEN, "template", "build", base + ".json", "-o", base + ".frf"], check=True)
    data = ["--db", "sqlite:" + DB, "--sql", SQL] if source == "db" else ["--rows", "25"]
    done = subprocess.run([TALVEN, "report", "run", base + ".frf", *data, "--quiet", "--out", base + ".frp"],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, (name, done.returncode, done.stderr)
    dump = subprocess.run([TALVEN, "frp", "dump", base + ".frp"], check=True, capture_output=True, text=True)
    printed = [[(o["Name"], "|".join(o.get("Memo", []))) for o in p["objects"] if o.get("class") == "TfrMemoView"]
               for p in json.loads(dump.stdout)["pages"]]
    if os.environ.get("SHOW"):
        print(name, json.dumps(printed, ensure_ascii=False))
    return printed


def texts(printed, name):
    """The texts of one object name, page by page."""
    return [[t for n, t in p if n == name] for p in printed]


failures = []


def check(case, got, want):
    if got != want:
        failures.append("%s:\n  got  %r\n  want %r" % (case, got, want))


# ---- after the data ends: the footers that close it see the last record --
GROUPED = [
    band(GROUP_HEADER, "GroupHeader1", 20, 10, Condition=field("grp")),
    memo("Head", 20, field("grp")),
    band(MASTER_DATA, "MasterData1", 40, 10, DataSource="frDBDataSet1"),
    memo("Row", 40, "[LINE#] [name]"),
    band(GROUP_FOOTER, "GroupFooter1", 60, 10),
    memo("GroupEnd", 60, field("grp") + " last=" + field("name") + " sum=[SUM([n])]"),
    band(MASTER_FOOTER, "MasterFooter1", 80, 10),
    memo("MasterEnd", 80, "last=" + field("name") + " total=[SUM([n])]"),
    band(REPORT_SUMMARY, "ReportSummary1", 100, 10),
    memo("Summary", 100, "last=" + field("name") + " total=[SUM([n])] count=[COUNT(MasterData1)]"),
]
printed = run("closing", [page(GROUPED, height=4000)])
check("group footers, the last one after the data",
      sum(texts(printed, "GroupEnd"), []), ["G1 last=N10 sum=55", "G2 last=N20 sum=155", "G3 last=N25 sum=115"])
check("master footer after the data", sum(texts(printed, "MasterEnd"), []), ["last=N25 total=325"])
check("summary after the data", sum(texts(printed, "Summary"), []), ["last=N25 total=325 count=25"])
check("rows count within their group", sum(texts(printed, "Row"), [])[9:12], ["10 N10", "1 N11", "2 N12"])

# ---- a master data band without a data source lists the run's rows -------
for source, row, first, last in (("rows", "[LINE#]", "1", "25"), ("db", "[LINE#] [name]", "1 N1", "25 N25")):
    rows = sum(texts(run("unnamed-" + source, [page([band(MASTER_DATA, "MasterData1", 20, 10),
                                                     memo("Row", 20, row)], height=4000)], source), "Row"), [])
    check("unnamed master band under --" + source, (len(rows), rows[:1], rows[-1:]), (25, [first], [last]))

# ---- a row moved by the room kept for the column footer ------------------
# Rows of 18 units from 18: row 17 starts at 306 and fits the page (324 ≤
# 342) but not with the column footer's 30 units, so the room check moves it.
ROOM = [
    band(PAGE_HEADER, "PageHeader1", 0, 18),
    memo("Header", 0, "page [PAGE#]"),
    band(MASTER_DATA, "MasterData1", 40, 18, DataSource="frDBDataSet1"),
    memo("Row", 40, "R[LINE#] [name]", height=18),
    band(COLUMN_FOOTER, "ColumnFooter1", 100, 30),
    memo("ColumnEnd", 100, "cf [SUM([n], MasterData1)]", height=30),
]
printed = run("room", [page(ROOM[2:])])
check("row moved by the room check prints its own record",
      [p[-1:] + p[:1] for p in texts(printed, "Row")], [["R16 N16", "R1 N1"], ["R25 N25", "R17 N17"]])
check("column footers around the room check", texts(printed, "ColumnEnd"), [["cf 136"], ["cf 189"]])
# The same under a page header and a 10-unit title, with a 10-unit column
# footer: row 16 starts at 316, fits the page but not the footer's room and
# moves; the bands the break prints do not take its place.
printed = run("room-header", [page(ROOM[:2] + [band(REPORT_TITLE, "ReportTitle1", 20, 10), ROOM[2], ROOM[3],
                                                  dict(ROOM[4], Height=10), dict(ROOM[5], Height=10)])])
check("the same under a page header", [p[:1] for p in texts(printed, "Row")], [["R1 N1"], ["R16 N16"]])

# ---- a column footer that fits only by its own height --------------------
# Under a 25-unit title, rows of 30 units end at 283, 313 or 342 on the page;
# the row after the last that fits with the footer's room breaks the page,
# and the footer, with room only for itself, prints there once: never again
# on the page its break starts, at every height up to the 59 units left.
for height in (20, 29, 30, 59):
    printed = run("tight-%d" % height, [page([
        band(REPORT_TITLE, "ReportTitle1", 0, 25),
        band(MASTER_DATA, "MasterData1", 30, 30, DataSource="frDBDataSet1"),
        memo("Row", 30, "[name]"),
        band(COLUMN_FOOTER, "ColumnFooter1", 70, height),
        memo("ColumnEnd", 70, "cf [SUM([n], MasterData1)]"),
    ])])
    footers = texts(printed, "ColumnEnd")
    check("column footer of %d units, once a page" % height, [len(f) for f in footers], [1] * len(printed))
    check("column footer of %d units, its sums" % height, sum(int(f[0][3:]) for f in footers), 325)
    check("column footer of %d units, the rows" % height, sum(texts(printed, "Row"), []),
          ["N%d" % i for i in range(1, 26)])

# ---- a text-only memo keeps its lines as they stand -----------------------
printed = run("text-only", [page([
    band(REPORT_TITLE, "ReportTitle1", 0, 60),
    memo("Caption", 0, ["\r\n考场\r\n\r\n签到表\r\n", "[name]"], height=60, Flags=TEXT_ONLY),
])], "rows")
check("text-only memo", sum(texts(printed, "Caption"), []), ["\r\n考场\r\n\r\n签到表\r\n|[name]"])

# ---- breaks in the middle of printing: record, line and totals -----------
# A child band that no longer fits follows its data row to the next page:
# row 11 ends at 338, its child would reach 348.
printed = run("child", [page([
    band(MASTER_DATA, "MasterData1", 20, 20, DataSource="frDBDataSet1", ChildBand="Child1"),
    memo("Row", 20, "R[LINE#] [name]"),
    band(CHILD, "Child1", 60, 10),
    memo("Under", 60, "under " + field("name")),
])])
check("child band on both sides of a break",
      [(r[-1:], u[:1]) for r, u in zip(texts(printed, "Row"), texts(printed, "Under"))][:2],
      [(["R11 N11"], ["under N1"]), (["R21 N21"], ["under N11"])])

# A group header with RepeatHeader prints again on the next page, before the
# row that moved there.
printed = run("repeat", [page([
    band(GROUP_HEADER, "GroupHeader1", 20, 18, Condition=field("grp"), Flags=REPEAT_HEADER),
    memo("Head", 20, field("grp") + " from " + field("name") + " [LINE#]"),
    band(MASTER_DATA, "MasterData1", 40, 18, DataSource="frDBDataSet1"),
    memo("Row", 40, "R[LINE#] [name]"),
    band(GROUP_FOOTER, "GroupFooter1", 60, 18),
    memo("GroupEnd", 60, field("grp") + " [SUM([n])]"),
    band(COLUMN_FOOTER, "ColumnFooter1", 80, 18),
    memo("ColumnEnd", 80, "cf " + field("name") + " [SUM([n], MasterData1)]"),
    band(PAGE_FOOTER, "PageFooter1", 100, 18, Flags=ON_LAST_PAGE),
    memo("Foot", 100, "foot " + field("name") + " [SUM([n])]"),
])])
# Page 1 ends after N13 (the page footer keeps its room on every page); the
# footers a break prints show the record that moves; the page footer prints
# on the last page only, with the whole sum.
check("repeated group header and the row after it",
      [(h[:1], r[:1], r[-1:]) for h, r in zip(texts(printed, "Head"), texts(printed, "Row"))],
      [(["G1 from N1 1"], ["R1 N1"], ["R3 N13"]), (["G2 from N14 2"], ["R4 N14"], ["R5 N25"])])
check("group, column and page footers across the break",
      (texts(printed, "GroupEnd"), texts(printed, "ColumnEnd"), texts(printed, "Foot")),
      ([["G1 55"], ["G2 155", "G3 115"]], [["cf N14 91"], ["cf N25 234"]], [[], ["foot N25 325"]]))

# A sub-report whose rows continue on the next page, and its footer there.
printed = run("subreport", [
    page([band(REPORT_TITLE, "ReportTitle1", 0, 20), memo("Title", 0, "title"),
          band(MASTER_DATA, "MasterData1", 30, 18, DataSource="1"),
          {"class": "TfrSubReportView", "Name": "SubReport1", "Left": 0, "Top": 30, "Width": 400, "Height": 18,
           "ShownPage": 1},
          band(REPORT_SUMMARY, "ReportSummary1", 60, 18), memo("After", 60, "after " + field("name"))]),
    page([band(MASTER_DATA, "SubData1", 20, 18, DataSource="frDBDataSet1"),
          memo("SubRow", 20, "S[LINE#] [name]"),
          band(MASTER_FOOTER, "SubFooter1", 40, 18),
          memo("SubEnd", 40, field("name") + " [SUM([n])]")]),
])
check("sub-report rows on both sides of its break",
      [(r[:1], r[-1:]) for r in texts(printed, "SubRow")], [(["S1 N1"], ["S16 N16"]), (["S17 N17"], ["S25 N25"])])
check("sub-report footer and what follows", (texts(printed, "SubEnd"), texts(printed, "After")),
      ([[], ["N25 325"]], [[], ["after N25"]]))

# A cross-tab row whose columns continue on a page to the right shows its
# row's record and line there, under the page header that page gets.
printed = run("cross", [page([
    band(PAGE_HEADER, "PageHeader1", 0, 18, Flags=0x10),
    memo("Header", 0, "head " + field("name")),
    band(MASTER_DATA, "MasterData1", 40, 18, DataSource="frDBDataSet1"),
    band(CROSS_DATA, "CrossData1", 0, 1000, Left=100, Width=150, DataSource="6"),
    memo("Row", 40, "R[LINE#]", width=90),
    memo("Cell", 40, "[LINE#]:" + field("name") + ":[COLUMN#]", left=100, width=150),
], height=500)], "db")
check("cross-tab cells on both pages of a row",
      [(c[:1], c[-1:]) for c in texts(printed, "Cell")][:3],
      [(["1:N1:1"], ["7:N7:4"]), (["1:N1:5"], ["7:N7:6"]), (["8:N8:1"], ["14:N14:4"])])

# A second page printed on the previous one continues after its rows, and
# its rows that break to a new page keep their record and line.
printed = run("to-prev", [
    page([band(MASTER_DATA, "MasterData1", 20, 10, DataSource="10"), memo("First", 20, "first [LINE#]")]),
    page([band(MASTER_DATA, "MasterData2", 20, 18, DataSource="frDBDataSet1"),
          memo("Second", 20, "S[LINE#] [name]"),
          band(MASTER_FOOTER, "MasterFooter2", 40, 18),
          memo("SecondEnd", 40, field("name") + " [SUM([n])]")], PrintToPrevPage=True),
])
check("second page on the previous one, across its break",
      [(f[-1:], s[:1], s[-1:]) for f, s in zip(texts(printed, "First"), texts(printed, "Second"))],
      [(["first 10"], ["S1 N1"], ["S12 N12"]), ([], ["S13 N13"], ["S25 N25"])])
check("its footer after the data", sum(texts(printed, "SecondEnd"), []), ["N25 325"])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("report engine cases: ok")
