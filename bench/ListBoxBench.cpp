// One frame of a store-like list box of 200 rows (each with an icon and a
// label) while it scrolls: the per-frame update, the drag that moves the
// offset, and the sync pass that lays the rows out, clips them against the
// list and rebuilds the draw lists; then the draw walk. Figures are CPU time
// per frame; the goal is well under 0.5 ms. There is no reference.
#include <benchmark/benchmark.h>

#include "NuvTimeSource.h"
#include "NuvUIListBox.h"
#include "NuvUIManager.h"

namespace {

struct StoreList {
    NuvUIManager manager{0, 8};
    NuvUIListBox* list = new NuvUIListBox();

    explicit StoreList(int rows) {
        NuvUINode* root = new NuvUINode();
        root->SetDimensions({1024, 768, 0});
        list->SetDimensions({400, 600, 0});
        list->SetPosition({300, 100, 0});
        list->SetDisplayItemCount(8);
        for (int r = 0; r < rows; ++r) {
            NuvUINode* row = new NuvUINode();
            row->SetDimensions({400, 75, 0});
            for (int part = 0; part < 2; ++part) {
                NuvUINode* piece = new NuvUINode();
                piece->SetDimensions({part == 0 ? 64.0f : 300.0f, 64, 0});
                piece->SetPosition({part == 0 ? 4.0f : 80.0f, 5, 0});
                row->AddChild(piece);
            }
            list->AddChild(row);
        }
        root->AddChild(list);
        manager.AddRoot(root);
        manager.SyncUpdate();
    }
};

NuvUITouchEvent Moved(int from, int to) {
    NuvUITouchEvent touch;
    touch.m_type = NuvUITouchEvent::MOVED;
    touch.m_previous[1] = from;
    touch.m_current[1] = to;
    return touch;
}

void BM_ListBoxScrollFrame(benchmark::State& state) {
    StoreList store((int)state.range(0));
    NuvTimeStep step{};
    step.delta = NuvTime::Seconds(1.0f / 60.0f);
    store.list->Update(step);
    NuvUITouchEvent began;
    began.m_type = NuvUITouchEvent::BEGAN;
    store.list->ProcessTouch(began);
    // Drags up by 12 pixels a frame to the end and back down to the start.
    int direction = -12;
    for (auto _ : state) {
        const float offset = store.list->GetSlidingOffset();
        if (offset > store.list->GetSlidingWindowMaxOffset()) direction = 12;
        if (offset < 0.0f) direction = -12;
        store.list->ProcessTouch(Moved(300, 300 + direction));
        store.list->Update(step);
        store.manager.SyncUpdate();
        store.manager.Draw(0);
    }
    state.counters["rows"] = (double)state.range(0);
}
BENCHMARK(BM_ListBoxScrollFrame)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
