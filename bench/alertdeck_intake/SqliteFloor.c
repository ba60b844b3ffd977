/* The floor of the alarm intake benchmark, written against the SQLite API
 * alone: the rows of the events table of <store> are inserted into <floor>,
 * made with the store's own schema (table and indexes) and pragmas, in one
 * transaction with one prepared statement; and into <plain>, the table alone
 * without indexes, checkpointed and closed for its size.
 *
 *   alertdeck_intake_floor <store> <floor> <plain>
 *
 * Prints "rows <n>", "seconds <s>" (the timed insert into <floor>) and
 * "plain_bytes <b>". Exit code 0 on success. */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

enum { kMaxColumns = 64 };

struct Rows {
    int columns;
    int count;
    int capacity;
    sqlite3_value** values; /* count * columns */
    char names[kMaxColumns][64];
};

static double Now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static int Fail(sqlite3* db, const char* what) {
    fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : "no database");
    return 1;
}

/* Every column but the row id, which the store leaves to SQLite too. */
static int ReadRows(sqlite3* db, struct Rows* rows) {
    sqlite3_stmt* q = NULL;
    if (sqlite3_prepare_v2(db, "SELECT * FROM events ORDER BY id", -1, &q, NULL) != SQLITE_OK) return 1;
    const int all = sqlite3_column_count(q);
    if (all - 1 > kMaxColumns) return 1;
    rows->columns = all - 1;
    for (int c = 1; c < all; ++c)
        snprintf(rows->names[c - 1], sizeof rows->names[0], "%s", sqlite3_column_name(q, c));
    while (sqlite3_step(q) == SQLITE_ROW) {
        if (rows->count == rows->capacity) {
            rows->capacity = rows->capacity ? rows->capacity * 2 : 1024;
            rows->values = realloc(rows->values,
                                   sizeof(sqlite3_value*) * (size_t)rows->capacity * (size_t)rows->columns);
            if (!rows->values) return 1;
        }
        for (int c = 1; c < all; ++c)
            rows->values[rows->count * rows->columns + c - 1] = sqlite3_value_dup(sqlite3_column_value(q, c));
        ++rows->count;
    }
    return sqlite3_finalize(q) != SQLITE_OK;
}

/* The statements that made the store's table, and its indexes unless tableOnly. */
static int CopySchema(sqlite3* from, sqlite3* to, int tableOnly) {
    sqlite3_stmt* q = NULL;
    const char* sql = tableOnly
                          ? "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'events'"
                          : "SELECT sql FROM sqlite_master WHERE tbl_name = 'events' AND sql IS NOT NULL "
                            "ORDER BY type = 'index'";
    if (sqlite3_prepare_v2(from, sql, -1, &q, NULL) != SQLITE_OK) return 1;
    int rc = 0;
    while (rc == 0 && sqlite3_step(q) == SQLITE_ROW)
        rc = sqlite3_exec(to, (const char*)sqlite3_column_text(q, 0), NULL, NULL, NULL) != SQLITE_OK;
    sqlite3_finalize(q);
    return rc;
}

static int Open(const char* path, sqlite3** db) {
    remove(path);
    if (sqlite3_open(path, db) != SQLITE_OK) return 1;
    /* As the store opens its connections. */
    return sqlite3_exec(*db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", NULL, NULL, NULL) !=
           SQLITE_OK;
}

static int InsertAll(sqlite3* db, const struct Rows* rows) {
    char sql[8192] = "INSERT INTO events (";
    for (int c = 0; c < rows->columns; ++c) {
        strcat(sql, rows->names[c]);
        strcat(sql, c + 1 < rows->columns ? ", " : ") VALUES (");
    }
    for (int c = 0; c < rows->columns; ++c) strcat(sql, c + 1 < rows->columns ? "?, " : "?)");
    sqlite3_stmt* insert = NULL;
    if (sqlite3_exec(db, "BEGIN", NULL, NULL, NULL) != SQLITE_OK) return 1;
    if (sqlite3_prepare_v2(db, sql, -1, &insert, NULL) != SQLITE_OK) return 1;
    for (int r = 0; r < rows->count; ++r) {
        for (int c = 0; c < rows->columns; ++c)
            sqlite3_bind_value(insert, c + 1, rows->values[r * rows->columns + c]);
        if (sqlite3_step(insert) != SQLITE_DONE) return 1;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    return sqlite3_exec(db, "COMMIT", NULL, NULL, NULL) != SQLITE_OK;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s <store> <floor> <plain>\n", argv[0]);
        return 2;
    }
    sqlite3* store = NULL;
    struct Rows rows;
    memset(&rows, 0, sizeof rows);
    if (sqlite3_open_v2(argv[1], &store, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK || ReadRows(store, &rows))
        return Fail(store, "reading the store");

    sqlite3* floor = NULL;
    if (Open(argv[2], &floor) || CopySchema(store, floor, 0)) return Fail(floor, "making the floor");
    const double start = Now();
    if (InsertAll(floor, &rows)) return Fail(floor, "inserting");
    const double seconds = Now() - start;
    sqlite3_close(floor);

    sqlite3* plain = NULL;
    if (Open(argv[3], &plain) || CopySchema(store, plain, 1) || InsertAll(plain, &rows))
        return Fail(plain, "making the plain table");
    if (sqlite3_exec(plain, "PRAGMA wal_checkpoint(TRUNCATE)", NULL, NULL, NULL) != SQLITE_OK)
        return Fail(plain, "checkpoint");
    sqlite3_close(plain);
    sqlite3_close(store);

    struct stat size;
    if (stat(argv[3], &size) != 0) return 1;
    printf("rows %d\nseconds %.6f\nplain_bytes %lld\n", rows.count, seconds, (long long)size.st_size);
    for (int i = 0; i < rows.count * rows.columns; ++i) sqlite3_value_free(rows.values[i]);
    free(rows.values);
    return 0;
}
