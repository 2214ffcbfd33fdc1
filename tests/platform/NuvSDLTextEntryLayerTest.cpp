// The SDL text-entry layer: typed text, composition and keys reach the box
// that has the keyboard, and presses on boxes and blockers stay away from
// the game.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "INuvTextEntryDelegate.h"
#include "NuvSDLTextEntryLayer.h"
#include "NuvViewController.h"
#include "SDLEventsTestSupport.h"

namespace {
using sdltest::Key;

// Takes every change and records what it was asked.
class Recorder : public INuvTextEntryDelegate {
public:
    bool ShouldChangeCharacters(NuvTextEntryField*, size_t start, size_t length, const char* text) override {
        log.push_back("change " + std::to_string(start) + "+" + std::to_string(length) + " '" + text + "'");
        return accept;
    }
    bool ShouldReturn(NuvTextEntryField*) override {
        log.push_back("return");
        return true;
    }
    void DidEndEditing(NuvTextEntryField*) override { log.push_back("end"); }

    std::vector<std::string> log;
    bool accept = true;
};

SDL_Event Text(Uint32 type, const char* text) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_TEXTINPUT)
        std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
    else
        std::strncpy(e.edit.text, text, sizeof(e.edit.text) - 1);
    return e;
}

SDL_Event Button(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
}

class SDLTextEntry : public ::testing::Test {
protected:
    void SetUp() override {
        layer->SetViewSize(1136.0f, 640.0f, 1.0f);
        field.reset(layer->CreateField());
        field->SetFrame({100, 100, 300, 40});
        field->SetDelegate(&recorder);
        field->AddToView();
    }
    void TearDown() override {
        field.reset();
        layer->SetViewSize(0.0f, 0.0f, 0.0f);
    }

    NuvSDLTextEntryLayer* layer = NuvSDLTextEntryLayer::Get();
    Recorder recorder;
    std::unique_ptr<NuvTextEntryField> field;
};

}  // namespace

TEST_F(SDLTextEntry, TextAndKeysGoToTheFirstResponder) {
    // Without the keyboard nothing is taken.
    EXPECT_FALSE(layer->HandleEvent(Text(SDL_TEXTINPUT, "a")));
    EXPECT_FALSE(layer->HandleEvent(Key(SDL_KEYDOWN, SDLK_RETURN)));
    ASSERT_TRUE(field->BecomeFirstResponder());

    EXPECT_TRUE(layer->HandleEvent(Text(SDL_TEXTINPUT, "ab")));
    EXPECT_TRUE(layer->HandleEvent(Text(SDL_TEXTINPUT, "\xC3\xA4")));
    EXPECT_STREQ(field->GetText().c_str(), "ab\xC3\xA4");
    // An unfinished composition is not text yet, and Backspace is its own.
    EXPECT_TRUE(layer->HandleEvent(Text(SDL_TEXTEDITING, "ka")));
    EXPECT_STREQ(layer->GetComposition().c_str(), "ka");
    EXPECT_TRUE(layer->HandleEvent(Key(SDL_KEYDOWN, SDLK_BACKSPACE)));
    EXPECT_STREQ(field->GetText().c_str(), "ab\xC3\xA4");
    EXPECT_TRUE(layer->HandleEvent(Text(SDL_TEXTEDITING, "")));
    EXPECT_TRUE(layer->HandleEvent(Key(SDL_KEYDOWN, SDLK_BACKSPACE)));  // the whole two-byte letter
    EXPECT_STREQ(field->GetText().c_str(), "ab");
    EXPECT_TRUE(layer->HandleEvent(Key(SDL_KEYDOWN, SDLK_x)));  // other keys are kept from the game
    EXPECT_TRUE(layer->HandleEvent(Key(SDL_KEYUP, SDLK_BACKSPACE)));
    // A refused change leaves the text.
    recorder.accept = false;
    layer->HandleEvent(Text(SDL_TEXTINPUT, "c"));
    EXPECT_STREQ(field->GetText().c_str(), "ab");
    EXPECT_TRUE(layer->HandleEvent(Key(SDL_KEYDOWN, SDLK_RETURN)));
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"change 0+0 'ab'", "change 2+0 '\xC3\xA4'",
                                                      "change 2+2 ''", "change 2+0 'c'", "return"}));

    // A second box takes the keyboard: the first one hears the end.
    recorder.log.clear();
    std::unique_ptr<NuvTextEntryField> other(layer->CreateField());
    other->AddToView();
    ASSERT_TRUE(other->BecomeFirstResponder());
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"end"}));
    EXPECT_EQ(layer->GetFirstResponder(), other.get());
    other.reset();  // deleted while it has the keyboard
    EXPECT_EQ(layer->GetFirstResponder(), nullptr);
    EXPECT_FALSE(layer->HandleEvent(Text(SDL_TEXTINPUT, "a")));
}

TEST_F(SDLTextEntry, PressesOnBoxesAndBlockersStayFromTheGame) {
    std::unique_ptr<NuvTextEntryBlocker> blocker(layer->CreateBlocker({0, 0, 600, 640}, {0, 0, 0, 0.6f}));
    blocker->AddToView();
    struct Case {
        const char* what;
        std::vector<SDL_Event> events;
        std::vector<bool> caught;
    } cases[] = {
        {"press and release on the blocker",
         {Button(SDL_MOUSEBUTTONDOWN, 50, 50), Button(SDL_MOUSEBUTTONUP, 700, 50)},
         {true, true}},
        {"a press that began beside it ends in the game",
         {Button(SDL_MOUSEBUTTONDOWN, 700, 50), Button(SDL_MOUSEBUTTONUP, 50, 50)},
         {false, false}},
    };
    for (const Case& c : cases)
        for (size_t i = 0; i < c.events.size(); ++i)
            EXPECT_EQ(layer->HandleEvent(c.events[i]), c.caught[i]) << c.what << " #" << i;

    // The box catches presses in its frame unless hidden; the blocker only while on the view.
    blocker->RemoveFromView();
    EXPECT_TRUE(layer->CatchesPoint(150.0f, 120.0f));
    EXPECT_FALSE(layer->CatchesPoint(50.0f, 50.0f));
    field->SetHidden(true);
    EXPECT_FALSE(layer->CatchesPoint(150.0f, 120.0f));
}

TEST_F(SDLTextEntry, ViewControllerHandsTypedTextToTheLayer) {
    ASSERT_TRUE(field->BecomeFirstResponder());
    NuvViewController controller;
    EXPECT_TRUE(controller.HandleInputEvent(Text(SDL_TEXTINPUT, "Ada")));
    EXPECT_STREQ(field->GetText().c_str(), "Ada");
    // The view frame is the window's own width and height, whichever is longer.
    float w = 0.0f, h = 0.0f;
    layer->GetViewFrameSize(w, h);
    EXPECT_FLOAT_EQ(w, 1136.0f);
    EXPECT_FLOAT_EQ(h, 640.0f);
    layer->SetViewSize(600.0f, 900.0f, 1.0f);
    layer->GetViewFrameSize(w, h);
    EXPECT_FLOAT_EQ(w, 600.0f);
    EXPECT_FLOAT_EQ(h, 900.0f);
}
