#pragma once
// Worker threads.
//
//     NuvThread worker;
//     NuvThread::Create(worker);
//     NuvThread::SetName(worker, "Loader");    // optional
//     NuvThread::Start(worker, &Entry, arg);   // Entry(void* arg)
//     ...
//     NuvThread::Join(worker);
//     NuvThread::Destroy(worker);
//
// Start marks the thread running before the platform thread exists, so a
// second Start while it runs creates nothing. A finished thread may be started
// again. Destroying a started thread that was not joined joins it first.

#include <pthread.h>
#include <atomic>
#include <cstddef>
#include <cstdint>

typedef void (*NuvThreadFunction)(void* argument);

enum NuvThreadState : int32_t {
    NUVTHREAD_NOT_STARTED = 0,
    NUVTHREAD_RUNNING = 1,
    NUVTHREAD_FINISHED = 2,
};

struct NuvThreadRecord;

class NuvThread {
public:
    static const size_t kDefaultStackSize = 65536;

    NuvThread() = default;
    ~NuvThread();  // Destroy
    NuvThread(const NuvThread&) = delete;
    NuvThread& operator=(const NuvThread&) = delete;

    // Allocates a zero-filled record and stores it in the handle (an existing
    // record is destroyed first).
    static void Create(NuvThread& thread);
    // Joins a started, unjoined thread, then frees the record.
    static void Destroy(NuvThread& thread);
    // Starts the thread running entry(argument). Returns true without doing
    // anything when it is already running; otherwise whether the platform
    // created the thread. A priority the scheduler rejects leaves its default.
    static bool Start(NuvThread& thread, NuvThreadFunction entry, void* argument);
    // Waits for the thread to end; returns at once when it was never started
    // or is already joined.
    static void Join(NuvThread& thread);
    // Applies the priority to a started thread under its current policy and
    // stores it for later starts in any case.
    static void SetPriority(NuvThread& thread, int priority);
    // Stack size of threads started afterwards (default 64 KiB); values below
    // the platform's minimum are raised to it.
    static void SetStackSize(NuvThread& thread, size_t bytes);
    // Name given to the platform thread at each later start (debuggers,
    // top -H); the platform keeps its first 15 characters.
    static void SetName(NuvThread& thread, const char* name);

    // NUVTHREAD_NOT_STARTED, NUVTHREAD_RUNNING or NUVTHREAD_FINISHED.
    static int32_t GetState(const NuvThread& thread);
    static int GetPriority(const NuvThread& thread);

    bool IsCreated() const { return m_Record != nullptr; }

private:
    NuvThreadRecord* m_Record = nullptr;
};

// The calling thread's platform handle.
pthread_t NuvThreadGetCurrent();

// Sleeps ms / 1000 seconds plus (ms mod 1000) milliseconds; interrupted sleeps
// are resumed for the remaining time.
void NuvSleepMilliseconds(unsigned int milliseconds);
