/*
 * Builds small binary images of string tables and input action sets, saves them to a temporary
 * folder and loads them through the resource factory. A resource is first made from a parameter
 * string, which checks the parameters but does not read the file; Allocate or the first reference
 * then loads it. Loading publishes the content in a shared manager, and dropping the reference
 * withdraws it, so the tests look at translations and mapping counts before, during and after. The
 * image builders return field positions, which lets the malformed cases damage one field of an
 * otherwise good image.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "FrameworkResourceFixture.h"
#include "NuvControlActionManager.h"
#include "NuvTranslationManager.h"
#include "QirInputActionSetResource.h"
#include "QirResourceSetLoader.h"
#include "QirStringTableResource.h"

namespace {

// Little-endian image writer with self-relative offsets.
class Image {
public:
    // Appends four bytes, lowest first, and returns their position so that the word can be filled
    // in later. 0x12345678 is stored as 78 56 34 12.
    size_t Word(int32_t value = 0) {
        size_t at = bytes.size();
        for (int i = 0; i < 4; ++i) bytes.push_back(char((uint32_t)value >> (8 * i)));
        return at;
    }
    // Appends the text with its terminator, then pads with zeros to a multiple of four so that the
    // next word is aligned. "A" takes 2 bytes and is padded to 4; "pad" fills 4 exactly.
    size_t Text(const char* text) {
        size_t at = bytes.size();
        bytes.append(text, std::strlen(text) + 1);
        while (bytes.size() % 4) bytes.push_back('\0');
        return at;
    }
    // An offset counts from the field that holds it, not from the start of the image: a field at 8
    // that points to 20 stores 12. The subtraction is done in signed 64 bits so that a target
    // before the field gives a negative offset.
    void Point(size_t field, size_t target) { Set(field, int32_t((int64_t)target - (int64_t)field)); }
    // Overwrites a word that already exists; the field must be a position returned by Word, since
    // nothing is appended here.
    void Set(size_t field, int32_t value) { std::memcpy(&bytes[field], &value, 4); }
    void Save(const std::string& path) const { std::ofstream(path, std::ios::binary) << bytes; }
    std::string bytes;
};

// Lays out the header offset at 0, the header word at 4, the entries offset at 8 and the count at
// 12, then a pair of offsets per entry from 16 on, and last the texts. With two entries the pairs
// end at 32, where the first key begins.
Image StringTable(const std::vector<std::pair<const char*, const char*>>& entries) {
    Image image;
    size_t header = image.Word();
    image.Point(header, image.Word());  // the header: unused word
    size_t entriesField = image.Word();
    image.Word((int32_t)entries.size());
    std::vector<size_t> fields;
    // Points at the current end of the image, where the loop below puts the first pair; appending
    // anything in between would break the offset.
    image.Point(entriesField, image.bytes.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        fields.push_back(image.Word());
        fields.push_back(image.Word());
    }
    // A second pass, because the pairs must lie next to each other and the texts can follow only
    // once all of them are in place.
    for (size_t i = 0; i < entries.size(); ++i) {
        // Even positions in the list are keys, odd ones their translations.
        image.Point(fields[2 * i], image.Text(entries[i].first));
        image.Point(fields[2 * i + 1], image.Text(entries[i].second));
    }
    return image;
}

// An action set named `name` with one group binding `action` to one input.
// Returns the positions of the fields a test may corrupt.
struct ActionImage {
    Image image;
    size_t first, groupsField, groupCount, bindingsField, bindingCount, textField;
};

// The words come first, in a fixed order from position 0 to 39, and the texts follow from 40. Each
// Word call decides where a field lies, so reordering the calls changes the format. With the names
// used here the image is 92 bytes long.
ActionImage ActionSet(const char* name, const char* action) {
    ActionImage a;
    Image& i = a.image;
    a.first = i.Word();
    size_t record = i.Word();
    i.Point(a.first, record);
    a.groupsField = i.Word();
    a.groupCount = i.Word(1);
    size_t group = i.Word();
    i.Point(a.groupsField, group);
    a.bindingsField = i.Word();
    a.bindingCount = i.Word(1);
    size_t binding = i.Word();
    i.Point(a.bindingsField, binding);
    a.textField = i.Word();
    size_t valueField = i.Word();
    // The texts are appended after the last word. "A" has to stay the last one, since the
    // unterminated case cuts the end of the image.
    i.Point(record, i.Text(name));
    i.Point(group, i.Text(action));
    i.Point(binding, i.Text("NuviOSTouchController"));
    i.Point(a.textField, i.Text("pad"));
    i.Point(valueField, i.Text("A"));
    return a;
}

class FrameworkResourcesTest : public fwtest::FrameworkResourceTest {
protected:
    void SetUp() override {
        fwtest::FrameworkResourceTest::SetUp();
        QirStringTableRegisterResourceType(0);
        QirInputActionSetRegisterResourceType(0);
        ASSERT_TRUE(NuvFileSystem::Mount("tmp", new NuvLinuxFileSystemDriver(dir.path().c_str())));
        StringTable({{"MENU_PLAY", "Play"}, {"MENU_BACK", "Back"}}).Save(dir.dir() + "menu.strtab");
        // Static, so the names stay valid after SetUp returns, whether or not the managers keep
        // the pointer.
        static const char* const kActions[] = {"SP_JUMP"};
        NuvControlActionSetDescription description;
        description.actionCount = 1;
        description.actionNames = kActions;
        description.registerGlyphs = false;
        // Two managers with the same description differ only in identity, which is enough to see
        // which of them a set binds to.
        game = new NuvControlActionManager(description);
        other = new NuvControlActionManager(description);
        QirInputActionSetResourceInstancer::SetActionManagers(game, other);
    }
    void TearDown() override {
        fwtest::FrameworkResourceTest::TearDown();
        // The instancer drops its pointers before the managers are deleted, so it is never left
        // with dangling ones.
        QirInputActionSetResourceInstancer::SetActionManagers(nullptr, nullptr);
        delete game;
        delete other;
    }
    // Runs the text through the global manager. A key it doesn't know comes back unchanged,
    // brackets included, which is how the tests see that a table is not registered.
    static std::string Translate(const char* text) {
        NuvString out;
        NuvTranslationManager::Translate(out, NuvTranslationManager::GetGlobal(), text);
        return out.c_str();
    }
    // Null means either that no instancer is registered for the type or that the instancer refused
    // the parameters.
    NuvResourceBase* Make(const char* type, const std::string& parameters) {
        NuvInstancer<NuvResourceBase>* instancer = NuvResourceFactory::Get()->FindInstancer(type);
        return instancer ? instancer->Instance(0, 0, parameters.c_str()) : nullptr;
    }

    zovtest::TempDir dir{"fwres"};
    NuvControlActionManager* game = nullptr;
    NuvControlActionManager* other = nullptr;
};

TEST_F(FrameworkResourcesTest, InstancersRefuseMissingCheckedParameters) {
    struct Case {
        const char* type;
        const char* parameters;
    };
    // Each row leaves out one needed parameter: the translation key, the name, the manager name
    // and the path, in that order.
    const Case refused[] = {
        {"QirStringTableResource", "name=a|path=x|"},
        {"QirStringTableResource", "path=x|translation_key=ID|"},
        {"QirInputActionSetResource", "name=a|path=x|"},  // no mgr_name
        {"QirInputActionSetResource", "name=a|mgr_name=GAME|"},
    };
    for (const Case& c : refused)
        EXPECT_EQ(Make(c.type, c.parameters), nullptr) << c.type << " " << c.parameters;
    // The instancer is found under the resource's type name but reports its own class name, so the
    // two strings differ on purpose.
    EXPECT_STREQ(NuvResourceFactory::Get()->FindInstancer("QirInputActionSetResource")->GetTypeName(),
                 "QirInputActionSetResourceInstancer");
}

TEST_F(FrameworkResourcesTest, StringTableRegistersUnderItsKeyWhileLoaded) {
    NuvResourceBase* table =
        Make("QirStringTableResource", "name=menu|path=tmp:menu.strtab|translation_key=ID|");
    ASSERT_NE(table, nullptr);
    // Making the resource has not loaded it, so the key is still unknown. The lookup name is the
    // translation key, an underscore and the table's own key: ID + _ + MENU_PLAY.
    EXPECT_EQ(Translate("[ID_MENU_PLAY]"), "[ID_MENU_PLAY]");
    table->AddReference();
    EXPECT_EQ(Translate("[ID_MENU_PLAY] [ID_MENU_BACK]"), "Play Back");
    // Dropping the last reference unloads the table and takes its keys out of the manager again.
    table->RemoveReference();
    EXPECT_EQ(Translate("[ID_MENU_PLAY]"), "[ID_MENU_PLAY]");
    // Loaded again, then destroyed while loaded: the manager lets go of it.
    table->AddReference();
    table->DeleteSelf();
    EXPECT_EQ(Translate("[ID_MENU_PLAY]"), "[ID_MENU_PLAY]");

    fwtest::LogCapture log;
    auto* missing = Make("QirStringTableResource", "name=gone|path=tmp:none.strtab|translation_key=ID|");
    // A missing file is no reason to refuse the entry; the failure shows up when Allocate tries to
    // read it.
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->Allocate(0, 0));
    EXPECT_TRUE(log.Contains("unable to load"));
    missing->DeleteSelf();
}

TEST_F(FrameworkResourcesTest, ActionSetBindsToTheManagerNamedExactlyGame) {
    ActionSet("touch_game", "SP_JUMP").image.Save(dir.dir() + "actions.bin");
    const std::string path = "path=tmp:actions.bin|";
    struct Case {
        const char* manager;
        NuvControlActionManager* expected;
    };
    // The comparison is exact and case-sensitive: "game" goes to the second manager just as "UI"
    // does.
    const Case cases[] = {{"GAME", game}, {"game", other}, {"UI", other}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manager);
        auto* set = static_cast<QirInputActionSetResource*>(Make(
            "QirInputActionSetResource", "name=actions|mgr_name=" + std::string(c.manager) + "|" + path));
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->GetActionManager(), c.expected);
        set->AddReference();
        // The image holds one group with one binding, so a loaded set adds one mapping, and
        // releasing it must bring the count back to 0.
        EXPECT_EQ(c.expected->GetMappingCount(), 1);
        EXPECT_STREQ(set->GetActionSet()->GetName(), "touch_game");
        set->RemoveReference();
        EXPECT_EQ(c.expected->GetMappingCount(), 0);
        set->DeleteSelf();
    }
}

TEST_F(FrameworkResourcesTest, MalformedActionSetImagesAreRefused) {
    struct Case {
        const char* what;
        void (*corrupt)(ActionImage&);
    };
    const Case cases[] = {
        {"record offset past the end", [](ActionImage& a) { a.image.Set(a.first, 1 << 20); }},
        {"record offset before the start", [](ActionImage& a) { a.image.Set(a.first, -8); }},
        {"no record", [](ActionImage& a) { a.image.Set(a.first, 0); }},
        {"group count too large", [](ActionImage& a) { a.image.Set(a.groupCount, 1000000); }},
        {"binding count too large", [](ActionImage& a) { a.image.Set(a.bindingCount, 0x7fffffff); }},
        {"groups offset past the end", [](ActionImage& a) { a.image.Set(a.groupsField, 4096); }},
        {"text offset past the end", [](ActionImage& a) { a.image.Set(a.textField, 4096); }},
        {"unterminated text",
         [](ActionImage& a) {
             // The last text is "A" padded to four bytes, so it disappears whole and its offset
             // points exactly at the new end.
             a.image.bytes.resize(a.image.bytes.size() - 4);  // drops the last text's terminator
         }},
        {"truncated", [](ActionImage& a) { a.image.bytes.resize(2); }},
    };
    // The undamaged image has to pass first; otherwise the refusals below could come from a
    // mistake in the builder.
    ActionImage good = ActionSet("touch_game", "SP_JUMP");
    ASSERT_NE(QirInputActionSetResource::CheckImage(good.image.bytes.data(), good.image.bytes.size()),
              nullptr);
    fwtest::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh image per case keeps one case's damage out of the next.
        ActionImage bad = ActionSet("touch_game", "SP_JUMP");
        c.corrupt(bad);
        bad.image.Save(dir.dir() + "bad.bin");
        auto* set = Make("QirInputActionSetResource", "name=bad|mgr_name=GAME|path=tmp:bad.bin|");
        ASSERT_NE(set, nullptr);
        // The bad content is found at load time, and a refused image must leave no mapping behind
        // in the manager.
        EXPECT_FALSE(set->Allocate(0, 0));
        EXPECT_EQ(game->GetMappingCount(), 0);
        set->DeleteSelf();
    }
    // The capture spans all the cases, so this shows that the message appeared at least once, not
    // once per case.
    EXPECT_TRUE(log.Contains("is not a valid action set image"));
    // An empty path and a missing file fail as well.
    for (const std::string& p : {std::string("path=|"), std::string("path=tmp:none.bin|")}) {
        auto* set = Make("QirInputActionSetResource", "name=x|mgr_name=GAME|" + p);
        ASSERT_NE(set, nullptr);
        // "path=|" names the parameter with nothing in it, so the instancer accepts it, unlike an
        // entry with no path at all; loading is what fails.
        EXPECT_FALSE(set->Allocate(0, 0));
        set->DeleteSelf();
    }
}

}  // namespace
