/*
 * Turns the argument vector into named values held by one process-wide object. Create must come
 * before Get returns anything, and Parse fills the list that the lookups read.
 */
#include "QirCommandLine.h"

#include <cstring>

namespace {
QirCommandLine* g_commandLine = nullptr;
}

QirCommandLine::QirCommandLine(int heap, int sizeHint) : m_options(sizeHint, heap), m_sizeHint(sizeHint) {}

QirCommandLine::~QirCommandLine() {
    // Clears the global only when it points here, so no stale pointer is left whichever way the
    // object is deleted.
    if (g_commandLine == this) g_commandLine = nullptr;
}

QirCommandLine* QirCommandLine::Create(int heap, int sizeHint) {
    delete g_commandLine;
    g_commandLine = new QirCommandLine(heap, sizeHint);
    return g_commandLine;
}

void QirCommandLine::Destroy() {
    delete g_commandLine;
    g_commandLine = nullptr;
}

QirCommandLine* QirCommandLine::Get() {
    return g_commandLine;
}

void QirCommandLine::Parse(const char*, int argc, char** argv) {
    int b = 0;
    while (b < argc) {
        const char* arg = argv[b];
        // Arguments without a leading dash that no option has claimed are skipped.
        if (!arg || arg[0] != '-') {
            ++b;
            continue;
        }
        const char* body = (arg[1] == '-') ? arg + 2 : arg + 1;
        const char* equals = std::strchr(arg, '=');
        if (equals && equals[1] != '\0' && equals >= body) {
            // Inline form "--name=value".
            NuvString name(body, size_t(equals - body));
            m_options.SetValue(name.c_str(), NuvString(equals + 1));
            ++b;
            continue;
        }
        const char* next = (b + 1 < argc) ? argv[b + 1] : nullptr;
        // With "--level 3 -mute", level takes "3" and mute becomes true. A value that starts with
        // a dash needs the inline form, as in "--offset=-5".
        if (next && next[0] != '\0' && next[0] != '-') {
            m_options.SetValue(body, NuvString(next));
            b += 2;
        } else {
            m_options.SetValue(body, true);
            ++b;
        }
    }
}

bool QirCommandLine::HasOption(const char* name) const {
    return m_options.GetNamedValue(name) != nullptr;
}

const NuvNamedValue* QirCommandLine::GetOption(const char* name) const {
    return m_options.GetNamedValue(name);
}
