/* A stand-in for another vendor's terminal library: each entry point appends its name and
 * arguments to the file named by QM_FAKE_VENDOR_LOG and returns the number in
 * QM_FAKE_<LIBRARY>_<ENTRY> (0 when unset). Built once per library name. */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static void note(const char* entry, const char* format, ...)
{
    const char* path = getenv("QM_FAKE_VENDOR_LOG");
    if (!path)
        return;
    FILE* f = fopen(path, "a");
    if (!f)
        return;
    fprintf(f, "%s %s", FAKE_LIBRARY, entry);
    va_list args;
    va_start(args, format);
    vfprintf(f, format, args);
    va_end(args);
    fputc('\n', f);
    fclose(f);
}

static int32_t answer(const char* entry)
{
    char key[128];
    snprintf(key, sizeof key, "QM_FAKE_%s_%s", FAKE_LIBRARY, entry);
    const char* v = getenv(key);
    return v ? (int32_t)atoi(v) : 0;
}

EXPORT int32_t wRegister(int32_t link, int32_t port)
{
    note("wRegister", " %d %d", link, port);
    return answer("wRegister");
}

#ifndef REGISTER_ONLY
EXPORT int32_t HTTest(int32_t link, int32_t port)
{
    note("HTTest", " %d %d", link, port);
    return answer("HTTest");
}

EXPORT int32_t wGetDateTime(char* date, char* time, int32_t link, int32_t port)
{
    note("wGetDateTime", " %d %d", link, port);
    strcpy(date, "20240305");
    strcpy(time, "09:35:12");
    return answer("wGetDateTime");
}

EXPORT int32_t wSetDateTime(const char* date, const char* time, int32_t link, int32_t port)
{
    note("wSetDateTime", " %s %s %d %d", date, time, link, port);
    return answer("wSetDateTime");
}
#endif
