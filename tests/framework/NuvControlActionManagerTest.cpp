/*
 * Checks how named actions are tied to controller inputs and how those ties show up in translated
 * text. Mapping records are built in memory, added to one of two action sets and applied, which
 * resolves each action to an input and a button index. The tests then read the bindings back, send
 * attach and detach events, and expand text macros into glyphs. The fixture creates platform
 * events and translations before the action sets and tears them down in reverse. A small pad hung
 * below the controller in slot 0 serves as the named input.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "NuvControlActionManager.h"
#include "NuvControllerManager.h"
#include "NuvLog.h"
#include "NuvPlatformEvents.h"
#include "NuvTranslationManager.h"
#include "QirInputActions.h"
#include "ZovLogCapture.h"

namespace {
// A null text is written as a zero offset, whereas an empty one is stored as a real, empty string.
// An empty input name has a meaning of its own: it binds the controller itself.
struct BindingSpec {
    const char* controllerClass;
    const char* input;
    const char* value;
};
struct GroupSpec {
    const char* action;
    std::vector<BindingSpec> bindings;
};

// Lays a mapping record out in memory as input action set files hold it:
// record, groups, bindings, then the texts, all reached by self-relative offsets.
class RecordImage {
public:
    // Space is handed out front to back: the record, its name, the group array, then for each
    // group its binding array, action name and binding texts. A group and a binding take 12 bytes
    // each. With no groups the array takes no space and the count stays 0.
    RecordImage(const char* name, const std::vector<GroupSpec>& groups) {
        // Fields that are not written later stay zero, which for an offset means that there is no
        // target.
        std::memset(m_bytes, 0, sizeof(m_bytes));
        size_t used = sizeof(NuvControlMappingRecord);
        auto* record = reinterpret_cast<NuvControlMappingRecord*>(m_bytes);
        Point(record->name, Text(name, used));
        auto* groupArray =
            reinterpret_cast<NuvControlMappingGroup*>(m_bytes + Take(used, 12 * groups.size()));
        Point(record->groups, groupArray);
        record->groupCount = (uint32_t)groups.size();
        for (size_t g = 0; g < groups.size(); ++g) {
            const auto& bindings = groups[g].bindings;
            auto* bindingArray =
                reinterpret_cast<NuvControlMappingBinding*>(m_bytes + Take(used, 12 * bindings.size()));
            Point(groupArray[g].actionName, Text(groups[g].action, used));
            Point(groupArray[g].bindings, bindingArray);
            groupArray[g].bindingCount = (uint32_t)bindings.size();
            for (size_t b = 0; b < bindings.size(); ++b) {
                Point(bindingArray[b].controllerClassName, Text(bindings[b].controllerClass, used));
                Point(bindingArray[b].inputName, Text(bindings[b].input, used));
                Point(bindingArray[b].inputValueName, Text(bindings[b].value, used));
            }
        }
    }
    const NuvControlMappingRecord* Get() const {
        return reinterpret_cast<const NuvControlMappingRecord*>(m_bytes);
    }

private:
    // Hands out the next free bytes and rounds the size up to a multiple of 4, so an array placed
    // after a text stays aligned. "touch_jump" needs 11 bytes with its terminator and takes 12.
    size_t Take(size_t& used, size_t count) {
        const size_t at = used;
        used += (count + 3) & ~size_t(3);
        EXPECT_LE(used, sizeof(m_bytes));
        return at;
    }
    const char* Text(const char* text, size_t& used) {
        if (!text) return nullptr;
        char* at = reinterpret_cast<char*>(m_bytes + Take(used, std::strlen(text) + 1));
        std::strcpy(at, text);
        return at;
    }
    // The distance is counted from the field itself and not from the start of the record: a field
    // at byte 20 that refers to byte 68 stores 48. Zero is kept for "no target".
    static void Point(NuvSelfRelativeOffset& field, const void* target) {
        field.offset =
            target ? (int32_t)(reinterpret_cast<const char*>(target) - reinterpret_cast<char*>(&field)) : 0;
    }

    // Aligned because the bytes are read and written as record structures.
    alignas(8) unsigned char m_bytes[2048];
};

// A named input with two buttons ("A" = 0, "B" = 1), hung under the touch controller.
class PadController : public NuvController {
    NUV_RUNTIME_TYPE(PadController, NuvController)
public:
    PadController() : NuvController(-1, 0) {
        // The order of the calls sets the indices, 0 and then 1, which GetInputIndex relies on.
        AddButton(300);
        AddButton(300);
    }
    // Any name other than "B", null included, gives button 0, so only "B" proves that a value name
    // was really looked up.
    int GetInputIndex(const char* name) const override { return name && std::strcmp(name, "B") == 0 ? 1 : 0; }
    const char* GetInputName() const override { return "pad"; }
};

class ActionManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        NuvPlatformEvents::Create();
        translations = new NuvTranslationManager();
        // Fills in the three pointers, which are null until then.
        QirInputActions::Initialise(1136, 640, controllers, menu, game);
        touch = controllers->GetController(0);
        // The pad is a member of the fixture, so it still exists while TearDown shuts the
        // controllers down.
        touch->AddChild(&pad);
    }
    // The test that shuts the sets down itself makes Shutdown run a second time here, with the
    // controller pointer already null.
    void TearDown() override {
        QirInputActions::Shutdown(controllers, menu, game);
        delete translations;
        NuvPlatformEvents::Destroy();
    }
    // Copies the result into a std::string because the NuvString ends with this function.
    std::string Translate(const char* text) {
        NuvString out;
        NuvTranslationManager::Translate(out, nullptr, text);
        return out.c_str();
    }

    NuvTranslationManager* translations = nullptr;
    NuvControllerManager* controllers = nullptr;
    NuvControlActionManager* menu = nullptr;
    NuvControlActionManager* game = nullptr;
    NuvController* touch = nullptr;
    PadController pad;
};

// Answers "(B)" only for input index 1, so a glyph asked for with the wrong index shows up as
// "(?)".
struct FixedGlyphs : NuvControllerGlyphProvider {
    bool GetGlyph(int inputIndex, NuvString& text, int& page) override {
        text = inputIndex == 1 ? "(B)" : "(?)";
        page = 2;
        return true;
    }
};
}  // namespace

TEST_F(ActionManagerTest, BuiltInSetsAndShutdown) {
    // Indices start at 0, so the last of 17 menu actions is 16 and the last of 6 game actions is
    // 5. A name from the other set is not found and gives -1. The menu set starts active and the
    // game set does not.
    EXPECT_EQ(menu->GetActionCount(), 17);
    EXPECT_EQ(menu->FindAction("PROJ_UI_ACTION_ACCEPT"), 7);
    EXPECT_EQ(menu->FindAction("PROJ_UI_ACTION_TABLEFT"), 16);
    EXPECT_TRUE(menu->IsActive());
    EXPECT_EQ(game->GetActionCount(), 6);
    EXPECT_EQ(game->FindAction("SP_FLY_RIGHT"), 5);
    EXPECT_EQ(game->FindAction("PROJ_UI_CLICK"), -1);
    EXPECT_FALSE(game->IsActive());
    ASSERT_NE(NuvControllerManager::GetGlyphRegistry(), nullptr);
    EXPECT_EQ(NuvControllerManager::GetGlyphRegistry()->actionManagers.size(), 2u);

    QirInputActions::Shutdown(controllers, menu, game);
    EXPECT_EQ(controllers, nullptr);
    EXPECT_EQ(NuvControllerManager::Get(), nullptr);
    EXPECT_EQ(NuvControllerManager::GetGlyphRegistry(), nullptr);
    // The macros are gone with the registry: the reference stays as written.
    EXPECT_EQ(Translate("[INP_GetAction(SP_JUMP)]"), "[INP_GetAction(SP_JUMP)]");
}

TEST_F(ActionManagerTest, AddApplyAndRemoveMappings) {
    // The first SP_JUMP binding names another controller class and has to be passed over. It asks
    // for "A", index 0, so the index 1 checked below can only come from the second binding.
    RecordImage jump("touch_jump",
                     {{"SP_JUMP", {{"OtherController", "pad", "A"}, {"NuviOSTouchController", "pad", "B"}}},
                      {"SP_DASH", {{"NuviOSTouchController", "", "A"}}},
                      {"SP_FLY_UP", {{"NuviOSTouchController", "missing", "A"}}}});
    RecordImage again("touch_jump", {});

    EXPECT_FALSE(game->ApplyMapping("touch_jump"));
    EXPECT_TRUE(game->AddMapping(jump.Get()));
    EXPECT_FALSE(game->AddMapping(again.Get()));  // same name: refused, nothing changes
    EXPECT_EQ(game->GetMappingCount(), 1);
    EXPECT_TRUE(game->ApplyMapping("touch_jump"));

    const int jumpAction = game->FindAction("SP_JUMP");
    const NuvControlActionBinding* bound = game->GetBinding(0, jumpAction);
    EXPECT_EQ(bound->input, NuvCast<NuvControllerInterface>(static_cast<NuvControllerInterface*>(&pad)));
    EXPECT_STREQ(bound->inputName, "pad");
    EXPECT_EQ(bound->inputIndex, 1);
    EXPECT_EQ(bound->mapping, jump.Get());
    // An empty input name binds the controller itself; an unknown one binds nothing.
    const NuvControlActionBinding* dash = game->GetBinding(0, game->FindAction("SP_DASH"));
    EXPECT_EQ(dash->input, NuvCast<NuvControllerInterface>(
                               static_cast<NuvRuntimeType*>(static_cast<NuvControllerInterface*>(touch))));
    EXPECT_EQ(dash->inputIndex, 0);
    const NuvControlActionBinding* up = game->GetBinding(0, game->FindAction("SP_FLY_UP"));
    // No input called "missing" exists, so the input is null and the index -1, yet the binding
    // still remembers which record it came from.
    EXPECT_EQ(up->input, nullptr);
    EXPECT_EQ(up->inputIndex, -1);
    EXPECT_EQ(up->mapping, jump.Get());

    // The inactive set always answers the default record.
    pad.GetButtonRecord(1)->current = 500;
    const NuvControllerButton& inactive = game->GetActionValue(0, jumpAction);
    EXPECT_EQ(inactive.current, 0);
    EXPECT_EQ(inactive.previous, 0);
    EXPECT_EQ(inactive.threshold, 300);
    EXPECT_EQ(inactive.heldTime, 0.0f);
    game->Enable(1);
    // Compares addresses: an active set hands out the pad's own button record and not a copy. A
    // slot or action index out of range gets the default record instead of an error.
    EXPECT_EQ(&game->GetActionValue(0, jumpAction), &pad.GetButton(1));
    EXPECT_EQ(game->GetActionValue(1, jumpAction).threshold, 300);  // no such slot
    EXPECT_EQ(game->GetActionValue(0, 99).threshold, 300);
    game->Enable(0);
    EXPECT_FALSE(game->IsActive());

    EXPECT_TRUE(game->RemoveMapping("touch_jump"));
    EXPECT_FALSE(game->RemoveMapping("touch_jump"));
    EXPECT_EQ(game->GetMappingCount(), 0);
    // Removing a mapping also undoes the bindings it made; a second removal finds nothing and
    // answers false.
    EXPECT_EQ(game->GetBinding(0, jumpAction)->input, nullptr);
    EXPECT_EQ(game->GetActionMapping(0, jumpAction), -1);
}

TEST_F(ActionManagerTest, DetachAndAttachRebindInputsOfThatName) {
    RecordImage record("pad_map", {{"PROJ_UI_CLICK", {{"NuviOSTouchController", "pad", "B"}}}});
    ASSERT_TRUE(menu->AddMapping(record.Get()));
    ASSERT_TRUE(menu->ApplyMapping("pad_map", 0));
    // PROJ_UI_CLICK is action 0 of the menu set, and the 1 is the pad's index for "B".
    ASSERT_EQ(menu->GetActionMapping(0, 0), 1);

    // Only the event is sent; the pad stays a child throughout. The detach clears the binding, and
    // the attach with the same name restores index 1 without another ApplyMapping.
    touch->SendEvent(NUV_CONTROLLER_EVENT_INPUT_DETACHED, 0, 0, "pad");
    EXPECT_EQ(menu->GetBinding(0, 0)->input, nullptr);
    EXPECT_EQ(menu->GetActionMapping(0, 0), -1);
    touch->SendEvent(NUV_CONTROLLER_EVENT_INPUT_ATTACHED, 0, 0, "pad");
    EXPECT_NE(menu->GetBinding(0, 0)->input, nullptr);
    EXPECT_EQ(menu->GetActionMapping(0, 0), 1);
    // Another input's events leave the binding alone.
    touch->SendEvent(NUV_CONTROLLER_EVENT_INPUT_DETACHED, 0, 0, "stick");
    EXPECT_EQ(menu->GetActionMapping(0, 0), 1);
}

TEST_F(ActionManagerTest, ActionMacrosExpandInTranslatedText) {
    zovtest::LogCapture log;
    // The gameplay set is inactive but still answers; without providers the glyph is unassigned.
    EXPECT_EQ(Translate("Jump: [INP_GetAction(SP_JUMP)]"), "Jump: unassigned");
    // A macro that can't be resolved is left in the text as written, be it for an unknown action
    // or a missing argument. The unknown action is also logged.
    EXPECT_EQ(Translate("[INP_GetAction(NOPE)]"), "[INP_GetAction(NOPE)]");
    EXPECT_TRUE(log.Has("Unable to find NOPE"));
    EXPECT_EQ(Translate("[INP_GetAction]"), "[INP_GetAction]");
    EXPECT_EQ(Translate("[INP_GetActionForController(SP_JUMP)]"), "[INP_GetActionForController(SP_JUMP)]");

    RecordImage record("pad_map", {{"PROJ_UI_ACTION_ACCEPT", {{"NuviOSTouchController", "pad", "B"}}}});
    ASSERT_TRUE(menu->AddMapping(record.Get()));
    ASSERT_TRUE(menu->ApplyMapping("pad_map"));
    // The provider registered for the controller's type serves slots without one.
    NuvControllerManager::GetGlyphRegistry()->providersByType[touch->GetTypeToken()] = new FixedGlyphs();
    // ACCEPT is bound to "B", index 1, for which the provider gives the text "(B)" and page 2; the
    // macro wraps both in a page tag.
    EXPECT_EQ(Translate("[INP_GetAction(PROJ_UI_ACTION_ACCEPT)]"), "<PAGE=2,ORIG>(B)</PAGE>");
    EXPECT_EQ(Translate("[INP_GetActionForController(PROJ_UI_ACTION_ACCEPT,0)]"), "<PAGE=2,ORIG>(B)</PAGE>");
    EXPECT_EQ(Translate("[INP_GetActionForController(PROJ_UI_ACTION_ACCEPT,1)]"), "unassigned");
    EXPECT_STREQ(NuvControllerManager::GetActionGlyphText(0, 7, 5), "unassigned");
}
