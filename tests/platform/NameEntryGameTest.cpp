// A name-entry field in the running game: the real shell loop pumps SDL text
// input and the Return key into the text box that has the keyboard, and the
// field takes the typed name, Latin-1 letters and all.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>

#include "GameRunSupport.h"
#include "NuvFontResource.h"
#include "NuvResourceSet.h"
#include "NuvStreamMemory.h"
#include "NuvStreamerXML2.h"
#include "NuvUIEditableTextField.h"
#include "NuvUIManager.h"
#include "QirApplication.h"
#include "QirWindowSystem.h"
#include "SDLEventsTestSupport.h"

namespace {

const char kNameEntry[] =
    "<NuvUIEditableTextField><name>player_name</name><position>400,200,0</position>"
    "<dimensions>300,48,0</dimensions><font_resource>font_regular</font_resource>"
    "<max_characters>12</max_characters><text_string></text_string></NuvUIEditableTextField>";

SDL_Event TextInput(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.timestamp = SDL_GetTicks();
    std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
    return e;
}

SDL_Event KeyDown(SDL_Keycode key) {
    return sdltest::Key(SDL_KEYDOWN, key, false, SDL_GetTicks());
}

// The game with a player typing: once the UI font is loaded it puts a
// name-entry field (read through the game's own type registry) on a root
// window, opens its keyboard, and queues the keystrokes frame by frame.
class TypingGame : public QirApplication {
public:
    std::string typedName;
    bool wasTextInputActive = false;
    bool stillEditing = true;
    bool textInputActiveAfter = true;

    void Tick() override {
        QirApplication::Tick();
        if (!m_field && !Attach()) return;
        switch (m_step++) {
            case 0:
                m_field->StartEditingText();
                wasTextInputActive = SDL_IsTextInputActive();
                Push(TextInput("Ad"));
                break;
            case 1:
                Push(TextInput("a"));
                // Latin-1 letters a name may hold, then a snowman: no glyph in the font.
                for (const char* letter : {"\xC3\xB1", "\xC3\x9F", "\xC3\xBF", "\xE2\x98\x83"})
                    Push(TextInput(letter));
                break;
            case 2:
                Push(KeyDown(SDLK_RETURN));
                break;
            case 3:
                typedName = m_field->GetText().c_str();
                stillEditing = m_field->IsEditingText();
                textInputActiveAfter = SDL_IsTextInputActive();
                break;
            default:
                break;
        }
    }

private:
    bool Attach() {
        auto* font = dynamic_cast<NuvFontResource*>(NuvResourceSet::FindGlobal("font_regular"));
        if (!m_windowSystem || !font || !font->GetFont()) return false;
        NuvStreamMemory in((void*)kNameEntry, sizeof(kNameEntry) - 1, sizeof(kNameEntry) - 1, 0);
        NuvStreamerXML2 reader(0, m_typeRegistry, nullptr, false);
        NuvObject* object = reader.ReadObject(&in, 0, nullptr);
        m_field = NuvCast<NuvUIEditableTextField>(object);
        if (!m_field) {
            delete object;
            ADD_FAILURE() << "the game does not know the editable text field";
            m_field = nullptr;
            return false;
        }
        m_windowSystem->GetUIManager()->GetRoot(0)->AddChild(m_field);
        return true;
    }
    static void Push(SDL_Event event) { ASSERT_EQ(1, SDL_PushEvent(&event)) << SDL_GetError(); }

    NuvUIEditableTextField* m_field = nullptr;  // owned by its root window
    int m_step = 0;
};

}  // namespace

TEST(NameEntryGameTest, TypedNameReachesTheFieldThroughSDLTextInput) {
    std::string typed;
    bool active = false, editing = true, activeAfter = true;
    const int status = zovtest::RunGameInProcess<TypingGame>("name_entry", 60, [&](TypingGame& game) {
        typed = game.typedName;
        active = game.wasTextInputActive;
        editing = game.stillEditing;
        activeAfter = game.textInputActiveAfter;
    });
    ASSERT_EQ(0, status);
    EXPECT_TRUE(active) << "the keyboard (SDL text input) comes up with editing";
    EXPECT_EQ(typed, "Ada\xC3\xB1\xC3\x9F\xC3\xBF");  // "Adañßÿ"
    EXPECT_FALSE(editing) << "Return is Done";
    EXPECT_FALSE(activeAfter);
}
