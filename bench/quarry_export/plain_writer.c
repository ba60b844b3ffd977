/* The floor of an .xml export: a program that reads the rows of a time range
 * from the store with the SQLite API, newest first, and writes the export's
 * lines with stdio, escaped as XML. The names it shows come from the command
 * line: its cost is reading, formatting and writing.
 *
 *   plain_writer alarm DATABASE OUT FROM TO TYPENAME DEVICENAME CHANNELNAME...
 *   plain_writer client DATABASE OUT FROM TO */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Both modes share one path: main picks the query, binds the same two time limits and steps
   through the rows, and only the column meanings and the line format differ. Each row is first
   built as plain text in a fixed buffer, with TimeText and Text supplying its values. Escaped then
   takes the whole line, so nothing is escaped on its own beforehand. */
static void Escaped(FILE* out, const char* s) {
    for (; *s; ++s) {
        switch (*s) {
            case '&':
                fputs("&amp;", out);
                break;
            case '<':
                fputs("&lt;", out);
                break;
            case '>':
                fputs("&gt;", out);
                break;
            default:
                fputc(*s, out);
        }
    }
}

/* An SQL NULL becomes an empty string, so the %s formats get no null pointer. The pointer belongs
   to the statement and holds only until its next step, so it must be used within the row. */
static const char* Text(sqlite3_stmt* q, int c) {
    const unsigned char* s = sqlite3_column_text(q, c);
    return s ? (const char*)s : "";
}

/* The cast keeps the low 32 bits as unsigned: -1 becomes 4294967295, a time in 2106, not 1969. */
static void TimeText(long long secs, char* buf, size_t size) {
    time_t t = (time_t)(unsigned int)secs;
    struct tm tm;
    localtime_r(&t, &tm);
    strftime(buf, size, "%Y-%m-%d %H:%M:%S", &tm);
}

int main(int argc, char** argv) {
    if (argc < 6) return 2;
    const int alarm = strcmp(argv[1], "alarm") == 0;
    sqlite3* db = NULL;
    sqlite3_stmt* q = NULL;
    FILE* out = fopen(argv[3], "w");
    if (!out || sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK) return 2;
    /* Column 0 must be the time in both queries, as the loop reads it before looking at the mode.
       BETWEEN includes both ends, and id settles the order of rows with equal times. */
    const char* sql = alarm ? "SELECT event_time, event_state, channel, deal_state, remark FROM events WHERE "
                              "event_time BETWEEN ? AND ? ORDER BY event_time DESC, id DESC"
                            : "SELECT operTime, userName, devName, chnlName, note FROM ClientLog WHERE "
                              "operTime BETWEEN ? AND ? ORDER BY operTime DESC, id DESC";
    if (sqlite3_prepare_v2(db, sql, -1, &q, NULL) != SQLITE_OK) return 2;
    sqlite3_bind_int64(q, 1, atoll(argv[4]));
    sqlite3_bind_int64(q, 2, atoll(argv[5]));
    /* localtime_r need not read the time zone itself, so it is set once before the loop. */
    tzset();
    fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", out);
    fputs(alarm ? "<AlarmlogInfo>\n" : "<LogInfo>\n", out);
    char line[4096];
    char when[64];
    int id = 0;
    while (sqlite3_step(q) == SQLITE_ROW) {
        TimeText(sqlite3_column_int64(q, 0), when, sizeof when);
        if (alarm) {
            const int channel = sqlite3_column_int(q, 2);
            /* Channel 0 is argv[8]: with argc 10, channels 0 and 1 have names and channel 2 gets
               an empty one. */
            const char* channelName = 8 + channel < argc ? argv[8 + channel] : "";
            const char* remark = Text(q, 4);
            char deal[2048];
            /* State 2 with remark "ok" gives "Handled(ok)"; without a remark the shorter format
               ignores the extra argument. */
            snprintf(deal, sizeof deal, remark[0] ? "%s(%s)" : "%s",
                     sqlite3_column_int(q, 3) == 2 ? "Handled" : "Unhandled", remark);
            snprintf(
                line, sizeof line,
                "nID = '%d' nOperTime = '%s' AlarmType = '%s' EventType = '%s' DevName = '%s' ChnlName = "
                "'%s' Deal message = '%s'",
                ++id, when, argv[6], sqlite3_column_int(q, 1) == 1 ? "Event Occur" : "Event Disappear",
                argv[7], channelName, deal);
            fputs("\t<alarmloginfo>", out);
        } else {
            snprintf(
                line, sizeof line,
                "nID = '%d' szUserName = '%s' nOperTime = '%s' DecrInfo = '%s' DevName = '%s' ChnlName = "
                "'%s' Note = '%s' ",
                ++id, Text(q, 1), when, "Start Record", Text(q, 2), Text(q, 3), Text(q, 4));
            fputs("\t<loginfo>", out);
        }
        /* Any cut to the buffer's 4095 characters came before escaping, so no entity is split. */
        Escaped(out, line);
        fputs(alarm ? "</alarmloginfo>\n" : "</loginfo>\n", out);
    }
    fputs(alarm ? "</AlarmlogInfo>\n" : "</LogInfo>\n", out);
    sqlite3_finalize(q);
    sqlite3_close(db);
    /* Closing flushes what stdio still holds, so a failed last write ends with 1, while setup
       failures end with 2. */
    return fclose(out) == 0 ? 0 : 1;
}
