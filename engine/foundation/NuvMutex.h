#pragma once
// Recursive mutex: the owning thread may lock it again and must unlock it as
// often as it locked it.

#include <pthread.h>

class NuvMutex {
public:
    NuvMutex();
    ~NuvMutex();
    NuvMutex(const NuvMutex&) = delete;
    NuvMutex& operator=(const NuvMutex&) = delete;

    // Both return the platform's result code (0 on success).
    int Lock();
    int Unlock();

private:
    pthread_mutex_t m_Mutex;
};

// Locks a mutex for the lifetime of the guard.
class NuvMutexLock {
public:
    explicit NuvMutexLock(NuvMutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
    ~NuvMutexLock() { m_Mutex.Unlock(); }
    NuvMutexLock(const NuvMutexLock&) = delete;
    NuvMutexLock& operator=(const NuvMutexLock&) = delete;

private:
    NuvMutex& m_Mutex;
};
