#pragma once
// The game's application parameters: the engine's fields plus version,
// folders, device language, screen metrics and the device information sent
// with sessions.

#include "NuvApplicationParameters.h"
#include "NuvNamedValueList.h"
#include "NuvObject.h"

class NuvTypeRegistry;

class QirApplicationParameters : public NuvObject, public NuvApplicationParameters {
    NUV_RUNTIME_TYPE(QirApplicationParameters, NuvObject)
public:
    // Sets the defaults, the device language and the documents folder (created
    // with its parents when missing).
    QirApplicationParameters();
    ~QirApplicationParameters() override;

    // Fills the session parameters with the device information.
    void FillDeviceInfo();
    // Aspect ratio from the framebuffer; scales 1, offsets 0.
    void ResetScreenMetrics();
    // The bundle's short version text ("major.minor"), fixed at build time.
    static const char* GetShortVersion();

    // "QirApplicationParameters" with "version", "language", "session_parameters".
    static void RegisterClass(NuvTypeRegistry* registry);

    int m_version = 0;
    NuvString m_bundleFolder;
    NuvString m_documentsPath;  // "fs:<folder>/"
    NuvString m_language;
    float m_uiScaleX = 1.0f;
    float m_uiScaleY = 1.0f;
    float m_pixelOffsetX = 0.0f;
    float m_pixelOffsetY = 0.0f;
    float m_referenceFactorX = 1.0f;
    float m_referenceFactorY = 1.0f;
    float m_aspectRatio = 1.0f;
    NuvNamedValueList m_sessionParameters;
};
