/*
 * Wraps a pthread mutex created with the recursive attribute, so a thread already holding it can
 * lock again instead of deadlocking.
 */
#include "NuvMutex.h"

NuvMutex::NuvMutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_Mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

NuvMutex::~NuvMutex() {
    pthread_mutex_destroy(&m_Mutex);
}

int NuvMutex::Lock() {
    return pthread_mutex_lock(&m_Mutex);
}

int NuvMutex::Unlock() {
    return pthread_mutex_unlock(&m_Mutex);
}
