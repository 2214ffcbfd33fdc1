/*
 * Formats printf-style text on the stack, or in a heap block when it is too long for that, and
 * hands it to the derived class's Write in one call.
 */
#include "NuvStream.h"

#include <cstdarg>
#include <cstdio>

#include "NuvLog.h"
#include "NuvMem.h"

NuvStream::~NuvStream() = default;

size_t NuvStream::Printf(const char* format, ...) {
    char buffer[kPrintfBuffer];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a second pass over the arguments needs its own copy.
    va_copy(again, args);
    int length = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);

    size_t written = 0;
    if (length < 0) {
        // Encoding error: nothing to write.
    } else if (static_cast<size_t>(length) < sizeof(buffer)) {
        // vsnprintf returns the length without the NUL, so 2047 characters still fit here and 2048
        // take the heap path.
        written = Write(buffer, static_cast<size_t>(length));
    } else {
        // Longer texts are formatted again into a block of their own size.
        size_t size = static_cast<size_t>(length) + 1;
        char* large = static_cast<char*>(NuvMemAlloc(size, NuvMemGetHeapOfPointerOrCurrent(this)));
        if (large && vsnprintf(large, size, format, again) == length) {
            written = Write(large, static_cast<size_t>(length));
        } else {
            NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_ERROR, "NuvStream::Printf - Buffer Overflow!");
            written = Write(buffer, sizeof(buffer) - 1);
        }
        NuvMemFree(large);
    }
    va_end(again);
    return written;
}
