// A change of team clears the world's object groups, which destroys every
// pooled object (the effects and the course's objects alike), and builds
// them again. The terrain, which placed some of the old ones on its course,
// must name none of them afterwards: the next game starts on the new pools.
// (The shipped menu's course holds no objects and a game's course is
// cleared before the screens where the team can change; the terrain does not
// rely on either.)
#include <gtest/gtest.h>

#include <vector>

#include "QirGameObject.h"
#include "TerrainManager.h"
#include "WholeGameHarness.h"

TEST(TeamEffectsSwitch, TheTerrainNamesNoneOfTheObjectsTheSwitchDestroyed) {
    wholegame::WholeGame game;
    IGameFlow::SetActive(nullptr);
    game.node.OnEnter();
    game.node.Update(NuvTimeStep{});
    TerrainManager* terrain = game.node.GetTerrainManager();
    ASSERT_NE(terrain, nullptr);
    terrain->LoadFirstLevel();  // a course with pickups on it
    std::vector<QirGameObjectHandle> placed;
    for (QirGameObject* object : terrain->GetLevelObjects()) placed.emplace_back(object);
    ASSERT_FALSE(placed.empty());

    game.node.SwitchTeamEffects(0, 1);
    for (const QirGameObjectHandle& handle : placed) EXPECT_FALSE(handle.IsLive());
    EXPECT_TRUE(terrain->GetLevelObjects().empty());

    // The next game clears the course it had and places new objects.
    game.node.StartGame();
    for (int i = 0; i < 600 && game.node.GetGameState() != MainFlowNode::STATE_PLAY; ++i) {
        if (game.node.GetGameState() == MainFlowNode::STATE_BOOSTS) game.node.AcceptBoosts();
        game.node.Update(NuvTimeStep{});
    }
    ASSERT_EQ(game.node.GetGameState(), MainFlowNode::STATE_PLAY);
    const std::vector<QirGameObject*> course = terrain->GetLevelObjects();
    EXPECT_FALSE(course.empty());
    for (QirGameObject* object : course) EXPECT_TRUE(object->m_active);
}
