// A file path held as a pooled directory and a file name. Short names (up to
// 19 characters) live inside the object; directories are shared through the
// "NuvFilePath" string pool. Backslashes are stored as '/'.
#pragma once

#include <string>

#include "NuvString.h"

class NuvFilePath {
public:
    NuvFilePath();
    NuvFilePath(const NuvString& path);
    NuvFilePath(const char* path);
    NuvFilePath(const NuvFilePath& other);
    NuvFilePath& operator=(const NuvFilePath& other);
    ~NuvFilePath();

    // Splits at the last '/' or '\\' after the first character.
    void SetPath(const char* path);
    void SetFileName(const char* name);
    // Appends '/' unless the text is empty or already ends in '/'.
    void SetDirectory(const char* directory);

    NuvString GetFullPath() const;
    // Text after the last '.' of the file name ("" when none; a leading '.'
    // does not count).
    NuvString GetExtension() const;
    void SetExtension(const char* extension);

    const char* GetFileName() const { return m_fileName; }
    // "" or a text ending in '/'.
    const char* GetDirectory() const { return m_directory ? m_directory : ""; }
    bool IsEmpty() const { return m_fileName[0] == '\0' && GetDirectory()[0] == '\0'; }

    // Creates the "NuvFilePath" pool; the application calls it with 256
    // before building any path (it is created with 256 on first use otherwise).
    static void InitialisePool(int capacity, int heap);

    // A path of the platform's file system made absolute against the working
    // folder, in its plain form ("a/../b/" from /w gives "/w/b"); false when the
    // working folder cannot be read (errno says why).
    static bool MakeAbsolute(const std::string& path, std::string& out);

    static constexpr int kInlineName = 20;

private:
    void SetDirectoryPooled(const char* directory, size_t length);
    void FreeFileName();

    char m_inline[kInlineName];
    char* m_fileName;         // m_inline or an owned heap copy
    const char* m_directory;  // pooled text, or null for empty
};
