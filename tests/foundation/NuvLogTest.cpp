/*
 * Drives the process-wide log through its life cycle, filters, outputs and listeners, and compares
 * what each receiver got. A message has to find the log open and pass both a channel and a type
 * filter before it reaches the listeners and the chosen outputs, while warnings and errors reach
 * stderr even when the filters stop them. The fixture's recorder collects what listeners see, and
 * stdout and stderr are captured around the calls. Because the log state is global, the fixture
 * shuts the log down before and after each test, and tests open it themselves with the outputs
 * they need.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "NuvLog.h"
#include "ZovTestSupport.h"

namespace {

struct Message {
    std::string channel;
    std::string type;
    std::string text;
};

// Copies the three texts into strings, so the record doesn't depend on the log's buffers after
// Receive returns. The target vector belongs to the caller and must outlive the listener.
struct Recorder : NuvLogListener {
    std::vector<Message>* out;
    explicit Recorder(std::vector<Message>* o) : out(o) {}
    void Receive(const char* channel, const char* type, const char* text, const NuvTime&) override {
        out->push_back({channel, type, text});
    }
};

// Each test starts from a shut-down log with one recording listener.
class NuvLogTest : public ::testing::Test {
protected:
    // The log is left closed here, but the listener is already in place and stays through
    // NuvLogInit. That is why the start line is the first message in tests that don't clear the
    // list.
    void SetUp() override {
        NuvLogShutdown();
        recorder = new Recorder(&messages);
        NuvLogAddListener(recorder);
    }
    // The listener leaves the log before it is deleted, so the log never holds a pointer to freed
    // memory. The text callback is cleared too, as it would otherwise carry over into the next
    // test.
    void TearDown() override {
        NuvLogRemoveListener(recorder);
        delete recorder;
        NuvLogSetTextCallback(nullptr);
        NuvLogShutdown();
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const Message& m : messages) t.push_back(m.text);
        return t;
    }

    std::vector<Message> messages;
    Recorder* recorder = nullptr;
};

const char kInitLine[] = "======================= LOG INITIALISED =======================";

}  // namespace

TEST_F(NuvLogTest, NothingPassesBeforeInitOrAfterShutdown) {
    // The channel filters are opened first, so an empty record shows that the closed log dropped
    // the messages and not a filter.
    NuvLogSetAllChannels(1);
    NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_ALWAYS, "early");
    NuvLog(LOGCHANNEL_ALL, LOGTYPE_ALL, "early");
    EXPECT_TRUE(messages.empty());

    ASSERT_TRUE(NuvLogInit(NuvString(), LOGOUTPUT_CONSOLE));
    NuvLogShutdown();
    NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_ALWAYS, "late");
    EXPECT_EQ(Texts(), std::vector<std::string>{kInitLine});

    // With no output flags at all nothing passes either.
    messages.clear();
    // Even the start line is missing here, so the list stays empty from the call to NuvLogInit on.
    NuvLogInit(NuvString(), 0);
    NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_ALWAYS, "no outputs");
    EXPECT_TRUE(messages.empty());
}

TEST_F(NuvLogTest, ChannelAndTypeFiltersOnTheConsole) {
    // Capturing starts before NuvLogInit because the start line goes to stdout as well and is part
    // of the expected text.
    testing::internal::CaptureStdout();
    NuvLogInit(NuvString(), LOGOUTPUT_CONSOLE);
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ALWAYS, "dropped: channel filter is 0");
    NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_INFO, "dropped: type filter is 0");
    NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_ALWAYS, "always %d", 1);
    // This opens the channels only. The type filter is still 0, which is why the lines that follow
    // use LOGTYPE_ALWAYS.
    NuvLogSetAllChannels(1);
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ALWAYS, "system %s", "on");
    NuvLog(LOGCHANNEL_ALL, LOGTYPE_ALWAYS, "all channels");
    NuvLogSetAllChannels(2);  // bit 0 clear: filter back to 0
    NuvLog(LOGCHANNEL_GAME, LOGTYPE_ALWAYS, "dropped again");
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(out, std::string("       : ") + kInitLine + "\n" +
                       "       : always 1\n"
                       "       : system on\n"
                       "       : all channels\n");
    // The start line and the three accepted messages make four, so indexes 2 and 3 are the "system
    // on" and "all channels" lines.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[2].channel, "LOGCHANNEL_SYSTEM");
    EXPECT_EQ(messages[2].type, "LOGTYPE_ALWAYS");
    EXPECT_EQ(messages[3].channel, "LOGCHANNEL_ALL");
}

TEST_F(NuvLogTest, Names) {
    struct Case {
        int32_t mask;
        const char* channel;
        const char* type;
    };
    // Each mask is looked up in both name tables: 6 is a game channel but an info type. A mask
    // known to one table, such as 32768, gives an empty string from the other, never null.
    const Case cases[] = {
        {0, "LOGCHANNEL_ALWAYS", "LOGTYPE_ALWAYS"}, {1, "LOGCHANNEL_DEBUG", "LOGTYPE_DEBUG"},
        {6, "LOGCHANNEL_GAME", "LOGTYPE_INFO"},     {12, "LOGCHANNEL_SYSTEM", "LOGTYPE_WARN"},
        {8, "LOGCHANNEL_GFX", "LOGTYPE_ERROR"},     {32768, "LOGCHANNEL_UNIT_TEST", ""},
        {-1, "LOGCHANNEL_ALL", "LOGTYPE_ALL"},      {0x10000, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(NuvLogGetChannelName(c.mask), c.channel) << c.mask;
        EXPECT_STREQ(NuvLogGetTypeName(c.mask), c.type) << c.mask;
    }
}

TEST_F(NuvLogTest, LongMessagesAreCutAt2046Characters) {
    NuvLogInit(NuvString(), LOGOUTPUT_CALLBACK);
    // Dropping the start line makes the two messages under test indexes 0 and 1.
    messages.clear();
    const std::string longText(3000, 'z');
    NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_ALWAYS, "%s", longText.c_str());
    // The exact limit must pass uncut, while the 3000 characters above lose their last 954.
    const std::string exact(2046, 'e');
    NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_ALWAYS, "%s", exact.c_str());
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, std::string(2046, 'z'));
    EXPECT_EQ(messages[1].text, exact);
}

TEST_F(NuvLogTest, ListenersMayChangeTheListWhileCalled) {
    struct SelfRemover : NuvLogListener {
        int calls = 0;
        NuvLogListener* added = nullptr;
        void Receive(const char*, const char*, const char*, const NuvTime&) override {
            ++calls;
            // The listener takes itself out while the log is in the middle of calling it, then
            // adds another one. Both changes are safe only because the log walks a copy of its
            // list.
            NuvLogRemoveListener(this);
            if (!added) {
                added = new Recorder(&late);
                NuvLogAddListener(added);
            }
        }
        std::vector<Message> late;
    };
    NuvLogInit(NuvString(), LOGOUTPUT_CALLBACK);
    SelfRemover* remover = new SelfRemover();
    NuvLogAddListener(remover);
    NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_ALWAYS, "first");
    NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_ALWAYS, "second");

    EXPECT_EQ(remover->calls, 1);
    // The listener added during "first" was not part of that call's copy.
    ASSERT_EQ(remover->late.size(), 1u);
    EXPECT_EQ(remover->late[0].text, "second");
    // The fixture's recorder gets both messages, so changing the list during a call neither skips
    // nor repeats the other listeners.
    EXPECT_EQ(Texts(), (std::vector<std::string>{kInitLine, "first", "second"}));
    // The added recorder writes into remover->late, so it is removed and deleted before remover
    // goes.
    NuvLogRemoveListener(remover->added);
    delete remover->added;
    delete remover;
}

namespace {
// The text callback is a plain function without a context argument, so its target has to be a
// global. It must be set before a message can reach CollectText.
std::vector<std::string>* g_callbackTexts = nullptr;
void CollectText(const char* text) {
    g_callbackTexts->push_back(text);
}
}  // namespace

TEST_F(NuvLogTest, FileAndCallbackOutputs) {
    zovtest::TempDir dir("log");
    const std::string path = dir.path() + "/log.txt";
    std::vector<std::string> callbackTexts;
    g_callbackTexts = &callbackTexts;
    // Set before NuvLogInit so that the callback receives the start line too.
    NuvLogSetTextCallback(&CollectText);

    ASSERT_TRUE(NuvLogInit(path.c_str(), LOGOUTPUT_FILE | LOGOUTPUT_CALLBACK));
    NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_ALWAYS, "line %d", 2);
    // The log is shut down before the file is read, so the comparison sees the finished file.
    NuvLogShutdown();
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    // File lines carry the bare text, without the type prefix that the console lines have.
    EXPECT_EQ(content.str(), std::string(kInitLine) + "\nline 2\n");
    EXPECT_EQ(callbackTexts, (std::vector<std::string>{kInitLine, "line 2"}));

    // A file that cannot be opened turns file output off; the rest stays.
    callbackTexts.clear();
    EXPECT_TRUE(
        NuvLogInit((dir.path() + "/missing/dir/log.txt").c_str(), LOGOUTPUT_FILE | LOGOUTPUT_CALLBACK));
    NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_ALWAYS, "still here");
    EXPECT_EQ(callbackTexts, (std::vector<std::string>{kInitLine, "still here"}));
    g_callbackTexts = nullptr;
}

TEST_F(NuvLogTest, DeveloperSwitchSendsEverythingToStderr) {
    unsetenv("ZOV_LOG");
    EXPECT_FALSE(NuvLogInitFromEnvironment());
    setenv("ZOV_LOG", "0", 1);
    EXPECT_FALSE(NuvLogInitFromEnvironment());
    // The value "0" counts as off like a missing variable, and the log must still be closed after
    // the failed call.
    NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_ALWAYS, "still off");
    EXPECT_TRUE(messages.empty());

    setenv("ZOV_LOG", "1", 1);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(NuvLogInitFromEnvironment());
    NuvLog(LOGCHANNEL_GFX, LOGTYPE_WARN, "warned");
    // NuvLogPrintf takes neither channel nor type; the checks below show it logging as
    // LOGCHANNEL_DEBUG and LOGTYPE_INFO.
    NuvLogPrintf("printf %d", 3);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("ZOV_LOG");

    // With the switch on, stderr is the only console output. Both the info and the warning line
    // pass without a call to open the filters.
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, std::string("       : ") + kInitLine + "\nWARNING: warned\nINFO   : printf 3\n");
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2].channel, "LOGCHANNEL_DEBUG");
    EXPECT_EQ(messages[2].type, "LOGTYPE_INFO");
}

TEST_F(NuvLogTest, WarningsAndErrorsAlwaysReachStderrOnce) {
    struct Case {
        const char* what;
        void (*setUp)();
        std::string err;
    };
    // The plain message "a" tells the cases apart: the closed log drops it, the second case sends
    // it to stdout, and after the developer switch it goes to stderr. Comparing whole strings also
    // shows that w and e are written once, not once by the output and again by the fallback.
    const Case cases[] = {
        {"closed log", [] {}, "WARNING: w\nERROR  : e\n"},
        {"console on stdout, filters at 0", [] { NuvLogInit(NuvString(), LOGOUTPUT_CONSOLE); },
         "WARNING: w\nERROR  : e\n"},
        {"channels off after the developer switch",
         [] {
             setenv("ZOV_LOG", "1", 1);
             NuvLogInitFromEnvironment();
             unsetenv("ZOV_LOG");
             NuvLogSetAllChannels(0);
         },
         "WARNING: w\nERROR  : e\n       : a\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NuvLogShutdown();
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        c.setUp();
        NuvLog(LOGCHANNEL_SOUND, LOGTYPE_INFO, "i");
        NuvLog(LOGCHANNEL_SOUND, LOGTYPE_WARN, "w");
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR, "%s", "e");
        NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_ALWAYS, "a");
        // The stdout text is thrown away, but the capture has to be ended before the next round
        // can start a new one.
        testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        // The developer switch's start line is not a warning.
        const std::string start = std::string("       : ") + kInitLine + "\n";
        if (err.rfind(start, 0) == 0) err = err.substr(start.size());
        EXPECT_EQ(err, c.err);
    }
    // Listeners still see only what passes the filters.
    messages.clear();
    // On a closed log the error still goes to stderr, yet the listener must not hear of it.
    NuvLogShutdown();
    testing::internal::CaptureStderr();
    NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR, "unseen by listeners");
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(messages.empty());
}

// The recorder appends to its vector without a lock. Four threads of 500 messages give 2000 intact
// entries only if the log calls its listeners one at a time.
TEST_F(NuvLogTest, OutputIsSerialisedAcrossThreads) {
    NuvLogInit(NuvString(), LOGOUTPUT_CALLBACK);
    NuvLogSetAllChannels(1);
    messages.clear();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ALWAYS, "t%d %d", t, i);
        });
    }
    for (std::thread& th : threads) th.join();
    ASSERT_EQ(messages.size(), 2000u);
    for (const Message& m : messages) {
        EXPECT_EQ(m.channel, "LOGCHANNEL_NETWORK");
        EXPECT_EQ(m.text[0], 't');
    }
}

TEST_F(NuvLogTest, ResourceListingWithoutAGlobalSet) {
    NuvLogInit(NuvString(), LOGOUTPUT_CALLBACK);
    NuvLogListResources();  // system/info: dropped while the type filter is 0
    EXPECT_EQ(Texts(), std::vector<std::string>{kInitLine});
}
