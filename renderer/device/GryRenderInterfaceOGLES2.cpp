/*
 * Runs an OpenGL ES 2.0 device from context creation to presenting frames. Initialise sets
 * everything up once; each frame then lies between BeginFrame, which forgets the applied states,
 * and EndFrame, which closes the buffer binding cache and presents. In between, the Apply calls
 * compare a state's hash with the last one applied and skip the GL work when they are equal. Code
 * that changes depth or stencil settings in GL directly must therefore zero the matching hash, as
 * both clears do.
 */
#include "GryRenderInterfaceOGLES2.h"

#include <cstring>

#include "GryGL.h"
#include "GryGLView.h"
#include "GryRendererSettings.h"
#include "GryShaderResourceLoader.h"
#include "NuvLog.h"
#include "NuvMem.h"
#include "NuvTime.h"

namespace {
// The order matters: QueryDeviceCapabilities reads the last entry by position to decide on 32-bit
// indices, so a new name must go before it.
const char* const kSurveyedExtensions[] = {"GL_OES_packed_depth_stencil",
                                           "GL_OES_vertex_array_object",
                                           "GL_OES_compressed_ETC1_RGB8_texture",
                                           "GL_IMG_texture_compression_pvrtc",
                                           "GL_AMD_compressed_ATC_texture",
                                           "GL_EXT_texture_filter_anisotropic",
                                           "GL_OES_element_index_uint"};
constexpr int kSurveyCount = sizeof(kSurveyedExtensions) / sizeof(kSurveyedExtensions[0]);

// The survey of the first read of GL_EXTENSIONS, one flag per name above.
struct ExtensionSurvey {
    bool present[kSurveyCount] = {};
};
ExtensionSurvey g_survey;

const char* Text(const GLubyte* s) {
    return reinterpret_cast<const char*>(s);
}

bool CheckExtension(const char* extensions, const char* name) {
    const bool found = GryRenderInterfaceOGLES2::HasExtension(extensions, name);
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "Checking for OpenGLES2 extension '%s'.. [%s]", name,
           found ? "Yes" : "No");
    return found;
}

// Builds a new object on each call, even for equal descriptions; ApplyCached still treats two such
// objects as one state when their hashes match.
template <class Compiled, class Description>
std::shared_ptr<Compiled> Compile(const Description& description) {
    auto state = std::make_shared<Compiled>();
    state->Build(description);
    return state;
}

// One body for the three state caches.
template <class State>
void ApplyCached(const State& state, uint32_t& lastHash) {
    const uint32_t hash = state.GetHash();
    // lastHash refers to the device's member for this kind of state, so a depth-stencil change
    // does not cause blend or rasterizer state to be applied again.
    if (hash == lastHash) return;
    state.Apply();
    lastHash = hash;
}
}  // namespace

GryRenderInterfaceOGLES2::GryRenderInterfaceOGLES2() {
    m_name = "gles2_0";
}

GryRenderInterfaceOGLES2::~GryRenderInterfaceOGLES2() = default;

bool GryRenderInterfaceOGLES2::HasExtension(const char* extensions, const char* name) {
    // An empty name must be refused here: after trailing blanks the word found below has length 0
    // and would match it.
    if (!extensions || !name || !*name) return false;
    const size_t length = std::strlen(name);
    const char* p = extensions;
    while (*p) {
        while (*p == ' ') ++p;
        const char* end = p;
        while (*end && *end != ' ') ++end;
        // Comparing lengths first rejects prefixes and keeps memcmp inside the word: looking for
        // "GL_AB" in "GL_ABC GL_AB", the first word has 6 characters against 5 and is skipped, the
        // second matches.
        if (size_t(end - p) == length && std::memcmp(p, name, length) == 0) return true;
        p = end;
    }
    return false;
}

void GryRenderInterfaceOGLES2::Initialise() {
    // The context must exist before anything below, since the capability queries and the texture
    // upload are GL calls.
    CreateGLContext();
    m_defaultCullMode = GRY_FACE_BACK;
    m_initialClearDepth = 1.0f;
    QueryDeviceCapabilities();
    CreateDeviceObjects();
    // The clear values are only stored here; they reach GL when BeginFrame calls PrepareClear.
    SetClearColour(0.5f, 0.5f, 0.5f, 0.0f);
    SetClearDepth(1.0f);
    SetClearStencil(0);

    GryDepthStencilState depthStencil;
    // The default states draw with depth testing, depth writes and blending off, and with back
    // faces culled.
    depthStencil.SetDepthEnable(0);
    depthStencil.SetDepthWriteEnable(0);
    depthStencil.SetDepthFunc(GRY_COMPARE_ALWAYS);
    m_defaultDepthStencil = CreateDepthStencilState(depthStencil);
    GryBlendState blend;
    blend.SetTarget0Enable(0);
    m_defaultBlend = CreateBlendState(blend);
    GryRasterizerState rasterizer;
    rasterizer.SetCullMode(m_defaultCullMode);
    m_defaultRasterizer = CreateRasterizerState(rasterizer);

    if (m_gpuType != GPU_TYPE_NOT_SET)
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "GPU Type set to %s",
               m_gpuType == GPU_TYPE_IMMEDIATE ? "Immediate" : "Tile Based Deferred");
    else
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "Warning: GPU Type has not been set");
    m_initialised = 1;
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, " %s Renderer initialised", GetName());
}

void GryRenderInterfaceOGLES2::Shutdown() {
    // The texture is deleted while the context that holds it still exists.
    ReleaseDeviceObjects();
    ReleaseGLContext();
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, " %s Renderer shutdown", GetName());
}

void GryRenderInterfaceOGLES2::QueryDeviceCapabilities() {
    // A null extension string is accepted: HasExtension then answers false and each flag checked
    // against it becomes 0.
    const char* extensions = Text(GryGL::GetString(GL_EXTENSIONS));
    for (int i = 0; i < kSurveyCount; ++i)
        g_survey.present[i] = CheckExtension(extensions, kSurveyedExtensions[i]);

    extensions = Text(GryGL::GetString(GL_EXTENSIONS));
    m_vertexArrayObjects = CheckExtension(extensions, "GL_OES_vertex_array_object");

    const char* vendor = Text(GryGL::GetString(GL_VENDOR));
    const char* renderer = Text(GryGL::GetString(GL_RENDERER));
    const char* version = Text(GryGL::GetString(GL_VERSION));
    const char* language = Text(GryGL::GetString(GL_SHADING_LANGUAGE_VERSION));
    const char* binaryFormats = Text(GryGL::GetString(GL_SHADER_BINARY_FORMATS));
    // The binary-formats query is not a string query in GL ES 2.0 and raises
    // an error; this is the one place the renderer clears it.
    GryGL::GetError();
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "%s %s (%s) %s", renderer ? renderer : "", version ? version : "",
           vendor ? vendor : "", language ? language : "");
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "Shader Binary Formats: %s",
           binaryFormats ? binaryFormats : "[No]");
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "Extensions: %s", extensions ? extensions : "");

    m_etc1 = CheckExtension(extensions, "GL_OES_compressed_ETC1_RGB8_texture");
    m_pvrtc = CheckExtension(extensions, "GL_IMG_texture_compression_pvrtc");
    m_atc = CheckExtension(extensions, "GL_AMD_compressed_ATC_texture");
    m_anisotropic = CheckExtension(extensions, "GL_EXT_texture_filter_anisotropic");
    SetColourWriteMask(1, 1, 1, 1);
    // Tile-based deferred is assumed unless the vendor text contains "Tegra 3"; a null vendor
    // keeps the assumption.
    m_gpuType = GPU_TYPE_TILE_BASED_DEFERRED;
    if (vendor && std::strstr(vendor, "Tegra 3")) m_gpuType = GPU_TYPE_IMMEDIATE;
    // The last surveyed name is GL_OES_element_index_uint, without which GL ES 2.0 takes only
    // 8-bit and 16-bit indices.
    GryRendererSettings::Get().index32 = g_survey.present[kSurveyCount - 1] ? 1 : 0;
}

void GryRenderInterfaceOGLES2::CreateDeviceObjects() {
    GryGL::Finish();
    GryGL::GenTextures(1, &m_placeholderTexture);
    GryGL::BindTexture(GL_TEXTURE_2D, m_placeholderTexture);
    // One opaque texel close to mid grey, as 128 of 255 is about 0.5.
    static const uint8_t kTexel[4] = {128, 125, 128, 255};
    GryGL::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexel);

    // Geometry drawn with a shader that failed shows in flat light red.
    GryShaderDesc fallback;
    // Needs only the inVertex attribute and the WorldViewProjection matrix, so it does not depend
    // on a mesh having normals, texture coordinates or colours.
    fallback.vertexText =
        " attribute highp vec3 inVertex;        uniform highp mat4 WorldViewProjection;     void main(void)  "
        "   "
        "            {                               gl_Position = WorldViewProjection * vec4(inVertex, "
        "1.0); }";
    fallback.fragmentText = " void main(void) {               gl_FragColor =  vec4( 1.0, .25, .25, 1.0 );}";
    GryShaderResourceLoader::SetDefaultShaderDesc(fallback);
}

void GryRenderInterfaceOGLES2::ReleaseDeviceObjects() {
    GryGL::DeleteTextures(1, &m_placeholderTexture);
    // GL ignores texture name 0, so releasing again before CreateDeviceObjects deletes nothing.
    m_placeholderTexture = 0;
}

void GryRenderInterfaceOGLES2::DiscardDeviceObjects() {
    ReleaseDeviceObjects();
}

void GryRenderInterfaceOGLES2::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    // Goes straight to GL and leaves the base's m_viewport as it was.
    GryGL::Viewport(x, y, width, height);
}

void GryRenderInterfaceOGLES2::Clear() {
    GryGL::DepthFunc(GL_ALWAYS);
    // glClear obeys the depth mask, so with writes off the old depth values would survive.
    GryGL::DepthMask(GL_TRUE);
    GryGL::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // GL now holds the depth function and mask set above, whatever state was
    // applied before: the next depth-stencil state must be applied again.
    m_lastDepthStencilHash = 0;
}

void GryRenderInterfaceOGLES2::ClearDepthStencil() {
    // The clear obeys the write masks the last draw left.
    GryGL::DepthMask(GL_TRUE);
    // Opens all 8 bits of an 8-bit stencil buffer; a narrower mask would leave the other bits
    // uncleared.
    GryGL::StencilMask(0xFF);
    GryGL::Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // The masks set above may differ from those of the last applied state, so its hash no longer
    // describes GL.
    m_lastDepthStencilHash = 0;
}

// Only loads the values and the colour mask that a later Clear uses; nothing is cleared here.
void GryRenderInterfaceOGLES2::PrepareClear() {
    GryGL::ClearDepthf(m_clearDepth);
    GryGL::ClearColor(m_clearColour[0], m_clearColour[1], m_clearColour[2], m_clearColour[3]);
    GryGL::ClearStencil(m_clearStencil);
    GryGL::ColorMask(m_colourWriteMask[0], m_colourWriteMask[1], m_colourWriteMask[2], m_colourWriteMask[3]);
    // This bypasses ApplyBlendState; BeginFrame zeroes the blend hash before calling here, so the
    // next blend state is applied in full.
    GryGL::Disable(GL_BLEND);
}

void GryRenderInterfaceOGLES2::BeginFrame() {
    BindFrameBuffer();
    GryGL::BeginBufferBindingCache();
    // With no state remembered, the first state of each kind in a frame is sent to GL even if it
    // equals the last one of the frame before.
    m_lastDepthStencilHash = m_lastBlendHash = m_lastRasterizerHash = 0;
    PrepareClear();
}

void GryRenderInterfaceOGLES2::EndFrame() {
    FinishFrame();
    GryGL::EndBufferBindingCache();
    // The clock starts after FinishFrame and the closing of the cache, so only presenting is
    // measured.
    const NuvTime before = NuvClockGetTime();
    PresentFrameBuffer();
    const NuvTime after = NuvClockGetTime();
    m_lastPresentTime = NuvTimeToSeconds(after - before);
}

std::shared_ptr<GryBufferCaptureOGLES> GryRenderInterfaceOGLES2::CaptureFrameBuffer() {
    int width = 0, height = 0;
    GetFrameBufferSize(width, height);
    // Four bytes per pixel: 640 by 480 gives 1,228,800. Widening before multiplying keeps the
    // product out of int range limits. A zero size skips the allocation and takes the same exit as
    // a failed one.
    const size_t size = size_t(width) * size_t(height) * 4;
    uint8_t* pixels = size ? static_cast<uint8_t*>(NuvMemAlloc(size, NuvMemGetCurrentHeap())) : nullptr;
    if (!pixels) {
        NuvLog(LOGCHANNEL_GFX, LOGTYPE_ERROR, "CaptureFrameBuffer: no memory for %dx%d", width, height);
        return {};
    }
    // GL returns the bottom row first. Rows are multiples of 4 bytes, so the default pack
    // alignment adds no padding and size is exact.
    GryGL::ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return std::make_shared<GryBufferCaptureOGLES>(pixels, size, width, height, 32);
}

void GryRenderInterfaceOGLES2::ApplyDepthStencilState(const GryCompiledDepthStencilState& state) {
    ApplyCached(state, m_lastDepthStencilHash);
}

void GryRenderInterfaceOGLES2::ApplyBlendState(const GryCompiledBlendState& state) {
    ApplyCached(state, m_lastBlendHash);
}

void GryRenderInterfaceOGLES2::ApplyRasterizerState(const GryCompiledRasterizerState& state) {
    ApplyCached(state, m_lastRasterizerHash);
}

std::shared_ptr<GryCompiledBlendState> GryRenderInterfaceOGLES2::CreateBlendState(
    const GryBlendState& description) {
    return Compile<GryCompiledBlendStateOGLES>(description);
}

std::shared_ptr<GryCompiledDepthStencilState> GryRenderInterfaceOGLES2::CreateDepthStencilState(
    const GryDepthStencilState& description) {
    return Compile<GryCompiledDepthStencilStateOGLES>(description);
}

std::shared_ptr<GryCompiledRasterizerState> GryRenderInterfaceOGLES2::CreateRasterizerState(
    const GryRasterizerState& description) {
    return Compile<GryCompiledRasterizerStateOGLES>(description);
}
