// What the draw path sends to GL: caching, counts, samplers, bones.
#include <gtest/gtest.h>

#include <algorithm>

#include "GryCamera.h"
#include "GryDefaultMaterials.h"
#include "GryDrawContext.h"
#include "GryRenderQueue.h"
#include "GryRendererSettings.h"
#include "GryShaderOGLES2.h"
#include "GryTextureResourceLoader.h"
#include "SceneFixture.h"
#include "ZovLogCapture.h"

using zovtest::RendererFiles;

namespace {
// Holds what the draw tests share: a headless renderer with its files, one loaded material and a
// camera. The order of the members matters: files comes first, so the renderer exists before the
// material is loaded and is still there when the material is released.
class Scene {
public:
    // The shader files must be on disk before Load names them. The camera spans 2 units each way,
    // which the scissor test relies on for its box sizes, and Update has to follow the extents for
    // the matrices to take them in.
    Scene() {
        zovtest::WriteColourShaders(files);
        GryMaterialDesc desc;
        desc.vertexPath = "shaders/colour.vert";
        desc.fragmentPath = "shaders/colour.frag";
        material = Manager().Load<GryMaterial>(GryHashedString("colour", 1), desc);
        camera.SetOrthographicExtents(-1, 1, -1, 1, -1, 1);
        camera.Update();
    }
    GryResourceManager& Manager() { return *files.renderer.Root().GetResourceManager(); }
    // Makes an unindexed mesh of count triangles, 3 vertices of 3 floats each, so 4 triangles take
    // 36 floats and 12 vertices. The positions are all zero and cover no pixels, which is enough
    // here because the tests look at GL calls and uniforms, not at the picture. The world matrix
    // is held by pointer, so whatever it points at must outlive the draws.
    std::shared_ptr<GryRenderable> Triangles(uint32_t count) {
        auto mesh = GryMesh::Create("tris", 0);
        std::vector<float> positions(9 * count, 0.0f);
        GryMesh::AddStream(*mesh, GRY_VERTEX_POSITION, 0, 3 * count, 2, 1, 0, positions.data());
        mesh->m_primitiveCount = count;
        auto r = std::make_shared<GryRenderable>();
        r->SetMesh(mesh);
        r->SetMaterial(material);
        r->m_worldMatrix = zovtest::kIdentity;
        return r;
    }
    // Runs one draw in the order the context needs: renderable, material, streams, draw. Streams
    // come after the material because attribute locations belong to its program. If SetMaterial
    // returns false there is nothing to draw with, and the last two steps are skipped.
    void Draw(GryDrawContext& context, GryRenderable& r) {
        context.SetRenderable(&r);
        if (context.SetMaterial(r.m_material, &camera)) {
            context.BindVertexStreams();
            context.Draw();
        }
    }

    RendererFiles files;
    std::shared_ptr<GryMaterial> material;
    GryCamera camera;
};
}  // namespace

TEST(GryDrawContext, SameMaterialTwiceSwitchesNothing) {
    Scene scene;
    auto a = scene.Triangles(4);
    auto b = scene.Triangles(4);
    GryGL::CallLog calls;
    GryGL::SetRecorder(&calls);
    // The frame counts are kept apart from the call log: the Reset between the two draws empties
    // the log, while the counts still reach 2 draws and 1 program switch.
    GryGL::ResetFrameCounts();
    {
        GryDrawContext context(&scene.files.renderer.Device());
        scene.Draw(context, *a);
        EXPECT_EQ(calls.Count("glUseProgram"), 1);
        // Emptied so that the checks below see the second draw alone. No frame has begun here, so
        // the program, texture and blend state are skipped within one context even outside a
        // frame.
        calls.Reset();
        scene.Draw(context, *b);
        EXPECT_EQ(calls.Count("glUseProgram"), 0);
        EXPECT_EQ(calls.Count("glBindTexture"), 0);
        EXPECT_EQ(calls.Count("glEnable") + calls.Count("glDisable") + calls.Count("glBlendFuncSeparate"), 0);
        ASSERT_EQ(calls.Count("glDrawArrays"), 1);
        EXPECT_EQ(calls.GetCalls().back().args, (std::vector<int64_t>{GL_TRIANGLES, 0, 12})) << "4 triangles";
    }
    EXPECT_EQ(GryGL::GetFrameCounts().draws, 2u);
    EXPECT_EQ(GryGL::GetFrameCounts().programSwitches, 1u);

    // A material without a program draws nothing.
    GryGL::ResetFrameCounts();
    // The renderable keeps its mesh and gets a material whose shader is null, so the zero draw
    // count below is down to the material.
    auto orphan = std::make_shared<GryMaterial>(nullptr);
    a->SetMaterial(orphan);
    GryDrawContext context(&scene.files.renderer.Device());
    scene.Draw(context, *a);
    EXPECT_EQ(GryGL::GetFrameCounts().draws, 0u);
}

TEST(GryDrawContext, WithinAFrameABufferOrPointerAlreadySetIsNotSetAgain) {
    Scene scene;
    auto a = scene.Triangles(4);
    auto b = scene.Triangles(4);
    // Shares a's mesh object, while b has a mesh of its own with equal contents. That tells apart
    // skipping by buffer from skipping by what the buffer holds.
    auto sharing = std::make_shared<GryRenderable>();
    sharing->SetMesh(a->m_mesh);
    sharing->SetMaterial(scene.material);
    sharing->m_worldMatrix = zovtest::kIdentity;
    GryRenderInterfaceOGLES2& device = scene.files.renderer.Device();
    GryGL::CallLog calls;
    GryGL::SetRecorder(&calls);
    // Counts binds of vertex buffers alone. Binds to other targets, such as index buffers, would
    // blur the totals.
    auto arrayBinds = [&] {
        int n = 0;
        for (const GryGL::Call& call : calls.GetCalls())
            n += std::string(call.name) == "glBindBuffer" && call.args[0] == GL_ARRAY_BUFFER;
        return n;
    };
    // rfind with position 0 is a prefix test, so every glUniform variant counts, vectors and
    // matrices alike.
    auto uniformCalls = [&] {
        int n = 0;
        for (const GryGL::Call& call : calls.GetCalls())
            n += std::string(call.name).rfind("glUniform", 0) == 0;
        return n;
    };
    int pointers = 0;
    // Skipping of buffers, pointers and uniforms holds between BeginFrame and EndFrame, so this
    // call is what the first half of the test depends on.
    device.BeginFrame();
    {
        GryDrawContext context(&device);
        scene.Draw(context, *a);
        // The first draw sets the baseline. It must be above zero, or the later comparisons would
        // hold with nothing sent at all.
        pointers = calls.Count("glVertexAttribPointer");
        ASSERT_GT(pointers, 0);
        const int uniforms = uniformCalls();
        ASSERT_GT(uniforms, 0);
        scene.Draw(context, *sharing);
        EXPECT_EQ(uniformCalls(), uniforms) << "the same values for the same program";
        EXPECT_EQ(arrayBinds(), 1) << "one mesh, one bind";
        EXPECT_EQ(calls.Count("glVertexAttribPointer"), pointers) << "the same pointers into the same buffer";
        // The log is not reset in this half, so totals add up: a binds once, sharing adds none, b
        // and the return to a add one each, which makes 3 binds and 3 sets of pointers for 4
        // draws.
        scene.Draw(context, *b);
        scene.Draw(context, *a);
        EXPECT_EQ(arrayBinds(), 3) << "each change of mesh binds";
        EXPECT_EQ(calls.Count("glVertexAttribPointer"), 3 * pointers) << "and sets its pointers";
        EXPECT_EQ(calls.Count("glDrawArrays"), 4);
    }
    device.EndFrame();
    // Outside a frame raw GL may have run in between: every bind reaches GL.
    calls.Reset();
    {
        // The context has its own scope because its end unbinds the array buffer. The two draws
        // bind once each although they share a mesh, and the unbind makes the third call.
        GryDrawContext context(&device);
        scene.Draw(context, *a);
        const int uniforms = uniformCalls();
        scene.Draw(context, *sharing);
        EXPECT_GT(uniformCalls(), uniforms) << "and the uniforms";
    }
    EXPECT_EQ(arrayBinds(), 3) << "two draws and the context's unbind";
    EXPECT_EQ(calls.Count("glVertexAttribPointer"), 2 * pointers) << "and every pointer";
}

TEST(GryDrawContext, VertexCountsWithoutIndices) {
    Scene scene;
    struct Case {
        uint32_t primitive;
        uint32_t count;
        int64_t vertices;
    };
    // With 5 primitives, types 0 and 2 need 5 vertices, type 1 needs one more and types 4 and 5
    // two more. Type 3 takes two vertices per primitive, giving 10, and type 6 three, giving 15.
    for (const Case& c : {Case{0, 5, 5}, Case{1, 5, 6}, Case{2, 5, 5}, Case{3, 5, 10}, Case{4, 5, 7},
                          Case{5, 5, 7}, Case{6, 5, 15}}) {
        // Five triangles store 15 vertices, as many as the largest case asks for, so no case reads
        // past the stream when the type is changed.
        auto r = scene.Triangles(5);
        r->m_mesh->m_primitiveType = c.primitive;
        r->m_mesh->m_primitiveCount = c.count;
        GryGL::CallLog calls;
        GryGL::SetRecorder(&calls);
        {
            GryDrawContext context(&scene.files.renderer.Device());
            scene.Draw(context, *r);
        }
        GryGL::SetRecorder(nullptr);
        for (const GryGL::Call& call : calls.GetCalls())
            if (std::string(call.name) == "glDrawArrays") {
                EXPECT_EQ(call.args[2], c.vertices) << c.primitive;
            }
    }
}

// Scissored draws place their boxes in the view port, read once per context
// (a read waits for the GL driver's thread), and leave the test off after.
TEST(GryDrawContext, ScissorBoxesAreReadAgainstOneViewPortRead) {
    Scene scene;
    auto a = scene.Triangles(1), b = scene.Triangles(1);
    // Entries 0 and 2 are x, entries 1 and 3 are y. boxA runs from (-1, -1) to (0, 0), half of the
    // camera's 2 units each way. boxB has corners half a unit apart, a quarter each way, and names
    // the larger corner first; its size must still come out positive.
    const float boxA[4] = {-1.0f, -1.0f, 0.0f, 0.0f}, boxB[4] = {0.5f, 1.0f, 0.0f, 0.5f};
    for (auto& [r, box] : {std::pair{a, boxA}, std::pair{b, boxB}}) {
        r->m_scissorEnabled = 1;
        std::copy(box, box + 4, r->m_scissor);
    }
    // Draws both boxes in one context and returns the arguments of each glScissor call: x, y,
    // width, height. The view port is set before recording starts and before the context exists,
    // so the context's own read is what gets counted, one for two scissored draws.
    auto drawBoth = [&](GLint x, GLint y) {
        GryGL::Viewport(x, y, 200, 100);
        GryGL::CallLog calls;
        GryGL::SetRecorder(&calls);
        {
            GryDrawContext context(&scene.files.renderer.Device());
            scene.Draw(context, *a);
            scene.Draw(context, *b);
        }
        GryGL::SetRecorder(nullptr);
        EXPECT_EQ(calls.Count("glGetIntegerv"), 1);
        std::vector<std::vector<int64_t>> boxes;
        const std::vector<GryGL::Call>& all = calls.GetCalls();
        for (size_t i = 0; i < all.size(); ++i) {
            if (std::string(all[i].name) == "glScissor") boxes.push_back(all[i].args);
            // The call right after a draw has to switch the scissor test off, or the box would
            // also clip whatever is drawn next.
            if (std::string(all[i].name) == "glDrawArrays" && i + 1 < all.size()) {
                EXPECT_STREQ(all[i + 1].name, "glDisable");
                EXPECT_EQ(all[i + 1].args, (std::vector<int64_t>{GL_SCISSOR_TEST}));
            }
        }
        return boxes;
    };
    // Half the camera's width and height are 100 by 50 pixels of this view port.
    const auto atOrigin = drawBoth(0, 0);
    ASSERT_EQ(atOrigin.size(), 2u);
    EXPECT_EQ(atOrigin[0][2], 100);
    EXPECT_EQ(atOrigin[0][3], 50);
    // A quarter of the 200 by 100 view port each way, which is 50 by 25.
    EXPECT_EQ(atOrigin[1][2], 50);
    EXPECT_EQ(atOrigin[1][3], 25);
    // A view port moved by (10, 20) moves every box with it.
    const auto moved = drawBoth(10, 20);
    ASSERT_EQ(moved.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(moved[i], (std::vector<int64_t>{atOrigin[i][0] + 10, atOrigin[i][1] + 20, atOrigin[i][2],
                                                  atOrigin[i][3]}));
}

TEST(GryDrawContext, SamplersBindOncePerTextureState) {
    Scene scene;
    // Samples at a fixed coordinate, so the mesh needs no texture coordinates and the positions
    // from Triangles are enough.
    scene.files.WriteText("shaders/tex.frag",
                          "precision mediump float;\nuniform sampler2D BaseMap;\n"
                          "void main() { gl_FragColor = texture2D(BaseMap, vec2(0.5)); }\n");
    GryMaterialDesc desc;
    desc.vertexPath = "shaders/colour.vert";
    desc.fragmentPath = "shaders/tex.frag";
    auto material = scene.Manager().Load<GryMaterial>(GryHashedString("tex", 1), desc);
    const uint8_t texels[3 * 2 * 4] = {};
    GryTextureSourceDesc td;
    td.format = GRY_TEXTURE_RGBA8888;
    td.width = 3;
    td.height = 2;
    td.pixels = texels;
    auto texture = scene.Manager().Load<GryTextureOGLES2>(GryHashedString("npot", 1), td);
    // Asks for filter 0 both ways, which must not reach GL here. OpenGL ES 2.0 without extensions
    // treats a texture whose size is not a power of two as incomplete unless it is clamped and
    // filtered without mipmaps, and then it samples as black.
    GryTextureSampler nearestRepeat;
    nearestRepeat.m_minFilter = nearestRepeat.m_magFilter = 0;
    auto handle = material->GetParameterHandle("BaseMap");
    material->SetSamplerCopy(handle, nearestRepeat);
    material->SetTexture(handle, texture);
    auto r = scene.Triangles(1);
    r->SetMaterial(material);

    // Recording starts after the texture is loaded, so the calls counted below come from drawing.
    GryGL::CallLog calls;
    GryGL::SetRecorder(&calls);
    {
        GryDrawContext context(&scene.files.renderer.Device());
        scene.Draw(context, *r);
    }
    // Not a power of two: linear and clamped whatever the sampler says.
    std::vector<std::vector<int64_t>> parameters;
    for (const GryGL::Call& call : calls.GetCalls())
        if (std::string(call.name) == "glTexParameteri") parameters.push_back(call.args);
    // Compares the whole list, so an extra, missing or reordered parameter fails as well as a
    // wrong value.
    EXPECT_EQ(parameters,
              (std::vector<std::vector<int64_t>>{{GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR},
                                                 {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR},
                                                 {GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE},
                                                 {GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE}}));
    calls.Reset();
    {
        // A new context has no memory of the earlier draw. That no parameter is sent again shows
        // the sampler state is remembered with the texture, where GL keeps it too.
        GryDrawContext context(&scene.files.renderer.Device());
        scene.Draw(context, *r);
    }
    EXPECT_EQ(calls.Count("glTexParameteri"), 0) << "the texture keeps the state";
    EXPECT_EQ(calls.Count("glBindTexture"), 2) << "bind, then unbind at the end of the context";
}

TEST(GryDrawContext, BonePaletteIsCutAtTwentyTwo) {
    Scene scene;
    zovtest::LogCapture log;
    scene.files.WriteText(
        "shaders/skin.vert",
        "attribute vec3 inVertex;\nattribute float inBoneIndex;\nuniform mat4 WorldViewProjection;\n"
        "uniform mat4 BoneMatrices[22];\n"
        "void main() { gl_Position = WorldViewProjection * BoneMatrices[int(inBoneIndex)] * "
        "vec4(inVertex, 1.0); }\n");
    GryMaterialDesc desc;
    desc.vertexPath = "shaders/skin.vert";
    desc.fragmentPath = "shaders/colour.frag";
    auto material = scene.Manager().Load<GryMaterial>(GryHashedString("skin", 1), desc);
    std::vector<float> matrices(30 * 16, 0.0f);
    // 0xFFFF ends a node list. The first list holds the end mark alone, an empty palette; the
    // second names node 1 twenty-five times, three more than the shader's array of 22 has room
    // for.
    for (const std::vector<uint16_t>& list : {std::vector<uint16_t>{0xFFFF}, std::vector<uint16_t>(25, 1)}) {
        // The end mark is added where it is missing, so the long list becomes 26 entries. The
        // renderable keeps a raw pointer to this copy, which therefore has to live until the draw
        // is done.
        std::vector<uint16_t> ended = list;
        if (ended.back() != 0xFFFF) ended.push_back(0xFFFF);
        auto r = scene.Triangles(1);
        r->SetMaterial(material);
        r->m_nodeIndexList = ended.data();
        r->m_worldMatrix = matrices.data();
        GryGL::CallLog calls;
        GryGL::SetRecorder(&calls);
        {
            GryDrawContext context(&scene.files.renderer.Device());
            scene.Draw(context, *r);
        }
        GryGL::SetRecorder(nullptr);
        std::vector<int64_t> counts;
        const GryShaderOGLES2* shader = material->GetShader();
        const GryShaderParameter* bones = shader->GetObjectList()->GetParameter(0);
        // WorldViewProjection goes up through the same GL function, so the location in argument 0
        // picks out the bones. Argument 1 is the number of matrices: 0 for the empty list, which
        // still makes its one call, and 22 for the long one.
        for (const GryGL::Call& call : calls.GetCalls())
            if (std::string(call.name) == "glUniformMatrix4fv" &&
                call.args[0] == shader->GetParameterLocation(bones))
                counts.push_back(call.args[1]);
        EXPECT_EQ(counts, (std::vector<int64_t>{list.size() == 1 ? 0 : 22}));
    }
    // One message over both draws: the long list reports its cut and the empty one logs nothing of
    // the kind.
    int cuts = 0;
    for (const std::string& text : log.texts) cuts += text.find("is longer than 22") != std::string::npos;
    EXPECT_EQ(cuts, 1);
}

TEST(GryDrawContext, ASkinnedPartsWorldIsTheFirstNodeMatrix) {
    // A skinned part points at its model's node matrices; its World is the
    // first of them, whatever its node index (the palette places its bones).
    Scene scene;
    scene.files.WriteText("shaders/placed.vert",
                          "attribute vec3 inVertex;\nuniform mat4 World;\nuniform mat4 ViewProjection;\n"
                          "void main() { gl_Position = ViewProjection * World * vec4(inVertex, 1.0); }\n");
    GryMaterialDesc desc;
    desc.vertexPath = "shaders/placed.vert";
    desc.fragmentPath = "shaders/colour.frag";
    auto material = scene.Manager().Load<GryMaterial>(GryHashedString("placed", 1), desc);
    ASSERT_TRUE(material && material->GetShader());
    // Two matrices that differ in their translation, elements 12 to 14 of each: (5, 6, 7) and (8,
    // 9, 3). Reading these back tells which matrix was used.
    float nodes[32] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1,
                       1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 8, 9, 3, 1};
    static const uint16_t kList[] = {1, 0xFFFF};
    auto r = scene.Triangles(1);
    r->SetMaterial(material);
    r->m_worldMatrix = nodes;
    r->m_nodeIndexList = kList;
    // Both the node index and the list name node 1. Had either chosen the matrix, the result would
    // be (8, 9, 3).
    r->m_nodeIndex = 1;
    const GryShaderOGLES2* shader = material->GetShader();
    // The World parameter is found by its semantic in whichever of the two lists has it, and a
    // list may be null. If neither has it, the location stays -1 and the assertion stops the test.
    GLint location = -1;
    for (const GryShaderParameterList* list : {shader->GetObjectList().get(), shader->GetViewList().get()})
        for (uint32_t i = 0; list && i < list->GetCount(); ++i)
            if (list->GetParameter(i)->semantic == GRY_SEMANTIC_WORLD)
                location = shader->GetParameterLocation(list->GetParameter(i));
    ASSERT_GE(location, 0);
    GryDrawContext context(&scene.files.renderer.Device());
    scene.Draw(context, *r);
    float world[16] = {};
    // Reads the value back from the program itself, so the check covers what GL holds and not
    // merely what was passed.
    glGetUniformfv(shader->GetProgram(), location, world);
    EXPECT_EQ(std::vector<float>(world + 12, world + 15), (std::vector<float>{5, 6, 7}));
}

TEST(GryDefaultMaterials, NamesDefinesAndStencil) {
    RendererFiles files;
    // Copies the real default shaders from the source tree into the test's files, because the
    // default materials load them by these paths.
    for (const char* shader : {"default_vertex.vert", "default_fragment.frag"}) {
        std::ifstream in(zovtest::SourcePath(std::string("data/shaders/daxonshaders/") + shader));
        files.WriteText(std::string("shaders/daxonshaders/") + shader,
                        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    GryResourceManager& manager = *files.renderer.Root().GetResourceManager();
    // Without the alpha-test flag the first mask has no ALPHA_TEST define.
    GryRendererSettings::Get().alphaTest = 0;
    auto plainMask = CreateMaskMaterial();
    // Switched on again before any further material is made: the flag decides the defines at
    // creation, and the mask cases below expect ALPHA_TEST.
    GryRendererSettings::Get().alphaTest = 1;
    std::shared_ptr<GryShaderOGLES2> plainShader;
    // A shader is filed under its paths and defines: vertex path, two spaces, fragment path, then
    // two more spaces and the defines, one per line. Any change in spacing or in the order of the
    // defines gives another name, and Find fails.
    EXPECT_TRUE(manager.Find(
        GryHashedString(
            (std::string(
                 "shaders/daxonshaders/default_vertex.vert  shaders/daxonshaders/default_fragment.frag") +
             "  #define ENABLE_BASEMAP\n#define ENABLE_BASEMAP_TRANSFORM")
                .c_str(),
            1),
        plainShader));
    EXPECT_EQ(plainMask->GetShader(), plainShader.get());
    plainMask.reset();
    auto first = CreateDefaultTexturedMaterial(1, 0);
    auto second = CreateDefaultTexturedMaterial(1, 0);
    ASSERT_TRUE(first && second);
    // Two requests give two materials, so parameters set on one leave the other alone, while the
    // compiled shader is shared.
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->GetShader(), second->GetShader());
    EXPECT_EQ(first->GetBucket(), 1u);
    EXPECT_EQ(first->GetBlendState()->GetHash(), second->GetBlendState()->GetHash());
    std::shared_ptr<GryMaterial> found;
    EXPECT_TRUE(manager.Find(GryHashedString("default_material_atv_1", 0), found));
    auto transform = first->GetParameterHandle("BaseMapTransform");
    ASSERT_NE(transform->entry, nullptr);
    EXPECT_EQ(transform->entry->type->id, 5) << "a 3 x 3 matrix";

    struct Case {
        std::shared_ptr<GryMaterial> material;
        const char* shaderName;
        uint32_t bucket;
    };
    const std::string paths =
        "shaders/daxonshaders/default_vertex.vert  shaders/daxonshaders/default_fragment.frag";
    // The second column is what follows the paths in the shader's name. Without defines it is
    // empty, and the two separating spaces go as well. The mask has to stay at index 3, where the
    // state checks below look for it.
    const Case cases[] = {
        {CreateDefaultTexturedMaterial(0, 1),
         "  #define ENABLE_BASEMAP\n#define ENABLE_BLENDING\n#define "
         "ENABLE_BASEMAP_TRANSFORM",
         1},
        {CreateDefaultUntexturedMaterial(1, 0, 0), "  #define ENABLE_VERTEXCOLOUR", 2},
        {CreateDefaultUntexturedMaterial(0, 1, 1), "", 1},
        {CreateMaskMaterial(),
         "  #define ENABLE_BASEMAP\n#define ENABLE_BASEMAP_TRANSFORM\n#define ALPHA_TEST", 1},
        {CreateReverseMaskMaterial(),
         "  #define ENABLE_BASEMAP\n#define ENABLE_BASEMAP_TRANSFORM\n#define ALPHA_TEST", 1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.material) << c.shaderName;
        std::shared_ptr<GryShaderOGLES2> shader;
        EXPECT_TRUE(manager.Find(GryHashedString((paths + c.shaderName).c_str(), 1), shader)) << c.shaderName;
        EXPECT_EQ(c.material->GetShader(), shader.get()) << c.shaderName;
        EXPECT_EQ(c.material->GetBucket(), c.bucket) << c.shaderName;
    }
    // Mask: stencil writes, colour writes off.
    GryGL::CallLog calls;
    GryGL::SetRecorder(&calls);
    // The states are applied directly, with no draw, so the recorded calls are theirs alone.
    cases[3].material->GetDepthStencilState()->Apply();
    cases[3].material->GetBlendState()->Apply();
    bool increments = false, noColour = false;
    for (const GryGL::Call& call : calls.GetCalls()) {
        // Argument 3 is the operation for a fragment that passes both the depth and the stencil
        // test. If there are several calls, the last one decides.
        if (std::string(call.name) == "glStencilOpSeparate") increments = call.args[3] == GL_INCR;
        if (std::string(call.name) == "glColorMask") noColour = call.args == std::vector<int64_t>{0, 0, 0, 0};
    }
    EXPECT_TRUE(increments);
    EXPECT_TRUE(noColour);
}
