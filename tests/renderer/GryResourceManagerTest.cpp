// Resource pools and the manager's load, variant and release rules.
#include <gtest/gtest.h>

#include "GryBufferResourceLoader.h"
#include "GryMaterialResourceLoader.h"
#include "GryResourceManager.h"
#include "GryShaderResourceLoader.h"
#include "GryTextureResourceLoader.h"
#include "RendererFiles.h"
#include "ZovLogCapture.h"

using zovtest::HeadlessRenderer;

namespace {
// The argument is often a temporary such as "r" + std::to_string(i), which dies with the full
// expression, so a name that is kept must not rely on the text pointer passed here.
GryHashedString Name(const std::string& text) {
    return GryHashedString(text.c_str(), 1);
}

// Both shaders are held as text, so the loads that use them need no files on disk.
const char* const kVertex =
    "attribute vec3 inVertex; uniform mat4 WorldViewProjection;\n"
    "void main() { gl_Position = WorldViewProjection * vec4(inVertex, 1.0); }";
// main reads both uniforms, since GLSL may drop an unused one from the program and the parameter
// lookups by name would then find nothing.
const char* const kFragment =
    "precision mediump float; uniform vec4 colour; uniform float AlphaMaterialScalar;\n"
    "void main() { gl_FragColor = vec4(colour.rgb, AlphaMaterialScalar); }";
}  // namespace

TEST(GryHashTable, GrowsKeepsZeroHashesAndStaysInside) {
    // The capacity is twice the size asked for, so 100 gives 200 slots: a home range and an
    // overflow half.
    GryHashTable<uint32_t, int> table(100);
    EXPECT_EQ(table.GetCapacity(), 200u);
    // Zero is a legal hash here, so an empty slot cannot be recognised by a zero hash alone.
    table.Insert(0, 0, -1);
    // With the zero key this makes 133 distinct keys, the largest count that still fits in 200
    // slots.
    for (uint32_t i = 1; i < 133; ++i) table.Insert(i * 7919u, i * 7919u, int(i));
    EXPECT_EQ(table.GetCapacity(), 200u);
    // 999983 is not a multiple of 7919, so this is a new key, the 134th. It passes the load limit
    // and the capacity goes from 200 to 800, four times as much.
    table.Insert(999983u, 999983u, 133);
    EXPECT_EQ(table.GetCount(), 134u);
    EXPECT_EQ(table.GetCapacity(), 800u);
    EXPECT_GE(table.Lookup(0, 0), 0) << "a key whose hash is 0 survives the rehash";
    for (uint32_t i = 1; i < 133; ++i) EXPECT_GE(table.Lookup(i * 7919u, i * 7919u), 0) << i;

    // Keys whose home is the last one of the home range run into the
    // overflow half and beyond its end: the table grows instead.
    GryHashTable<uint32_t, int> crowded(4);
    // The keys 3, 4003, 8003 up to 20003 all leave remainder 3 when divided by 4, so six keys
    // compete for the same home.
    for (uint32_t i = 0; i < 6; ++i) crowded.Insert(3 + 4 * 1000 * i, 3 + 4 * 1000 * i, int(i));
    for (uint32_t i = 0; i < 6; ++i) EXPECT_GE(crowded.Lookup(3 + 4 * 1000 * i, 3 + 4 * 1000 * i), 0) << i;
}

TEST(GryResourcePool, RemovalMovesTheLastRecordAndKeepsLookups) {
    GryResourcePool<int> pool(100);
    int values[5] = {0, 1, 2, 3, 4};
    for (int i = 0; i < 5; ++i) {
        GryResourcePool<int>::Record record;
        record.resource = &values[i];
        // An empty pool hands out indices in insertion order. The checks after the removal address
        // records by position, so a wrong index stops the test here.
        ASSERT_EQ(pool.Insert(Name("r" + std::to_string(i)), record), i);
    }
    EXPECT_TRUE(pool.Remove(Name("r1")));
    // Removing a name that is already gone reports false and must leave the other records alone.
    EXPECT_FALSE(pool.Remove(Name("r1")));
    ASSERT_EQ(pool.GetRecords().size(), 4u);
    // r4 held the last index, 4, and now fills the hole that r1 left at index 1. Indices and
    // record pointers taken before a removal may therefore be stale.
    EXPECT_EQ(pool.GetRecords()[1].resource, &values[4]);
    // r4 is the interesting name: its lookup entry has to follow the record from index 4 to index
    // 1.
    for (int i : {0, 2, 3, 4}) {
        auto* record = pool.Find(Name("r" + std::to_string(i)));
        ASSERT_NE(record, nullptr) << i;
        EXPECT_EQ(record->resource, &values[i]);
    }
    // No record called "m" exists, yet the first result already has a suffix. The second call
    // gives the next number although "m_1" was not inserted, so the counter advances with each
    // call.
    EXPECT_STREQ(pool.MakeUniqueName(Name("m")).GetText(), "m_1");
    EXPECT_STREQ(pool.MakeUniqueName(Name("m")).GetText(), "m_2");
}

TEST(GryResourcePool, RefusesRecordsBeyondItsIndexRange) {
    zovtest::LogCapture log;
    // The requested size is below the 65,536 records inserted, so the limit comes from the index
    // range and not from this number.
    GryResourcePool<int> pool(40000);
    GryResourcePool<int>::Record record;
    // Every 16-bit index is usable: 65,536 records fit.
    for (uint32_t i = 0; i < 65536; ++i) {
        // Hashes run from 1 to 65,536 and need no text. Each insert must return the next index,
        // which would show a wrap or a sign error at once.
        GryHashedString name;
        name.SetHashOnly(i + 1);
        ASSERT_EQ(pool.Insert(name, record), int(i)) << i;
    }
    GryHashedString last;
    // This hash lies far outside 1 to 65,536, so the refusal cannot come from a name that is
    // already in the pool.
    last.SetHashOnly(0xFFFFFFF0u);
    EXPECT_EQ(pool.Insert(last, record), -1);
    EXPECT_TRUE(log.Contains("Resource pool full"));
    GryHashedString first;
    first.SetHashOnly(1);
    // The dereference needs the record to be found, so this also shows that the refused insert did
    // not disturb the first entry. The resource is null because the default record was inserted
    // unchanged.
    EXPECT_EQ(pool.Find(first)->resource, nullptr);
}

TEST(GryResourceManager, CopiesOnReuseUnderGeneratedNamesAndSharesShaders) {
    HeadlessRenderer renderer;
    GryResourceManager& manager = *renderer.Root().GetResourceManager();
    GryMaterialDesc desc;
    desc.vertexText = kVertex;
    desc.fragmentText = kFragment;
    // The descriptor's default is copy on reuse: the first load takes the name itself, and the
    // next two get new materials registered as "mat_1" and "mat_2".
    auto first = manager.Load<GryMaterial>(Name("mat"), desc);
    auto second = manager.Load<GryMaterial>(Name("mat"), desc);
    auto third = manager.Load<GryMaterial>(Name("mat"), desc);
    ASSERT_TRUE(first && second && third);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->GetShader(), second->GetShader()) << "one program for the same sources";
    std::shared_ptr<GryMaterial> found;
    EXPECT_TRUE(manager.Find(Name("mat_1"), found));
    EXPECT_EQ(found.get(), second.get());
    EXPECT_TRUE(manager.Find(Name("mat_2"), found));
    EXPECT_EQ(found.get(), third.get());
    // found is a real handle and keeps the third material alive. It is emptied so that the later
    // checks on dropping handles count only the handles they name.
    found.reset();

    // The copy's values are its own; AlphaMaterialScalar starts at 1.
    const float red[4] = {1, 0, 0, 1};
    // Only the second material is written. The handle comes from that material's own parameter
    // list and tells SetValue where the four floats go.
    second->SetValue(second->GetParameterHandle("colour"), red);
    float alpha = 0;
    auto alphaHandle = first->GetParameterHandle("AlphaMaterialScalar");
    // The value buffer is raw bytes, so the float is copied out at the offset stored in the
    // handle's entry.
    std::memcpy(&alpha, first->GetValues().GetBytes() + alphaHandle->entry->offset, 4);
    EXPECT_EQ(alpha, 1.0f);
    EXPECT_NE(std::memcmp(first->GetValues().GetBytes(), second->GetValues().GetBytes(), 16), 0);

    // Without copy-on-reuse both handles share one material.
    desc.copyOnReuse = 0;
    // The name still leads to the first material, not to the copies, which live under their own
    // generated names.
    auto shared = manager.Load<GryMaterial>(Name("mat"), desc);
    EXPECT_EQ(shared.get(), first.get());

    // Dropping one of two handles keeps the name; the last one forgets it.
    first.reset();
    EXPECT_TRUE(manager.Find(Name("mat"), found));
    // Find filled this with another owning handle. If it stayed, resetting shared would not drop
    // the last one and the name would remain.
    found.reset();
    shared.reset();
    EXPECT_FALSE(manager.Find(Name("mat"), found));

    // Different defines: a second program.
    desc.defines = "#define OTHER";
    // "other" is a fresh name, so reuse plays no part. second is still alive, which makes
    // comparing shader addresses meaningful, as a freed address could be handed out again.
    auto other = manager.Load<GryMaterial>(Name("other"), desc);
    EXPECT_NE(other->GetShader(), second->GetShader());
}

TEST(GryResourceManager, FailedLoadsStayRegisteredUntilAHandleDrops) {
    zovtest::RendererFiles files;
    zovtest::LogCapture log;
    GryResourceManager& manager = *files.renderer.Root().GetResourceManager();
    GryTextureSourceDesc desc;
    desc.fileName = "missing.png";
    const std::string message =
        "Could not find a loader for this file or the file does not exist (missing.png)";
    auto a = manager.Load<GryTextureOGLES2>(Name("missing.png"), desc);
    auto b = manager.Load<GryTextureOGLES2>(Name("missing.png"), desc);
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    // The second load met the registered failure and did not search for the file again, hence one
    // message for two calls.
    EXPECT_EQ(log.Count(message), 1);
    // A shared_ptr can hold null and still run a deleter when released. Dropping this null handle
    // clears the failed entry, although b is still held, and the next load tries the file again.
    a.reset();
    auto c = manager.Load<GryTextureOGLES2>(Name("missing.png"), desc);
    EXPECT_EQ(log.Count(message), 2);
    b.reset();
    c.reset();

    // A broken shader registers "default_shader", which keeps drawing.
    GryShaderDesc broken;
    // Only the vertex text is wrong. The fragment text is the one that compiles elsewhere in these
    // tests, so the failure has a single cause.
    broken.vertexText = "this is not GLSL";
    broken.fragmentText = kFragment;
    auto shader = manager.Load<GryShaderOGLES2>(Name("broken"), broken);
    ASSERT_TRUE(shader);
    std::shared_ptr<GryShaderOGLES2> fallback;
    ASSERT_TRUE(manager.Find(Name("default_shader"), fallback));
    // The caller asked for "broken" but holds the very object registered as "default_shader", not
    // a copy of it.
    EXPECT_EQ(shader.get(), fallback.get());
    EXPECT_TRUE(log.Has("Failed to load shader from text"));
}

TEST(GryResourceManager, HandlesMayOutliveTheManager) {
    // Declared outside the block so that it survives the renderer, and with it the manager that
    // created the buffer.
    std::shared_ptr<GryBufferOGLES> buffer;
    {
        HeadlessRenderer renderer;
        GryBufferDesc desc;
        desc.usage = 1;
        desc.vertexSize = 16;
        buffer = renderer.Root().GetResourceManager()->Load<GryBufferOGLES>(Name("vb"), desc);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->GetSize(), 16u);
    }
    // Releasing the last handle runs its deleter after the manager's end, so the deleter has to
    // notice that and not call into it.
    buffer.reset();  // the manager is gone: nothing to tell
}
