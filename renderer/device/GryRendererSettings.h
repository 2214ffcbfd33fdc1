#pragma once
// Process-wide renderer settings, made on first use.

#include <cstdint>

struct GryRendererSettings {
    int32_t reserved0 = 2;
    // 0 selects the low-spec files of materials and models.
    int32_t qualityLevel = 2;
    // Set at initialisation from GL_OES_element_index_uint.
    uint8_t index32 = 1;
    int32_t reserved1 = 0;
    // Mask materials add "\n#define ALPHA_TEST" while set.
    uint8_t alphaTest = 1;

    static GryRendererSettings& Get() {
        static GryRendererSettings s_settings;
        return s_settings;
    }
};
