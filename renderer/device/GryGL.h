#pragma once
// The one door through which the renderer talks to OpenGL ES 2.0.
//
//     GryGL::Enable(GL_BLEND);
//     GryGL::DrawArrays(GL_TRIANGLES, 0, 6);
//
// Every wrapper forwards to the GL entry point of the same name. A recorder
// (tests) sees each call with its name and integer arguments before it runs;
// the frame counters (draws, program switches, texture binds, state
// applications) are always kept and read by the developer log and the
// benchmarks. Everything runs on the thread that owns the GL context.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace GryGL {

// One recorded call: the GL entry point's name and its integer arguments
// (pointers and floats are not recorded).
struct Call {
    const char* name;
    std::vector<int64_t> args;
};

// Receives every call made through the dispatch while installed.
class Recorder {
public:
    virtual ~Recorder() = default;
    virtual void Record(const char* name, std::initializer_list<int64_t> args) = 0;
};

// A recorder that keeps the calls in order; it takes itself out when it goes.
class CallLog : public Recorder {
public:
    CallLog() = default;
    ~CallLog() override;
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;
    void Record(const char* name, std::initializer_list<int64_t> args) override {
        m_calls.push_back({name, std::vector<int64_t>(args)});
    }
    // Number of calls whose name equals name.
    int Count(const std::string& name) const;
    void Reset() { m_calls.clear(); }
    const std::vector<Call>& GetCalls() const { return m_calls; }

private:
    std::vector<Call> m_calls;
};

// Installs (or with null removes) the recorder; returns the previous one.
Recorder* SetRecorder(Recorder* recorder);

struct FrameCounts {
    uint32_t draws = 0;
    uint32_t programSwitches = 0;
    uint32_t textureBinds = 0;
    uint32_t stateApplications = 0;
};
// Counts since the last ResetFrameCounts.
const FrameCounts& GetFrameCounts();
void ResetFrameCounts();
// A compiled render state reached GL (called by the states' Apply).
void CountStateApplication();

// Within a frame (BeginFrame to EndFrame) every GL call goes through here, so
// a buffer bind that names the buffer already bound to its target is
// skipped, and so is a vertex attribute pointer that repeats the one set for
// that attribute with the same array buffer bound. Outside frames, and after raw GL calls may have run (the
// surface's present), each call reaches GL. Starting a frame forgets what was set.
void BeginBufferBindingCache();
void EndBufferBindingCache();

// Looks up optional entry points (the frame-buffer discard); called once a
// context is current. Returns whether the discard is available.
bool LoadExtensions();
bool HasDiscardFramebuffer();

// State
void Enable(GLenum cap);
void Disable(GLenum cap);
void BlendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha);
void BlendEquationSeparate(GLenum modeRGB, GLenum modeAlpha);
void ColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a);
void DepthFunc(GLenum func);
void DepthMask(GLboolean flag);
void StencilFuncSeparate(GLenum face, GLenum func, GLint ref, GLuint mask);
void StencilOpSeparate(GLenum face, GLenum sfail, GLenum dpfail, GLenum dppass);
void StencilMask(GLuint mask);
void CullFace(GLenum mode);
void Viewport(GLint x, GLint y, GLsizei width, GLsizei height);
void Scissor(GLint x, GLint y, GLsizei width, GLsizei height);
void ClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void ClearDepthf(GLfloat depth);
void ClearStencil(GLint s);
void Clear(GLbitfield mask);
void Finish();
void Flush();
GLenum GetError();
const GLubyte* GetString(GLenum name);
void GetIntegerv(GLenum name, GLint* data);
void PixelStorei(GLenum name, GLint param);
void ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels);

// Frame buffers
void GenFramebuffers(GLsizei n, GLuint* names);
void DeleteFramebuffers(GLsizei n, const GLuint* names);
void BindFramebuffer(GLenum target, GLuint name);
void FramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum rbTarget, GLuint rb);
void FramebufferTexture2D(GLenum target, GLenum attachment, GLenum texTarget, GLuint texture, GLint level);
GLenum CheckFramebufferStatus(GLenum target);
void GenRenderbuffers(GLsizei n, GLuint* names);
void DeleteRenderbuffers(GLsizei n, const GLuint* names);
void BindRenderbuffer(GLenum target, GLuint name);
void RenderbufferStorage(GLenum target, GLenum format, GLsizei width, GLsizei height);
void GetRenderbufferParameteriv(GLenum target, GLenum name, GLint* value);
// Skipped when the platform has no discard.
void DiscardFramebuffer(GLenum target, GLsizei count, const GLenum* attachments);

// Buffers
void GenBuffers(GLsizei n, GLuint* names);
void DeleteBuffers(GLsizei n, const GLuint* names);
void BindBuffer(GLenum target, GLuint name);
void BufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
void BufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data);

// Textures
void GenTextures(GLsizei n, GLuint* names);
void DeleteTextures(GLsizei n, const GLuint* names);
void ActiveTexture(GLenum unit);
void BindTexture(GLenum target, GLuint name);
void TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                GLenum format, GLenum type, const void* pixels);
void CompressedTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLsizei width, GLsizei height,
                          GLint border, GLsizei size, const void* data);
void TexParameteri(GLenum target, GLenum name, GLint param);
void TexParameterf(GLenum target, GLenum name, GLfloat param);
void GenerateMipmap(GLenum target);

// Programs
GLuint CreateShader(GLenum type);
void ShaderSource(GLuint shader, GLsizei count, const GLchar* const* text, const GLint* length);
void CompileShader(GLuint shader);
void GetShaderiv(GLuint shader, GLenum name, GLint* value);
void GetShaderInfoLog(GLuint shader, GLsizei size, GLsizei* length, GLchar* log);
void DeleteShader(GLuint shader);
GLuint CreateProgram();
void AttachShader(GLuint program, GLuint shader);
void BindAttribLocation(GLuint program, GLuint index, const GLchar* name);
void LinkProgram(GLuint program);
void GetProgramiv(GLuint program, GLenum name, GLint* value);
void GetProgramInfoLog(GLuint program, GLsizei size, GLsizei* length, GLchar* log);
void DeleteProgram(GLuint program);
void UseProgram(GLuint program);
void GetActiveUniform(GLuint program, GLuint index, GLsizei size, GLsizei* length, GLint* count, GLenum* type,
                      GLchar* name);
void GetActiveAttrib(GLuint program, GLuint index, GLsizei size, GLsizei* length, GLint* count, GLenum* type,
                     GLchar* name);
GLint GetUniformLocation(GLuint program, const GLchar* name);
GLint GetAttribLocation(GLuint program, const GLchar* name);
void Uniform1i(GLint location, GLint value);
void Uniform1fv(GLint location, GLsizei count, const GLfloat* value);
void Uniform2fv(GLint location, GLsizei count, const GLfloat* value);
void Uniform3fv(GLint location, GLsizei count, const GLfloat* value);
void Uniform4fv(GLint location, GLsizei count, const GLfloat* value);
void Uniform1iv(GLint location, GLsizei count, const GLint* value);
void Uniform2iv(GLint location, GLsizei count, const GLint* value);
void Uniform3iv(GLint location, GLsizei count, const GLint* value);
void Uniform4iv(GLint location, GLsizei count, const GLint* value);
void UniformMatrix2fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value);
void UniformMatrix3fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value);
void UniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value);

// Vertex input and draws
void EnableVertexAttribArray(GLuint index);
void DisableVertexAttribArray(GLuint index);
void VertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                         const void* pointer);
void DrawArrays(GLenum mode, GLint first, GLsizei count);
void DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);

}  // namespace GryGL
