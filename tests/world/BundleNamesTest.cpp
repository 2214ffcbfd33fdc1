// Every window, node, tag, UI animation and script function that the game's
// flow, its HUD, the in-game script functions and the menu scripts name must
// be in the shipped bundle: a name that is not there is skipped at run time,
// which is how a player gets stuck. The names are read from the sources and
// the scripts themselves, so a new use is checked without touching this test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ZovTestSupport.h"

namespace {

// Regular expressions pull quoted names out of C++ sources and scripts, and the tests look these
// up in sets built from the bundle's XML. Before a test body runs, SetUp goes through the resource
// sets, follows their paths to window trees and animation libraries, and fills windows, allTags,
// animations and scripts. A file that cannot be opened reads as an empty string, so it shows up as
// a failed lookup or as too few names. The minimum counts in three of the tests catch an
// extraction that finds too little.
std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Source(const char* rel) {
    return Read(zovtest::SourcePath(rel));
}

// Collects capture group 1 of each match in text order, duplicates included. A pattern must
// therefore have the wanted part as its first group and use (?:...) for any grouping before it.
// The regex is a named local because the iterator keeps a pointer to it.
std::vector<std::string> Matches(const std::string& text, const std::string& pattern) {
    std::vector<std::string> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1].str());
    return found;
}

// The node paths (below the root, names joined by '/') and the tags of a
// window tree file. Nodes are the elements that stand as the root or inside
// a <children> list.
struct WindowTree {
    std::set<std::string> paths;
    std::set<std::string> tags;
};

// Scans tags with a stack of open elements instead of a full XML parser. A node's <name> must come
// before its <children>, because a child's path is built from the names already stored on the
// stack.
WindowTree ReadWindowTree(const std::string& xml) {
    WindowTree tree;
    struct Element {
        std::string tag;
        bool node;
        std::string name;
    };
    std::vector<Element> stack;
    // The groups are the closing slash, the tag, the self-closing slash and the text up to the
    // next '<'. Declarations and comments do not match, since a letter or underscore must follow
    // the bracket.
    const std::regex token(R"re(<(/?)([A-Za-z_][\w]*)[^>]*?(/?)>([^<]*))re");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), token); it != std::sregex_iterator(); ++it) {
        const bool closing = !(*it)[1].str().empty();
        const std::string tag = (*it)[2].str();
        const bool empty = !(*it)[3].str().empty();
        const std::string text = (*it)[4].str();
        if (closing) {
            if (!stack.empty()) stack.pop_back();
            continue;
        }
        // A self-closing element has no closing tag to pop it, so pushing it would shift the depth
        // of all that follows.
        if (empty) continue;
        // Taken before the push, while the top of the stack is still the parent.
        const bool node = stack.empty() || stack.back().tag == "children";
        stack.push_back({tag, node, ""});
        // A <name> or <tag> counts only directly inside a node; the same tag inside some property
        // element of the node is passed over.
        if (stack.size() < 2 || !stack[stack.size() - 2].node) continue;
        // The reference is taken after the push_back, which may move the stack's elements.
        Element& owner = stack[stack.size() - 2];
        if (tag == "name") {
            owner.name = text;
            // The path of the owner: the names of the node elements below the root.
            std::string path;
            // Index 0 is the root and the last entry is the <name> element itself, so both stay
            // out. With the stack root, children, A, children, B, name the result is "A/B"; for
            // the root's own name the path stays empty and is not stored.
            for (size_t i = 1; i + 1 < stack.size(); ++i) {
                if (!stack[i].node) continue;
                path += (path.empty() ? "" : "/") + stack[i].name;
            }
            if (!path.empty()) tree.paths.insert(path);
        } else if (tag == "tag") {
            tree.tags.insert(text);
        }
    }
    return tree;
}

class BundleNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string bundle = zovtest::BundleDir();
        for (const auto& entry : std::filesystem::directory_iterator(bundle + "/resourcesets")) {
            const std::string set = Read(entry.path().string());
            const std::regex window(
                R"re(<QirWindowResource>\s*<name>([^<]+)</name>\s*<path>([^<]+)</path>)re");
            // The resource name, such as "RootMenuWindow/GameWindow", becomes the key in windows,
            // while the path is taken relative to the bundle.
            for (auto it = std::sregex_iterator(set.begin(), set.end(), window); it != std::sregex_iterator();
                 ++it) {
                WindowTree tree = ReadWindowTree(Read(bundle + "/" + (*it)[2].str()));
                // The tags are copied out before the tree is moved into the map on the next
                // statement.
                allTags.insert(tree.tags.begin(), tree.tags.end());
                windows[(*it)[1].str()] = std::move(tree);
            }
            for (const std::string& path :
                 Matches(set, R"re(<QirUIAnimationResource>\s*<name>[^<]+</name>\s*<path>([^<]+)</path>)re"))
                for (const std::string& name :
                     Matches(Read(bundle + "/" + path), R"re(<NuvEVDSContainer>\s*<name>([^<]+)</name>)re"))
                    animations.insert(name);
        }
        // All scripts end up in one string, so a function defined in one file is found for a use
        // in another, whatever order the directory is listed in.
        for (const auto& entry : std::filesystem::directory_iterator(zovtest::SourcePath("data/scripts")))
            scripts += Read(entry.path().string());
    }

    // The callers give a bare window name, so it is accepted under either of the two roots.
    bool HasWindow(const std::string& name) const {
        return windows.count("RootMenuWindow/" + name) || windows.count("RootForegroundMenuWindow/" + name);
    }

    std::map<std::string, WindowTree> windows;
    std::set<std::string> allTags;
    std::set<std::string> animations;
    std::string scripts;
};

}  // namespace

TEST_F(BundleNamesTest, WindowsTheGameAndTheInGameFunctionsOpenAreInTheBundle) {
    const std::string flow = Source("game/screens/MainFlowNode.cpp");
    std::vector<std::string> names =
        Matches(flow, R"re((?:OpenWindow|IsCurrentWindow|CloseForegroundWindow)\("(\w+)")re");
    for (const std::string& name :
         Matches(Source("uiwindows/script/QirIGLuaLibrary.cpp"), R"re(SetCurrentMenuWindow\("(\w+)"\))re"))
        names.push_back(name);
    for (const std::string& name : Matches(scripts, R"re(UI\w*Window\w*\("(\w+)"\))re"))
        names.push_back(name);
    // At least nine names must be found, or a changed call style in the sources would leave the
    // loop below with nothing to check.
    EXPECT_GT(names.size(), 8u);
    for (const std::string& name : names) EXPECT_TRUE(HasWindow(name)) << "window " << name;
}

TEST_F(BundleNamesTest, NodesAndTagsTheHUDAndTheFlowLookUpAreInTheirWindows) {
    const std::string hud = Source("game/screens/QirHUDUpdater.cpp") + Source("game/screens/QirHUDUpdater.h");
    // Must stop the test here: operator[] on the next line would otherwise insert an empty tree
    // under this key.
    ASSERT_TRUE(windows.count("RootMenuWindow/GameWindow"));
    const WindowTree& game = windows["RootMenuWindow/GameWindow"];
    int checked = 0;
    for (std::string path : Matches(hud, R"re("(Node_[\w/%]+)")re")) {
        // "%d" names the three giant warnings.
        const size_t d = path.find("%d");
        // A path without "%d" is checked once as it stands; one with it is checked three times,
        // with 0, 1 and 2 in its place.
        for (int i = 0; i < (d == std::string::npos ? 1 : 3); ++i) {
            std::string concrete = path;
            if (d != std::string::npos) concrete.replace(d, 2, std::to_string(i));
            EXPECT_TRUE(game.paths.count(concrete)) << "HUD node " << concrete;
            ++checked;
        }
    }
    EXPECT_GT(checked, 20);
    const std::string flow = Source("game/screens/MainFlowNode.cpp");
    // Tags are looked up in the tags of all windows together, so this does not tell which window
    // holds the tag.
    for (const std::string& tag : Matches(hud + flow, R"re(WithTag\(NuvString\("(\w+)"\))re"))
        EXPECT_TRUE(allTags.count(tag)) << "tag " << tag;
    // Script paths below the windows: "RootMenuWindow/<window>/<path>"; a bare
    // name is looked up in the current window, so some window must hold it.
    for (const std::string& path : Matches(scripts, R"re(UIGetNode\("([^"]+)"\))re")) {
        if (path.find('/') == std::string::npos) {
            bool found = false;
            // A node fits if its path is the name or ends in "/" plus the name: "A/Bar" fits
            // "Bar", but "FooBar" does not. The size test comes first because the start position
            // is unsigned and would wrap for a shorter node path.
            for (const auto& [root, tree] : windows)
                for (const std::string& node : tree.paths)
                    found = found || node == path ||
                            (node.size() > path.size() &&
                             node.compare(node.size() - path.size() - 1, std::string::npos, "/" + path) == 0);
            EXPECT_TRUE(found) << "node " << path;
            continue;
        }
        // Finds the second slash, which ends the window's key. In "RootMenuWindow/GameWindow/A" it
        // is at index 25, so the key is the first 25 characters and the node path starts at 26.
        const size_t window = path.find('/', path.find('/') + 1);
        ASSERT_NE(window, std::string::npos) << path;
        const std::string name = path.substr(path.find('/') + 1, window - path.find('/') - 1);
        // Checked before the map is indexed, which would add an empty window for an unknown key.
        ASSERT_TRUE(windows.count(path.substr(0, window))) << path;
        EXPECT_TRUE(windows[path.substr(0, window)].paths.count(path.substr(window + 1))) << path;
    }
}

TEST_F(BundleNamesTest, NamedUIAnimationsAreInTheBundlesLibraries) {
    const std::string code =
        Source("game/screens/QirHUDUpdater.cpp") + Source("game/screens/QirHUDUpdater.h") +
        Source("game/screens/MainFlowNode.cpp") + Source("uiwindows/script/QirIGLuaLibrary.cpp");
    // In the pattern, [^;] keeps a match inside one statement, and the name must be the last
    // argument or be followed by just ", true".
    std::vector<std::string> names =
        Matches(code, R"re((?:ShowPopup|PlayAnimation)\([^;]*?,\s*"(\w+)"(?:, true)?\))re");
    for (const char* pattern : {R"re(AddAnimationStep\("(\w+)")re", R"re(PlayOnCurrentWindow\("(\w+)"\))re"})
        for (const std::string& name : Matches(code, pattern)) names.push_back(name);
    // and those the menu scripts run.
    for (const std::string& name : Matches(scripts, R"re(UIFXNodeRunNamedAnimation\([^,]+,\s*"(\w+)"\))re"))
        names.push_back(name);
    EXPECT_GT(names.size(), 19u);
    for (const std::string& name : names) EXPECT_TRUE(animations.count(name)) << "animation " << name;
}

TEST_F(BundleNamesTest, HandlersTheWindowsNameAndFunctionsTheScriptsCallExist) {
    std::set<std::string> defined;
    // Dots are allowed in the name, so functions defined as table members are collected under
    // their full dotted name.
    for (const std::string& name : Matches(scripts, R"re(function\s+([\w.]+)\s*\()re")) defined.insert(name);
    for (const auto& entry : std::filesystem::directory_iterator(std::string(zovtest::BundleDir()) + "/ui")) {
        if (entry.path().extension() != ".xml") continue;
        // A handler property names one function or several joined by ";".
        for (const std::string& handlers :
             Matches(Read(entry.path().string()),
                     R"re(<name>on\w+</name><type>string</type><val>([^<]+)</val>)re"))
            for (const std::string& handler : Matches(handlers, R"re(([^;]+))re"))
                EXPECT_TRUE(defined.count(handler)) << entry.path().filename() << " names " << handler;
    }
    // The game's and the toolkit's functions are registered by their names.
    std::string sources;
    for (const char* folder : {"game", "framework", "uiwindows", "online"})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(zovtest::SourcePath(folder)))
            if (entry.path().extension() == ".cpp") sources += Read(entry.path().string());
    // A call counts when its name has one of the four prefixes followed by a capital. The search
    // includes the quotes, so a longer registered name that merely contains this one does not
    // satisfy it.
    for (const std::string& name : Matches(scripts, R"re(\b((?:GA|IG|UI|FMOD)[A-Z]\w*)\s*\()re"))
        EXPECT_NE(sources.find("\"" + name + "\""), std::string::npos) << "script function " << name;
}
