#pragma once
// Application-wide settings that the engine reads: framebuffer size, screen
// rectangles, names and build data, folder paths, frame intervals. One per
// process; the constructor publishes it and the destructor withdraws it.

#include <cstdint>

#include "NuvMath.h"
#include "NuvString.h"

class NuvApplicationParameters {
public:
    NuvApplicationParameters();
    ~NuvApplicationParameters();
    NuvApplicationParameters(const NuvApplicationParameters&) = delete;
    NuvApplicationParameters& operator=(const NuvApplicationParameters&) = default;

    // The process-wide parameters, or null.
    static NuvApplicationParameters* GetGlobal();

    const NuvString& GetBundlePath() const { return m_bundlePath; }
    const NuvString& GetPrivateDocumentsPath() const { return m_privateDocumentsPath; }
    const NuvString& GetCachesPath() const { return m_cachesPath; }

    int m_framebufferWidth = 640;  // pixels; written when the frame buffer is made
    int m_framebufferHeight = 480;
    int m_colourDepth = 16;
    float m_scaleFactor[2] = {1.0f, 1.0f};
    NuvRect<int> m_virtualScreen{0, 480, 0, 640};
    NuvRect<int> m_safeRect{0, 480, 0, 640};
    NuvString m_applicationName;
    NuvString m_shortCode;
    NuvString m_buildDate;
    NuvString m_buildTime;
    NuvString m_buildText;      // "yymmddhh", written by NuvCore::SetBuildInfo
    int64_t m_buildNumber = 0;  // yymmddhhmm as a number, written with the text
    NuvString m_logFilePath;
    int m_logFlags = 0;  // bit 0: log file
    int m_globalResourceSetSize = 1024;
    int m_textNodeValue = 1;
    NuvString m_bundlePath;  // each folder path ends in '/'
    NuvString m_privateDocumentsPath;
    NuvString m_cachesPath;
    int m_activeFrameInterval = 1;  // display frames per game frame while active
    int m_inactiveFrameInterval = 5;
    float m_contentScaleOverride = -1.0f;  // above -1 replaces the screen's scale
    bool m_singleTouch = false;
};
