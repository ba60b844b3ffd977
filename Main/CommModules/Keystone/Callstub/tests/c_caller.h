#pragma once
#ifdef __cplusplus
extern "C" {
#endif
int callstub_symbol_count(void);
const char* callstub_symbol_name(int index);
/* Loads the library, resolves every entry point and calls each `rounds`
 * times; the number of calls that answered 0, or -1 with `failed` set. */
int callstub_call_all(const char* libraryPath, int rounds, char* failed, int failedSize);
#ifdef __cplusplus
}
#endif
