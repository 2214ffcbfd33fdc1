// Materials: buckets, samplers and textures, container records, and a drawn
// textured quad.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "GryMaterialResourceLoader.h"
#include "GryRelative.h"
#include "GryRendererSettings.h"
#include "GryResourceManager.h"
#include "GryShaderOGLES2.h"
#include "GryTextureSampler.h"
#include "GryTextureResourceLoader.h"
#include "RendererFiles.h"
#include "ZovLogCapture.h"

using zovtest::RendererFiles;

namespace {
// Checks how materials are built and what they hand to a draw, both from shader text given in the
// description and from a packed container record. The record tests build that binary layout in
// memory, write the shader and texture files it names, load it, and read back name, bucket, values
// and sampler. The drawing test sends a material's program, uniforms and texture to GL by hand and
// compares pixels of the captured frame. The last test changes one property at a time and checks
// that the comparison between materials notices it. Loading goes through the resource manager of a
// renderer created afresh in each test.
const char* const kVertex =
    "attribute vec3 inVertex;\nattribute vec2 inTexCoord0;\nuniform mat4 WorldViewProjection;\n"
    "varying vec2 uv;\n"
    "void main() { uv = inTexCoord0; gl_Position = WorldViewProjection * vec4(inVertex, 1.0); }\n";
// The tests look parameters up as "BaseMap" and "colour", so these uniform names must stay in step
// with them and with the names MaterialRecord writes. Because colour multiplies the texel, white
// leaves the texture's own colours on screen.
const char* const kFragment =
    "precision mediump float;\nuniform sampler2D BaseMap;\nuniform vec4 colour;\nvarying vec2 uv;\n"
    "void main() { gl_FragColor = colour * texture2D(BaseMap, uv); }\n";

// Keeps the second argument the same for every Load and Find made here.
GryHashedString Name(const char* text) {
    return GryHashedString(text, 1);
}

// A container material description followed by its texts, one parameter
// list of two entries ("BaseMap", "colour") with their value block, and one
// sampler record naming the texture.
class MaterialRecord {
public:
    MaterialRecord(const char* vertexPath, const char* fragmentPath, const char* defines,
                   const char* texture) {
        // Zero-filled, so a field that is never written reads as 0. The buffer does not grow
        // afterwards, so the description, texts, records and values together must fit in 4096
        // bytes.
        m_bytes.resize(4096, 0);
        // Everything variable in size is appended behind the fixed description; `at` is the next
        // free offset, and the lambda below advances it too.
        size_t at = GryContainerMaterialLayout::kSize;
        auto text = [&](size_t field, const char* value) {
            // A null text takes no space and leaves its pointer field at 0, which is how the
            // record without a texture is made.
            if (!value) return;
            const size_t length = std::strlen(value) + 1;
            std::memcpy(&m_bytes[at], value, length);
            Pointer(field, at);
            // Rounds up to a multiple of 4 so that whatever follows stays aligned: "crate" takes 6
            // bytes with its terminator and advances `at` by 8.
            at += (length + 3) & ~size_t(3);
        };
        text(GryContainerMaterialLayout::kVertexPath, vertexPath);
        text(GryContainerMaterialLayout::kFragmentPath, fragmentPath);
        text(GryContainerMaterialLayout::kDefines, defines);
        text(GryContainerMaterialLayout::kName + 4, "crate");
        // Sampler record and the samplers array (one relative pointer).
        const size_t sampler = at;
        at += sizeof(GryTextureSamplerRecord);
        GryTextureSamplerRecord record{};
        // None of these states is 4, yet the container test expects a minifying filter of 4, which
        // shows that the filter does not come from the record.
        record.states[0] = 2;
        record.states[1] = 2;
        record.states[2] = 6;
        record.states[3] = 1;
        record.states[4] = 1;
        record.coords[2] = record.coords[3] = 1.0f;
        record.anisotropy = 1.0f;
        std::memcpy(&m_bytes[sampler], &record, sizeof record);
        // Must follow the copy of the record, which would otherwise overwrite this pointer with
        // zeros. The text itself lands behind the record, as `at` has already moved past it.
        text(sampler + 16 + 4, texture);
        const size_t samplers = at;
        Pointer(samplers, sampler);
        at += 4;
        Pointer(GryContainerMaterialLayout::kSamplers, samplers);
        Word(GryContainerMaterialLayout::kSamplers + 4, 1);
        // Parameter entries (inline) and their value block.
        const size_t entries = at;
        // Space is reserved by sizeof while the loop below steps 32 bytes per entry, so the two
        // must agree.
        at += 2 * sizeof(GryShaderParameterRecord);
        const size_t values = at;
        // Two slots of 16 bytes, matching the offsets 0 and 16 that the loop gives the entries.
        at += 32;
        const char* names[2] = {"BaseMap", "colour"};
        for (int i = 0; i < 2; ++i) {
            GryShaderParameterRecord p{};
            p.key = 1;
            p.offset = uint32_t(16 * i);
            std::memcpy(&m_bytes[entries + 32 * i], &p, sizeof p);
            // Written after the entry is copied, for the same reason as the sampler's texture
            // pointer.
            text(entries + 32 * i + 4, names[i]);
        }
        Pointer(values, sampler);  // BaseMap's value: the sampler record
        const float colour[4] = {1.0f, 0.5f, 0.25f, 1.0f};
        std::memcpy(&m_bytes[values + 16], colour, 16);
        Pointer(GryContainerMaterialLayout::kParameters, entries);
        Word(GryContainerMaterialLayout::kParameters + 4, 2);
        Pointer(GryContainerMaterialLayout::kParameters + 12, values);
        // States: depth-stencil and rasterizer defaults, alpha blending.
        GryDepthStencilState depth;
        GryRasterizerState raster;
        GryBlendState blend;
        blend.SetAlphaBlending();
        // The states are copied as raw object bytes, so the layout in the record is the layout of
        // these types in memory.
        std::memcpy(&m_bytes[GryContainerMaterialLayout::kDepthStencil], static_cast<void*>(&depth),
                    sizeof depth);
        std::memcpy(&m_bytes[GryContainerMaterialLayout::kRasterizer], static_cast<void*>(&raster),
                    sizeof raster);
        std::memcpy(&m_bytes[GryContainerMaterialLayout::kBlend], static_cast<void*>(&blend), sizeof blend);
    }
    // Points into this object's buffer, so the MaterialRecord has to outlive each load that uses
    // it.
    const uint8_t* Get() const { return m_bytes.data(); }

private:
    // Offsets count from the field itself, not from the start of the buffer, and may be negative:
    // a field at 200 that refers to 160 stores -40.
    void Pointer(size_t field, size_t target) { Word(field, int32_t(target) - int32_t(field)); }
    void Word(size_t field, int32_t value) { std::memcpy(&m_bytes[field], &value, 4); }
    std::vector<uint8_t> m_bytes;
};
}  // namespace

TEST(GryMaterial, BucketFollowsBlendingAndAlphaTest) {
    RendererFiles files;
    GryResourceManager& manager = *files.renderer.Root().GetResourceManager();
    GryMaterialDesc desc;
    desc.vertexText = kVertex;
    desc.fragmentText = kFragment;
    auto material = manager.Load<GryMaterial>(Name("plain"), desc);
    ASSERT_TRUE(material);
    EXPECT_EQ(material->GetBucket(), GryMaterial::BUCKET_OPAQUE);
    GryBlendState blend;
    blend.SetAlphaBlending();
    // The bucket is not fixed at load: it follows the blend state in both directions, and a
    // default state brings the material back to opaque.
    material->SetBlendState(blend);
    EXPECT_EQ(material->GetBucket(), GryMaterial::BUCKET_BLENDED);
    material->SetBlendState(GryBlendState());
    EXPECT_EQ(material->GetBucket(), GryMaterial::BUCKET_OPAQUE);

    // Neither shader text mentions ALPHA_TEST, so the bucket has to come from the define and not
    // from the compiled program.
    desc.defines = "#define ALPHA_TEST";
    auto tested = manager.Load<GryMaterial>(Name("tested"), desc);
    ASSERT_TRUE(tested);
    EXPECT_EQ(tested->GetBucket(), GryMaterial::BUCKET_ALPHA_TEST);
    // Setting a parameter the shader lacks counts as success, whereas a null handle, checked next,
    // is reported as failure.
    EXPECT_TRUE(tested->SetValue(tested->GetParameterHandle("AlphaMaterialScalar"), ""))
        << "no such uniform: no-op";
    EXPECT_FALSE(tested->SetValue(nullptr, ""));

    // A texture without a bound sampler gets a default sampler first.
    auto base = material->GetParameterHandle("BaseMap");
    auto texture = std::make_shared<GryTextureOGLES2>();
    ASSERT_TRUE(material->SetTexture(base, texture));
    GryTextureSampler* sampler = material->GetSampler(base.get());
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(sampler->GetTexture(), texture);
    void* slot = nullptr;
    // The value block stores the sampler's address at the parameter's offset, so it must name the
    // very sampler that GetSampler returns.
    std::memcpy(&slot, material->GetValues().GetBytes() + base->entry->offset, sizeof slot);
    EXPECT_EQ(slot, sampler);
}

TEST(GryMaterial, ContainerRecordsAndLowSpecFiles) {
    RendererFiles files;
    zovtest::LogCapture log;
    files.WriteText("shaders/model.vert", kVertex);
    files.WriteText("shaders/model.frag", kFragment);
    files.Write("maps/crate.pvr",
                GryPVRFormat::Build(GryPVRFormat::RGBA8888, 1, 1, 1, 1, 0, {255, 255, 255, 255}));
    GryResourceManager& manager = *files.renderer.Root().GetResourceManager();

    MaterialRecord record("shaders/model.vert", "shaders/model.frag", "", "crate.pvr");
    GryMaterialDesc desc;
    desc.record = record.Get();
    // Joined with the record's "crate.pvr", this gives the path written above, maps/crate.pvr.
    desc.textureFolder = "maps/";
    auto material = manager.Load<GryMaterial>(Name("crate"), desc);
    ASSERT_TRUE(material);
    EXPECT_STREQ(material->GetName().GetText(), "crate");
    EXPECT_EQ(material->GetBucket(), GryMaterial::BUCKET_BLENDED);
    auto colour = material->GetParameterHandle("colour");
    float value[4];
    std::memcpy(value, material->GetValues().GetBytes() + colour->entry->offset, 16);
    // The four colour components are not all equal, so a value read from the wrong offset would
    // show up here.
    EXPECT_EQ(value[1], 0.5f);
    GryTextureSampler* sampler = material->GetSampler(material->GetParameterHandle("BaseMap").get());
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(sampler->m_minFilter, 4) << "forced whatever the record says";
    EXPECT_EQ(sampler->m_wrapS, 1);
    ASSERT_TRUE(sampler->GetTexture());
    EXPECT_NE(sampler->GetTexture()->GetGLName(), 0u);
    std::shared_ptr<GryShaderOGLES2> shader;
    // The shader is registered under its two paths joined by two spaces, and can be found by that
    // name.
    EXPECT_TRUE(manager.Find(Name("shaders/model.vert  shaders/model.frag"), shader));

    // A record without a texture for its sampler still makes the material.
    MaterialRecord untextured("shaders/model.vert", "shaders/model.frag", "", nullptr);
    desc.record = untextured.Get();
    EXPECT_TRUE(manager.Load<GryMaterial>(Name("bare"), desc));

    // Quality 0: low-spec files only when both exist.
    GryRendererSettings::Get().qualityLevel = 0;
    // With only the vertex file present the pair falls back to the normal files as a whole, so
    // this material shares the first one's shader.
    files.WriteText("shaders/low_spec/model.vert", kVertex);
    desc.record = record.Get();
    auto halfLow = manager.Load<GryMaterial>(Name("half"), desc);
    EXPECT_TRUE(manager.Find(Name("shaders/model.vert  shaders/model.frag"), shader));
    EXPECT_EQ(halfLow->GetShader(), material->GetShader());
    // Completes the pair, so the next load picks the low-spec paths for both stages.
    files.WriteText("shaders/low_spec/model.frag", kFragment);
    auto low = manager.Load<GryMaterial>(Name("low"), desc);
    GryRendererSettings::Get().qualityLevel = 2;
    EXPECT_TRUE(manager.Find(Name("shaders/low_spec/model.vert  shaders/low_spec/model.frag"), shader));
    EXPECT_EQ(low->GetShader(), shader.get());
}

TEST(GryMaterial, TexturedQuadDraws) {
    RendererFiles files;
    GryResourceManager& manager = *files.renderer.Root().GetResourceManager();
    GryMaterialDesc desc;
    desc.vertexText = kVertex;
    desc.fragmentText = kFragment;
    auto material = manager.Load<GryMaterial>(Name("quad"), desc);
    ASSERT_TRUE(material);
    // A 2 x 1 texture, red then blue, sampled nearest.
    const uint8_t texels[] = {255, 0, 0, 255, 0, 0, 255, 255};
    GryTextureSourceDesc textureDesc;
    textureDesc.format = GRY_TEXTURE_RGBA8888;
    textureDesc.width = 2;
    textureDesc.height = 1;
    textureDesc.pixels = texels;
    auto texture = manager.Load<GryTextureOGLES2>(Name("two"), textureDesc);
    ASSERT_TRUE(texture);
    GryTextureSampler sampler;
    sampler.m_minFilter = sampler.m_magFilter = 0;
    auto base = material->GetParameterHandle("BaseMap");
    material->SetSamplerCopy(base, sampler);
    // Comes after the sampler is set: the local sampler carries no texture, so this puts one on
    // the material's sampler.
    material->SetTexture(base, texture);
    const float white[4] = {1, 1, 1, 1};
    material->SetValue(material->GetParameterHandle("colour"), white);

    GryRenderInterfaceOGLES2& device = files.renderer.Device();
    device.BeginFrame();
    device.Clear();
    GryShaderOGLES2* shader = material->GetShader();
    // GL uniform calls act on the current program, so this has to precede them.
    GryGL::UseProgram(shader->GetProgram());
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // With an identity matrix the positions below are already clip coordinates.
    GryGL::UniformMatrix4fv(shader->GetParameterLocation(shader->GetObjectList()->GetParameter(0)), 1,
                            GL_FALSE, identity);
    GryGL::Uniform4fv(shader->GetParameterLocation(material->GetParameterHandle("colour")->entry), 1, white);
    GryGL::ActiveTexture(GL_TEXTURE0);
    GryGL::BindTexture(GL_TEXTURE_2D, material->GetSampler(base.get())->GetTexture()->GetGLName());
    // GL's default minifying filter needs mipmaps; nearest makes do with one level and keeps red
    // and blue from mixing.
    GryGL::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    GryGL::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    GryGL::Uniform1i(shader->GetSamplerSlot(0), 0);
    const float positions[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, -0.5f, 0.5f, 0, 0.5f, 0.5f, 0};
    const float uvs[] = {0, 0, 1, 0, 0, 1, 1, 1};
    // With no buffer bound, the attribute pointers are addresses in client memory, so both arrays
    // must live until the draw call.
    GryGL::BindBuffer(GL_ARRAY_BUFFER, 0);
    GryGL::EnableVertexAttribArray(0);
    GryGL::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, positions);
    GryGL::EnableVertexAttribArray(5);
    GryGL::VertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, 0, uvs);
    GryGL::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    GryGL::DisableVertexAttribArray(0);
    GryGL::DisableVertexAttribArray(5);
    auto capture = device.CaptureFrameBuffer();
    // The frame is captured before it ends, and the null check waits until afterwards so that a
    // failed capture still closes the frame.
    device.EndFrame();
    ASSERT_TRUE(capture);
    // On a frame 1136 pixels wide the quad spans x from 284 to 852. Pixel 400 has u = 116 / 568,
    // about 0.2, in the red texel; pixel 700 has about 0.73, in the blue one.
    zovtest::ExpectPixelNear(*capture, 400, 320, 255, 0, 0);    // left half of the quad
    zovtest::ExpectPixelNear(*capture, 700, 320, 0, 0, 255);    // right half
    zovtest::ExpectPixelNear(*capture, 50, 50, 128, 128, 128);  // outside: the clear
}

// Two materials draw alike when a draw would set the same GL state: samplers
// of their own count by texture and sampling state, not by address.
TEST(GryMaterial, DrawsLikeComparesWhatADrawSets) {
    RendererFiles files;
    GryResourceManager& manager = *files.renderer.Root().GetResourceManager();
    GryTextureSourceDesc textureDesc;
    textureDesc.format = GRY_TEXTURE_RGBA8888;
    textureDesc.width = textureDesc.height = 1;
    const uint8_t texel[] = {255, 255, 255, 255};
    textureDesc.pixels = texel;
    auto red = manager.Load<GryTextureOGLES2>(Name("alike_a"), textureDesc);
    // Both textures hold the same white texel, so only their being separate textures can tell them
    // apart.
    auto blue = manager.Load<GryTextureOGLES2>(Name("alike_b"), textureDesc);
    ASSERT_TRUE(red && blue);
    int made = 0;
    // A material of its own, with a sampler of its own, on texture `texture`.
    auto make = [&](const std::shared_ptr<GryTextureOGLES2>& texture, float alpha, bool blended, int wrap) {
        GryMaterialDesc desc;
        desc.vertexText = kVertex;
        desc.fragmentText = kFragment;
        // The counter gives each material a name of its own, so equal arguments still produce
        // separate materials.
        const std::string name = "alike" + std::to_string(made++);
        auto material = manager.Load<GryMaterial>(Name(name.c_str()), desc);
        auto sampler = std::make_shared<GryTextureSampler>();
        sampler->m_wrapS = wrap;
        sampler->SetTexture(texture);
        material->SetSampler(material->GetParameterHandle("BaseMap"), sampler);
        const float colour[4] = {1, 1, 1, alpha};
        material->SetValue(material->GetParameterHandle("colour"), colour);
        GryBlendState blend;
        if (blended) blend.SetAlphaBlending();
        material->SetBlendState(blend);
        return material;
    };
    auto base = make(red, 1.0f, true, 0);
    ASSERT_TRUE(base && base->GetShader());
    struct Case {
        const char* what;
        std::shared_ptr<GryMaterial> other;
        bool alike;
    };
    // Apart from the first, each case is a new material that repeats base's arguments or changes
    // exactly one, so a failure points at a single property.
    const Case cases[] = {
        {"itself", base, true},
        {"another with the same texture, values and states", make(red, 1.0f, true, 0), true},
        {"another colour", make(red, 0.5f, true, 0), false},
        {"another texture", make(blue, 1.0f, true, 0), false},
        {"another wrap", make(red, 1.0f, true, 1), false},
        {"without blending", make(red, 1.0f, false, 0), false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.other);
        EXPECT_EQ(base->DrawsLike(*c.other), c.alike) << c.what;
        // Asked the other way round as well, since the comparison must be symmetric.
        EXPECT_EQ(c.other->DrawsLike(*base), c.alike) << c.what;
    }
}
