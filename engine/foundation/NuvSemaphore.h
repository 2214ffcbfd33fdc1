#pragma once
// Counting semaphore carrying work between a producer and a worker thread
// (signal after queueing, wait before taking).
//
//     NuvSemaphore sem;
//     NuvSemaphore::Create(sem, 0);
//     ... NuvSemaphore::Signal(sem); ... NuvSemaphore::Wait(sem); ...
//     NuvSemaphore::Destroy(sem);

#include <semaphore.h>

class NuvSemaphore {
public:
    NuvSemaphore() = default;
    ~NuvSemaphore();  // destroys the semaphore if Destroy was not called
    NuvSemaphore(const NuvSemaphore&) = delete;
    NuvSemaphore& operator=(const NuvSemaphore&) = delete;

    // Creates the semaphore with the initial count; returns the platform code.
    static int Create(NuvSemaphore& semaphore, unsigned int initialCount);
    static int Destroy(NuvSemaphore& semaphore);
    // Wakes one waiter or raises the count by one.
    static int Signal(NuvSemaphore& semaphore);
    // Blocks until the count can be taken (interrupted waits are resumed).
    static int Wait(NuvSemaphore& semaphore);
    // Takes the count if it is available at once; returns whether it did.
    static bool TryWait(NuvSemaphore& semaphore);

    bool IsCreated() const { return m_Created; }

private:
    sem_t m_Sem{};
    bool m_Created = false;
};
