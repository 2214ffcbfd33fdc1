#pragma once
// Keeps shared references alive for as long as the application wants them:
// two lists, emptied together by Clear (the main flow node does so when it
// exits). Made by the application once and kept for the process.

#include <memory>
#include <vector>

class SharedResourceHolder {
public:
    typedef std::shared_ptr<void> Reference;

    SharedResourceHolder() = default;
    SharedResourceHolder(const SharedResourceHolder&) = delete;
    SharedResourceHolder& operator=(const SharedResourceHolder&) = delete;

    // The application's holder.
    static SharedResourceHolder& GetApplicationHolder();

    // The first list and then the second: each reference lets go of its
    // share in list order, and the list is emptied (its capacity kept).
    void Clear();

    std::vector<Reference>& GetFirstList() { return m_first; }
    std::vector<Reference>& GetSecondList() { return m_second; }

private:
    std::vector<Reference> m_first;
    std::vector<Reference> m_second;
};
