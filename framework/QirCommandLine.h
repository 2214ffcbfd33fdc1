#pragma once
// The process's launch options as named values: "--name value",
// "--name=value", "-flag". One per process.

#include "NuvNamedValueList.h"

class QirCommandLine {
public:
    virtual ~QirCommandLine();

    // Replaces the process-wide command line with a new, empty one.
    static QirCommandLine* Create(int heap, int sizeHint);
    static void Destroy();
    static QirCommandLine* Get();

    // Parses the argument vector (commandLine is kept for callers that only have
    // one text; the vector is what is read).
    void Parse(const char* commandLine, int argc, char** argv);
    bool HasOption(const char* name) const;
    // The option's value, or null when absent.
    const NuvNamedValue* GetOption(const char* name) const;
    const NuvNamedValueList& GetOptions() const { return m_options; }

private:
    QirCommandLine(int heap, int sizeHint);

    NuvNamedValueList m_options;
    [[maybe_unused]] int m_sizeHint;
};
