// Compiled render states: their identity hashes and what reaches GL.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GryHashedString.h"
#include "GryMurmurHash.h"
#include "HeadlessRenderer.h"
#include "ZovLogCapture.h"

using zovtest::HeadlessRenderer;

namespace {
// Appends v low byte first, so GL_BACK (0x0405) becomes 05 04 00 00. The hash tests build their
// expected bytes with this, one field at a time, so no struct padding can slip into them.
void PutU32(std::vector<uint8_t>& bytes, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
}
}  // namespace

// A null pointer hashes to 0 while an empty string does not, so the two stay distinct. The loop
// cuts the 19-character text at each position from 0 to 19, which covers an empty first or last
// piece and pieces that end inside a four-byte block.
TEST(GryMurmurHash, PublishedValuesAndPiecewiseFeeding) {
    EXPECT_EQ(GryMurmurHash::Of("abc"), 0xA7E4ABEBu);
    EXPECT_EQ(GryMurmurHash::Of(static_cast<const char*>(nullptr)), 0u);
    EXPECT_NE(GryMurmurHash::Of(""), 0u);
    const char* text = "WorldViewProjection";
    for (size_t split = 0; split <= std::strlen(text); ++split) {
        GryMurmurHash h;
        h.Add(text, split);
        h.Add(text + split, std::strlen(text) - split);
        EXPECT_EQ(h.Finish(), GryMurmurHash::Of(text)) << split;
    }
}

TEST(GryHashedString, OwningAndBorrowingAssignment) {
    // The std::string is gone at the end of this statement, so with the flag 1 the hashed string
    // has to hold its own copy of the text.
    GryHashedString source(std::string("diffuse").c_str(), 1);
    GryHashedString copy;
    GryHashedString::Assign(copy, source);
    // Releasing the source before reading the copy shows that Assign gave the copy text of its
    // own.
    GryHashedString::Release(source);
    EXPECT_STREQ(copy.GetText(), "diffuse");
    EXPECT_TRUE(copy.OwnsText());
    EXPECT_EQ(copy.GetHash(), GryMurmurHash::Of("diffuse"));

    const GryHashedString borrowed("literal", 0);
    // Assigning a borrowed string over an owning one ends the ownership. The check after it
    // compares pointers, not characters: both must point at the same literal.
    GryHashedString::Assign(copy, borrowed);
    EXPECT_FALSE(copy.OwnsText());
    EXPECT_EQ(copy.GetText(), borrowed.GetText());
    EXPECT_EQ(GryHashedString(nullptr, 1).GetHash(), 0u);
}

TEST(GryRenderStates, HashesGoOverTheCompiledGlValues) {
    HeadlessRenderer renderer;
    GryRenderInterfaceOGLES2& device = renderer.Device();

    // Rasterizer: two flags, cull face, a zero word, three carried values.
    GryRasterizerState rasterizer;
    // The 7 turns up as the first of the three carried values, straight after the zero word. The
    // total is 2 + 5 * 4 = 22 bytes.
    rasterizer.SetValue(1, 7);
    std::vector<uint8_t> bytes = {0, 1};
    for (uint32_t v : {uint32_t(GL_BACK), 0u, 7u, 0u, 0u}) PutU32(bytes, v);
    ASSERT_EQ(bytes.size(), 22u);
    EXPECT_EQ(device.CreateRasterizerState(rasterizer)->GetHash(),
              GryMurmurHash::Of(bytes.data(), bytes.size()));

    // Depth-stencil defaults: 49 bytes.
    bytes = {1, 1, 0};
    // The sum is 3 flag bytes, two words, two single bytes, one word and four words for each of
    // two faces: 3 + 8 + 2 + 4 + 32 = 49. A field added to the compiled state changes the hash and
    // has to be added here in the same place.
    PutU32(bytes, 0);
    PutU32(bytes, GL_ALWAYS);
    bytes.push_back(255);
    bytes.push_back(255);
    PutU32(bytes, 255);
    for (int face = 0; face < 2; ++face)
        for (uint32_t v : {uint32_t(GL_KEEP), uint32_t(GL_KEEP), uint32_t(GL_KEEP), uint32_t(GL_ALWAYS)})
            PutU32(bytes, v);
    ASSERT_EQ(bytes.size(), 49u);
    EXPECT_EQ(device.CreateDepthStencilState(GryDepthStencilState())->GetHash(),
              GryMurmurHash::Of(bytes.data(), bytes.size()));

    // Blend: 2 flag bytes and four 32-byte targets; targets 4 to 7 stay out.
    GryBlendState blend;
    bytes = {0, 0};
    for (int t = 0; t < 4; ++t)
        for (uint32_t v : {0u, uint32_t(GL_ZERO), uint32_t(GL_ZERO), uint32_t(GL_FUNC_ADD), uint32_t(GL_ZERO),
                           uint32_t(GL_ZERO), uint32_t(GL_FUNC_ADD), 255u})
            PutU32(bytes, v);
    ASSERT_EQ(bytes.size(), 130u);
    const uint32_t plain = device.CreateBlendState(blend)->GetHash();
    EXPECT_EQ(plain, GryMurmurHash::Of(bytes.data(), bytes.size()));
    // Enabling target 5 shows in AnyTargetEnabled but leaves the hash alone, so two blend states
    // that differ only in targets 4 to 7 share one hash.
    GryRenderTargetBlend far;
    far.enable = 1;
    blend.SetTarget(5, far);
    EXPECT_TRUE(blend.AnyTargetEnabled());
    EXPECT_EQ(device.CreateBlendState(blend)->GetHash(), plain);
}

TEST(GryRenderStates, CacheSkipsRepeatsUntilTheNextFrame) {
    HeadlessRenderer renderer;
    GryRenderInterfaceOGLES2& device = renderer.Device();
    GryDepthStencilState description;
    description.SetDepthFunc(GRY_COMPARE_LESS_EQUAL);
    // Two separate objects with equal hashes: the skip below must go by what the state holds, not
    // by which object is passed.
    auto first = device.CreateDepthStencilState(description);
    auto second = device.CreateDepthStencilState(description);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->GetHash(), second->GetHash());

    GryGL::CallLog calls;
    GryGL::SetRecorder(&calls);
    device.BeginFrame();
    // Drops whatever BeginFrame sent, so that the count below covers the apply alone.
    calls.Reset();
    device.ApplyDepthStencilState(*first);
    const size_t applied = calls.GetCalls().size();
    EXPECT_GT(applied, 0u);
    device.ApplyDepthStencilState(*second);
    EXPECT_EQ(calls.GetCalls().size(), applied) << "the same state again sends nothing";

    // Clear leaves GL at depth "always" with writes on (a frame clears after
    // the model warm-up and before the world draws): the same state as before
    // the clear is applied again, so the world's first draw tests its depth.
    for (auto clear : {&GryRenderInterfaceOGLES2::Clear, &GryRenderInterfaceOGLES2::ClearDepthStencil}) {
        (device.*clear)();
        // Reset comes after the clear so that the clear's own GL calls are not counted. The apply
        // must then send as many calls as the first time.
        calls.Reset();
        device.ApplyDepthStencilState(*first);
        EXPECT_EQ(calls.GetCalls().size(), applied);
        // Stays -1 if no glDepthFunc call was recorded, which fails the check; with several calls
        // the last one counts, as it does in GL.
        int64_t depthFunc = -1;
        for (const GryGL::Call& call : calls.GetCalls())
            if (std::string(call.name) == "glDepthFunc") depthFunc = call.args[0];
        EXPECT_EQ(depthFunc, int64_t(GL_LEQUAL));
    }

    // A new frame forgets what was applied, so a state equal to the last one is sent in full
    // again.
    device.BeginFrame();
    calls.Reset();
    device.ApplyDepthStencilState(*second);
    EXPECT_EQ(calls.GetCalls().size(), applied);
    device.EndFrame();
}

TEST(GryRenderStates, WhatEachKindSendsToGl) {
    HeadlessRenderer renderer;
    GryRenderInterfaceOGLES2& device = renderer.Device();
    GryGL::CallLog calls;
    GryGL::SetRecorder(&calls);

    // Stencil on with face mode none: both functions, no operations.
    GryDepthStencilState stencil;
    stencil.SetStencil(1, GRY_FACE_NONE);
    // Apply is called on the compiled state itself, so the counts show what one state sends: one
    // glStencilFuncSeparate call per face, even when the face mode is none.
    device.CreateDepthStencilState(stencil)->Apply();
    EXPECT_EQ(calls.Count("glStencilFuncSeparate"), 2);
    EXPECT_EQ(calls.Count("glStencilOpSeparate"), 0);
    calls.Reset();
    stencil.SetStencil(1, GRY_FACE_FRONT_AND_BACK);
    device.CreateDepthStencilState(stencil)->Apply();
    EXPECT_EQ(calls.Count("glStencilOpSeparate"), 2);

    // Write mask: two bits per channel, red highest; min and max draw as add.
    calls.Reset();
    GryBlendState blend;
    blend.SetTarget0(1, GRY_BLEND_ONE, GRY_BLEND_ONE, GRY_BLEND_ONE, GRY_BLEND_ONE, GRY_BLEND_OP_MIN,
                     GRY_BLEND_OP_MAX);
    GryRenderTargetBlend target = blend.GetTarget(0);
    // 0x41 is 01 00 00 01 in pairs of bits, so one set bit of a pair is enough to turn its channel
    // on. The colour mask call therefore gets 1, 0, 0, 1.
    target.writeMask = 0x41;  // red and alpha
    blend.SetTarget(0, target);
    device.CreateBlendState(blend)->Apply();
    // A reference into the log, not a copy: after the next Reset and Apply it shows the
    // rasterizer's calls, which the last checks rely on. The size is asserted first because the
    // lines below index into it.
    const std::vector<GryGL::Call>& c = calls.GetCalls();
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[2].args, (std::vector<int64_t>{GL_FUNC_ADD, GL_FUNC_ADD}));
    EXPECT_EQ(c[3].args, (std::vector<int64_t>{1, 0, 0, 1}));

    // Cull mode none disables culling.
    calls.Reset();
    GryRasterizerState rasterizer;
    rasterizer.SetCullMode(GRY_FACE_NONE);
    device.CreateRasterizerState(rasterizer)->Apply();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_STREQ(c[0].name, "glDisable");
}

// Each table has its own fallback: never for comparisons, keep for stencil operations, back for
// faces, zero for blend factors and add for blend operations. The -1 shows that values below the
// range are caught as well as those above it. The log capture has to exist before the lookups to
// see their messages.
TEST(GryRenderStates, OutOfTableEnumsTakeTheFallbackRow) {
    zovtest::LogCapture log;
    EXPECT_EQ(GryGLCompareFunc(8), uint32_t(GL_NEVER));
    EXPECT_EQ(GryGLCompareFunc(99), uint32_t(GL_NEVER));
    EXPECT_EQ(GryGLStencilOp(-1), uint32_t(GL_KEEP));
    EXPECT_EQ(GryGLFaceMode(4), uint32_t(GL_BACK));
    EXPECT_EQ(GryGLFaceMode(17), uint32_t(GL_BACK));
    EXPECT_EQ(GryGLBlendFactor(15), uint32_t(GL_ZERO));
    EXPECT_EQ(GryGLBlendOp(5), uint32_t(GL_FUNC_ADD));
    EXPECT_TRUE(log.Contains("comparison 99 is out of range"));
    EXPECT_TRUE(log.Contains("blend operation 5 is out of range"));
}

TEST(GryRenderInterface, ExtensionsMatchWholeWordsOnly) {
    struct Case {
        const char* extensions;
        bool found;
    };
    // A plain substring search would also accept the names with "_extended" after them or "GL_X"
    // before them. A match must be bounded on both sides by a space or an end of the list, and a
    // shorter name or an empty list gives false.
    const Case cases[] = {
        {"GL_A GL_OES_vertex_array_object GL_B", true},
        {"GL_OES_vertex_array_object", true},
        {"GL_OES_vertex_array_object_extended GL_B", false},
        {"GL_XGL_OES_vertex_array_object", false},
        {"GL_OES_vertex_array", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GryRenderInterfaceOGLES2::HasExtension(c.extensions, "GL_OES_vertex_array_object"), c.found)
            << c.extensions;
}
