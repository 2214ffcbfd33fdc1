#include "NuvSemaphore.h"

#include <cerrno>

NuvSemaphore::~NuvSemaphore() {
    Destroy(*this);
}

int NuvSemaphore::Create(NuvSemaphore& semaphore, unsigned int initialCount) {
    if (semaphore.m_Created) Destroy(semaphore);
    int rc = sem_init(&semaphore.m_Sem, 0, initialCount);
    semaphore.m_Created = (rc == 0);
    return rc == 0 ? 0 : errno;
}

int NuvSemaphore::Destroy(NuvSemaphore& semaphore) {
    if (!semaphore.m_Created) return 0;
    semaphore.m_Created = false;
    return sem_destroy(&semaphore.m_Sem) == 0 ? 0 : errno;
}

int NuvSemaphore::Signal(NuvSemaphore& semaphore) {
    if (!semaphore.m_Created) return EINVAL;
    return sem_post(&semaphore.m_Sem) == 0 ? 0 : errno;
}

int NuvSemaphore::Wait(NuvSemaphore& semaphore) {
    if (!semaphore.m_Created) return EINVAL;
    for (;;) {
        if (sem_wait(&semaphore.m_Sem) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

bool NuvSemaphore::TryWait(NuvSemaphore& semaphore) {
    if (!semaphore.m_Created) return false;
    for (;;) {
        if (sem_trywait(&semaphore.m_Sem) == 0) return true;
        if (errno != EINTR) return false;
    }
}
