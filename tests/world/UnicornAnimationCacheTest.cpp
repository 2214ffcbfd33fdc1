// The application's cache of shared animation handles: Clear lets go of
// both lists in order, and the main flow node empties it when it exits.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "UnicornAnimationCache.h"
#include "WholeGameHarness.h"

namespace {

// A handle that notes its id when its last share goes.
UnicornAnimationCache::Reference Counted(std::vector<int>& released, int id) {
    return UnicornAnimationCache::Reference(new int(id), [&released](void* p) {
        released.push_back(*static_cast<int*>(p));
        delete static_cast<int*>(p);
    });
}

}  // namespace

TEST(UnicornAnimationCache, ClearReleasesEveryReferenceOnceInListOrder) {
    std::vector<int> released;
    auto make = [&released](int id) { return Counted(released, id); };
    UnicornAnimationCache cache;
    cache.Clear();  // empty: nothing
    cache.GetFirstList() = {make(1), make(2)};
    cache.GetSecondList() = {make(3)};
    UnicornAnimationCache::Reference kept = cache.GetFirstList()[1];  // shared elsewhere too
    const size_t capacity = cache.GetFirstList().capacity();
    cache.Clear();
    EXPECT_EQ(released, (std::vector<int>{1, 3}));
    EXPECT_TRUE(cache.GetFirstList().empty());
    EXPECT_TRUE(cache.GetSecondList().empty());
    EXPECT_EQ(cache.GetFirstList().capacity(), capacity);
    kept.reset();
    EXPECT_EQ(released, (std::vector<int>{1, 3, 2}));
}

TEST(UnicornAnimationCache, TheMainFlowNodeEmptiesItWhenItExits) {
    std::vector<int> released;
    wholegame::WholeGame game;
    IGameFlow::SetActive(nullptr);
    game.node.OnEnter();
    game.node.Update(NuvTimeStep{});
    game.animationCache.GetFirstList().push_back(Counted(released, 1));
    game.animationCache.GetSecondList().push_back(Counted(released, 2));
    game.node.Update(NuvTimeStep{});
    EXPECT_TRUE(released.empty()) << "kept while the node runs";
    game.node.OnExit();
    EXPECT_EQ(released, (std::vector<int>{1, 2}));
    EXPECT_TRUE(game.animationCache.GetFirstList().empty());
    EXPECT_TRUE(game.animationCache.GetSecondList().empty());
}
