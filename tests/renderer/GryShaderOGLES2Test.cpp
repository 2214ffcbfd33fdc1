// Shader programs: source hashes, reflection into parameter lists, failures.
#include <gtest/gtest.h>

#include "GryShaderOGLES2.h"
#include "HeadlessRenderer.h"
#include "ZovLogCapture.h"

using zovtest::HeadlessRenderer;

namespace {
// The matrices are declared out of name order on purpose of the later checks, and main uses each
// one, since a linker may drop unused uniforms. The bone index is a float because GLSL ES 1.00 has
// no integer attributes.
const char* const kVertex =
    "attribute highp vec3 inVertex;\n"
    "attribute highp vec2 inTexCoord0;\n"
    "attribute highp float inBoneIndex;\n"
    "uniform highp mat4 WorldViewProjection;\n"
    "uniform highp mat4 BoneMatrices[40];\n"
    "uniform highp mat4 World;\n"
    "varying highp vec2 uv;\n"
    "void main() {\n"
    "    uv = inTexCoord0;\n"
    "    gl_Position = WorldViewProjection * World * BoneMatrices[int(inBoneIndex)] * vec4(inVertex, 1.0);\n"
    "}\n";
// All three samplers and both colours feed the result, so each stays active and shows up in the
// reflection.
const char* const kFragment =
    "precision mediump float;\n"
    "uniform sampler2D BaseMap;\n"
    "uniform sampler2D DetailMap;\n"
    "uniform sampler2D MaskMap;\n"
    "uniform vec4 colour;\n"
    "uniform vec4 FogColour;\n"
    "varying highp vec2 uv;\n"
    "void main() {\n"
    "    gl_FragColor = colour * texture2D(BaseMap, uv) * texture2D(DetailMap, uv) * texture2D(MaskMap, uv)"
    " + FogColour;\n"
    "}\n";
}  // namespace

TEST(GryShaderOGLES2, LeadingCommentLinesDoNotChangeTheHash) {
    std::string commented = "// generated\n// by hand\n";
    commented += kVertex;
    // Leading comment lines are skipped before hashing, so two files that differ only in such a
    // header can share one program.
    EXPECT_EQ(GryShaderOGLES2::HashSources(commented.c_str(), kFragment, ""),
              GryShaderOGLES2::HashSources(kVertex, kFragment, ""));
    // The defines are part of the hash: the same text compiled with other defines is another
    // program.
    EXPECT_NE(GryShaderOGLES2::HashSources(kVertex, kFragment, "#define A"),
              GryShaderOGLES2::HashSources(kVertex, kFragment, ""));
    // The text has no line after the comment to move on to, so Body returns it whole and not an
    // empty string.
    EXPECT_STREQ(GryShaderOGLES2::Body("// only a comment"), "// only a comment");
}

TEST(GryShaderOGLES2, ReflectsUniformsByFrequencyInNameOrder) {
    // Compiling makes GL calls, so the headless renderer has to exist before the shader does.
    HeadlessRenderer renderer;
    GryShaderOGLES2 shader;
    ASSERT_TRUE(shader.Compile(kVertex, kFragment, ""));

    // Object list: BoneMatrices, World, WorldViewProjection, in name order;
    // offsets ignore the array count.
    const GryShaderParameterList& objects = *shader.GetObjectList();
    // The count is asserted because the lines below dereference parameters 0 to 2 directly.
    ASSERT_EQ(objects.GetCount(), 3u);
    const GryShaderParameter* bones = objects.GetParameter(0);
    EXPECT_STREQ(bones->name.GetText(), "BoneMatrices");
    EXPECT_EQ(bones->arrayCount, 40);
    EXPECT_EQ(bones->semantic, GRY_SEMANTIC_BONE_MATRICES);
    // Size of a single matrix: 16 floats of 4 bytes. The 40 elements are recorded in arrayCount
    // and not multiplied in here.
    EXPECT_EQ(bones->GetElementSize(), 64u);
    EXPECT_STREQ(objects.GetParameter(1)->name.GetText(), "World");
    // World follows one matrix after BoneMatrices, at 64. Counting the whole array would have put
    // it at 40 x 64 = 2560. Code that uses these offsets must not expect room for all the bones.
    EXPECT_EQ(objects.GetParameter(1)->offset, 64u);
    EXPECT_EQ(objects.GetParameter(2)->offset, 128u);

    ASSERT_EQ(shader.GetViewList()->GetCount(), 1u);
    // FogColour goes to the view list by its semantic, while the plain vec4 colour ends up with
    // the material.
    EXPECT_EQ(shader.GetViewList()->GetParameter(0)->semantic, GRY_SEMANTIC_FOG_COLOUR);

    // Material list: the three samplers and colour; samplers fill slots 0-2.
    const GryShaderParameterList& material = *shader.GetMaterialList();
    ASSERT_EQ(material.GetCount(), 4u);
    int samplers = 0;
    for (uint32_t i = 0; i < material.GetCount(); ++i) {
        const GryShaderParameter* p = material.GetParameter(i);
        if (p->semantic != GRY_SEMANTIC_SAMPLER_2D) continue;
        ++samplers;
        // A sampler's value is stored as a pointer, unlike the numbers kept for other uniforms.
        EXPECT_EQ(p->type->id, GryDataType::kPointer);
        const int32_t location = shader.GetParameterLocation(p);
        // Which sampler gets which slot is left open; each must match one of the first three.
        EXPECT_TRUE(location == shader.GetSamplerSlot(0) || location == shader.GetSamplerSlot(1) ||
                    location == shader.GetSamplerSlot(2));
    }
    EXPECT_EQ(samplers, 3);
    // Without this check, a missing location of -1 could match an unfilled slot of -1 in the loop
    // above. Slot 3 then shows that -1 marks an unused slot.
    EXPECT_NE(shader.GetSamplerSlot(2), -1);
    EXPECT_EQ(shader.GetSamplerSlot(3), -1);

    // Attributes keep their fixed locations.
    bool sawTexCoord = false;
    for (uint32_t i = 0; i < shader.GetAttributeCount(); ++i) {
        const GryShaderAttribute* a = shader.GetAttribute(i);
        ASSERT_NE(a, nullptr);
        // The flag turns true only if the attribute exists and sits at location 5; a shader that
        // lost it leaves the flag false.
        if (a->semantic == GRY_VERTEX_TEXCOORD) sawTexCoord = a->location == 5;
    }
    EXPECT_TRUE(sawTexCoord);
}

TEST(GryShaderOGLES2, FailuresLogAndLeaveNoProgram) {
    HeadlessRenderer renderer;
    zovtest::LogCapture log;
    GryGL::CallLog calls;
    GryGL::SetRecorder(&calls);
    GryShaderOGLES2 broken;
    // The name nope is not declared, so the vertex stage already fails to compile and linking is
    // not reached.
    EXPECT_FALSE(broken.Compile("void main() { gl_Position = nope; }", kFragment, ""));
    EXPECT_TRUE(log.Contains("Failed to create VERTEX SHADER from file.  Compile returned"));

    // Varyings that do not match make the link fail: the program is deleted.
    GryShaderOGLES2 unlinked;
    // Each stage compiles by itself; the varying a is a vec3 here and a vec4 in the fragment
    // stage, a conflict that only the link can find.
    const char* vertex =
        "attribute vec3 inVertex; varying vec3 a; void main() { a = inVertex; gl_Position = vec4(a, 1.0); }";
    const char* fragment = "precision mediump float; varying vec4 a; void main() { gl_FragColor = a; }";
    // Drops the calls made for the first shader, so the single glDeleteProgram counted below
    // belongs to the failed link.
    calls.Reset();
    EXPECT_FALSE(unlinked.Compile(vertex, fragment, ""));
    EXPECT_TRUE(log.Contains("Failed to build shader program.  Link returned"));
    EXPECT_EQ(calls.Count("glDeleteProgram"), 1);
    EXPECT_EQ(unlinked.GetProgram(), 0u);
}
