// Shared set-up for the resource tests: the global string pool, the resource
// factory, the global resource set, a log recorder and a test resource type
// that records its loads and unloads.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "NuvLog.h"
#include "NuvResourceFactory.h"
#include "NuvResourceSet.h"
#include "NuvStringPool.h"
#include "ZovLogCapture.h"

namespace restest {

// Collects every log text while alive.
using LogRecorder = zovtest::LogCapture;

// A resource whose loads and unloads are appended to a shared journal.
class JournalResource : public NuvResourceBase {
    NUV_RUNTIME_TYPE(JournalResource, NuvResourceBase)
public:
    JournalResource(const char* name, std::vector<std::string>* journal, bool allocateResult = true,
                    bool autoDelete = false)
        : NuvResourceBase(0, name, autoDelete), m_journal(journal), m_allocateResult(allocateResult) {}
    ~JournalResource() override {
        if (m_journal) m_journal->push_back(std::string("delete ") + GetName());
    }
    bool Allocate(int, int) override {
        if (m_journal) m_journal->push_back(std::string("load ") + GetName());
        return m_allocateResult;
    }
    void Deallocate() override {
        if (m_journal) m_journal->push_back(std::string("unload ") + GetName());
    }

private:
    std::vector<std::string>* m_journal;
    bool m_allocateResult;
};

// Global pool, resource factory and global set around every test.
class ResourceTest : public ::testing::Test {
protected:
    // Outlives the resources, which the global set deletes in TearDown.
    std::vector<std::string> journal;

    void SetUp() override {
        if (!NuvStringPool::GetGlobal()) NuvStringPool::CreateGlobal(1024, 0);
        NuvResourceFactory::Create(0);
        NuvResourceSet::CreateGlobal(0, 1024);
    }
    void TearDown() override {
        NuvResourceSet::DestroyGlobal();
        NuvResourceFactory::Destroy();
    }
};

}  // namespace restest
