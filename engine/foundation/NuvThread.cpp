/*
 * Runs a function on a pthread through a heap record that the handle owns and the new thread also
 * uses. Start claims the record by its atomic state, creates the thread and applies the stored
 * name and priority; the thread body marks it finished. Joinable, name and priority are plain
 * fields, so one controlling thread at a time should work on a handle. Settings survive a restart
 * but not Create, which makes a new record.
 */
#include "NuvThread.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <sched.h>

struct NuvThreadRecord {
    NuvThreadFunction m_Entry = nullptr;
    void* m_Argument = nullptr;
    std::atomic<int32_t> m_State{NUVTHREAD_NOT_STARTED};
    pthread_t m_Thread{};
    int m_Priority = 0;
    // Platform thread created and not yet joined.
    bool m_Joinable = false;
    size_t m_StackSize = NuvThread::kDefaultStackSize;
    // The platform keeps at most 15 characters of a thread name.
    char m_Name[16] = {};
};

namespace {

void* ThreadBody(void* context) {
    NuvThreadRecord* record = static_cast<NuvThreadRecord*>(context);
    record->m_State.store(NUVTHREAD_RUNNING);
    record->m_Entry(record->m_Argument);
    // Last use of the record by this thread; a restart may claim it from here on, but joins this
    // thread before creating the next.
    record->m_State.store(NUVTHREAD_FINISHED);
    return nullptr;
}

// Applies a priority under the thread's current policy; the scheduler may
// refuse, in which case the thread keeps what it has.
void ApplyPriority(pthread_t thread, int priority) {
    // The policy is read first because pthread_setschedparam sets policy and priority together.
    int policy = SCHED_OTHER;
    sched_param param{};
    if (pthread_getschedparam(thread, &policy, &param) != 0) return;
    if (param.sched_priority == priority) return;
    param.sched_priority = priority;
    pthread_setschedparam(thread, policy, &param);
}

}  // namespace

NuvThread::~NuvThread() {
    Destroy(*this);
}

void NuvThread::Create(NuvThread& thread) {
    Destroy(thread);
    thread.m_Record = new NuvThreadRecord();
}

void NuvThread::Destroy(NuvThread& thread) {
    if (!thread.m_Record) return;
    // The join must come before the delete, since the thread body still writes its state into the
    // record.
    Join(thread);
    delete thread.m_Record;
    thread.m_Record = nullptr;
}

bool NuvThread::Start(NuvThread& thread, NuvThreadFunction entry, void* argument) {
    NuvThreadRecord* record = thread.m_Record;
    if (!record || !entry) return false;
    // Claim the record before the platform thread exists, so that a second
    // start made before the new thread runs does not create another one.
    int32_t state = record->m_State.load();
    // The weak exchange can fail without cause; each failure reloads state, so the running check
    // is repeated. On success state keeps the previous value for the failure path below.
    do {
        if (state == NUVTHREAD_RUNNING) return true;
    } while (!record->m_State.compare_exchange_weak(state, NUVTHREAD_RUNNING));

    // A finished thread that was not joined yet is reaped before it restarts.
    if (record->m_Joinable) {
        pthread_join(record->m_Thread, nullptr);
        record->m_Joinable = false;
    }

    record->m_Entry = entry;
    record->m_Argument = argument;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    size_t stack = record->m_StackSize;
    // pthread_attr_setstacksize rejects sizes below the minimum, which would leave the default
    // size in force.
    if (stack < size_t(PTHREAD_STACK_MIN)) stack = size_t(PTHREAD_STACK_MIN);
    pthread_attr_setstacksize(&attr, stack);
    int rc = pthread_create(&record->m_Thread, &attr, &ThreadBody, record);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // Undoes the claim: the state goes back to not started or finished, so Start can be tried
        // again.
        record->m_State.store(state);
        return false;
    }
    record->m_Joinable = true;
    // The thread may already be running here, so its first moments can pass without this name and
    // priority.
    if (record->m_Name[0]) pthread_setname_np(record->m_Thread, record->m_Name);
    if (record->m_Priority != 0) ApplyPriority(record->m_Thread, record->m_Priority);
    return true;
}

void NuvThread::Join(NuvThread& thread) {
    NuvThreadRecord* record = thread.m_Record;
    if (!record || !record->m_Joinable) return;
    pthread_join(record->m_Thread, nullptr);
    record->m_Joinable = false;
}

void NuvThread::SetPriority(NuvThread& thread, int priority) {
    NuvThreadRecord* record = thread.m_Record;
    if (!record) return;
    // A finished but unjoined thread still has a valid handle, so joinable is the right test, not
    // running.
    if (record->m_Joinable) ApplyPriority(record->m_Thread, priority);
    record->m_Priority = priority;
}

void NuvThread::SetStackSize(NuvThread& thread, size_t bytes) {
    if (thread.m_Record) thread.m_Record->m_StackSize = bytes;
}

void NuvThread::SetName(NuvThread& thread, const char* name) {
    NuvThreadRecord* record = thread.m_Record;
    if (!record) return;
    size_t n = 0;
    // Stops at 15 characters to leave room for the terminator; a null name stores an empty one,
    // which Start skips.
    for (; name && name[n] && n + 1 < sizeof(record->m_Name); ++n) record->m_Name[n] = name[n];
    record->m_Name[n] = '\0';
}

int32_t NuvThread::GetState(const NuvThread& thread) {
    return thread.m_Record ? thread.m_Record->m_State.load() : int32_t(NUVTHREAD_NOT_STARTED);
}

int NuvThread::GetPriority(const NuvThread& thread) {
    return thread.m_Record ? thread.m_Record->m_Priority : 0;
}

pthread_t NuvThreadGetCurrent() {
    return pthread_self();
}

void NuvSleepMilliseconds(unsigned int milliseconds) {
    timespec request;
    // 1500 ms becomes 1 s and 500,000,000 ns; the modulo keeps tv_nsec below the one second that
    // nanosleep requires.
    request.tv_sec = time_t(milliseconds / 1000);
    request.tv_nsec = long(milliseconds % 1000) * 1000000L;
    timespec remaining;
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
}
