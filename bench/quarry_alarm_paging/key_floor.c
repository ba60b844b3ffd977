/* The floor of an alarm page turn: a program that opens the alarm store and
 * reads the rows of the given ids by key with the SQLite API, the columns the
 * page shows, and exits. Usage: key_floor DATABASE ID... */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    sqlite3* db = NULL;
    sqlite3_stmt* row = NULL;
    long long sum = 0;
    if (argc < 3 || sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK) return 2;
    if (sqlite3_prepare_v2(db,
                           "SELECT id, alarm_type, device_id, channel, event_state, event_time, remark, "
                           "deal_state, object_text, picture_path FROM events WHERE id = ?",
                           -1, &row, NULL) != SQLITE_OK)
        return 2;
    for (int i = 2; i < argc; ++i) {
        sqlite3_bind_int64(row, 1, atoll(argv[i]));
        if (sqlite3_step(row) == SQLITE_ROW) {
            for (int c = 0; c < 10; ++c) sum += sqlite3_column_bytes(row, c) + sqlite3_column_int64(row, c);
        }
        sqlite3_reset(row);
    }
    sqlite3_finalize(row);
    sqlite3_close(db);
    return sum == 0 ? 1 : 0;
}
