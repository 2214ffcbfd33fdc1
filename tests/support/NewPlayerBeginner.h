// A beginner in the tutorial: it watches only the prompts and does what each
// one says a fixed reaction time after its popup is fully drawn (the popup
// fades in over kPopupDrawn from the prompt), nothing else. Its key may reach
// the game a frame or two late, as on a loaded machine. The jump
// prompt is a tap of the jump side, the glide (hold to jump) prompt a press
// held until the unicorn is down again, the dash prompt a tap of the dash
// side, the double jump two taps, the jump dash a tap of each side one after
// the other, the fly prompt a long press. So the tutorial is cleared only
// where every prompt comes early enough and asks for what the course needs.
//
//     wholegame::NewPlayerBeginner beginner(hub);
//     beginner.reaction = 0.5f;
//     options.player = [&](wholegame::WholeGame& game) { beginner.Step(game); };
//
// Any game with a `node` (the MainFlowNode) and a `Touch(ScriptEvent)` will
// do, as for HumanPlayer.h. The prompts it met are kept in `prompts`.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <map>
#include <vector>

#include "EventLink.h"
#include "HumanPlayer.h"
#include "MainFlowNode.h"
#include "ObjectKindDefinition.h"
#include "QirEventsManager.h"
#include "UnicornComponent.h"
#include "WholeGameHarness.h"
#include "../platform/SDLEventsTestSupport.h"

namespace wholegame {

// A player's hands on the keyboard of the real window: the left side is the
// jump key (Space), the right side the dash key (Right).
struct KeyboardHands {
    MainFlowNode& node;
    void Touch(const ScriptEvent& e) const {
        SDL_Event event = sdltest::Key(e.down ? SDL_KEYDOWN : SDL_KEYUP, e.left ? SDLK_SPACE : SDLK_RIGHT);
        SDL_PushEvent(&event);
    }
};

class NewPlayerBeginner {
public:
    explicit NewPlayerBeginner(QirEventsManager* hub = nullptr) { Listen(hub); }
    ~NewPlayerBeginner() { Listen(nullptr); }
    NewPlayerBeginner(const NewPlayerBeginner&) = delete;
    NewPlayerBeginner& operator=(const NewPlayerBeginner&) = delete;

    // The prompt's popup is fully drawn this long after the prompt ("hud_popup").
    static constexpr float kPopupDrawn = 0.2f;
    // Seconds from the popup fully drawn to the first press; for the jump
    // and double jump prompts jumpReaction instead when it is not negative.
    float reaction = 0.5f;
    float jumpReaction = -1.0f;
    // Per prompt kind, a reaction that replaces the two above.
    std::map<int, float> reactionFor;
    // Steps added to every answer (moves the presses across a frame).
    int delaySteps = 0;
    // Frames by which every press and release reaches the game late.
    int lateFrames = 0;
    // Simulation steps a frame of the beginner's machine lasts where each
    // call is one step (2: it sees the game and moves at 30 frames a second;
    // 0: it moves on every call, as on a frame clock of uneven frames).
    int stepsPerFrame = 1;
    // How long a tap holds its side down.
    float tap = 0.12f;
    // The second tap of a double jump, and the dash of a jump dash, this long
    // after the first press.
    float again = 0.35f;
    float thenDash = 0.3f;
    // How long a glide's press is held (0: until the unicorn runs again).
    float glideHold = 0.0f;
    // How long the fly prompt's press is held.
    float flyHold = 2.0f;
    // While false the prompts are only noted (another player has the keys).
    bool acting = true;
    // A prompt of this kind is not answered (-1: every one is).
    int ignored = -1;

    struct Prompt {
        int kind;  // the tutorial trigger's kind; kKindTutorialFly for the fly prompt
        int step;  // the game's step when it came up
    };
    std::vector<Prompt> prompts;

    // Listens to the prompts of a game's hub (null: to none).
    void Listen(QirEventsManager* hub) {
        if (m_hub == hub) return;
        if (m_hub) Link(false);
        m_hub = hub;
        if (m_hub) Link(true);
    }

    // The hub was destroyed with its game: forget it without unlinking.
    void HubGone() { m_hub = nullptr; }

    bool Met(int kind) const {
        return std::any_of(prompts.begin(), prompts.end(),
                           [kind](const Prompt& p) { return p.kind == kind; });
    }

    // Once before every frame: answers the prompts that came since, then
    // makes the presses that are due.
    template <class Game>
    void Step(Game& game) {
        const int step = game.node.GetStepCount();
        const bool playing = game.node.GetGameState() == MainFlowNode::STATE_PLAY;
        if (playing && step < m_nextFrame) return;
        m_nextFrame = step + stepsPerFrame;
        for (int kind : m_new) {
            prompts.push_back({kind, step});
            if (acting && kind != ignored) Answer(kind, step);
        }
        m_new.clear();
        if (!playing) {
            m_due.clear();
            m_late.clear();
            m_holdUntilLanded = false;
            for (int side = 0; side < 2; ++side)
                if (m_held[side]) Press(game, {step, false, side == 0});
            return;
        }
        std::stable_sort(m_due.begin(), m_due.end(),
                         [](const ScriptEvent& a, const ScriptEvent& b) { return a.step < b.step; });
        // A key reaches the game lateFrames frames after the hand moved.
        for (Late& late : m_late)
            if (late.frames-- <= 0) Press(game, late.event);
        std::erase_if(m_late, [](const Late& late) { return late.frames < 0; });
        while (!m_due.empty() && m_due.front().step <= step) {
            Move(game, m_due.front());
            m_due.erase(m_due.begin());
        }
        // A glide is held until the unicorn runs again (or for three seconds).
        if (m_holdUntilLanded && m_held[0] && step > m_glideFrom) {
            QirGameObject* object = game.node.GetUnicornObject();
            const UnicornComponent* unicorn = object ? object->GetComponent<UnicornComponent>() : nullptr;
            const bool landed = unicorn && unicorn->GetState() == UnicornComponent::STATE_RUNNING;
            if (landed || step > m_glideFrom + Steps(3.0f)) {
                Move(game, {step, false, true});
                m_holdUntilLanded = false;
            }
        }
    }

    // A new player's hands: this beginner's while the tutorial lasts, the
    // ordinary player's after it.
    template <class Game>
    void Play(Game& game, HumanPlayer& ordinary, bool inTutorial) {
        acting = inTutorial;
        Step(game);
        if (!inTutorial) ordinary.Step(game);
    }

private:
    static int Steps(float seconds) { return std::max(1, int(seconds / MainFlowNode::kStep + 0.5f)); }

    void Answer(int kind, int step) {
        const bool jump = kind == kKindTutorialJump || kind == kKindTutorialDoubleJump;
        float seconds = jump && jumpReaction >= 0.0f ? jumpReaction : reaction;
        if (auto it = reactionFor.find(kind); it != reactionFor.end()) seconds = it->second;
        const int at = step + Steps(kPopupDrawn + seconds) + delaySteps;
        auto tapSide = [this](int from, bool left) {
            m_due.push_back({from, true, left});
            m_due.push_back({from + Steps(tap), false, left});
        };
        switch (kind) {
            case kKindTutorialJump:
                tapSide(at, true);
                break;
            case kKindTutorialHoldToJump:
                m_due.push_back({at, true, true});
                if (glideHold > 0.0f) {
                    m_due.push_back({at + Steps(glideHold), false, true});
                    break;
                }
                m_holdUntilLanded = true;
                m_glideFrom = at + Steps(0.3f);
                break;
            case kKindTutorialDash:
                tapSide(at, false);
                break;
            case kKindTutorialDoubleJump:
                tapSide(at, true);
                tapSide(at + Steps(again), true);
                break;
            case kKindTutorialJumpDash:
                tapSide(at, true);
                tapSide(at + Steps(thenDash), false);
                break;
            case kKindTutorialFly:
                m_due.push_back({at, true, true});
                m_due.push_back({at + Steps(flyHold), false, true});
                break;
            default:
                break;
        }
    }

    template <class Game>
    void Move(Game& game, const ScriptEvent& e) {
        if (lateFrames > 0)
            m_late.push_back({e, lateFrames - 1});
        else
            Press(game, e);
    }

    template <class Game>
    void Press(Game& game, const ScriptEvent& e) {
        const int side = e.left ? 0 : 1;
        if (m_held[side] == e.down) return;
        m_held[side] = e.down;
        game.Touch(e);
    }

    void OnPrompt(int kind) {
        if (kind >= kKindTutorialStart && kind <= kKindTutorialCollect) m_new.push_back(kind);
    }
    // The fly prompt comes with a gear in which the unicorn can fly.
    void OnGear(int, bool canFly) {
        if (canFly && !Met(kKindTutorialFly) &&
            std::find(m_new.begin(), m_new.end(), kKindTutorialFly) == m_new.end())
            m_new.push_back(kKindTutorialFly);
    }
    void Link(bool add) {
        LinkEvent(add, m_hub->TutorialStep, this, &NewPlayerBeginner::OnPrompt);
        LinkEvent(add, m_hub->MultiplierShown, this, &NewPlayerBeginner::OnGear);
    }

    QirEventsManager* m_hub = nullptr;
    std::vector<int> m_new;
    std::vector<ScriptEvent> m_due;
    struct Late {
        ScriptEvent event;
        int frames;  // frames still to wait before it reaches the game
    };
    std::vector<Late> m_late;
    bool m_held[2] = {false, false};
    bool m_holdUntilLanded = false;
    int m_glideFrom = 0;
    int m_nextFrame = 0;
};

// The prompts of one run through the tutorial: up to its end, or to the
// start of the next try.
inline std::vector<int> FirstTry(const std::vector<int>& prompts) {
    std::vector<int> first;
    for (int kind : prompts) {
        if (kind == kKindTutorialStart && !first.empty()) break;
        first.push_back(kind);
        if (kind == kKindTutorialComplete) break;
    }
    return first;
}

// Every prompt of the tutorial, in the order a run through it meets them.
inline const std::vector<int> kLessons = {
    kKindTutorialStart,      kKindTutorialJump,    kKindTutorialHoldToJump,
    kKindTutorialHoldToJump, kKindTutorialDash,    kKindTutorialDoubleJump,
    kKindTutorialJumpDash,   kKindTutorialCollect, kKindTutorialComplete};

}  // namespace wholegame
