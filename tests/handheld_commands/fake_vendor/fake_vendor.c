/* A stand-in for another vendor's terminal library: each entry point appends its name and
 * arguments to the file named by QM_FAKE_VENDOR_LOG and returns the number in
 * QM_FAKE_<LIBRARY>_<ENTRY> (0 when unset). Built once per library name. */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

/* A copy left loaded by an earlier test answers as a missing library would, and silently,
 * unless QM_FAKE_<LIBRARY>_INSTALLED is set. */
static int installed(void)
{
    char key[128];
    snprintf(key, sizeof key, "QM_FAKE_%s_INSTALLED", FAKE_LIBRARY);
    return getenv(key) != NULL;
}

static void note(const char* entry, const char* format, ...)
{
    if (!installed())
        return;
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
    if (!installed())
        return -99;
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

/* The device-manager family. */
EXPORT int32_t GetDevNum(void)
{
    note("GetDevNum", "");
    return answer("GetDevNum");
}

EXPORT int32_t SetDevInstance(int32_t instance)
{
    note("SetDevInstance", " %d", instance);
    return answer("SetDevInstance");
}

EXPORT int32_t GetFileNum(intptr_t unused, int32_t* count)
{
    note("GetFileNum", " %ld", (long)unused);
    *count = 42;
    return answer("GetFileNum");
}

/* The file-exchange family. */
EXPORT int32_t GetHtSN(int32_t a, int32_t b)
{
    note("GetHtSN", " %d %d", a, b);
    return answer("GetHtSN");
}

EXPORT int32_t ExFPut(const char* pc, const char* device, int16_t port, int32_t baud, int32_t zero)
{
    note("ExFPut", " %s %s %d %d %d", pc, device, port, baud, zero);
    return answer("ExFPut");
}

/* The messaging family. */
EXPORT int32_t wSend(const char* a, const char* b, const char* mid, const char* mess, const char* machine, int32_t x,
                     int32_t link, int32_t port, int16_t finish, int32_t y)
{
    note("wSend", " %s %s %d %d %d %d %d", a, machine, x, link, port, finish, y);
    return answer("wSend");
}

EXPORT int32_t txtdbf(intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e)
{
    note("txtdbf", " %ld %ld %ld %ld %ld", (long)a, (long)b, (long)c, (long)d, (long)e);
    return answer("txtdbf");
}
