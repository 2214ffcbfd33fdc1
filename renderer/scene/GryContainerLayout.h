#pragma once
// Byte layout of model container payloads ("GRY_B_V0.01"). All references
// are self-relative 32-bit offsets inside the payload (GryRelative.h).
//
// Arrays of records hold relative pointers (4 bytes an element) to records
// elsewhere in the payload, except where a layout says inline.

#include <cstddef>
#include <cstdint>

namespace GryContainerLayout {

constexpr uint32_t kHeaderVersion = 12;
constexpr const char kFormatTag[12] = "GRY_B_V0.01";
constexpr uint32_t kHeaderSize = 40;

// File header (40 bytes).
struct Header {
    uint32_t version;
    char tag[12];
    uint32_t headerSize;
    uint32_t reserved0;
    uint32_t payloadSize;
    uint32_t patchTableOffset;
    uint32_t payloadOffset;
    uint32_t reserved1;
};
static_assert(sizeof(Header) == 40);

// Root (184 bytes): every field a relative array except kUnused72.
namespace Root {
constexpr size_t kNodes = 0, kAnimatables = 12, kAnimatableIds = 24, kParts = 36, kMaterials = 48,
                 kParticleSystems = 60, kUnused72 = 72, kMeshes = 76, kSamplers = 88, kTextures = 100,
                 kCameras = 112, kMorphs = 124, kEmitters = 136, kMeshBuffers = 148, kExtraA = 160,
                 kExtraB = 172, kSize = 184;
}
// Animatables are reached through a pointer array; the ids are inline.
constexpr size_t kAnimatableSize = 88;
constexpr size_t kAnimatableIdSize = 8;

// Animatable record: type, name, flags byte, index count, component mask,
// relative pointer to signed 16-bit indices, 16 rest floats.
namespace Animatable {
constexpr size_t kType = 0, kName = 4, kFlags = 16, kIndexCount = 17, kComponentMask = 18, kIndexList = 20,
                 kValue = 24, kSize = 88;
}

namespace Node {
constexpr size_t kName = 4, kIndex = 16, kRestMatrix = 28, kOffsetMatrix = 32, kParent = 40, kChildren = 44,
                 kSize = 56;
}
namespace Part {
constexpr size_t kName = 0, kMesh = 12, kLayer = 16, kNodeIndexList = 20, kEnabled = 32, kNodeIndex = 34,
                 kWorldMatrix = 36, kExtraRecords = 40, kMaterial = 52, kSkip = 56, kSize = 60;
// Per-part extra records are inline, 12 bytes each.
constexpr size_t kExtraRecordSize = 12;
}  // namespace Part
namespace Mesh {
constexpr size_t kName = 0, kSphere = 12, kBoxMin = 28, kBoxMax = 40, kPrimitiveType = 52,
                 kPrimitiveCount = 56, kStreamMask = 60, kFlags = 64, kStreams = 68, kIndexStream = 80,
                 kHeap = 84, kSize = 88;
}
namespace Stream {
constexpr size_t kSemantic = 0, kTypeRow = 4, kTypeId = 8, kCount = 12, kStride = 16, kSemanticIndex = 24,
                 kOffset = 28, kScale = 32, kBias = 44, kBuffer = 56, kSize = 68;
}
namespace MeshBuffer {
constexpr size_t kVertexData = 4, kIndexData = 8, kVertexSize = 12, kIndexSize = 16, kUsage = 20, kSize = 24;
}
// Serialized parameter list (20 bytes): inline 32-byte entries, the value
// block the entries' offsets index, the combined key.
namespace ParameterList {
constexpr size_t kEntries = 0, kValues = 12, kCombinedKey = 16, kSize = 20, kEntrySize = 32;
}
// Morph record: name, blend mode (1 normalised), base meshes, target meshes
// (grouped by target), inline initial weights.
namespace Morph {
constexpr size_t kName = 0, kBlendMode = 12, kBases = 16, kTargets = 28, kWeights = 40, kSize = 52;
}
constexpr size_t kSamplerSize = 108;
constexpr size_t kTextureReferenceSize = 12;
// Particle-system record: the system's name and the part whose mesh layout
// and material it uses, its counts, flags and floats, then five curves as
// relative arrays of inline keys ({time, value}, {time, r, g, b} and frames
// {time, u0, v0, u1, v1}).
namespace ParticleSystem {
constexpr size_t kName = 0, kPart = 12, kLayer = 16, kCountA = 20, kCountB = 24, kRotationSignMode = 28,
                 kFollowsEmitter = 32, kStretched = 35, kAlphaScale = 40, kFurther = 44, kSizeScale = 48,
                 kSizeVariance = 52, kBaseRotation = 56, kRotationVariance = 60, kLifetime = 64,
                 kLifetimeVariance = 68, kSpeed = 72, kSpeedVariance = 76, kDepthOffset = 80,
                 kStretchLength = 84, kStretchVelocity = 88, kFrameMode = 92, kPivot = 96,
                 kAcceleration = 104, kDamping = 116, kAlphaCurve = 128, kSizeCurve = 140,
                 kRotationCurve = 152, kColourCurve = 164, kFrames = 176, kSize = 188;
constexpr size_t kScalarKeySize = 8, kColourKeySize = 16, kFrameSize = 20;
}  // namespace ParticleSystem
// Emitter record: name, the system's name text, type (0 point, 3 box),
// per-cycle count, flags, times, rate, inherited velocity, direction angles
// (radians), box extents and the node it follows.
namespace Emitter {
constexpr size_t kName = 0, kSystemName = 16, kType = 24, kPerCycle = 28, kSurface = 32, kLooping = 33,
                 kStartDelay = 36, kDuration = 40, kRate = 44, kInheritFactor = 48, kInheritVariance = 52,
                 kAngles = 56, kBox = 72, kNode = 84, kSize = 88;
}

// Camera record (element of the cameras array): the node whose rest matrix
// places it, the vertical field of view in degrees, the clip distances and
// two matrices the renderer does not read.
namespace Camera {
constexpr size_t kNode = 12, kFieldOfView = 28, kNear = 36, kFar = 40, kFirstMatrix = 60, kSecondMatrix = 124,
                 kSize = 188;
}

}  // namespace GryContainerLayout
