/*
 * These tests pin down the attach, fire and remove rules of NuvEvent. Handlers append short tokens
 * to one shared log string, so comparing that string shows which handlers ran, in what order and
 * with which argument. The fixture empties the log before a test starts; a test that fires more
 * than once either clears it in between or compares the accumulated text. The later tests use
 * handlers that change, clear, destroy or refire the event while it is still firing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "NuvEvent.h"
#include "NuvString.h"

namespace {

// Global because plain functions have no object to keep a log in. Each token ends with a space, so
// the expected strings end with one too.
std::string g_Log;

void FreeA(int v) {
    g_Log += "fa" + std::to_string(v) + " ";
}
void FreeB(int v) {
    g_Log += "fb" + std::to_string(v) + " ";
}

struct Listener {
    std::string name;
    explicit Listener(std::string n) : name(std::move(n)) {}
    virtual ~Listener() {}
    void OnInt(int v) { g_Log += name + std::to_string(v) + " "; }
    virtual void OnVirtual(int v) { g_Log += "base" + std::to_string(v) + " "; }
};

struct Derived : Listener {
    Derived() : Listener("d") {}
    void OnVirtual(int v) override { g_Log += "derived" + std::to_string(v) + " "; }
};

class NuvEventTest : public ::testing::Test {
protected:
    void SetUp() override { g_Log.clear(); }
};

TEST_F(NuvEventTest, FiresInOrderWithDuplicatesAndRemovesFirstMatchOnly) {
    NuvEvent<int> e;
    e.Fire(1);  // nothing attached
    EXPECT_EQ(g_Log, "");

    Listener a("a"), b("b");
    e.AddMethod(&a, &Listener::OnInt);
    e.AddFunction(&FreeA);
    e.AddMethod(&b, &Listener::OnInt);
    e.AddMethod(&a, &Listener::OnInt);
    e.AddFunction(&FreeA);
    e.Fire(1);
    EXPECT_EQ(g_Log, "a1 fa1 b1 a1 fa1 ");

    g_Log.clear();
    // Five entries were attached as a, fa, b, a, fa. Taking the first a and the first fa leaves b,
    // a, fa, which gives the order and the count of 3 checked below.
    e.RemoveMethod(&a, &Listener::OnInt);
    e.RemoveFunction(&FreeA);
    e.RemoveFunction(&FreeB);  // not attached: nothing happens
    // b is attached, but with OnInt. Object and method must both match, so this removes nothing.
    e.RemoveMethod(&b, &Listener::OnVirtual);
    e.Fire(2);
    EXPECT_EQ(g_Log, "b2 a2 fa2 ");
    EXPECT_EQ(e.GetCount(), 3u);
}

TEST_F(NuvEventTest, VirtualMembersCallTheOverride) {
    NuvEvent<int> e;
    Derived d;
    e.AddMethod(&d, &Listener::OnVirtual);
    e.Fire(3);
    EXPECT_EQ(g_Log, "derived3 ");
    // Attached through a Derived pointer and removed through a Listener pointer: both must name
    // the same entry, so the second firing adds nothing to the log.
    e.RemoveMethod(static_cast<Listener*>(&d), &Listener::OnVirtual);
    e.Fire(4);
    EXPECT_EQ(g_Log, "derived3 ");
}

TEST_F(NuvEventTest, ReferenceAndMultipleArguments) {
    struct Sink {
        NuvString seen;
        void OnTexts(const NuvString& a, int n, bool& flag, const char* c) {
            seen = a;
            // Written through the reference, so the result reaches the caller's variable: 2 > 1
            // and "x" starts with 'x' give true.
            flag = n > 1 && c[0] == 'x';
        }
    } sink;
    NuvEvent<const NuvString&, int, bool&, const char*> e;
    e.AddMethod(&sink, &Sink::OnTexts);
    bool flag = false;
    e.Fire(NuvString("hi"), 2, flag, "x");
    EXPECT_TRUE(flag);
    EXPECT_STREQ(sink.seen.c_str(), "hi");

    NuvEvent<> plain;
    // Static so that the lambda can use it without a capture; only a lambda without captures
    // converts to a plain function pointer.
    static int s_Count = 0;
    plain.AddFunction([] { ++s_Count; });
    plain.Fire();
    EXPECT_EQ(s_Count, 1);
}

// Handlers that change the event while it fires.
struct Mutator {
    explicit Mutator(NuvEvent<int>* e = nullptr, Listener* o = nullptr) : event(e), other(o) {}
    NuvEvent<int>* event;
    Listener* other;
    std::unique_ptr<NuvEvent<int>>* owned = nullptr;

    void AddsAnother(int) {
        event->AddMethod(other, &Listener::OnInt);
        g_Log += "add ";
    }
    void RemovesOther(int) {
        event->RemoveMethod(other, &Listener::OnInt);
        g_Log += "remove ";
    }
    void RemovesItself(int) {
        event->RemoveMethod(this, &Mutator::RemovesItself);
        g_Log += "self ";
    }
    void Clears(int) {
        event->Clear();
        g_Log += "clear ";
    }
    void Destroys(int) {
        // The event is gone after this line although its Fire is still on the call stack. The
        // Mutator lives outside the event, so its own members stay valid.
        owned->reset();
        g_Log += "destroy ";
    }
    void FiresAgain(int v) {
        g_Log += "again" + std::to_string(v) + " ";
        // The test on v ends the recursion: Fire(1) starts Fire(2), which starts nothing further.
        if (v == 1) event->Fire(2);
    }
};

TEST_F(NuvEventTest, AddDuringFiringRunsFromTheNextFiring) {
    NuvEvent<int> e;
    Listener late("late");
    Mutator m{&e, &late};
    e.AddMethod(&m, &Mutator::AddsAnother);
    e.Fire(1);
    EXPECT_EQ(g_Log, "add ");
    g_Log.clear();
    // Without this removal the second firing would attach late once more.
    e.RemoveMethod(&m, &Mutator::AddsAnother);
    e.Fire(2);
    EXPECT_EQ(g_Log, "late2 ");
}

TEST_F(NuvEventTest, RemovedDuringFiringIsNotCalled) {
    NuvEvent<int> e;
    auto victim = std::make_unique<Listener>("v");
    Mutator m{&e, victim.get()};
    e.AddMethod(&m, &Mutator::RemovesOther);
    e.AddMethod(victim.get(), &Listener::OnInt);
    e.AddMethod(&m, &Mutator::RemovesItself);
    // The first handler takes the victim off before its turn, so "v1" never appears, and the third
    // then removes itself. One entry is left, and in the next firing its removal finds nothing but
    // still logs.
    e.Fire(1);
    EXPECT_EQ(g_Log, "remove self ");
    victim.reset();  // nothing refers to it any more
    g_Log.clear();
    e.Fire(2);
    EXPECT_EQ(g_Log, "remove ");
    EXPECT_EQ(e.GetCount(), 1u);
}

TEST_F(NuvEventTest, ClearDuringFiring) {
    NuvEvent<int> e;
    Listener after("after");
    Mutator m{&e};
    e.AddMethod(&m, &Mutator::Clears);
    e.AddMethod(&after, &Listener::OnInt);
    e.Fire(1);
    EXPECT_EQ(g_Log, "clear ");
    EXPECT_TRUE(e.IsEmpty());
    e.AddMethod(&after, &Listener::OnInt);  // still usable
    e.Fire(2);
    EXPECT_EQ(g_Log, "clear after2 ");

    // Clearing from a handler of another event.
    NuvEvent<int> other;
    Mutator clearer{&e};
    other.AddMethod(&clearer, &Mutator::Clears);
    // e holds one entry here and is not firing, so this covers a clear that comes from outside its
    // own pass.
    other.Fire(3);
    EXPECT_TRUE(e.IsEmpty());
    e.Fire(4);
    EXPECT_EQ(g_Log, "clear after2 clear ");
}

TEST_F(NuvEventTest, DestroyedInsideItsOwnHandler) {
    auto e = std::make_unique<NuvEvent<int>>();
    Listener after("after");
    Mutator m;
    m.owned = &e;
    e->AddMethod(&m, &Mutator::Destroys);
    e->AddMethod(&after, &Listener::OnInt);
    e->Fire(1);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(g_Log, "destroy ");
}

TEST_F(NuvEventTest, ReentrantFiringUsesAFreshSnapshot) {
    NuvEvent<int> e;
    Mutator m{&e};
    Listener tail("t");
    e.AddMethod(&m, &Mutator::FiresAgain);
    e.AddMethod(&tail, &Listener::OnInt);
    e.Fire(1);
    // The inner firing runs to its end, "again2 t2", before the outer one goes on to its own tail
    // call, "t1".
    EXPECT_EQ(g_Log, "again1 again2 t2 t1 ");
}

TEST_F(NuvEventTest, ManyDelegatesBeyondTheInlineSnapshot) {
    NuvEvent<int> e;
    for (int i = 0; i < 20; ++i) e.AddFunction(i % 2 ? &FreeA : &FreeB);
    e.Fire(0);
    // Each token, "fa0 " or "fb0 ", is four characters long, so twenty calls give 80.
    EXPECT_EQ(g_Log.size(), 20u * 4u);
    e.Clear();
    EXPECT_TRUE(e.IsEmpty());
}

}  // namespace
