// Keeps every log text written while it lives.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "NuvLog.h"

namespace zovtest {

// Switches the log on (ZOV_LOG=1) for its lifetime and records each message
// text; ZOV_LOG gets its earlier value back afterwards.
class LogCapture : public NuvLogListener {
public:
    LogCapture() {
        if (const char* before = std::getenv("ZOV_LOG")) m_savedSetting = before;
        setenv("ZOV_LOG", "1", 1);
        NuvLogInitFromEnvironment();
        NuvLogAddListener(this);
    }
    ~LogCapture() override {
        NuvLogRemoveListener(this);
        NuvLogShutdown();
        if (m_savedSetting)
            setenv("ZOV_LOG", m_savedSetting->c_str(), 1);
        else
            unsetenv("ZOV_LOG");
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void Receive(const char*, const char*, const char* text, const NuvTime&) override {
        texts.push_back(text);
    }

    // Whether some text holds part.
    bool Contains(const std::string& part) const {
        for (const std::string& t : texts)
            if (t.find(part) != std::string::npos) return true;
        return false;
    }
    // How many texts are exactly text.
    int Count(const std::string& text) const {
        int n = 0;
        for (const std::string& t : texts) n += t == text ? 1 : 0;
        return n;
    }
    bool Has(const std::string& text) const { return Count(text) > 0; }

    std::vector<std::string> texts;

private:
    std::optional<std::string> m_savedSetting;
};

}  // namespace zovtest
