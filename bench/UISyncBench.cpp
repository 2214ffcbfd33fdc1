// The UI manager's sync pass over a tree of 2,000 nodes: with a tenth of the
// nodes changed every frame (position, colour or size, in turn), and with
// nothing changed; and the draw-list rebuild and matrix ageing that every pass
// does. Figures are CPU time per frame; there is no reference.
#include <benchmark/benchmark.h>

#include <vector>

#include "NuvUIManager.h"
#include "NuvUINode.h"

namespace {

// A root of 40 panels holding 49 rows each: 1 + 40 + 1,960 = 2,001 nodes.
struct UITree {
    NuvUIManager manager{0, 8};
    std::vector<NuvUINode*> nodes;

    UITree() {
        NuvUINode* root = new NuvUINode();
        root->SetDimensions({1024, 768, 0});
        nodes.push_back(root);
        for (int p = 0; p < 40; ++p) {
            NuvUINode* panel = new NuvUINode();
            panel->SetDimensions({200, 400, 0});
            panel->SetAnchor({0.5f, 0.5f, 0});
            root->AddChild(panel);
            nodes.push_back(panel);
            for (int r = 0; r < 49; ++r) {
                NuvUINode* row = new NuvUINode();
                row->SetPosition({0, 8.0f * (float)r, 0});
                row->SetDimensions({200, 8, 0});
                panel->AddChild(row);
                nodes.push_back(row);
            }
        }
        manager.AddRoot(root);
        manager.SyncUpdate();
    }
};

void BM_UISyncTenPercentChanged(benchmark::State& state) {
    UITree tree;
    const size_t n = tree.nodes.size();
    size_t frame = 0;
    for (auto _ : state) {
        // Every tenth node, starting at a different place each frame.
        for (size_t i = frame % 10; i < n; i += 10) {
            NuvUINode* node = tree.nodes[i];
            switch ((i / 10 + frame) % 3) {
                case 0:
                    node->SetPosition({(float)(frame % 7), node->GetPosition().y, 0});
                    break;
                case 1:
                    node->SetAlpha(0.5f + 0.05f * (float)(frame % 10));
                    break;
                default:
                    node->SetDimensions({200.0f + (float)(frame % 5), node->GetDimensions().y, 0});
                    break;
            }
        }
        tree.manager.SyncUpdate();
        ++frame;
    }
    state.counters["nodes"] = (double)n;
}
BENCHMARK(BM_UISyncTenPercentChanged)->Unit(benchmark::kMicrosecond);

void BM_UISyncNothingChanged(benchmark::State& state) {
    UITree tree;
    for (auto _ : state) tree.manager.SyncUpdate();
    state.counters["nodes"] = (double)tree.nodes.size();
}
BENCHMARK(BM_UISyncNothingChanged)->Unit(benchmark::kMicrosecond);

// The parts of an unchanged frame that do not depend on the queues.
void BM_UIBuildDrawLists(benchmark::State& state) {
    UITree tree;
    for (auto _ : state) tree.manager.BuildDrawLists();
}
BENCHMARK(BM_UIBuildDrawLists)->Unit(benchmark::kMicrosecond);

void BM_UIAgeWorldMatrices(benchmark::State& state) {
    UITree tree;
    for (auto _ : state) tree.manager.AgeWorldMatrices();
}
BENCHMARK(BM_UIAgeWorldMatrices)->Unit(benchmark::kMicrosecond);

}  // namespace
