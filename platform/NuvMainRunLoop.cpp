/*
 * Keeps an ordered list of callbacks, one per owner, and runs them once per RunOnce call. Sources
 * are shared records, so the copy of the list that RunOnce walks sees a removal made by an earlier
 * callback in the same turn, while additions wait for the next. There is no locking.
 */
#include "NuvMainRunLoop.h"

#include <memory>
#include <vector>

namespace {

struct Source {
    const void* owner;
    std::function<void()> fn;
    bool removed = false;
};

std::vector<std::shared_ptr<Source>>& Sources() {
    static std::vector<std::shared_ptr<Source>> sources;
    return sources;
}

}  // namespace

namespace NuvMainRunLoop {

void AddSource(const void* owner, std::function<void()> fn) {
    for (auto& source : Sources()) {
        if (source->owner == owner && !source->removed) {
            // Replaced in place, so the owner keeps its position in the order.
            source->fn = std::move(fn);
            return;
        }
    }
    Sources().push_back(std::make_shared<Source>(Source{owner, std::move(fn)}));
}

void RemoveSource(const void* owner) {
    auto& sources = Sources();
    for (size_t i = 0; i < sources.size(); ++i) {
        if (sources[i]->owner == owner) {
            // Erasing alone would not stop a turn already under way, whose copy still holds this
            // record.
            sources[i]->removed = true;
            sources.erase(sources.begin() + long(i));
            return;
        }
    }
}

bool HasSource(const void* owner) {
    for (auto& source : Sources())
        if (source->owner == owner) return true;
    return false;
}

int RunOnce() {
    // The turn walks a snapshot; the shared records tell it which sources were
    // removed meanwhile.
    const std::vector<std::shared_ptr<Source>> turn = Sources();
    int ran = 0;
    for (const auto& source : turn) {
        if (source->removed) continue;
        // The function may replace itself (AddSource) while it runs.
        std::function<void()> fn = source->fn;
        fn();
        ++ran;
    }
    return ran;
}

}  // namespace NuvMainRunLoop
