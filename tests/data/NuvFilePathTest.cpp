/*
 * Runs NuvFilePath through tables of input text and expected pieces, then changes one path's parts
 * in turn. Backslashes come out as '/', and a non-empty directory keeps its trailing '/', so
 * directory and file name join into the full path without an added separator.
 */
#include <gtest/gtest.h>

#include <string>

#include "NuvFilePath.h"

namespace {

struct SplitCase {
    const char* text;
    const char* directory;
    const char* fileName;
};

}  // namespace

TEST(NuvFilePathTest, SplitsAtTheLastSeparatorAfterTheFirstCharacter) {
    NuvFilePath::InitialisePool(256, 0);
    // A separator at index 0 does not split: "/f.txt" is all file name, while "/abs/dir/f" splits
    // after the '/' at index 8.
    const SplitCase cases[] = {
        {"dir\\sub\\f.txt", "dir/sub/", "f.txt"},
        {"/f.txt", "", "/f.txt"},
        {"\\f.txt", "", "/f.txt"},
        {"/abs/dir/f", "/abs/dir/", "f"},
        {"fs:data/ios/x.xml", "fs:data/ios/", "x.xml"},
        {"plain", "", "plain"},
        {"dir/", "dir/", ""},
        {"", "", ""},
        {"a/b\\c/", "a/b/c/", ""},
        {"d/a_name_of_twenty_chars.bin", "d/", "a_name_of_twenty_chars.bin"},
    };
    for (const SplitCase& c : cases) {
        NuvFilePath path(c.text);
        EXPECT_STREQ(path.GetDirectory(), c.directory) << c.text;
        EXPECT_STREQ(path.GetFileName(), c.fileName) << c.text;
        std::string full = std::string(c.directory) + c.fileName;
        EXPECT_STREQ(path.GetFullPath().c_str(), full.c_str()) << c.text;

        NuvFilePath copy(path);
        EXPECT_STREQ(copy.GetFullPath().c_str(), full.c_str()) << c.text;
        // Starts with other text, so the assignment has to replace both parts.
        NuvFilePath assigned("other/thing");
        assigned = path;
        EXPECT_STREQ(assigned.GetFullPath().c_str(), full.c_str()) << c.text;
    }
}

TEST(NuvFilePathTest, ExtensionsAndParts) {
    struct Case {
        const char* name;
        const char* extension;
        // Text after the file name's last dot is replaced. A leading dot, or one in the directory,
        // starts no extension, and a trailing dot is reused, not doubled.
        const char* withXds;
    } cases[] = {
        {"a.b.xml", "xml", "a.b.xds"},
        {"noext", "", "noext.xds"},
        {".hidden", "", ".hidden.xds"},
        {"dir.d/file", "", "dir.d/file.xds"},
        {"trailing.", "", "trailing.xds"},
        {"nineteen_chars_x.ab", "ab", "nineteen_chars_x.xds"},
        {"a_much_longer_file_name.xml", "xml", "a_much_longer_file_name.xds"},
    };
    for (const Case& c : cases) {
        NuvFilePath path(c.name);
        EXPECT_STREQ(path.GetExtension().c_str(), c.extension) << c.name;
        path.SetExtension("xds");
        EXPECT_STREQ(path.GetFullPath().c_str(), c.withXds) << c.name;
    }

    NuvFilePath path("old/name.txt");
    path.SetDirectory("new\\place");
    EXPECT_STREQ(path.GetFullPath().c_str(), "new/place/name.txt");
    path.SetDirectory("");
    EXPECT_STREQ(path.GetFullPath().c_str(), "name.txt");
    // The long name comes first so that any leftover of it would show after "short" in the joined
    // path.
    path.SetFileName("a_file_name_well_over_the_inline_size.txt");
    path.SetFileName("short");
    path.SetDirectory("back/");
    EXPECT_STREQ(path.GetFullPath().c_str(), "back/short");
}
