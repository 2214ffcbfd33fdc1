#pragma once
// Keeps shared resource references alive for as long as the game wants them:
// two lists, emptied together by Clear (the main flow node does so when it
// exits, right after letting go of its preloaded models). The application
// makes its one holder during post-initialisation
// (QirApplication::m_sharedResourceHolder) and deletes it at shutdown.

#include <memory>
#include <vector>

class SharedResourceHolder {
public:
    typedef std::shared_ptr<void> Reference;

    SharedResourceHolder() = default;
    SharedResourceHolder(const SharedResourceHolder&) = delete;
    SharedResourceHolder& operator=(const SharedResourceHolder&) = delete;

    // The first list and then the second: each reference lets go of its
    // share in list order, and the list is emptied (its capacity kept).
    void Clear();

    std::vector<Reference>& GetFirstList() { return m_first; }
    std::vector<Reference>& GetSecondList() { return m_second; }

private:
    std::vector<Reference> m_first;
    std::vector<Reference> m_second;
};
