// Scene costs on llvmpipe at 1136x640 (EGL surfaceless):
//  - the queue's sort of 1,000 renderables against a plain std::sort of
//    1,000 64-bit keys; sorting and drawing 1,000 queued renderables against
//    the same sort of keys followed by a minimal raw GL loop drawing the same
//    quads (the same work without the queue and the draw context);
//  - loading and checking a model container, against reading the same file
//    into one buffer; the heap it keeps is printed (one payload block);
//  - CPU cost of drawing 1,000 textured quads through the queue, against a
//    minimal raw GL loop drawing the same quads (uniform + draw per quad).
// Quads are one pixel wide, and GL finishes outside the timed stretch, so the
// figures are the CPU side of the draw path.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "BenchRatios.h"
#include "GryCamera.h"
#include "GryContainer.h"
#include "GryContainerWriter.h"
#include "GryContext.h"
#include "GryMaterial.h"
#include "GryMesh.h"
#include "GryRenderInterfaceOGLES2.h"
#include "GryRenderQueue.h"
#include "GryRenderable.h"
#include "GryResourceManager.h"
#include "GryShaderOGLES2.h"
#include "GryTextureOGLES2.h"
#include "GryTextureResourceLoader.h"
#include "NuvApplicationParameters.h"
#include "NuvEGLSurfacelessView.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvLinuxFileSystemDriver.h"

namespace {
// Sets the number of quads, world matrices and sort keys alike, so both sides of a pair handle the
// same amount.
constexpr int kCount = 1000;
// RawQuads looks up WorldViewProjection and BaseMap by name, and Scene sets the texture through
// BaseMap, so a renamed uniform has to change there too.
const char* const kVertex =
    "attribute vec3 inVertex;\nattribute vec2 inTexCoord0;\nuniform mat4 WorldViewProjection;\nvarying vec2 "
    "uv;\n"
    "void main() { uv = inTexCoord0; gl_Position = WorldViewProjection * vec4(inVertex, 1.0); }\n";
const char* const kFragment =
    "precision mediump float;\nuniform sampler2D BaseMap;\nvarying vec2 uv;\n"
    "void main() { gl_FragColor = texture2D(BaseMap, uv); }\n";
// Four vertices of five floats, position then texture coordinate: 20 bytes each, with the
// coordinate starting at byte 12. RawQuads::Draw repeats these numbers.
const float kQuad[] = {0, 0, 0, 0, 0, 0.002f, 0, 0, 1, 0, 0, 0.002f, 0, 0, 1, 0.002f, 0.002f, 0, 1, 1};
// Two triangles that share the edge between vertices 1 and 2.
const uint16_t kIndices[] = {0, 1, 2, 2, 1, 3};

// A renderer with 1,000 textured one-pixel quads at random depths.
struct Scene {
    NuvApplicationParameters parameters;
    NuvEGLSurfacelessView surface{1136, 640};
    std::unique_ptr<GryContext> root;
    std::shared_ptr<GryMaterial> material;
    std::shared_ptr<GryTextureOGLES2> texture;
    std::shared_ptr<GryMesh> mesh;
    // Sixteen floats per quad. The renderables keep raw pointers into this vector.
    std::vector<float> worlds;
    std::vector<std::unique_ptr<GryRenderable>> renderables;
    GryCamera camera;

    Scene() {
        NuvGLSurface::SetMain(&surface);
        root = std::make_unique<GryContext>();
        GryResourceManager& manager = *root->GetResourceManager();
        GryMaterialDesc desc;
        desc.vertexText = kVertex;
        desc.fragmentText = kFragment;
        material = manager.Load<GryMaterial>(GryHashedString("bench", 1), desc);
        // Two by two RGBA texels, four bytes each: red, green, blue and white.
        const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        GryTextureSourceDesc td;
        td.format = GRY_TEXTURE_RGBA8888;
        td.width = td.height = 2;
        td.pixels = texels;
        texture = manager.Load<GryTextureOGLES2>(GryHashedString("bench_texture", 1), td);
        material->SetTexture(material->GetParameterHandle("BaseMap"), texture);
        mesh = GryMesh::Create("quad", 0);
        GryMesh::AddInterleavedStreams(*mesh, {{0, 2, 0}, {3, 1, 0}}, 4, 1, kQuad);
        GryMesh::AddStream(*mesh, 5, 0, 6, 36, 1, 0, kIndices);
        // Sized before the loop because growing the vector later would move its storage and leave
        // each m_worldMatrix dangling.
        worlds.resize(16 * kCount);
        // The fixed seed puts the quads in the same places for each Scene, so the queue and raw
        // benchmarks draw the same picture.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> place(-0.9f, 0.9f);
        for (int i = 0; i < kCount; ++i) {
            float* w = &worlds[16 * size_t(i)];
            std::fill(w, w + 16, 0.0f);
            // An identity matrix with the translation in elements 12 to 14. Quad 2, for example,
            // owns floats 32 to 47 and has its x position in float 44.
            w[0] = w[5] = w[10] = w[15] = 1.0f;
            w[12] = place(random);
            w[13] = place(random);
            w[14] = place(random);
            auto r = std::make_unique<GryRenderable>();
            r->SetMesh(mesh);
            r->SetMaterial(material);
            r->m_worldMatrix = w;
            renderables.push_back(std::move(r));
        }
        camera.SetOrthographicExtents(-2, 2, -1, 1, -1, 1);
        camera.m_eye = {0, 0, 1};
        camera.m_target = {0, 0, 0};
        camera.Update();
        // Set here once, before any benchmark submits a renderable to the queue.
        root->GetRenderQueue()->SetKeyCallbacks(&EncodeSortKey, &DecodeSortKey);
    }
    // Drops the references to GL-backed objects while the context is alive, then the context, then
    // the main surface pointer. The surface and worlds are members and outlive this body.
    ~Scene() {
        renderables.clear();
        mesh.reset();
        material.reset();
        texture.reset();
        root.reset();
        NuvGLSurface::SetMain(nullptr);
    }
};

// The same 1,000 keys on each call, so BM_StdSortKeys and BM_RawSortAndDraw sort identical input.
std::vector<uint64_t> RandomKeys() {
    std::mt19937_64 random(11);
    std::vector<uint64_t> keys(kCount);
    for (uint64_t& k : keys) k = random();
    return keys;
}

void BM_StdSortKeys(benchmark::State& state) {
    const std::vector<uint64_t> keys = RandomKeys();
    zovbench::Timer timer(state, "std_sort_1000_keys");
    for (auto _ : state) {
        // A fresh unsorted copy is made with the timer paused. Sorting the same vector again would
        // time input that is already in order.
        timer.Pause();
        std::vector<uint64_t> copy = keys;
        timer.Resume();
        std::sort(copy.begin(), copy.end(), std::greater<uint64_t>());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_StdSortKeys);

void BM_QueueSort(benchmark::State& state) {
    Scene scene;
    GryRenderQueue& queue = *scene.root->GetRenderQueue();
    zovbench::Timer timer(state, "queue_sort_1000");
    for (auto _ : state) {
        // Refilling is untimed and puts the renderables back in submission order, so Sort does not
        // start from its own earlier result.
        timer.Pause();
        queue.Clear();
        for (auto& r : scene.renderables) queue.Submit(r.get(), nullptr, &scene.camera);
        timer.Resume();
        queue.Sort();
    }
    // The queue was given raw pointers, so it is emptied before scene destroys the renderables.
    queue.Clear();
}
BENCHMARK(BM_QueueSort);

void BM_QueueSortAndDraw(benchmark::State& state) {
    Scene scene;
    GryRenderInterfaceOGLES2& device = *scene.root->GetRenderInterface();
    GryRenderQueue& queue = *scene.root->GetRenderQueue();
    zovbench::Timer timer(state, "queue_sort_draw_1000");
    for (auto _ : state) {
        timer.Pause();
        device.BeginFrame();
        device.Clear();
        timer.Resume();
        // Submission is inside the timed stretch here, unlike in BM_QueueSort, along with sorting,
        // drawing and emptying the queue.
        for (auto& r : scene.renderables) queue.Submit(r.get(), &device, &scene.camera);
        queue.Sort();
        queue.Flush();
        queue.Clear();
        timer.Pause();
        // Waits for the rasteriser while the timer is paused, so that work left over from this
        // pass does not slow the next timed stretch.
        glFinish();
        // Each pass ends with the timer running, which is the state the Pause at the top of the
        // loop starts from.
        timer.Resume();
    }
}
BENCHMARK(BM_QueueSortAndDraw)->Unit(benchmark::kMicrosecond);

// The raw GL drawing of the 1,000 quads (one uniform and one draw each).
struct RawQuads {
    // Takes the program and buffers from the scene's own material and mesh, so the raw loop draws
    // with the same shader and data as the queue. The names are borrowed, and nothing here deletes
    // them.
    explicit RawQuads(Scene& scene) : scene(scene) {
        GryShaderOGLES2* shader = scene.material->GetShader();
        program = shader->GetProgram();
        wvp = glGetUniformLocation(program, "WorldViewProjection");
        sampler = glGetUniformLocation(program, "BaseMap");
        vertices = scene.mesh->m_streams[0]->buffer->GetBoundName();
        indices = scene.mesh->m_indexStream->buffer->GetBoundName();
    }
    void Draw() {
        glUseProgram(program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, scene.texture->GetGLName());
        glUniform1i(sampler, 0);
        glBindBuffer(GL_ARRAY_BUFFER, vertices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(5);
        // With a buffer bound, the last argument is a byte offset: 0 for the three position floats
        // and 12 for the two texture coordinates. The stride of 20 is one vertex of kQuad.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
        glVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
        for (int i = 0; i < kCount; ++i) {
            // The matrix product is computed for each quad inside the loop, so its cost counts as
            // part of the raw drawing. The 64 bytes are one 4x4 float matrix.
            NuvMatrix4 world, matrix;
            std::memcpy(world.m, &scene.worlds[16 * size_t(i)], 64);
            NuvMatrix4::Multiply(matrix, world, scene.camera.GetViewProjection());
            glUniformMatrix4fv(wvp, 1, GL_FALSE, matrix.m);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        // Turns the two arrays off again so they don't stay enabled for the device's next
        // BeginFrame and Clear.
        glDisableVertexAttribArray(0);
        glDisableVertexAttribArray(5);
    }
    // A reference, so the Scene must outlive this object. Both benchmarks declare the scene first.
    Scene& scene;
    GLuint program = 0;
    GLint wvp = -1, sampler = -1;
    GLuint vertices = 0, indices = 0;
};

// The sorted keys don't steer the drawing: quads go out in index order, and the sort is there only
// for its cost.
void BM_RawSortAndDraw(benchmark::State& state) {
    Scene scene;
    GryRenderInterfaceOGLES2& device = *scene.root->GetRenderInterface();
    RawQuads raw(scene);
    const std::vector<uint64_t> keys = RandomKeys();
    zovbench::Timer timer(state, "raw_sort_draw_1000");
    for (auto _ : state) {
        timer.Pause();
        device.BeginFrame();
        device.Clear();
        std::vector<uint64_t> copy = keys;
        timer.Resume();
        std::sort(copy.begin(), copy.end(), std::greater<uint64_t>());
        benchmark::DoNotOptimize(copy.data());
        raw.Draw();
        timer.Pause();
        glFinish();
        timer.Resume();
    }
}
BENCHMARK(BM_RawSortAndDraw)->Unit(benchmark::kMicrosecond);

void BM_RawGLQuads(benchmark::State& state) {
    Scene scene;
    GryRenderInterfaceOGLES2& device = *scene.root->GetRenderInterface();
    RawQuads raw(scene);
    zovbench::Timer timer(state, "raw_gl_draw_1000");
    for (auto _ : state) {
        timer.Pause();
        device.BeginFrame();
        device.Clear();
        timer.Resume();
        raw.Draw();
        timer.Pause();
        glFinish();
        timer.Resume();
    }
}
BENCHMARK(BM_RawGLQuads)->Unit(benchmark::kMicrosecond);

// A container of 50 parts over 50 meshes of 64 vertices each.
std::string ContainerFile() {
    // The static makes the file once per process, on the first call. Later calls, from either
    // benchmark, return the same path.
    static const std::string path = [] {
        GryContainerWriter w;
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const int node = w.AddNode("root", -1, identity);
        GryContainerWriter::MaterialDesc material;
        material.name = "m";
        material.vertexPath = "v";
        material.fragmentPath = "f";
        const int m = w.AddMaterial(material);
        for (int i = 0; i < 50; ++i) {
            GryContainerWriter::MeshDesc mesh;
            mesh.name = "mesh" + std::to_string(i);
            mesh.vertexCount = 64;
            // Zero-filled data: 64 vertices of 12 bytes are 768 bytes per mesh, so 38,400 bytes of
            // vertices over the 50 meshes. The indices are 96 zeros per mesh.
            mesh.vertexData.resize(64 * 12);
            mesh.streams.push_back({0, 2, 0, 0, 12});
            mesh.indices.resize(96);
            w.AddPart("part" + std::to_string(i), w.AddMesh(mesh), m, node);
        }
        const std::string p = (std::filesystem::temp_directory_path() / "zov_bench_container.gry").string();
        w.WriteFile(p);
        return p;
    }();
    return path;
}

void MountTemp() {
    NuvFilePath::InitialisePool(256, 0);
    NuvFileSystem::Mount("fs", new NuvLinuxFileSystemDriver(std::filesystem::temp_directory_path().c_str()));
}

void BM_ContainerLoad(benchmark::State& state) {
    const std::string path = ContainerFile();
    MountTemp();
    // The same file name that ContainerFile writes, reached through the "fs" mount instead of the
    // path. The two must change together.
    const std::string name = "fs:zov_bench_container.gry";
    // Read after the mount and the name string are in place, so their memory is not counted. The
    // second reading is taken while kept still holds the container.
    const size_t before = mallinfo2().uordblks;
    GryContainer* kept = GryContainer::Load(name.c_str(), 0);
    const size_t retained = mallinfo2().uordblks - before;
    // The benchmark library may call this function several times, for trial runs and repetitions.
    // The static flag keeps the line to one print.
    static bool s_printed = false;
    if (!s_printed)
        std::printf("container: payload %u bytes, heap kept after load %zu bytes\n",
                    kept ? kept->GetSize() : 0u, retained);
    s_printed = true;
    delete kept;
    zovbench::Timer timer(state, "container_load_check");
    for (auto _ : state) {
        // Loading and deleting are both timed, to set against the malloc, read and free in
        // BM_FileRead.
        GryContainer* c = GryContainer::Load(name.c_str(), 0);
        benchmark::DoNotOptimize(c);
        delete c;
    }
    // Balances MountTemp, since each call of this function mounts again.
    NuvFileSystem::Shutdown();
}
BENCHMARK(BM_ContainerLoad)->Unit(benchmark::kMicrosecond);

void BM_FileRead(benchmark::State& state) {
    const std::string path = ContainerFile();
    zovbench::Timer timer(state, "fread_whole_file");
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        // Seeks to the end to learn the size, then back to the start to read. Opening and closing
        // the file are inside the timed loop too.
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        void* block = std::malloc(size_t(size));
        benchmark::DoNotOptimize(std::fread(block, 1, size_t(size), f));
        std::free(block);
        std::fclose(f);
    }
}
BENCHMARK(BM_FileRead)->Unit(benchmark::kMicrosecond);

struct Pairs {
    Pairs() {
        zovbench::Ratios::Get().Compare("sort 1000", "queue_sort_1000", "std_sort_1000_keys");
        zovbench::Ratios::Get().Compare("sort and draw 1000", "queue_sort_draw_1000", "raw_sort_draw_1000");
        // The queue side is the same figure as in the line above, submission and sorting included,
        // while the raw side here only draws.
        zovbench::Ratios::Get().Compare("draw 1000 textured quads (CPU)", "queue_sort_draw_1000",
                                        "raw_gl_draw_1000");
        zovbench::Ratios::Get().Compare("container load", "container_load_check", "fread_whole_file");
    }
} g_pairs;

}  // namespace
