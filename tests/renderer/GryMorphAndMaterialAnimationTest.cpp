// Morph targets and material animation on model instances, and a model with
// a morph and a particle emitter drawn headless.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "GryGL.h"
#include "GryHandleManager.h"
#include "GryMaterial.h"
#include "GryMaterialAnimation.h"
#include "GryTextureSampler.h"
#include "ParticleFixture.h"

using namespace zovtest;

namespace {

// One vertex stream of four elements.
GryContainerWriter::MeshDesc Stream(const std::string& name, uint32_t semantic, uint32_t typeId,
                                    uint32_t stride, const std::vector<uint8_t>& data) {
    GryContainerWriter::MeshDesc mesh;
    mesh.name = name;
    mesh.vertexCount = 4;
    mesh.vertexData = data;
    mesh.streams.push_back({semantic, typeId, 0, 0, stride});
    // Two triangles cover the four vertices, so the mesh can be used by a drawn part as well as
    // serve as a morph target.
    mesh.indices = {0, 1, 2, 2, 1, 3};
    return mesh;
}

// UseMorph builds a fresh rig, after which model and instance refer to it, so one test can call it
// repeatedly as long as each call brings a new name.
class Morph : public ParticleFiles {
protected:
    // A part over the base mesh, one target group over the target mesh.
    void UseMorph(const std::string& name, uint32_t mode, const std::vector<float>& weights,
                  const GryContainerWriter::MeshDesc& base, const GryContainerWriter::MeshDesc& target,
                  const std::vector<Animatable>& animatables = {}) {
        WriteColourShaders(files);
        GryContainerWriter w;
        w.AddNode("root", -1, kIdentity);
        const int b = w.AddMesh(base);
        const int t = w.AddMesh(target);
        w.AddPart("body", b, w.AddMaterial(ColourMaterial("red", 1, 0, 0, 1, false)), 0);
        // Slot 0 of the weights belongs to no target; the target's weight is slot 1. Passing a
        // single weight therefore leaves the target without one.
        w.AddMorph("morph", mode, {b}, {t}, weights);
        for (const Animatable& a : animatables) w.AddAnimatable(a);
        UseModel("models/" + name + ".gry", w);
    }
    // This is the blended copy's first stream, not the container's base mesh. The reference
    // belongs to the current instance, so it is fetched anew after each UseMorph.
    const GryVertexStream& Destination() {
        return *instance->GetMorphControllers()[0]->GetDestinations()[0]->m_streams[0];
    }
};

TEST_F(Morph, BlendsTheBaseWithWeightedTargetsIntoTheDrawnCopy) {
    // Mode 1 gives the base what the target weights leave over: 4 x 0.75 + 8 x 0.25 = 5. Mode 0
    // keeps the whole base: 4 + 0.5 x 8 = 8. Integer terms are cut before they are added: 100 + 25
    // (from 25.5) = 125, and 1001 + 3 (from 3.5) = 1004.
    const struct {
        const char* what;
        uint32_t mode;
        std::vector<float> weights;
        uint32_t typeId;  // float, ushort or uchar components
        float base, target, expected;
    } cases[] = {
        {"normalised floats: base weight 0.75", 1, {0, 0.25f}, 0, 4, 8, 5},
        {"additive floats: base + 0.5 target", 0, {0, 0.5f}, 0, 4, 8, 8},
        {"weight 0 scales no target", 0, {0.5f}, 0, 4, 8, 4},
        {"unsigned 8-bit, each term truncated", 1, {0, 0.5f}, 28, 200, 51, 125},
        {"unsigned 16-bit, each term truncated", 0, {0, 0.5f}, 36, 1001, 7, 1004},
    };
    // The counter gives every case its own path, because loads of one name share buffers and a
    // case could otherwise meet the data of the one before.
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t size = GryDataType::Get(int32_t(c.typeId))->GetElementSize();
        auto fill = [&](float v) {
            // The value goes into the first component of each element and the other bytes stay
            // zero. Zeros blend to zero, so whole buffers can be compared byte for byte.
            std::vector<uint8_t> data(4 * size);
            for (int e = 0; e < 4; ++e) {
                if (c.typeId == 0) std::memcpy(&data[size_t(e) * size], &v, 4);
                if (c.typeId == 28) data[size_t(e) * size] = uint8_t(v);
                if (c.typeId == 36) {
                    const uint16_t u = uint16_t(v);
                    std::memcpy(&data[size_t(e) * size], &u, 2);
                }
            }
            return data;
        };
        UseMorph("blend" + std::to_string(file++), c.mode, c.weights,
                 Stream("body", 1, c.typeId, size, fill(c.base)),
                 Stream("body_t", 1, c.typeId, size, fill(c.target)));
        ASSERT_EQ(instance->GetMorphControllers().size(), 1u);
        EXPECT_FALSE(instance->GetMorphControllers()[0]->IsDirty()) << "blended on the first update";
        // The part draws the copy; the shared base keeps its data.
        EXPECT_EQ(model->GetParts()[0]->m_mesh, instance->GetMorphControllers()[0]->GetDestinations()[0]);
        const std::vector<uint8_t> drawn = ReadBack(*Destination().buffer, 4 * size);
        const std::vector<uint8_t> base =
            ReadBack(*instance->GetMorphControllers()[0]->GetBases()[0]->m_streams[0]->buffer, 4 * size);
        // The base must come through unchanged, since the next blend starts from it again;
        // blending in place would add the targets up from update to update.
        EXPECT_EQ(base, fill(c.base));
        EXPECT_EQ(drawn, fill(c.expected));
    }
}

TEST_F(Morph, ReblendsOnlyWhenAnimationChangesAWeight) {
    // The animatable's resting values match the weights in the morph record, so showing the nodes
    // changes no weight and must cause no upload.
    Animatable weights = MakeAnimatable(GryAnimatable::kMorphWeights, 1, 0, {0, 0.5f});
    UseMorph("dirty", 0, {0, 0.5f}, Stream("body", 0, 0, 4, FloatBytes({1, 1, 1, 1})),
             Stream("body_t", 0, 0, 4, FloatBytes({2, 2, 2, 2})), {weights});
    GryGL::CallLog calls;
    GryGL::SetRecorder(&calls);
    ShowNodes();
    EXPECT_EQ(calls.Count("glBufferSubData"), 0) << "rest weights equal the record's";
    instance->ApplyAnimation(nullptr);
    // The weight changes before UpdateNodes, which notices the difference and blends again: 1 +
    // 1.0 x 2 = 3, where the old weight gave 1 + 0.5 x 2 = 2.
    instance->GetAnimatable(0).value[1] = 1.0f;
    instance->UpdateNodes(NuvMatrix4());
    EXPECT_EQ(calls.Count("glBufferSubData"), 1) << "one upload per blended semantic";
    EXPECT_EQ(ReadFloats(*Destination().buffer, 4), (std::vector<float>{3, 3, 3, 3}));
    GryGL::SetRecorder(nullptr);
}

TEST_F(Morph, ATargetWithoutTheBlendedStreamIsSkipped) {
    // The first target has normals only; the base and destination lack them.
    GryContainerWriter::MeshDesc target = Stream("body_t", 2, 2, 12, std::vector<uint8_t>(48, 0));
    // The target has full weight, so a blend really is asked for, but no stream matches the
    // base's. The controller must still end up clean, or it would try again on each update. The 48
    // bytes are four elements of 12.
    UseMorph("missing", 0, {0, 1}, Stream("body", 0, 2, 12, std::vector<uint8_t>(48, 0)), target);
    EXPECT_FALSE(instance->GetMorphControllers()[0]->IsDirty());
}

// Container buffers that keep no copy of their bytes (usage 0 and 4) read
// them back from the container: a morph blends such a target, and a copy of
// such a mesh starts with its bytes.
TEST_F(Morph, BuffersWithoutCopiesReadTheContainer) {
    // The counter advances twice per round, giving static_target0, static_mesh1, static_target2
    // and static_mesh3, so no model is loaded under a name already used.
    int file = 0;
    for (const uint32_t usage : {0u, 4u}) {
        SCOPED_TRACE(usage);
        GryContainerWriter::MeshDesc target = Stream("body_t", 0, 0, 4, FloatBytes({6, 6, 6, 6}));
        target.usage = usage;
        UseMorph("static_target" + std::to_string(file++), 0, {0, 0.5f},
                 Stream("body", 0, 0, 4, FloatBytes({1, 1, 1, 1})), target);
        EXPECT_EQ(ReadFloats(*Destination().buffer, 4), (std::vector<float>{4, 4, 4, 4})) << "1 + 0.5 x 6";

        // Four different values make a wrong offset or a swapped element visible, which equal ones
        // would hide.
        GryContainerWriter::MeshDesc still = Stream("still", 0, 0, 4, FloatBytes({2, 3, 5, 7}));
        still.usage = usage;
        GryContainerWriter w;
        w.AddNode("root", -1, kIdentity);
        w.AddPart("still", w.AddMesh(still), w.AddMaterial(ColourMaterial("red", 1, 0, 0, 1, false)), 0);
        UseModel("models/static_mesh" + std::to_string(file++) + ".gry", w);
        ASSERT_EQ(model->GetParts().size(), 1u);
        const std::shared_ptr<GryMesh> copy = GryMesh::Clone(*model->GetParts()[0]->m_mesh, 0);
        GryBufferOGLES* buffer = copy->m_streams[0]->buffer.get();
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(ReadFloats(*buffer, 4), (std::vector<float>{2, 3, 5, 7}));
        // The copy is read a second way, through a lock. The 16 bytes are compared before Unlock,
        // after which the pointer should no longer be used.
        const auto* bytes = static_cast<const uint8_t*>(buffer->Lock(1, 0, 0));
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 16), FloatBytes({2, 3, 5, 7}));
        buffer->Unlock(0);
    }
}

class MaterialAnimation : public ParticleFiles {};

TEST_F(MaterialAnimation, TextureTransformRotatesAboutTheCentreAndScalesWithTheSampler) {
    const struct {
        const char* what;
        float ou, ov, degrees, su, sv;
        float u, v, expectedU, expectedV;
    } cases[] = {
        {"90 degrees maps (u, v) to (1 - v, u)", 0, 0, 90, 1, 1, 0.2f, 0.7f, 0.3f, 0.2f},
        {"0 degrees adds the offset unscaled", 0.25f, 0.5f, 0, 2, 1, 0.5f, 0.5f, 1.25f, 1.0f},
        {"other angles scale the offset", 0.25f, 0, 180, 2, 1, 0.5f, 0.5f, 0.0f, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        float t[9];
        GryMaterialAnimation::BuildTransform(c.ou, c.ov, c.degrees, c.su, c.sv, t);
        // The nine floats are stored column by column, so t[6] and t[7] are the translation. This
        // is the same product as BaseMapTransform * vec3(uv, 1.0) in a shader. For the first case
        // (0.2, 0.7) becomes (1 - 0.7, 0.2) = (0.3, 0.2).
        EXPECT_NEAR(c.u * t[0] + c.v * t[3] + t[6], c.expectedU, 1e-5f);
        EXPECT_NEAR(c.u * t[1] + c.v * t[4] + t[7], c.expectedV, 1e-5f);
    }
}

TEST_F(MaterialAnimation, WritesMaskedValuesOfWrittenAnimatablesInBindingOrder) {
    files.WriteText(
        "shaders/anim.vert",
        "attribute vec3 inVertex;\nuniform mat4 WorldViewProjection;\nvarying vec2 uv;\n"
        "void main() { uv = inVertex.xy; gl_Position = WorldViewProjection * vec4(inVertex, 1.0); }\n");
    // The shader uses each uniform it declares, because a GL compiler may drop an unused one, and
    // the value lookup below needs an entry for every name it reads.
    files.WriteText("shaders/anim.frag",
                    "precision mediump float;\nvarying vec2 uv;\nuniform sampler2D BaseMap;\n"
                    "uniform mat3 BaseMapTransform;\nuniform float AlphaMaterialScalar;\n"
                    "uniform float IndexedLightBrightness;\nuniform vec3 GlobalAmbientLightColour;\n"
                    "void main() { vec2 t = (BaseMapTransform * vec3(uv, 1.0)).xy;\n"
                    "  gl_FragColor = texture2D(BaseMap, t) * AlphaMaterialScalar +\n"
                    "                 vec4(GlobalAmbientLightColour * IndexedLightBrightness, 0.0); }\n");
    GryContainerWriter::MaterialDesc glow;
    glow.name = "glow";
    glow.vertexPath = "shaders/anim.vert";
    glow.fragmentPath = "shaders/anim.frag";
    GryContainerWriter w;
    w.AddNode("root", -1, kIdentity);
    w.AddPart("body", w.AddMesh(Square("square", 0.1f, 0)), w.AddMaterial(glow), 0);
    // Mask bits follow the value's index: 0x04 is the alpha 0.5, 0x10 the brightness 2 and 0xE0
    // the three colour values. Bits 0 and 1 are clear, yet the offset 0.25 is still expected in
    // the texture transform.
    Animatable first =
        MakeAnimatable(GryAnimatable::kMaterial, 1, 0, {0.25f, 0, 0.5f, 0, 2, 0.1f, 0.2f, 0.3f});
    first.componentMask = 0x04 | 0x10 | 0xE0;
    // Both animatables drive the same material. This one's brightness of 0 has its mask bit clear,
    // so the first one's 2 has to survive, while its alpha of 0.75 replaces the earlier 0.5.
    Animatable second =
        MakeAnimatable(GryAnimatable::kMaterial, 2, 0, {0.25f, 0, 0.75f, 0, 0, 0.9f, 0.9f, 0.9f});
    second.componentMask = 0x04 | 0x60;  // alpha; not all three colour bits
    w.AddAnimatable(first);
    w.AddAnimatable(second);
    UseModel("models/glow.gry", w);

    GryMaterial& material = *model->GetMaterials()[0];
    auto sampler = std::make_shared<GryTextureSampler>();
    // Coordinate 2 of the sampler is the u scale. It is set before the nodes are updated because
    // the transform takes its scale from the sampler, which gives the 2 expected in component 0.
    sampler->m_coords[2] = 2.0f;
    ASSERT_TRUE(material.SetSampler(material.GetParameterHandle("BaseMap"), sampler));
    auto value = [&](const char* name, int i) {
        auto handle = material.GetParameterHandle(name);
        EXPECT_TRUE(handle->entry) << name;
        float v;
        // The index counts floats from the start of the uniform's stored bytes, so component 6 of
        // the transform lies 24 bytes in. Copying the bytes avoids relying on the alignment of
        // that storage.
        std::memcpy(&v, material.GetValues().GetBytes() + handle->entry->offset + 4 * i, 4);
        return v;
    };

    // Values nobody wrote this frame leave the material alone.
    const float nine = 9.0f;
    // Nine is neither animatable's alpha, so a write by an animatable without its written flag
    // would show.
    material.SetValue(material.GetParameterHandle("AlphaMaterialScalar"), &nine);
    ShowNodes();
    EXPECT_EQ(value("AlphaMaterialScalar", 0), 9.0f);

    instance->ApplyAnimation(nullptr);
    // No clip is applied here, so the flags are raised by hand, and before UpdateNodes, which
    // copies the values of flagged animatables into the material.
    instance->GetAnimatable(0).flags |= GryAnimatable::kFlagWritten;
    instance->GetAnimatable(1).flags |= GryAnimatable::kFlagWritten;
    instance->UpdateNodes(NuvMatrix4());
    EXPECT_EQ(value("AlphaMaterialScalar", 0), 0.75f) << "the later animatable wins";
    EXPECT_EQ(value("IndexedLightBrightness", 0), 2.0f);
    EXPECT_EQ(value("GlobalAmbientLightColour", 0), 0.1f) << "mask 0x60 writes no colour";
    EXPECT_EQ(value("GlobalAmbientLightColour", 2), 0.3f);
    EXPECT_EQ(value("BaseMapTransform", 0), 2.0f) << "u scale of the sampler";
    EXPECT_EQ(value("BaseMapTransform", 6), 0.25f) << "offset not scaled at 0 degrees";
    EXPECT_EQ(instance->GetBinding(0).materialCache.size(), 1u);
}

// A rig of a morphing square and a particle emitter, drawn with the front
// camera: the morph moves the square from the origin up to y = 0.5; the
// emitter at x = 0.5 draws one 0.2-wide yellow quad.
TEST_F(Morph, AModelWithAMorphAndAnEmitterRendersHeadless) {
    WriteColourShaders(files);
    float at[16];
    std::memcpy(at, kIdentity, sizeof at);
    // Element 12 is the x translation, which puts the nozzle half way from the centre to the right
    // edge of the view.
    at[12] = 0.5f;
    GryContainerWriter w = ParticleWriter();
    // The parent is node 0, though this test adds no root: the writer from ParticleWriter has to
    // bring one along.
    const int node = w.AddNode("nozzle", 0, at);
    GryContainerWriter::MeshDesc square = Square("body", 0.1f, 0);
    const std::vector<float> up = {0, 0.5f, 0, 0, 0.5f, 0, 0, 0.5f, 0, 0, 0.5f, 0};
    // The target starts as a copy of the square so that its vertex count and stream layout match
    // the base. Its positions are then replaced by offsets of (0, 0.5, 0), which the additive mode
    // adds at weight 1.
    GryContainerWriter::MeshDesc offsets = square;
    offsets.name = "body_up";
    offsets.vertexData.assign(reinterpret_cast<const uint8_t*>(up.data()),
                              reinterpret_cast<const uint8_t*>(up.data() + up.size()));
    const int base = w.AddMesh(square);
    w.AddPart("body", base, w.AddMaterial(ColourMaterial("red", 1, 0, 0, 1, false)), 0);
    w.AddMorph("lift", 0, {base}, {w.AddMesh(offsets)}, {0, 1});
    ParticleSystemDesc sparks;
    sparks.name = "sparks";
    sparks.counts[0] = 16;
    // The lifetime is far longer than the 0.1 second step, so the particle is still alive when the
    // frame is drawn.
    sparks.lifetime = 10.0f;
    sparks.sizeScale = 0.2f;
    w.AddParticleSystem(sparks);
    EmitterDesc nozzle = LoopingEmitter("sparks", 1.0f, 0.0f);
    nozzle.node = node;
    w.AddEmitter(nozzle);
    UseModel("models/rig.gry", w);

    GryCamera camera;
    FrontCamera(camera);
    instance->SetParticleCamera(&camera);
    // A fixed seed makes anything drawn from rand repeat from run to run.
    std::srand(11);
    EXPECT_TRUE(instance->UpdateParticleEmitters(0.1f, 1.0f));
    // The emitter update comes first, as it puts the particle into the shared system; the registry
    // update then advances that system before its particle and quad are read.
    Registry().UpdateAll(0.1f, nullptr);
    auto system = Registry().Find("sparks");
    ASSERT_EQ(system->GetLiveCount(), 1u);
    EXPECT_FLOAT_EQ(system->GetParticle(0).position[0], 0.5f);
    const std::vector<float> quad = ReadFloats(*system->m_mesh->m_streams[0]->buffer, 12);
    // With three floats per vertex, entries 0 and 9 are the x of the first and fourth corners: 0.5
    // - 0.1 = 0.4 and 0.5 + 0.1 = 0.6.
    EXPECT_NEAR(quad[0], 0.4f, 1e-5f);
    EXPECT_NEAR(quad[9], 0.6f, 1e-5f);

    auto capture =
        DrawModelFrame(files, *model, [&](GryRenderQueue& queue, GryRenderInterfaceOGLES2& device) {
            // The particle system is not part of the model's own draws, so it is submitted to the
            // same queue through this callback.
            Registry().SubmitAll(&queue, &device, nullptr);
        });
    ASSERT_TRUE(capture);
    // View coordinates from -1 to 1 map onto the 1136 x 640 capture: x = 0.5 is column 852 and y =
    // 0.5 is row 480. Rows grow with y, so row 0 is the bottom edge.
    auto column = [](float x) { return int((x + 1.0f) / 2.0f * 1136.0f); };
    auto row = [](float y) { return int((y + 1.0f) / 2.0f * 640.0f); };
    ExpectPixelNear(*capture, column(0), row(0.5f), 255, 0, 0);
    // The background at the origin shows that the undeformed square is not drawn as well as the
    // lifted copy.
    ExpectPixelNear(*capture, column(0), row(0), 128, 128, 128);
    ExpectPixelNear(*capture, column(0.5f), row(0), 255, 255, 0);
    EXPECT_EQ(system->GetLiveCount(), 1u);
}

}  // namespace
