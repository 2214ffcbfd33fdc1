#pragma once
// The renderer's value data types: 62 rows by id (0..61) giving the element
// layout of every shader parameter, vertex stream and stored parameter.
//
//     const GryDataType* t = GryDataType::Get(3);   // "float4", 16 bytes
//
// Ids are what files store; in memory values refer to their row by pointer.

#include <cstdint>

struct GryDataType {
    const char* name;
    uint8_t baseId;
    uint8_t id;
    uint16_t componentBytes;
    uint16_t componentCount;
    uint8_t rows;
    uint8_t columns;
    uint8_t normalized;

    uint32_t GetElementSize() const { return uint32_t(componentBytes) * componentCount; }

    static constexpr int kCount = 62;
    static constexpr uint8_t kFloat4 = 3;
    static constexpr uint8_t kFloat4x4 = 7;
    // Values of this type are pointers (8 bytes in memory).
    static constexpr uint8_t kPointer = 60;
    static constexpr uint8_t kNone = 61;

    // The row of id, or null for an id outside the table.
    static const GryDataType* Get(int32_t id);
};

// Shader parameter semantics; the names are those of the shader uniforms.
enum GryParameterSemantic : int32_t {
    GRY_SEMANTIC_NONE = 0,
    GRY_SEMANTIC_WORLD = 1,
    GRY_SEMANTIC_VIEW = 2,
    GRY_SEMANTIC_PROJECTION = 3,
    GRY_SEMANTIC_VIEW_PROJECTION = 4,
    GRY_SEMANTIC_WORLD_VIEW = 5,
    GRY_SEMANTIC_WORLD_VIEW_PROJECTION = 6,
    GRY_SEMANTIC_LIGHT_DIR_WS = 7,
    GRY_SEMANTIC_LIGHT_POS_WS = 8,
    GRY_SEMANTIC_AMBIENT_LIGHT_COLOUR = 9,
    GRY_SEMANTIC_LIGHT_COLOUR = 10,
    GRY_SEMANTIC_POINT_LIGHT_POS_WS = 11,
    GRY_SEMANTIC_POINT_LIGHT_COLOUR = 12,
    GRY_SEMANTIC_POINT_LIGHT_PARAMETERS = 13,
    GRY_SEMANTIC_EYE_POS_WS = 14,
    GRY_SEMANTIC_BONE_COUNT = 15,
    GRY_SEMANTIC_BONE_MATRICES = 16,
    GRY_SEMANTIC_QUANTIZATION_SCALE = 17,
    GRY_SEMANTIC_QUANTIZATION_BIAS = 18,
    GRY_SEMANTIC_FOG_PARAMS = 19,
    GRY_SEMANTIC_FOG_COLOUR = 20,
    GRY_SEMANTIC_SAMPLER_2D = 22,
    GRY_SEMANTIC_SAMPLER_CUBE = 24,
    GRY_SEMANTIC_BASE_MAP_TRANSFORM = 26,
};

inline bool GryIsSamplerSemantic(int32_t semantic) {
    return semantic >= 22 && semantic <= 24;
}

enum GryParameterFrequency : int32_t {
    GRY_FREQUENCY_MATERIAL = 0,
    GRY_FREQUENCY_VIEW = 1,
    GRY_FREQUENCY_OBJECT = 2,
};
