#!/usr/bin/env python3
"""Reads an exported log file and prints what it holds as JSON.

export_read.py xml FILE     xmllint's verdict, the declaration line, the root
                            and each row's name and text (xml.etree)
export_read.py xlsx FILE    merged ranges and every row's values (openpyxl),
                            and whether xlsx2csv reads the same rows
export_read.py count FILE   number of rows and the first and last record
                            number (column 1 of rows 3 and the last row)
"""
import csv
import io
import json
import subprocess
import sys
import xml.etree.ElementTree as ET


def read_xml(path):
    lint = subprocess.run(["xmllint", "--noout", path], capture_output=True)
    with open(path, "rb") as f:
        raw = f.read()
    root = ET.fromstring(raw)
    return {
        "xmllint": lint.returncode,
        "utf8": raw.decode("utf-8", errors="strict") is not None,
        "first_line": raw.split(b"\n", 1)[0].decode("utf-8"),
        "root": root.tag,
        "rows": [{"tag": e.tag, "text": e.text or ""} for e in root],
    }


def cell_text(v):
    return "" if v is None else str(v)


def read_xlsx(path):
    import openpyxl

    ws = openpyxl.load_workbook(path).active
    rows = [[cell_text(c.value) for c in row] for row in ws.iter_rows()]
    out = subprocess.run(["xlsx2csv", path], capture_output=True, text=True).stdout
    csv_rows = [r for r in csv.reader(io.StringIO(out))]
    width = max((len(r) for r in rows), default=0)
    padded = lambda r: (r + [""] * width)[:width]
    return {
        "merged": [str(m) for m in ws.merged_cells.ranges],
        "rows": rows,
        "csv_match": [padded(r) for r in csv_rows] == [padded(r) for r in rows],
    }


def count_xlsx(path):
    import openpyxl

    ws = openpyxl.load_workbook(path, read_only=True).active
    numbers = [r[0] for r in ws.iter_rows(min_row=3, max_col=1, values_only=True)]
    return {"records": len(numbers), "first": cell_text(numbers[0]) if numbers else "",
            "last": cell_text(numbers[-1]) if numbers else ""}


if __name__ == "__main__":
    mode, path = sys.argv[1], sys.argv[2]
    result = {"xml": read_xml, "xlsx": read_xlsx, "count": count_xlsx}[mode](path)
    json.dump(result, sys.stdout, ensure_ascii=False)
