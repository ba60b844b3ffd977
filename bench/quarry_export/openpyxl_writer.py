#!/usr/bin/env python3
"""The reference of an .xlsx export: openpyxl in write-only mode writes the
alarms of a time range, read from the store newest first, as the export lays
them out (title, header row, one row per alarm; the names from the command
line).

openpyxl_writer.py DATABASE OUT FROM TO TYPENAME DEVICENAME CHANNELNAME...
"""
import sqlite3
import sys
import time

import openpyxl


def main():
    db, out, start, end, type_name, device_name = sys.argv[1:7]
    channels = sys.argv[7:]
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet()
    sheet.append(["Alarm Log"])
    sheet.append(["No.", "Time", "Alarm Type", "Event Type", "Device", "Channel Name", "Handling Remark"])
    rows = sqlite3.connect(db).execute(
        "SELECT event_time, event_state, channel, deal_state, remark FROM events "
        "WHERE event_time BETWEEN ? AND ? ORDER BY event_time DESC, id DESC", (int(start), int(end)))
    for n, (when, state, channel, deal, remark) in enumerate(rows, 1):
        handling = "Handled" if deal == 2 else "Unhandled"
        if remark:
            handling = "%s(%s)" % (handling, remark)
        sheet.append([str(n), time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(when)), type_name,
                      "Event Occur" if state == 1 else "Event Disappear", device_name,
                      channels[channel] if channel < len(channels) else "", handling])
    book.save(out)


if __name__ == "__main__":
    main()
