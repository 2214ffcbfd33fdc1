// A container made by the writer, drawn through the render queue; the model
// warm-up.
#include <gtest/gtest.h>

#include "GryCamera.h"
#include "GryDefaultMaterials.h"
#include "GryRenderQueue.h"
#include "GryShaderOGLES2.h"
#include "GryShaderResourceLoader.h"
#include "SceneFixture.h"

using zovtest::RendererFiles;

namespace {
// An opaque red square behind (z = -5) a half-transparent blue one (z = 5),
// each on its own node, plus a "collision" part sharing the red mesh.
std::unique_ptr<GryContainer> TwoSquares(RendererFiles& files) {
    // Callers address nodes and parts by number, in the order added here: nodes are root 0, front
    // 1, back 2; parts are back_part 0, front_part 1, collision_box 2. Reordering the calls breaks
    // their checks.
    zovtest::WriteColourShaders(files);
    GryContainerWriter w;
    const int root = w.AddNode("root", -1, zovtest::kIdentity);
    const int front = w.AddNode("front", root, zovtest::kIdentity);
    const int back = w.AddNode("back", root, zovtest::kIdentity);
    const int red = w.AddMaterial(zovtest::ColourMaterial("red", 1, 0, 0, 1, false));
    // The blue material has alpha 0.5 and passes true for the last flag where red passes false;
    // this is the one expected to draw blended.
    const int blue = w.AddMaterial(zovtest::ColourMaterial("blue", 0, 0, 1, 0.5f, true));
    const int big = w.AddMesh(zovtest::Square("big", 0.5f, -5.0f));
    const int small = w.AddMesh(zovtest::Square("small", 0.25f, 5.0f));
    w.AddPart("back_part", big, red, back);
    w.AddPart("front_part", small, blue, front);
    // Reuses the big mesh and sits on the back node, so hiding that node would take back_part away
    // as well. Tests that want it gone disable the part itself.
    w.AddPart("collision_box", big, blue, back);
    files.Write("models/squares.gry", w.BuildFile());
    // Load gives null on failure, so callers check the pointer first and print GetLastError.
    return std::unique_ptr<GryContainer>(GryContainer::Load("models/squares.gry", 0));
}
}  // namespace

TEST(GryScene, ContainerDrawsOpaqueThenBlended) {
    RendererFiles files;
    std::unique_ptr<GryContainer> container = TwoSquares(files);
    ASSERT_TRUE(container) << GryContainer::GetLastError();
    auto model = zovtest::BuildModel(*container);
    ASSERT_EQ(model->GetParts().size(), 3u);
    // Every node is switched on explicitly, so the result does not hang on the visibility a new
    // model starts with.
    for (int n = 0; n < 3; ++n) model->SetNodeVisible(n, true);
    // Part 2 is collision_box. Disabling it leaves two parts to submit, which is the number of
    // queue entries expected below.
    model->GetParts()[2]->m_enabled = 0;
    model->UpdateWorld();

    GryCamera camera;
    zovtest::FrontCamera(camera);
    GryRenderInterfaceOGLES2& device = files.renderer.Device();
    GryRenderQueue& queue = *files.renderer.Root().GetRenderQueue();
    // The callbacks must be in place before parts are submitted and sorted, because the sort key
    // decides that opaque parts come before blended ones.
    queue.SetKeyCallbacks(&EncodeSortKey, &DecodeSortKey);
    device.BeginFrame();
    device.Clear();
    model->Submit(&queue, &device, &camera);
    ASSERT_EQ(queue.GetEntries().size(), 2u);
    queue.Sort();
    EXPECT_STREQ(queue.GetEntries()[0].renderable->m_name.GetText(), "back_part") << "opaque first";
    // Flush draws the sorted entries. Clear is a separate step that empties the queue, which
    // belongs to the renderer's root and outlives this block of calls.
    queue.Flush();
    queue.Clear();
    // The pixels are read while the frame is still open, before EndFrame finishes it.
    auto capture = device.CaptureFrameBuffer();
    device.EndFrame();
    ASSERT_TRUE(capture);
    // 1136 x 640 frame; the big square spans the middle half, the small one
    // the middle quarter: red, blue over red, and the grey clear.
    zovtest::ExpectPixelNear(*capture, 568 - 200, 320, 255, 0, 0);
    // The big square covers x from 284 to 852 and the small one from 426 to 710. So x = 368 meets
    // red alone, and x = 568 meets both: half blue over red gives 127.5 in each channel, hence
    // 128, 0, 128.
    zovtest::ExpectPixelNear(*capture, 568, 320, 128, 0, 128);
    zovtest::ExpectPixelNear(*capture, 20, 20, 128, 128, 128);
}

TEST(GryScene, WarmUpDrawsEverythingAndRestoresTheModel) {
    RendererFiles files;
    std::unique_ptr<GryContainer> container = TwoSquares(files);
    ASSERT_TRUE(container) << GryContainer::GetLastError();
    auto model = zovtest::BuildModel(*container);
    model->SetNodeVisible(0, true);
    model->SetNodeVisible(2, true);  // "front" stays hidden
    // One hidden node and one disabled part go in, so the checks after the warm-up can tell a
    // restored state from one where everything was simply left switched on.
    model->GetParts()[0]->m_enabled = 0;
    const std::vector<std::shared_ptr<GryModel>> models = {model};

    GryGL::CallLog calls;
    // Recording starts after the model is built, so only the warm-up's own GL calls are counted.
    GryGL::SetRecorder(&calls);
    WarmUpModels(&files.renderer.Device(), &models);
    // Parts: back_part (disabled), front_part, collision_box (left out).
    EXPECT_EQ(calls.Count("glDrawElements"), 1);
    // Visibility and enabled flags are compared with the values set before the call; the warm-up
    // may change them only while it runs.
    EXPECT_FALSE(model->IsNodeVisible(1));
    EXPECT_TRUE(model->IsNodeVisible(2));
    EXPECT_EQ(model->GetParts()[0]->m_enabled, 0);
    EXPECT_EQ(model->GetParts()[2]->m_enabled, 1);
    calls.Reset();
    // A null list is accepted and draws nothing. The log was reset first, so the count starts from
    // zero.
    WarmUpModels(&files.renderer.Device(), nullptr);
    EXPECT_EQ(calls.Count("glDrawElements"), 0);
}

TEST(GryScene, WarmUpDrawsModelsOutOfItsCamerasViewButTheMainQueueCullsThem) {
    // One square on a node far down the z axis, where the background
    // creatures swim: behind the warm-up camera's eye.
    RendererFiles files;
    zovtest::WriteColourShaders(files);
    GryContainerWriter w;
    // The last four numbers are the translation: the node sits at y = 40, z = -500, while the
    // square itself is built around the origin.
    const float far[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 40, -500, 1};
    const int root = w.AddNode("root", -1, zovtest::kIdentity);
    const int swimmer = w.AddNode("swimmer", root, far);
    const int red = w.AddMaterial(zovtest::ColourMaterial("red", 1, 0, 0, 1, false));
    w.AddPart("body", w.AddMesh(zovtest::Square("body", 0.5f, 0.0f)), red, swimmer);
    files.Write("models/far.gry", w.BuildFile());
    std::unique_ptr<GryContainer> container(GryContainer::Load("models/far.gry", 0));
    ASSERT_TRUE(container) << GryContainer::GetLastError();
    auto model = zovtest::BuildModel(*container);
    const std::vector<std::shared_ptr<GryModel>> models = {model};
    // The starting flag is read, not assumed, so the later comparison holds whichever value a new
    // model has.
    const bool wasVisible = model->IsNodeVisible(1);

    GryGL::CallLog calls;
    GryGL::SetRecorder(&calls);
    WarmUpModels(&files.renderer.Device(), &models);
    // The square is drawn although it is out of view: the warm-up must not cull, or such a model
    // would miss its first draw.
    EXPECT_EQ(calls.Count("glDrawElements"), 1);
    GryGL::SetRecorder(nullptr);
    EXPECT_EQ(model->IsNodeVisible(1), wasVisible);

    // The main queue still leaves it out for a camera that cannot see it.
    for (int n = 0; n < 2; ++n) model->SetNodeVisible(n, true);
    // Both nodes were just made visible, so an empty queue can only come from the camera test and
    // not from a hidden node.
    model->UpdateWorld();
    GryCamera camera;
    zovtest::FrontCamera(camera);
    GryRenderQueue& queue = *files.renderer.Root().GetRenderQueue();
    model->Submit(&queue, &files.renderer.Device(), &camera);
    EXPECT_TRUE(queue.GetEntries().empty());
    queue.Clear();
}

TEST(GryScene, ImmediateDrawsUseTheImmediateCamera) {
    RendererFiles files;
    std::unique_ptr<GryContainer> container = TwoSquares(files);
    ASSERT_TRUE(container);
    auto model = zovtest::BuildModel(*container);
    GryCamera camera;
    zovtest::FrontCamera(camera);
    GryRenderInterfaceOGLES2& device = files.renderer.Device();
    // DrawImmediate takes no camera argument; it uses the one set here. The device keeps hold of
    // it between calls.
    device.SetCamera(&camera);
    GryGL::CallLog calls;
    GryGL::SetRecorder(&calls);
    const auto& part = model->GetParts()[0];
    // The part's mesh and material go straight to the device with their own matrix, without
    // Submit, sorting or Flush.
    device.DrawImmediate(part->m_mesh, part->m_material, zovtest::kIdentity);
    EXPECT_EQ(calls.Count("glDrawElements"), 1);
    calls.Reset();
    device.DrawImmediate(part->m_mesh, std::make_shared<GryMaterial>(nullptr), zovtest::kIdentity);
    EXPECT_EQ(calls.Count("glDrawElements"), 0) << "no program, no draw";
    // The camera is a local declared after files, so it is destroyed before the renderer. Clearing
    // it keeps the device from holding a pointer to a dead object.
    device.SetCamera(nullptr);
}

TEST(GryScene, ShaderReloadKeepsMaterialsAndHandles) {
    RendererFiles files;
    zovtest::WriteColourShaders(files);
    GryResourceManager& manager = *files.renderer.Root().GetResourceManager();
    GryMaterialDesc desc;
    desc.vertexPath = "shaders/colour.vert";
    desc.fragmentPath = "shaders/colour.frag";
    auto material = manager.Load<GryMaterial>(GryHashedString("reloaded", 1), desc);
    ASSERT_TRUE(material);
    // The handle is taken before the reload and used after it; that it stays usable is the point
    // of the test.
    auto colour = material->GetParameterHandle("colour");
    const float green[4] = {0, 1, 0, 1};
    material->SetValue(colour, green);
    // The address of the shader object is kept as well. A reload replaces the GL program inside
    // the object, so materials go on pointing to the same shader.
    GryShaderOGLES2* shader = material->GetShader();
    const uint32_t before = shader->GetProgram();
    // The name passed has nothing to do with this shader, and the reload still succeeds: the
    // object given as the second argument decides what is reloaded.
    ASSERT_TRUE(manager.GetShaderLoader()->Reload(GryHashedString("any", 0), shader));
    EXPECT_NE(shader->GetProgram(), 0u);
    EXPECT_NE(shader->GetProgram(), before);
    ASSERT_NE(colour->entry, nullptr);
    // A handle that still pointed to the list from before the reload would have the right name but
    // the wrong list.
    EXPECT_EQ(colour->list, material->GetMaterialList().get());
    float stored[4];
    // Sixteen bytes are the four floats of the colour, read at the offset in the handle's current
    // entry. Green is component 1, so a value of 1 shows that the material's setting survived.
    std::memcpy(stored, material->GetValues().GetBytes() + colour->entry->offset, 16);
    EXPECT_EQ(stored[1], 1.0f);
}
