// The application's holder of shared resource references: Clear lets go
// of both lists in order, and the main flow node empties it when it exits.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "SharedResourceHolder.h"
#include "WholeGameHarness.h"

namespace {

// A handle that notes its id when its last share goes.
SharedResourceHolder::Reference Counted(std::vector<int>& released, int id) {
    return SharedResourceHolder::Reference(new int(id), [&released](void* p) {
        released.push_back(*static_cast<int*>(p));
        delete static_cast<int*>(p);
    });
}

}  // namespace

TEST(SharedResourceHolder, ClearReleasesEveryReferenceOnceInListOrder) {
    std::vector<int> released;
    auto make = [&released](int id) { return Counted(released, id); };
    SharedResourceHolder holder;
    holder.Clear();  // empty: nothing
    holder.GetFirstList() = {make(1), make(2)};
    holder.GetSecondList() = {make(3)};
    SharedResourceHolder::Reference kept = holder.GetFirstList()[1];  // shared elsewhere too
    const size_t capacity = holder.GetFirstList().capacity();
    holder.Clear();
    EXPECT_EQ(released, (std::vector<int>{1, 3}));
    EXPECT_TRUE(holder.GetFirstList().empty());
    EXPECT_TRUE(holder.GetSecondList().empty());
    EXPECT_EQ(holder.GetFirstList().capacity(), capacity);
    kept.reset();
    EXPECT_EQ(released, (std::vector<int>{1, 3, 2}));
}

TEST(SharedResourceHolder, TheMainFlowNodeEmptiesItWhenItExits) {
    std::vector<int> released;
    wholegame::WholeGame game;
    IGameFlow::SetActive(nullptr);
    game.node.OnEnter();
    game.node.Update(NuvTimeStep{});
    game.resourceHolder.GetFirstList().push_back(Counted(released, 1));
    game.resourceHolder.GetSecondList().push_back(Counted(released, 2));
    game.node.Update(NuvTimeStep{});
    EXPECT_TRUE(released.empty()) << "kept while the node runs";
    game.node.OnExit();
    EXPECT_EQ(released, (std::vector<int>{1, 2}));
    EXPECT_TRUE(game.resourceHolder.GetFirstList().empty());
    EXPECT_TRUE(game.resourceHolder.GetSecondList().empty());
}
