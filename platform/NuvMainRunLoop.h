#pragma once
// The main thread's run loop sources: platform services that deliver their
// callbacks "on the next turn of the main loop" (the sandbox payment queue,
// HTTP transfers, payload extraction) register a source here, and the shell
// runs every source once per frame, before the application's tick.
//
//     NuvMainRunLoop::AddSource(this, [this] { Pump(); });
//     ...
//     NuvMainRunLoop::RemoveSource(this);   // before this goes away
//
// Main thread only. A source may add or remove sources (itself included)
// while it runs; a source removed during a turn is not called again, one added
// during a turn first runs on the next turn.

#include <functional>

namespace NuvMainRunLoop {

// Registers fn under owner; an owner holds at most one source (a second call
// replaces the function).
void AddSource(const void* owner, std::function<void()> fn);
void RemoveSource(const void* owner);
bool HasSource(const void* owner);
// One turn: every source registered before the turn, in registration order.
// Returns how many ran.
int RunOnce();

}  // namespace NuvMainRunLoop
