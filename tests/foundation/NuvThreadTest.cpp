/*
 * Exercises the thread, semaphore and mutex wrappers with real threads. A thread needs Create
 * before Start, may be started again once finished, and is joined by its destructor. Where timing
 * matters, semaphores fix the order of events, so no test relies on sleeping. Counters shared with
 * the threads show how often an entry function ran and whether updates were lost.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "NuvMutex.h"
#include "NuvSemaphore.h"
#include "NuvThread.h"

namespace {

// Holds a thread at a known point. Both semaphores begin at 0, so an entry function blocks until
// the test signals release, and the test blocks until the thread has signalled started.
struct Gate {
    NuvSemaphore started;
    NuvSemaphore release;
    std::atomic<int> runs{0};
    Gate() {
        NuvSemaphore::Create(started, 0);
        NuvSemaphore::Create(release, 0);
    }
};

// Signals that it runs, then waits until the test lets it finish.
void GatedEntry(void* argument) {
    Gate* gate = static_cast<Gate*>(argument);
    // Counted before the signal, so a test woken by started already sees this run.
    gate->runs.fetch_add(1);
    NuvSemaphore::Signal(gate->started);
    NuvSemaphore::Wait(gate->release);
}

void CountingEntry(void* argument) {
    static_cast<std::atomic<int>*>(argument)->fetch_add(1);
}

TEST(NuvThreadTest, StartRunJoinAndRestart) {
    std::atomic<int> count{0};
    NuvThread t;
    EXPECT_FALSE(NuvThread::Start(t, &CountingEntry, &count));  // no record yet
    NuvThread::Create(t);
    EXPECT_EQ(NuvThread::GetState(t), NUVTHREAD_NOT_STARTED);
    NuvThread::Join(t);  // never started: returns at once
    ASSERT_TRUE(NuvThread::Start(t, &CountingEntry, &count));
    NuvThread::Join(t);
    EXPECT_EQ(NuvThread::GetState(t), NUVTHREAD_FINISHED);
    EXPECT_EQ(count.load(), 1);
    NuvThread::Join(t);  // joined already: returns at once

    ASSERT_TRUE(NuvThread::Start(t, &CountingEntry, &count));  // a finished thread restarts
    NuvThread::Join(t);
    EXPECT_EQ(count.load(), 2);
    NuvThread::Destroy(t);
    EXPECT_FALSE(t.IsCreated());
}

TEST(NuvThreadTest, SecondStartCreatesNoSecondThread) {
    Gate gate;
    NuvThread t;
    NuvThread::Create(t);
    ASSERT_TRUE(NuvThread::Start(t, &GatedEntry, &gate));
    // Immediately, before the new thread has necessarily begun running.
    EXPECT_TRUE(NuvThread::Start(t, &GatedEntry, &gate));
    // Uses up the one start signal. The thread is now held at release, so its state cannot move to
    // finished during the checks below.
    NuvSemaphore::Wait(gate.started);
    EXPECT_EQ(NuvThread::GetState(t), NUVTHREAD_RUNNING);
    EXPECT_TRUE(NuvThread::Start(t, &GatedEntry, &gate));
    NuvSemaphore::Signal(gate.release);
    NuvSemaphore::Signal(gate.release);  // would free a second thread, if any
    NuvThread::Join(t);
    EXPECT_EQ(gate.runs.load(), 1);
    // A second thread would have signalled started again, and that signal would still be waiting
    // here.
    EXPECT_FALSE(NuvSemaphore::TryWait(gate.started));
}

TEST(NuvThreadTest, DestroyJoinsAStartedThread) {
    std::atomic<int> count{0};
    {
        NuvThread t;
        NuvThread::Create(t);
        ASSERT_TRUE(NuvThread::Start(t, &CountingEntry, &count));
    }  // destructor joins before freeing the record
    // The value is certain to be 1 only because leaving the block waited for the thread.
    EXPECT_EQ(count.load(), 1);
}

TEST(NuvThreadTest, RejectedPriorityDoesNotFailStart) {
    std::atomic<int> count{0};
    NuvThread t;
    NuvThread::Create(t);
    NuvThread::SetPriority(t, 99);  // not allowed under the default policy
    // The requested priority is remembered as given, even though the platform refuses it.
    EXPECT_EQ(NuvThread::GetPriority(t), 99);
    NuvThread::SetStackSize(t, 1);  // raised to the platform minimum
    ASSERT_TRUE(NuvThread::Start(t, &CountingEntry, &count));
    NuvThread::Join(t);
    EXPECT_EQ(count.load(), 1);
    EXPECT_TRUE(pthread_equal(NuvThreadGetCurrent(), pthread_self()));
}

TEST(NuvSemaphoreTest, TryWaitAtZeroThenAfterOneSignal) {
    NuvSemaphore s;
    EXPECT_FALSE(NuvSemaphore::TryWait(s));  // not created
    NuvSemaphore::Create(s, 0);
    EXPECT_FALSE(NuvSemaphore::TryWait(s));
    NuvSemaphore::Signal(s);
    EXPECT_TRUE(NuvSemaphore::TryWait(s));
    EXPECT_FALSE(NuvSemaphore::TryWait(s));

    NuvSemaphore two;
    NuvSemaphore::Create(two, 2);
    // Wait returns 0 on success. The initial count of 2 covers this call and the next; the third
    // attempt finds nothing left.
    EXPECT_EQ(NuvSemaphore::Wait(two), 0);
    EXPECT_TRUE(NuvSemaphore::TryWait(two));
    EXPECT_FALSE(NuvSemaphore::TryWait(two));
    NuvSemaphore::Destroy(two);
    EXPECT_FALSE(two.IsCreated());
}

// A plain int guarded by a recursive mutex. It is not atomic, so any gap in the locking can show
// up as lost increments.
struct Shared {
    NuvMutex mutex;
    int value = 0;
    void AddTwiceLocked() {
        mutex.Lock();
        mutex.Lock();  // recursive
        ++value;
        // The outer lock must still be held after this, because the second increment relies on it.
        mutex.Unlock();
        ++value;
        mutex.Unlock();
    }
};

void Hammer(void* argument) {
    Shared* shared = static_cast<Shared*>(argument);
    for (int i = 0; i < 2000; ++i) shared->AddTwiceLocked();
}

TEST(NuvMutexTest, RecursiveAndExclusive) {
    // Declared before the threads and so destroyed after them; their destructors join, which keeps
    // the mutex alive for as long as they use it.
    Shared shared;
    NuvThread a, b;
    NuvThread::Create(a);
    NuvThread::Create(b);
    ASSERT_TRUE(NuvThread::Start(a, &Hammer, &shared));
    ASSERT_TRUE(NuvThread::Start(b, &Hammer, &shared));
    // The test's own thread competes as well, hence three times 2000 rounds of two increments,
    // 12000 in all.
    Hammer(&shared);
    NuvThread::Join(a);
    NuvThread::Join(b);
    EXPECT_EQ(shared.value, 3 * 2000 * 2);
    EXPECT_EQ(shared.mutex.Lock(), 0);
    EXPECT_EQ(shared.mutex.Unlock(), 0);
}

}  // namespace
