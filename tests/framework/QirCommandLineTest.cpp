/*
 * Checks how an argument vector becomes a set of named options, with a table of parsing cases and
 * a separate test of lookup, replacement and destruction. Each table case builds a writable
 * argument vector, creates the single global command line, parses into it and compares the result
 * by count, then by name and value. Because the instance is global, the fixture destroys it after
 * each case, while the separate test does so itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QirCommandLine.h"

namespace {

struct Expected {
    const char* name;
    const char* value;  // null: stored as bool true
};

// The first argument is the program name, which must not show up as an option. The options must be
// the full result, but their order is free because they are looked up by name.
struct Case {
    std::vector<std::string> args;
    std::vector<Expected> options;
};

class CommandLineTest : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override { QirCommandLine::Destroy(); }
};

TEST_P(CommandLineTest, ParsesOptions) {
    const Case& c = GetParam();
    std::vector<std::string> storage = c.args;
    std::vector<char*> argv;
    // The pointers refer into storage, so that vector must not be resized while argv is in use.
    for (std::string& s : storage) argv.push_back(s.data());

    QirCommandLine* line = QirCommandLine::Create(0, 32);
    ASSERT_EQ(QirCommandLine::Get(), line);
    line->Parse(nullptr, int(argv.size()), argv.data());

    // The loop below looks up expected names alone, so this count is what catches surplus options.
    EXPECT_EQ(line->GetOptions().GetCount(), int(c.options.size()));
    for (const Expected& e : c.options) {
        SCOPED_TRACE(e.name);
        ASSERT_TRUE(line->HasOption(e.name));
        const NuvNamedValue* v = line->GetOption(e.name);
        ASSERT_NE(v, nullptr);
        if (e.value) {
            ASSERT_NE(v->GetText(), nullptr);
            EXPECT_STREQ(v->GetText(), e.value);
        } else {
            ASSERT_EQ(v->GetBaseType(), NuvVariant::TYPE_BOOL);
            // Starting at 0 makes the final check prove that the call wrote the value.
            unsigned char b = 0;
            EXPECT_TRUE(v->GetBoolInto(b));
            EXPECT_EQ(b, 1);
        }
    }
}

// In the second case "--level" takes the next word "3" as its value, but "-debug" is followed by a
// word that starts with a dash, so it is stored as true.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineTest,
    ::testing::Values(Case{{"zovrun2"}, {}},
                      Case{{"zovrun2", "--level", "3", "-debug", "--mode=fast"},
                           {{"level", "3"}, {"debug", nullptr}, {"mode", "fast"}}},
                      Case{{"zovrun2", "-x", "-y"}, {{"x", nullptr}, {"y", nullptr}}},
                      Case{{"zovrun2", "--name", "value"}, {{"name", "value"}}},
                      // "--x=" with nothing after '=' is not the inline form.
                      Case{{"zovrun2", "--x=", "later"}, {{"x=", "later"}}},
                      Case{{"zovrun2", "--x="}, {{"x=", nullptr}}},
                      Case{{"zovrun2", "--x=", "--y"}, {{"x=", nullptr}, {"y", nullptr}}},
                      // The value text keeps everything after the first '='.
                      Case{{"zovrun2", "--url=a=b"}, {{"url", "a=b"}}},
                      // The last of duplicate options wins.
                      Case{{"zovrun2", "--level=1", "--level", "2"}, {{"level", "2"}}},
                      Case{{"zovrun2", "--flag=on", "--flag"}, {{"flag", nullptr}}},
                      // Bare words are skipped; an empty next argument is not a value.
                      Case{{"zovrun2", "stray", "--skip_tutorial", "", "--environment_2"},
                           {{"skip_tutorial", nullptr}, {"environment_2", nullptr}}}));

TEST(CommandLine, AbsentOptionsAndRecreate) {
    QirCommandLine* first = QirCommandLine::Create(0, 32);
    char a0[] = "zovrun2", a1[] = "--skip_tutorial";
    char* argv[] = {a0, a1};
    first->Parse(nullptr, 2, argv);
    EXPECT_TRUE(first->HasOption("skip_tutorial"));
    EXPECT_FALSE(first->HasOption("environment_2"));
    EXPECT_EQ(first->GetOption("environment_2"), nullptr);

    // A new command line replaces the old one and starts empty.
    QirCommandLine* second = QirCommandLine::Create(0, 32);
    EXPECT_EQ(QirCommandLine::Get(), second);
    EXPECT_FALSE(second->HasOption("skip_tutorial"));
    QirCommandLine::Destroy();
    EXPECT_EQ(QirCommandLine::Get(), nullptr);
}

}  // namespace
