// Preloaded into a start counted under callgrind: the process ends as soon as it writes its
// "first frame" line, so the count covers the start to that frame and nothing after it. Both the
// application's log line (a formatted print) and the bare window's (a plain write) pass here.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static void endAtTheFrame(const char* text, size_t length)
{
    if (memmem(text, length, "first frame", 11)) {
        (void)write(2, text, length);
        _exit(0);
    }
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream)
{
    static size_t (*next)(const void*, size_t, size_t, FILE*);
    if (!next)
        next = (size_t (*)(const void*, size_t, size_t, FILE*))dlsym(RTLD_NEXT, "fwrite");
    endAtTheFrame(data, size * count);
    return next(data, size, count, stream);
}

int fprintf(FILE* stream, const char* format, ...)
{
    char line[4096];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0)
        return n;
    const size_t length = (size_t)n < sizeof line ? (size_t)n : sizeof line - 1;
    endAtTheFrame(line, length);
    return (int)fwrite(line, 1, length, stream);
}
