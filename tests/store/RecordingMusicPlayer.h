// A music player that plays into a list instead of the audio layer: events
// exist unless their path contains "missing".
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "MusicPlayer.h"

namespace storetest {

class RecordingPlayer : public MusicPlayer {
public:
    std::vector<std::string> calls;
    int nextEvent = 1;

protected:
    QirSoundEvent StartEvent(const char* path) override {
        calls.push_back(std::string("start ") + path);
        if (std::strstr(path, "missing")) return nullptr;
        return reinterpret_cast<QirSoundEvent>(intptr_t(nextEvent++));
    }
    void StopEvent(QirSoundEvent event) override {
        calls.push_back("stop " + std::to_string(intptr_t(event)));
    }
    bool SetEventParameter(QirSoundEvent, const char* name, float value) override {
        calls.push_back(std::string("set ") + name + " " + std::to_string(int(value)));
        return true;
    }
};

}  // namespace storetest
