/*
 * Wraps the GL ES entry points so that calls can be recorded, counted and, within a frame, skipped
 * when they would repeat what GL already has. Each GL call is reported to the current recorder
 * just before it is issued; skipped calls are not reported. Between BeginBufferBindingCache and
 * EndBufferBindingCache, buffer bindings, vertex attribute pointers and single float uniforms are
 * compared with remembered copies. Those copies are right only while such state is changed through
 * these functions, since a direct GL call would leave them stale. All state is global and
 * unsynchronised, so calls belong on one thread.
 */
#include "GryGL.h"

#include <EGL/egl.h>

#include <cstring>
#include <unordered_map>

namespace GryGL {
namespace {
// Borrowed, never deleted here; null means nothing is recorded.
Recorder* g_recorder = nullptr;
// Adds up until ResetFrameCounts is called; beginning or ending the binding cache does not clear
// it.
FrameCounts g_counts;
PFNGLDISCARDFRAMEBUFFEREXTPROC g_discardFramebuffer = nullptr;
// The array and element-array buffers bound within the current frame.
bool g_bufferCache = false;
// Slot 0 is the array buffer and slot 1 the element array buffer. While a flag is false the next
// bind of that slot goes to GL whatever the name.
bool g_bufferKnown[2] = {false, false};
GLuint g_boundBuffers[2] = {0, 0};
// Per attribute index, the pointer last given to GL inside a frame and the
// array buffer it was given with; known only while the cache is on.
struct AttributePointer {
    bool known = false;
    // GL ties an attribute to the array buffer bound at the time of the call, so the same offset
    // with another buffer is a different source and must not count as a repeat.
    GLuint buffer = 0;
    GLint size = 0;
    GLenum type = 0;
    GLboolean normalized = 0;
    GLsizei stride = 0;
    // An offset when a buffer is bound; it is compared but never followed.
    const void* pointer = nullptr;
};
// Attributes from index 16 on are sent each time without being remembered.
constexpr int kCachedAttributes = 16;
AttributePointer g_attributes[kCachedAttributes];

// Clearing the flag is enough, as the other fields are not trusted for a match without it.
void ForgetAttributePointers() {
    for (AttributePointer& a : g_attributes) a.known = false;
}

// Inside a frame, the single values last given to each uniform of each
// program: a repeat is not sent again. Entries stay allocated from frame to
// frame; only those of the current generation count.
struct UniformValue {
    // 0 marks an entry that matches nothing: the running generation starts at 1.
    uint32_t generation = 0;
    uint32_t floats = 0;
    // Room for the largest value, a 4 x 4 matrix. It is uninitialised until the first store, so
    // the generation has to be checked before it is read.
    float value[16];
};
// The map is created on first use. Its key joins program and location, so values of several
// programs are kept side by side.
std::unordered_map<uint64_t, UniformValue>& UniformValues() {
    static std::unordered_map<uint64_t, UniformValue> values;
    return values;
}
uint32_t g_uniformGeneration = 1;
GLuint g_currentProgram = 0;
// True only after a UseProgram inside the frame; until then the program a uniform would go to is
// not known and nothing is skipped.
bool g_programKnown = false;

// Raising the generation outdates the entries of all programs at once, without walking the map or
// freeing memory. Uniform caching then rests until the next UseProgram, unless the caller sets the
// program flag again.
void ForgetUniforms() {
    ++g_uniformGeneration;
    g_programKnown = false;
}

// True when the value is already set; otherwise remembers it.
bool UniformAlreadySet(GLint location, GLsizei count, const GLfloat* value, uint32_t floats) {
    // A location of -1, which GL ignores, and a null pointer are passed on and never remembered.
    if (!g_bufferCache || !g_programKnown || location < 0 || !value) return false;
    // An array sets the locations after this one too.
    if (count != 1) {
        // Which entries an array overwrites is not worked out, so all are dropped. The current
        // program has not changed, hence its flag is set again.
        ForgetUniforms();
        g_programKnown = true;
        return false;
    }
    // Program in the high 32 bits, location in the low ones: program 3, location 5 gives
    // 0x300000005. A missing entry is created here with generation 0, so it cannot match.
    UniformValue& entry = UniformValues()[(uint64_t(g_currentProgram) << 32) | uint32_t(location)];
    // The component count is compared before the bytes, so a float never matches a vec4. The
    // comparison is bitwise: 0.0 and -0.0 differ and are sent again.
    if (entry.generation == g_uniformGeneration && entry.floats == floats &&
        std::memcmp(entry.value, value, floats * sizeof(float)) == 0)
        return true;
    // The value is stored before it reaches GL, so a caller that gets false must go on to send it.
    entry.generation = g_uniformGeneration;
    entry.floats = floats;
    std::memcpy(entry.value, value, floats * sizeof(float));
    return false;
}

// A uniform set another way (an array, an integer) is no longer known.
void ForgetUniform(GLint location, GLsizei count) {
    // Nothing needs forgetting in these cases. Beginning a frame starts a new generation, and
    // within it values are stored only while the program is known.
    if (!g_bufferCache || !g_programKnown || location < 0) return;
    if (count != 1) {
        ForgetUniforms();
        g_programKnown = true;
        return;
    }
    // Uses find rather than the index operator, so that uniforms that are never cached do not add
    // entries.
    auto found = UniformValues().find((uint64_t(g_currentProgram) << 32) | uint32_t(location));
    if (found != UniformValues().end()) found->second.generation = 0;
}

// Arguments are whole numbers only, so wrappers that take floats record the name and the integer
// arguments without the float values.
inline void Rec(const char* name, std::initializer_list<int64_t> args) {
    if (g_recorder) g_recorder->Record(name, args);
}
inline int64_t I(GLint v) {
    return int64_t(v);
}
inline int64_t U(GLuint v) {
    return int64_t(v);
}
}  // namespace

// Detaches the log if it is still current, so that later calls do not reach a destroyed object.
// The recorder that was set before it is not restored.
CallLog::~CallLog() {
    if (g_recorder == this) g_recorder = nullptr;
}

int CallLog::Count(const std::string& name) const {
    int n = 0;
    // The whole name has to match, so "glClear" does not count "glClearColor".
    for (const Call& call : m_calls) n += name == call.name ? 1 : 0;
    return n;
}

// Returns the earlier recorder so that a caller can put it back afterwards. Ownership does not
// pass in either direction.
Recorder* SetRecorder(Recorder* recorder) {
    Recorder* previous = g_recorder;
    g_recorder = recorder;
    return previous;
}

// A reference to the live counters: later calls change what it shows, so copy it to keep a
// snapshot.
const FrameCounts& GetFrameCounts() {
    return g_counts;
}
void ResetFrameCounts() {
    g_counts = FrameCounts();
}
// Called once by each Apply of a compiled state, however many GL calls that state makes.
void CountStateApplication() {
    ++g_counts.stateApplications;
}

// A non-null address is the only test made; the extension string is not read. Until this has run,
// DiscardFramebuffer does nothing.
bool LoadExtensions() {
    g_discardFramebuffer =
        reinterpret_cast<PFNGLDISCARDFRAMEBUFFEREXTPROC>(eglGetProcAddress("glDiscardFramebufferEXT"));
    return g_discardFramebuffer != nullptr;
}
bool HasDiscardFramebuffer() {
    return g_discardFramebuffer != nullptr;
}

void Enable(GLenum cap) {
    Rec("glEnable", {U(cap)});
    glEnable(cap);
}
void Disable(GLenum cap) {
    Rec("glDisable", {U(cap)});
    glDisable(cap);
}
void BlendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha) {
    Rec("glBlendFuncSeparate", {U(srcRGB), U(dstRGB), U(srcAlpha), U(dstAlpha)});
    glBlendFuncSeparate(srcRGB, dstRGB, srcAlpha, dstAlpha);
}
void BlendEquationSeparate(GLenum modeRGB, GLenum modeAlpha) {
    Rec("glBlendEquationSeparate", {U(modeRGB), U(modeAlpha)});
    glBlendEquationSeparate(modeRGB, modeAlpha);
}
void ColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
    Rec("glColorMask", {r, g, b, a});
    glColorMask(r, g, b, a);
}
void DepthFunc(GLenum func) {
    Rec("glDepthFunc", {U(func)});
    glDepthFunc(func);
}
void DepthMask(GLboolean flag) {
    Rec("glDepthMask", {flag});
    glDepthMask(flag);
}
void StencilFuncSeparate(GLenum face, GLenum func, GLint ref, GLuint mask) {
    Rec("glStencilFuncSeparate", {U(face), U(func), I(ref), U(mask)});
    glStencilFuncSeparate(face, func, ref, mask);
}
void StencilOpSeparate(GLenum face, GLenum sfail, GLenum dpfail, GLenum dppass) {
    Rec("glStencilOpSeparate", {U(face), U(sfail), U(dpfail), U(dppass)});
    glStencilOpSeparate(face, sfail, dpfail, dppass);
}
void StencilMask(GLuint mask) {
    Rec("glStencilMask", {U(mask)});
    glStencilMask(mask);
}
void CullFace(GLenum mode) {
    Rec("glCullFace", {U(mode)});
    glCullFace(mode);
}
void Viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    Rec("glViewport", {x, y, width, height});
    glViewport(x, y, width, height);
}
void Scissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    Rec("glScissor", {x, y, width, height});
    glScissor(x, y, width, height);
}
void ClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    Rec("glClearColor", {});
    glClearColor(r, g, b, a);
}
void ClearDepthf(GLfloat depth) {
    Rec("glClearDepthf", {});
    glClearDepthf(depth);
}
void ClearStencil(GLint s) {
    Rec("glClearStencil", {s});
    glClearStencil(s);
}
void Clear(GLbitfield mask) {
    Rec("glClear", {U(mask)});
    glClear(mask);
}
void Finish() {
    Rec("glFinish", {});
    glFinish();
}
void Flush() {
    Rec("glFlush", {});
    glFlush();
}
// GL returns one error flag and clears it, so several pending errors may need repeated calls until
// GL_NO_ERROR. The query is recorded too.
GLenum GetError() {
    Rec("glGetError", {});
    return glGetError();
}
const GLubyte* GetString(GLenum name) {
    Rec("glGetString", {U(name)});
    return glGetString(name);
}
// The caller provides room for as many integers as the name yields, for example four for
// GL_VIEWPORT.
void GetIntegerv(GLenum name, GLint* data) {
    Rec("glGetIntegerv", {U(name)});
    glGetIntegerv(name, data);
}
void PixelStorei(GLenum name, GLint param) {
    Rec("glPixelStorei", {U(name), param});
    glPixelStorei(name, param);
}
void ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels) {
    Rec("glReadPixels", {x, y, width, height, U(format), U(type)});
    glReadPixels(x, y, width, height, format, type, pixels);
}

void GenFramebuffers(GLsizei n, GLuint* names) {
    Rec("glGenFramebuffers", {n});
    glGenFramebuffers(n, names);
}
void DeleteFramebuffers(GLsizei n, const GLuint* names) {
    Rec("glDeleteFramebuffers", {n});
    glDeleteFramebuffers(n, names);
}
// Framebuffer bindings are not cached, so each call reaches GL even inside a frame.
void BindFramebuffer(GLenum target, GLuint name) {
    Rec("glBindFramebuffer", {U(target), U(name)});
    glBindFramebuffer(target, name);
}
void FramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum rbTarget, GLuint rb) {
    Rec("glFramebufferRenderbuffer", {U(target), U(attachment), U(rbTarget), U(rb)});
    glFramebufferRenderbuffer(target, attachment, rbTarget, rb);
}
void FramebufferTexture2D(GLenum target, GLenum attachment, GLenum texTarget, GLuint texture, GLint level) {
    Rec("glFramebufferTexture2D", {U(target), U(attachment), U(texTarget), U(texture), level});
    glFramebufferTexture2D(target, attachment, texTarget, texture, level);
}
GLenum CheckFramebufferStatus(GLenum target) {
    Rec("glCheckFramebufferStatus", {U(target)});
    return glCheckFramebufferStatus(target);
}
void GenRenderbuffers(GLsizei n, GLuint* names) {
    Rec("glGenRenderbuffers", {n});
    glGenRenderbuffers(n, names);
}
void DeleteRenderbuffers(GLsizei n, const GLuint* names) {
    Rec("glDeleteRenderbuffers", {n});
    glDeleteRenderbuffers(n, names);
}
void BindRenderbuffer(GLenum target, GLuint name) {
    Rec("glBindRenderbuffer", {U(target), U(name)});
    glBindRenderbuffer(target, name);
}
void RenderbufferStorage(GLenum target, GLenum format, GLsizei width, GLsizei height) {
    Rec("glRenderbufferStorage", {U(target), U(format), width, height});
    glRenderbufferStorage(target, format, width, height);
}
void GetRenderbufferParameteriv(GLenum target, GLenum name, GLint* value) {
    Rec("glGetRenderbufferParameteriv", {U(target), U(name)});
    glGetRenderbufferParameteriv(target, name, value);
}
// Without the extension this returns before recording, so a log shows only discards that were
// really issued.
void DiscardFramebuffer(GLenum target, GLsizei count, const GLenum* attachments) {
    if (!g_discardFramebuffer) return;
    // Just the first attachment is recorded, or 0 for an empty list, which also avoids reading
    // past it.
    Rec("glDiscardFramebufferEXT", {U(target), count, count > 0 ? U(attachments[0]) : 0});
    g_discardFramebuffer(target, count, attachments);
}

void GenBuffers(GLsizei n, GLuint* names) {
    Rec("glGenBuffers", {n});
    glGenBuffers(n, names);
}
// A deleted name that was bound becomes 0 in the copy, matching GL. The known flags stay set, so a
// following bind of 0 in the same frame can be skipped.
void DeleteBuffers(GLsizei n, const GLuint* names) {
    Rec("glDeleteBuffers", {n});
    glDeleteBuffers(n, names);
    // GL unbinds a deleted buffer from the targets it was bound to.
    for (GLsizei i = 0; i < n; ++i)
        for (GLuint& bound : g_boundBuffers)
            if (bound == names[i]) bound = 0;
    // A name may come back for a new buffer: pointers into the old one are not the same.
    for (GLsizei i = 0; i < n; ++i)
        for (AttributePointer& a : g_attributes)
            if (a.buffer == names[i]) a.known = false;
}
void BindBuffer(GLenum target, GLuint name) {
    // Any other target gives -1 and is neither skipped nor remembered.
    const int slot = target == GL_ARRAY_BUFFER ? 0 : (target == GL_ELEMENT_ARRAY_BUFFER ? 1 : -1);
    if (slot >= 0 && g_bufferCache && g_bufferKnown[slot] && g_boundBuffers[slot] == name) return;
    Rec("glBindBuffer", {U(target), U(name)});
    glBindBuffer(target, name);
    // Also stored outside a frame, where it has no effect on skipping: the cache must be on, and
    // turning it on clears the known flags.
    if (slot >= 0) {
        g_boundBuffers[slot] = name;
        g_bufferKnown[slot] = true;
    }
}
// Starts with nothing known, so the first bind, pointer and uniform of the frame go to GL even if
// unchanged. This covers whatever happened between frames.
void BeginBufferBindingCache() {
    g_bufferCache = true;
    g_bufferKnown[0] = g_bufferKnown[1] = false;
    ForgetAttributePointers();
    ForgetUniforms();
}
// From here on each call is sent again, and nothing remembered in this frame can match in the
// next.
void EndBufferBindingCache() {
    g_bufferCache = false;
    g_bufferKnown[0] = g_bufferKnown[1] = false;
    ForgetAttributePointers();
    ForgetUniforms();
}
void BufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    // Records whether data was given, as 1 or 0. A null pointer makes GL reserve the storage with
    // undefined contents.
    Rec("glBufferData", {U(target), int64_t(size), data ? 1 : 0, U(usage)});
    glBufferData(target, size, data, usage);
}
void BufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    Rec("glBufferSubData", {U(target), int64_t(offset), int64_t(size)});
    glBufferSubData(target, offset, size, data);
}

void GenTextures(GLsizei n, GLuint* names) {
    Rec("glGenTextures", {n});
    glGenTextures(n, names);
}
void DeleteTextures(GLsizei n, const GLuint* names) {
    Rec("glDeleteTextures", {n});
    glDeleteTextures(n, names);
}
void ActiveTexture(GLenum unit) {
    Rec("glActiveTexture", {U(unit)});
    glActiveTexture(unit);
}
void BindTexture(GLenum target, GLuint name) {
    Rec("glBindTexture", {U(target), U(name)});
    // Counts each request, including a repeat of the texture already bound, because texture
    // bindings are not cached.
    ++g_counts.textureBinds;
    glBindTexture(target, name);
}
void TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                GLenum format, GLenum type, const void* pixels) {
    Rec("glTexImage2D", {U(target), level, internalFormat, width, height, U(format), U(type)});
    glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}
// GL checks that size is exactly what the format needs for these dimensions and raises an error
// otherwise.
void CompressedTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLsizei width, GLsizei height,
                          GLint border, GLsizei size, const void* data) {
    Rec("glCompressedTexImage2D", {U(target), level, U(internalFormat), width, height, size});
    glCompressedTexImage2D(target, level, internalFormat, width, height, border, size, data);
}
void TexParameteri(GLenum target, GLenum name, GLint param) {
    Rec("glTexParameteri", {U(target), U(name), param});
    glTexParameteri(target, name, param);
}
void TexParameterf(GLenum target, GLenum name, GLfloat param) {
    Rec("glTexParameterf", {U(target), U(name)});
    glTexParameterf(target, name, param);
}
void GenerateMipmap(GLenum target) {
    Rec("glGenerateMipmap", {U(target)});
    glGenerateMipmap(target);
}

GLuint CreateShader(GLenum type) {
    Rec("glCreateShader", {U(type)});
    return glCreateShader(type);
}
// With a null length array GL takes each string as null-terminated.
void ShaderSource(GLuint shader, GLsizei count, const GLchar* const* text, const GLint* length) {
    Rec("glShaderSource", {U(shader), count});
    glShaderSource(shader, count, text, length);
}
void CompileShader(GLuint shader) {
    Rec("glCompileShader", {U(shader)});
    glCompileShader(shader);
}
void GetShaderiv(GLuint shader, GLenum name, GLint* value) {
    Rec("glGetShaderiv", {U(shader), U(name)});
    glGetShaderiv(shader, name, value);
}
void GetShaderInfoLog(GLuint shader, GLsizei size, GLsizei* length, GLchar* log) {
    Rec("glGetShaderInfoLog", {U(shader)});
    glGetShaderInfoLog(shader, size, length, log);
}
void DeleteShader(GLuint shader) {
    Rec("glDeleteShader", {U(shader)});
    glDeleteShader(shader);
}
GLuint CreateProgram() {
    Rec("glCreateProgram", {});
    return glCreateProgram();
}
void AttachShader(GLuint program, GLuint shader) {
    Rec("glAttachShader", {U(program), U(shader)});
    glAttachShader(program, shader);
}
// Takes effect at the next link, so it has to be called before LinkProgram.
void BindAttribLocation(GLuint program, GLuint index, const GLchar* name) {
    Rec("glBindAttribLocation", {U(program), U(index)});
    glBindAttribLocation(program, index, name);
}
void LinkProgram(GLuint program) {
    Rec("glLinkProgram", {U(program)});
    glLinkProgram(program);
    // A successful link resets the program's uniforms to zero, so remembered values would wrongly
    // suppress the next upload. No uniform is cached again until the next UseProgram.
    ForgetUniforms();
}
void GetProgramiv(GLuint program, GLenum name, GLint* value) {
    Rec("glGetProgramiv", {U(program), U(name)});
    glGetProgramiv(program, name, value);
}
void GetProgramInfoLog(GLuint program, GLsizei size, GLsizei* length, GLchar* log) {
    Rec("glGetProgramInfoLog", {U(program)});
    glGetProgramInfoLog(program, size, length, log);
}
void DeleteProgram(GLuint program) {
    Rec("glDeleteProgram", {U(program)});
    glDeleteProgram(program);
    // GL may give the same name to a new program, whose uniforms would otherwise match the old
    // entries.
    ForgetUniforms();
}
// Sent and counted even when the program is already in use. Remembered uniforms survive a switch,
// because GL keeps them per program: after A, B, A a repeat for A is still skipped.
void UseProgram(GLuint program) {
    Rec("glUseProgram", {U(program)});
    ++g_counts.programSwitches;
    glUseProgram(program);
    g_currentProgram = program;
    g_programKnown = g_bufferCache;
}
void GetActiveUniform(GLuint program, GLuint index, GLsizei size, GLsizei* length, GLint* count, GLenum* type,
                      GLchar* name) {
    Rec("glGetActiveUniform", {U(program), U(index)});
    glGetActiveUniform(program, index, size, length, count, type, name);
}
void GetActiveAttrib(GLuint program, GLuint index, GLsizei size, GLsizei* length, GLint* count, GLenum* type,
                     GLchar* name) {
    Rec("glGetActiveAttrib", {U(program), U(index)});
    glGetActiveAttrib(program, index, size, length, count, type, name);
}
// Gives -1 for a name that is not an active uniform; the uniform functions accept that and pass it
// on.
GLint GetUniformLocation(GLuint program, const GLchar* name) {
    Rec("glGetUniformLocation", {U(program)});
    return glGetUniformLocation(program, name);
}
GLint GetAttribLocation(GLuint program, const GLchar* name) {
    Rec("glGetAttribLocation", {U(program)});
    return glGetAttribLocation(program, name);
}
// Integers are not cached, but a bool uniform can be set by integer or float calls, so a
// remembered float at this location has to be dropped.
void Uniform1i(GLint location, GLint value) {
    ForgetUniform(location, 1);
    Rec("glUniform1i", {location, value});
    glUniform1i(location, value);
}
void Uniform1fv(GLint location, GLsizei count, const GLfloat* value) {
    // The last argument is the number of floats per element; it must match the call below and may
    // not exceed 16.
    if (UniformAlreadySet(location, count, value, 1)) return;
    Rec("glUniform1fv", {location, count});
    glUniform1fv(location, count, value);
}
// Sent each time. Forgetting the entry keeps it from matching a later cached call at the same
// location.
void Uniform2fv(GLint location, GLsizei count, const GLfloat* value) {
    ForgetUniform(location, count);
    Rec("glUniform2fv", {location, count});
    glUniform2fv(location, count, value);
}
void Uniform3fv(GLint location, GLsizei count, const GLfloat* value) {
    ForgetUniform(location, count);
    Rec("glUniform3fv", {location, count});
    glUniform3fv(location, count, value);
}
void Uniform4fv(GLint location, GLsizei count, const GLfloat* value) {
    if (UniformAlreadySet(location, count, value, 4)) return;
    Rec("glUniform4fv", {location, count});
    glUniform4fv(location, count, value);
}
// A count other than 1 drops the remembered values of all programs, so integer arrays make the
// following float uniforms go out again.
void Uniform1iv(GLint location, GLsizei count, const GLint* value) {
    ForgetUniform(location, count);
    Rec("glUniform1iv", {location, count});
    glUniform1iv(location, count, value);
}
void Uniform2iv(GLint location, GLsizei count, const GLint* value) {
    ForgetUniform(location, count);
    Rec("glUniform2iv", {location, count});
    glUniform2iv(location, count, value);
}
void Uniform3iv(GLint location, GLsizei count, const GLint* value) {
    ForgetUniform(location, count);
    Rec("glUniform3iv", {location, count});
    glUniform3iv(location, count, value);
}
void Uniform4iv(GLint location, GLsizei count, const GLint* value) {
    ForgetUniform(location, count);
    Rec("glUniform4iv", {location, count});
    glUniform4iv(location, count, value);
}
void UniformMatrix2fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value) {
    ForgetUniform(location, count);
    Rec("glUniformMatrix2fv", {location, count});
    glUniformMatrix2fv(location, count, transpose, value);
}
void UniformMatrix3fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value) {
    // The remembered floats are in untransposed order, so a transposed upload is neither compared
    // nor stored. GL ES 2 rejects a true transpose with an error.
    if (transpose) ForgetUniform(location, count);
    if (!transpose && UniformAlreadySet(location, count, value, 9)) return;
    Rec("glUniformMatrix3fv", {location, count});
    glUniformMatrix3fv(location, count, transpose, value);
}
void UniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value) {
    if (transpose) ForgetUniform(location, count);
    // 16 floats fill the entry's storage completely.
    if (!transpose && UniformAlreadySet(location, count, value, 16)) return;
    Rec("glUniformMatrix4fv", {location, count});
    glUniformMatrix4fv(location, count, transpose, value);
}

// Whether an array is enabled is separate from its pointer and is not cached.
void EnableVertexAttribArray(GLuint index) {
    Rec("glEnableVertexAttribArray", {U(index)});
    glEnableVertexAttribArray(index);
}
void DisableVertexAttribArray(GLuint index) {
    Rec("glDisableVertexAttribArray", {U(index)});
    glDisableVertexAttribArray(index);
}
void VertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                         const void* pointer) {
    // Inside a frame, the same pointer into the same array buffer is already set.
    AttributePointer* cached = g_bufferCache && g_bufferKnown[0] && index < GLuint(kCachedAttributes)
                                   ? &g_attributes[index]
                                   : nullptr;
    // All of the pointer's settings and the buffer must match; a new stride alone is enough to
    // send it again.
    if (cached && cached->known && cached->buffer == g_boundBuffers[0] && cached->size == size &&
        cached->type == type && cached->normalized == normalized && cached->stride == stride &&
        cached->pointer == pointer)
        return;
    Rec("glVertexAttribPointer", {U(index), size, U(type), normalized, stride});
    glVertexAttribPointer(index, size, type, normalized, stride, pointer);
    // Remembered together with the buffer bound now. If the cache is off or the array buffer is
    // not yet known, the index is marked unknown instead, as GL's pointer has just changed.
    if (cached)
        *cached = AttributePointer{true, g_boundBuffers[0], size, type, normalized, stride, pointer};
    else if (index < GLuint(kCachedAttributes))
        g_attributes[index].known = false;
}
void DrawArrays(GLenum mode, GLint first, GLsizei count) {
    Rec("glDrawArrays", {U(mode), first, count});
    // Counts calls, not vertices, so a draw with a count of 0 adds one as well.
    ++g_counts.draws;
    glDrawArrays(mode, first, count);
}
// With an element array buffer bound, indices is a byte offset into it. It is left out of the
// record.
void DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    Rec("glDrawElements", {U(mode), count, U(type)});
    ++g_counts.draws;
    glDrawElements(mode, count, type, indices);
}

}  // namespace GryGL
