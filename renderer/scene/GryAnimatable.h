#pragma once
// A live animatable: one animated property of a model instance (a node
// transform element, a node's visibility, a material animation or morph
// weights), copied from the container's 88-byte record into an ordinary
// struct that animation streams write into.
//
//     GryAnimatable& a = instance.GetAnimatable(3);
//     if (a.type == GryAnimatable::kTranslate) a.value[0] = 2.0f;
//
// Angles are degrees. For the node types (kTranslate .. kVisibility) the
// first entry of the index list is the node index.

#include <cstdint>

struct GryAnimatable {
    enum Type : uint32_t {
        kTranslate = 0,
        kRotateAxis = 1,    // axis x, y, z; angle
        kRotateAngles = 2,  // a, b, c: about x by c, then y by b, then z by a
        kRotatePivot = 3,   // a, b, c; pivot x, y, z
        kScale = 4,         // x, y, z
        kScalePivot = 5,    // scale x, y, z; pivot x, y, z
        kMatrix = 6,        // 16 floats, row-major
        kVisibility = 7,    // below 0.5 hides the node
        kMaterial = 8,
        kMorphWeights = 9,
    };
    // Flags byte bits set while a frame is evaluated.
    static constexpr uint8_t kFlagConstant = 2;
    static constexpr uint8_t kFlagWritten = 4;

    uint32_t type = 0;
    uint32_t nameHash = 0;
    const char* name = nullptr;  // the container's text, not owned
    uint8_t flags = 0;
    uint8_t indexCount = 0;
    uint16_t componentMask = 0;
    const int16_t* indices = nullptr;  // not owned
    float value[16] = {};

    // The node this animatable moves, or -1 when it names none.
    int Node() const { return type <= kVisibility && indexCount && indices ? indices[0] : -1; }
};
