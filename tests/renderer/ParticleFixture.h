// Particle systems and emitters from containers made with the writer: one
// root node that emitters follow, a skipped part whose vertex layout
// (position, colour, texture coordinates) and colour material the systems
// use, and helpers that read back what reached the GPU buffers.
#pragma once

#include <GLES3/gl3.h>

#include <cstring>
#include <vector>

#include "AnimationFixture.h"
#include "GryParticleEmitter.h"
#include "GryParticleSystem.h"
#include "GryParticleSystemRegistry.h"

namespace zovtest {

using ParticleSystemDesc = GryContainerWriter::ParticleSystemDesc;
using EmitterDesc = GryContainerWriter::EmitterDesc;

// The bytes the GPU holds at the start of the buffer a stream draws from.
inline std::vector<uint8_t> ReadBack(const GryBufferOGLES& buffer, uint32_t size, bool index = false) {
    const GLenum target = index ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
    std::vector<uint8_t> out(size);
    glBindBuffer(target, buffer.GetBoundName());
    if (const void* p = glMapBufferRange(target, 0, GLsizeiptr(size), GL_MAP_READ_BIT)) {
        std::memcpy(out.data(), p, size);
        glUnmapBuffer(target);
    }
    glBindBuffer(target, 0);
    return out;
}

inline std::vector<float> ReadFloats(const GryBufferOGLES& buffer, uint32_t count) {
    const std::vector<uint8_t> bytes = ReadBack(buffer, count * 4);
    std::vector<float> out(count);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

// The writer with the node, the skipped particle part (index 0) and its
// material; "root" sits at rootAt.
inline GryContainerWriter ParticleWriter(const float (&rootAt)[16] = kIdentity) {
    GryContainerWriter w;
    w.AddNode("root", -1, rootAt);
    GryContainerWriter::MeshDesc layout = Square("particle_layout", 0.5f, 0.0f);
    layout.streams = {{0, 2, 0, 0, 12}, {1, 47, 0, 0, 12}, {3, 45, 0, 0, 12}};
    const int mesh = w.AddMesh(layout);
    const int material = w.AddMaterial(ColourMaterial("spark", 1, 1, 0, 1, false));
    const int part = w.AddPart("particle_part", mesh, material, 0);
    w.SetPartSkipped(part, true);
    return w;
}

inline EmitterDesc LoopingEmitter(const std::string& system, float rate, float delay,
                                  int32_t perCycle = 1000) {
    EmitterDesc e;
    e.name = "emitter";
    e.system = system;
    e.looping = 1;
    e.rate = rate;
    e.startDelay = delay;
    e.perCycle = perCycle;
    e.node = 0;
    return e;
}

class ParticleFiles : public AnimationFiles {
protected:
    GryParticleSystemRegistry& Registry() { return *GryContext::GetInstance()->GetParticleSystems(); }
    // Loads a container and makes an instance over it, its nodes shown.
    void UseModel(const std::string& name, const GryContainerWriter& w) {
        WriteColourShaders(files);
        model = LoadModel(name, w);
        instance = std::make_unique<GryModelInstance>(model);
        ShowNodes();
    }
    void ShowNodes() {
        instance->ApplyAnimation(nullptr);
        instance->UpdateNodes(NuvMatrix4(), true);
    }
};

}  // namespace zovtest
