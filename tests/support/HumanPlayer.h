// An ordinary player for whole-game runs: it watches the course ahead of the
// unicorn as a person watches the screen and answers what it sees with the
// two controls (jump on the left, dash on the right), each press landing a
// human reaction time after the moment it meant to act, give or take, and a
// press now and then simply forgotten. It jumps at the edges of the ground,
// holds the jump over long gaps and jumps again when it is falling short,
// dashes through stars and barriers in its path, through a giant's beam once
// it fires and through an eruptor's column once it goes off. So it dies as
// people do: too early, too late, or not at all.
//
//     wholegame::HumanPlayer player(seed);
//     options.player = [&player](wholegame::WholeGame& game) { player.Step(game); };
//
// Any game with a `node` (the MainFlowNode) and a `Touch(ScriptEvent)` that
// presses or lifts one side will do: the whole-app runs press keys instead.
#pragma once

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "EruptorComponent.h"
#include "GiantComponent.h"
#include "MainFlowNode.h"
#include "ObstacleComponent.h"
#include "QirBox2DPhysicsWorld.h"
#include "QirGameWorldContext.h"
#include "TerrainManager.h"
#include "UnicornComponent.h"
#include "WholeGameHarness.h"

namespace wholegame {

class HumanPlayer {
public:
    explicit HumanPlayer(unsigned seed) : m_random(seed) {}

    // Seconds between meaning to press and the press (mean, spread) and the
    // chance that a press the player meant is never made.
    float reaction = 0.25f;
    float spread = 0.06f;
    float forgetting = 0.03f;

    // One simulation step: presses that are due, then what the player sees.
    template <class Game>
    void Step(Game& game) {
        const int step = game.node.GetStepCount();
        for (size_t i = 0; i < m_due.size();) {
            if (m_due[i].step <= step) {
                game.Touch(m_due[i]);
                m_held[m_due[i].left ? 0 : 1] = m_due[i].down;
                m_due.erase(m_due.begin() + long(i));
            } else {
                ++i;
            }
        }
        if (game.node.GetGameState() != MainFlowNode::STATE_PLAY) {
            Lift(game);
            return;
        }
        QirGameObject* object = game.node.GetUnicornObject();
        UnicornComponent* unicorn = object ? object->GetComponent<UnicornComponent>() : nullptr;
        if (!unicorn) return;
        Look(game, *unicorn, step);
    }

private:
    static constexpr float kStep = MainFlowNode::kStep;

    struct Ground : b2RayCastCallback {
        float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2&, float fraction) override {
            if (!(fixture->GetFilterData().categoryBits & 1)) return -1.0f;
            hit = true;
            y = point.y;
            return fraction;
        }
        bool hit = false;
        float y = 0.0f;
    };

    // The top of the ground under x, searched from `from` down `depth` units.
    static bool GroundAt(const QirBox2DPhysicsWorld* physics, float x, float from, float depth, float& y) {
        Ground ground;
        physics->RayCast(&ground, b2Vec2(x, from), b2Vec2(x, from - depth));
        y = ground.y;
        return ground.hit;
    }

    template <class Game>
    void Look(Game& game, UnicornComponent& unicorn, int step) {
        QirGameWorldContext* context = unicorn.GetOwner()->GetContext();
        if (!context || !context->physicsWorld) return;
        const NuvVector3 p = unicorn.GetPosition();
        const float v = std::max(unicorn.GetVelocity().x, 10.0f);
        const int state = unicorn.GetState();
        const bool onGround =
            state == UnicornComponent::STATE_RUNNING || state == UnicornComponent::STATE_GROUND_DASH;
        const bool inAir =
            state == UnicornComponent::STATE_JUMPING || state == UnicornComponent::STATE_JUMP_RELEASED ||
            state == UnicornComponent::STATE_FALLING || state == UnicornComponent::STATE_GLIDING ||
            state == UnicornComponent::STATE_AIR_DASH;
        // The player means to act where the unicorn will be once the hand
        // follows: it looks that far ahead.
        const float lead = v * reaction;
        if (onGround && step >= m_busyUntil[0]) {
            // The edge of the ground ahead: the first point with no ground
            // near the feet.
            for (float dx = 1.0f; dx <= lead + 6.0f; dx += 1.0f) {
                float y = 0.0f;
                if (!GroundAt(context->physicsWorld, p.x + dx, p.y + 4.0f, 8.0f, y)) {
                    // A wider gap is held for longer.
                    float far = dx;
                    while (far < dx + 40.0f &&
                           !GroundAt(context->physicsWorld, p.x + far, p.y + 4.0f, 30.0f, y))
                        far += 1.0f;
                    Press(step, true, (far - dx) > 12.0f ? 0.5f : 0.3f);
                    break;
                }
            }
        }
        if (inAir && step >= m_busyUntil[0] && unicorn.GetVelocity().y < -2.0f &&
            unicorn.GetJumpsLeft() > 0) {
            // Falling with no ground below ahead: jump again.
            float y = 0.0f;
            if (!GroundAt(context->physicsWorld, p.x + lead + 6.0f, p.y, 40.0f, y)) Press(step, true, 0.3f);
        }
        if (step < m_busyUntil[1] || unicorn.GetDashCooldown() > 0.0f) return;
        // A dash lasts a moment: the player aims it to start just before
        // what it must pass through.
        const float dashReach = v * 0.15f + 2.0f;
        bool dash = false;
        for (QirGameObject* object : game.node.GetTerrainManager()->GetLevelObjects()) {
            const NuvVector3 o = object->GetPosition();
            const float dx = o.x - p.x;
            if (dx < -2.0f || dx > lead + dashReach) continue;
            if (object->GetComponent<ObstacleComponent>()) {
                if (std::fabs(o.y - p.y) < 5.0f && dx > lead) dash = true;
            } else if (const EruptorComponent* eruptor = object->GetComponent<EruptorComponent>()) {
                const int s = eruptor->GetState();
                if ((s == EruptorComponent::STATE_CHARGING || s == EruptorComponent::STATE_ERUPTING) &&
                    dx > lead)
                    dash = true;
            }
        }
        // A giant's beam: dash once it fires (the player sees it go off).
        for (QirGameObject* object : game.node.GetTerrainManager()->GetLevelObjects())
            if (const GiantComponent* giant = object->GetComponent<GiantComponent>())
                if (giant->GetState() == GiantComponent::STATE_FIRING && !m_answered.count(object)) {
                    m_answered.insert(object);
                    dash = true;
                }
        if (dash) Press(step, false, 0.1f);
    }

    // A press of one side after the reaction time, held for `hold` seconds.
    void Press(int step, bool left, float hold) {
        const int side = left ? 0 : 1;
        std::normal_distribution<float> delay(reaction, spread);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        const int at = step + std::max(2, int(std::max(0.1f, delay(m_random)) / kStep));
        const int up = at + std::max(1, int(hold / kStep));
        m_busyUntil[side] = up + 2;
        if (unit(m_random) < forgetting) return;
        m_due.push_back({at, true, left});
        m_due.push_back({up, false, left});
    }

    template <class Game>
    void Lift(Game& game) {
        m_due.clear();
        m_answered.clear();
        m_busyUntil[0] = m_busyUntil[1] = 0;
        for (int side = 0; side < 2; ++side)
            if (m_held[side]) {
                game.Touch({game.node.GetStepCount(), false, side == 0});
                m_held[side] = false;
            }
    }

    std::mt19937 m_random;
    std::vector<ScriptEvent> m_due;
    std::set<QirGameObject*> m_answered;
    int m_busyUntil[2] = {0, 0};
    bool m_held[2] = {false, false};
};

}  // namespace wholegame
