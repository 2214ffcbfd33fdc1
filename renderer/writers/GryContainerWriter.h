#pragma once
// Writes model containers ("GRY_B_V0.01") for asset tools and tests: nodes
// (a skeleton when they carry offset matrices), meshes with their vertex and
// index data, materials naming shader files, parts that join a mesh, a
// material and a node, the animatables that animation channels drive,
// morphs over meshes, and particle systems with the emitters that feed them.
//
//     GryContainerWriter w;
//     int root = w.AddNode("root", -1, identity);
//     int mesh = w.AddMesh(quadMesh);
//     int material = w.AddMaterial(crateMaterial);
//     w.AddPart("crate", mesh, material, root);
//     GryPVRFormat-style: w.WriteFile("crate.gry");

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "GryRenderStates.h"

class GryBlockWriter;

class GryContainerWriter {
public:
    struct StreamDesc {
        uint32_t semantic = 0;
        uint32_t typeId = 2;  // float3
        uint32_t semanticIndex = 0;
        uint32_t offset = 0;  // byte offset of element 0 in the vertex data
        uint32_t stride = 12;
    };
    struct MeshDesc {
        std::string name;
        uint32_t primitiveType = 6;
        uint32_t primitiveCount = 0;
        uint32_t vertexCount = 0;
        std::vector<StreamDesc> streams;
        std::vector<uint8_t> vertexData;
        // Index stream of 16-bit indices when not empty.
        std::vector<uint16_t> indices;
        uint32_t usage = 1;
        float sphere[4] = {0, 0, 0, 1};
    };
    struct ParameterDesc {
        std::string name;
        uint32_t typeId = 3;  // float4
        std::vector<uint8_t> value;
        // Sampler parameters name the texture instead of holding a value.
        bool sampler = false;
        std::string texture;
        int32_t states[6] = {2, 2, 1, 0, 0, 0};
    };
    struct MaterialDesc {
        std::string name;
        std::string vertexPath;
        std::string fragmentPath;
        std::string defines;
        std::vector<ParameterDesc> parameters;
        GryBlendState blend;
        GryDepthStencilState depthStencil;
        GryRasterizerState rasterizer;
    };

    // One animated property; id is what animation channels bind to. A node's
    // transform animatables must be added consecutively, outermost first.
    struct AnimatableDesc {
        uint32_t type = 0;
        std::string name;
        uint32_t id = 0;
        // The node index for node types, material indices for material animation.
        std::vector<int16_t> indices;
        float rest[16] = {};
        uint16_t componentMask = 0;
    };

    // A particle system drawn with a part's vertex layout and material.
    struct ParticleSystemDesc {
        std::string name;
        int part = 0;
        int8_t layer = 0;
        int32_t counts[2] = {1, 1};  // capacity = first x second
        uint32_t rotationSignMode = 2;
        uint8_t followsEmitter = 0;
        uint8_t stretched = 0;
        float alphaScale = 1.0f, further = 0.0f, sizeScale = 1.0f, sizeVariance = 0.0f;
        float baseRotation = 0.0f, rotationVariance = 0.0f;  // radians
        float lifetime = 1.0f, lifetimeVariance = 0.0f;      // seconds
        float speed = 0.0f, speedVariance = 0.0f;
        float depthOffset = 0.0f, stretchLength = 0.0f, stretchVelocity = 0.0f;
        uint32_t frameMode = 0;
        float pivot[2] = {0.0f, 0.0f};
        float acceleration[3] = {0.0f, 0.0f, 0.0f};
        float damping[3] = {0.0f, 0.0f, 0.0f};
        std::vector<std::array<float, 2>> alpha, size, rotation;  // {time, value}
        std::vector<std::array<float, 4>> colour;                 // {time, r, g, b}
        std::vector<std::array<float, 5>> frames;                 // {time, u0, v0, u1, v1}
    };
    // An emitter feeding the system of that name from a node (-1: none).
    struct EmitterDesc {
        std::string name;
        std::string system;
        uint32_t type = 0;  // 0 point, 3 box
        int32_t perCycle = 1;
        uint8_t surface = 0;
        uint8_t looping = 0;
        float startDelay = 0.0f, duration = 0.0f, rate = 0.0f;
        float inheritFactor = 0.0f, inheritVariance = 0.0f;
        float angles[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // polar base, range, azimuth base, range
        float box[3] = {0.0f, 0.0f, 0.0f};
        int node = -1;
    };

    // Local matrix relative to the parent (-1: a root); offset matrix optional.
    int AddNode(const std::string& name, int parent, const float (&local)[16], const float* offset = nullptr);
    int AddMesh(const MeshDesc& mesh);
    int AddMaterial(const MaterialDesc& material);
    // node -1: the part has no node. nodeIndexList: bone nodes (0xFFFF ends it).
    int AddPart(const std::string& name, int mesh, int material, int node, int8_t layer = 0,
                uint8_t enabled = 1, const std::vector<uint16_t>& nodeIndexList = {});
    // A skipped part stays in the file but is not built.
    void SetPartSkipped(int part, bool skipped) { m_parts[size_t(part)].skip = skipped ? 1 : 0; }
    int AddAnimatable(const AnimatableDesc& animatable);
    // Targets are grouped by target: those of base b at b, b + bases, ...
    int AddMorph(const std::string& name, uint32_t blendMode, const std::vector<int>& baseMeshes,
                 const std::vector<int>& targetMeshes, const std::vector<float>& weights);

    // A camera placed by a node's rest matrix; vertical field of view in degrees.
    int AddCamera(int node, float fieldOfView, float nearPlane, float farPlane);

    int AddParticleSystem(const ParticleSystemDesc& system);
    int AddEmitter(const EmitterDesc& emitter);

    // The payload, and the whole file (header then payload).
    std::vector<uint8_t> BuildPayload() const;
    std::vector<uint8_t> BuildFile() const;
    bool WriteFile(const std::string& path) const;

private:
    // The payload's sections in the order they are written; each ends with
    // its array in the root record. Nodes, meshes and materials return their
    // records for the sections that point at them.
    std::vector<size_t> WriteNodes(GryBlockWriter& p) const;
    std::vector<size_t> WriteMeshes(GryBlockWriter& p) const;
    std::vector<size_t> WriteMaterials(GryBlockWriter& p) const;
    void WriteParts(GryBlockWriter& p, const std::vector<size_t>& meshes,
                    const std::vector<size_t>& materials) const;
    void WriteAnimatables(GryBlockWriter& p) const;
    void WriteMorphs(GryBlockWriter& p, const std::vector<size_t>& meshes) const;
    void WriteParticleSystems(GryBlockWriter& p) const;
    void WriteEmitters(GryBlockWriter& p, const std::vector<size_t>& nodes) const;
    void WriteCameras(GryBlockWriter& p, const std::vector<size_t>& nodes) const;

    struct NodeDesc {
        std::string name;
        int parent;
        float local[16];
        bool hasOffset;
        float offset[16];
    };
    struct PartDesc {
        std::string name;
        int mesh, material, node;
        int8_t layer;
        uint8_t enabled;
        std::vector<uint16_t> nodeIndexList;
        uint8_t skip = 0;
    };
    std::vector<NodeDesc> m_nodes;
    std::vector<MeshDesc> m_meshes;
    std::vector<MaterialDesc> m_materials;
    std::vector<PartDesc> m_parts;
    std::vector<AnimatableDesc> m_animatables;
    struct MorphDesc {
        std::string name;
        uint32_t blendMode;
        std::vector<int> bases, targets;
        std::vector<float> weights;
    };
    std::vector<MorphDesc> m_morphs;
    struct CameraDesc {
        int node;
        float fieldOfView, nearPlane, farPlane;
    };
    std::vector<CameraDesc> m_cameras;
    std::vector<ParticleSystemDesc> m_particleSystems;
    std::vector<EmitterDesc> m_emitters;
};
