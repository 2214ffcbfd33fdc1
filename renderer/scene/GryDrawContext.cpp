/*
 * Issues the GL calls for a batch of draws, leaving out many whose result is already in place.
 * SetRenderable supplies the mesh and matrices, SetMaterial makes a program current and uploads
 * uniforms and textures, BindVertexStreams points the attributes at the buffers, and Draw submits
 * the primitives. That order matters: SetMaterial reads the renderable's matrices, lights and
 * position stream, BindVertexStreams needs the program, and Draw takes its index type from the
 * bindings. The remembered camera, program, material, texture units and attribute mask hold only
 * while no other code changes that GL state during the batch.
 */
#include "GryDrawContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "GryCamera.h"
#include "GryCompiledStatesOGLES.h"
#include "GryContext.h"
#include "GryGL.h"
#include "GryMaterial.h"
#include "GryMesh.h"
#include "GryRenderInterfaceOGLES2.h"
#include "GryRenderable.h"
#include "GryShaderOGLES2.h"
#include "GryTextureOGLES2.h"
#include "GryTextureSampler.h"
#include "NuvLog.h"

namespace {
// The mesh's type numbers are not GL's: 4 is a triangle strip here but GL_TRIANGLES in GL, so the
// number cannot be passed through. Numbers from 7 up draw as triangles, as VertexCount also
// assumes.
GLenum GLPrimitive(uint32_t type) {
    static const GLenum kPrimitives[] = {GL_POINTS,         GL_LINE_STRIP,   GL_LINE_LOOP, GL_LINES,
                                         GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_TRIANGLES};
    return type < 7 ? kPrimitives[type] : GL_TRIANGLES;
}

// Vertices a non-indexed draw of n primitives takes.
GLsizei VertexCount(uint32_t type, uint32_t n) {
    // Ten triangles take 12 vertices as a strip or fan, where each one after the first adds a
    // single vertex, but 30 as separate triangles.
    switch (type) {
        case GryMesh::PRIMITIVE_POINTS:
            return GLsizei(n);
        case GryMesh::PRIMITIVE_LINE_STRIP:
            return GLsizei(n + 1);
        case GryMesh::PRIMITIVE_LINE_LOOP:
            return GLsizei(n);  // a loop of n lines closes over n vertices
        case GryMesh::PRIMITIVE_LINES:
            return GLsizei(2 * n);
        case GryMesh::PRIMITIVE_TRIANGLE_STRIP:
        case GryMesh::PRIMITIVE_TRIANGLE_FAN:
            return GLsizei(n + 2);
        default:
            return GLsizei(3 * n);
    }
}

NuvMatrix4 FromFloats(const float* m) {
    NuvMatrix4 out;
    if (m) std::memcpy(out.m, m, sizeof out.m);
    return out;
}

// Shared by all contexts, so an overlong bone list is reported once per process and not again with
// each draw.
bool g_boneListCutLogged = false;
GryDrawContext::DrawObserver g_drawObserver = nullptr;

}  // namespace

// One pointer serves all contexts and stays set after a batch ends, until it is replaced.
void GryDrawContext::SetDrawObserver(DrawObserver observer) {
    g_drawObserver = observer;
}

// The environment is copied, so a change to the root's environment during the batch does not reach
// its draws. Without a root or an environment the default values stay.
GryDrawContext::GryDrawContext(GryRenderInterface* renderInterface) : m_renderInterface(renderInterface) {
    if (GryContext* root = GryContext::GetInstance())
        if (root->GetEnvironment()) m_environment = *root->GetEnvironment();
    m_fogParams[0] = m_environment.fogParams[0];
    m_fogParams[1] = m_environment.fogParams[1];
    m_fogParams[2] = m_environment.fogParams[2];
    // The fourth value only fills up the vec4 that the fog uniform takes.
    m_fogParams[3] = 0.0f;
    // With another kind of render interface the placeholder stays 0, and samplers without a
    // texture then bind texture 0.
    if (auto* device = dynamic_cast<GryRenderInterfaceOGLES2*>(renderInterface))
        m_placeholderTexture = device->GetPlaceholderTexture();
    m_anisotropy = renderInterface && renderInterface->HasAnisotropic() && renderInterface->IsInitialised();
}

GryDrawContext::~GryDrawContext() {
    // Only BindVertexStreams enables attributes and it needs a program, so without one there is
    // nothing to turn off.
    if (m_program) DisableAttributes(0);
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        // A target of 0 marks a unit this context never bound.
        if (!m_units[unit].target) continue;
        GryGL::ActiveTexture(GL_TEXTURE0 + unit);
        GryGL::BindTexture(m_units[unit].target, 0);
    }
    // With a buffer left bound, later GL calls would read their pointer arguments as offsets into
    // it.
    GryGL::BindBuffer(GL_ARRAY_BUFFER, 0);
    GryGL::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    m_material.reset();
    m_program.reset();
}

// Keeps plain pointers, so the renderable and its mesh must live until the draw is done. The
// stream with semantic 0 and index 0 supplies the quantization scale and bias.
void GryDrawContext::SetRenderable(GryRenderable* renderable) {
    m_renderable = renderable;
    m_mesh = renderable ? renderable->m_mesh.get() : nullptr;
    m_positionStream = m_mesh ? m_mesh->FindStream(0, 0) : nullptr;
}

// Uploads by how often values change: the view list when the program or camera changes, the
// material's values when the material changes, and the object list on each successful call.
bool GryDrawContext::SetMaterial(const std::shared_ptr<GryMaterial>& material, GryCamera* camera) {
    GryMaterial* previous = m_boundMaterial;
    m_material = material;
    if (!material || !material->GetShaderHandle() || !material->GetShader()->GetProgram()) return false;
    m_program = material->GetShaderHandle();
    GryShaderOGLES2* program = m_program.get();

    bool cameraChanged = false;
    // Cameras are compared by address, so the matrices of a camera changed in mid-batch are not
    // read again. The camera must be stored before any upload, because UploadList takes the eye
    // position from it.
    if (camera != m_lastCamera) {
        if (camera) {
            m_projection = camera->GetProjection();
            m_view = camera->GetView();
        }
        NuvMatrix4::Multiply(m_viewProjection, m_view, m_projection);
        m_lastCamera = camera;
        cameraChanged = true;
    }
    // The matrix the renderable points at: for a skinned part the first of its
    // model's node matrices (its bones are placed by the palette).
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    m_world =
        FromFloats(m_renderable && m_renderable->m_worldMatrix ? m_renderable->m_worldMatrix : kIdentity);
    // Worked out on each call, since the renderable can change while the material stays. The
    // factors stand in the order they apply: world, then view and projection.
    NuvMatrix4::Multiply(m_worldViewProjection, m_world, m_viewProjection);

    // Uniform values belong to a program, so one that becomes current again may still hold an
    // earlier camera's view values. That is why a change of either program or camera sends the
    // view list.
    if (program != m_lastProgram || cameraChanged) {
        GryGL::UseProgram(program->GetProgram());
        if (program->GetViewList()) UploadList(*program->GetViewList());
        m_lastProgram = program;
    }
    // Also an address comparison: values edited between two consecutive draws with the same
    // material are not uploaded for the second.
    if (material.get() != previous) {
        if (material->GetBlendState()) m_renderInterface->ApplyBlendState(*material->GetBlendState());
        if (material->GetDepthStencilState())
            m_renderInterface->ApplyDepthStencilState(*material->GetDepthStencilState());
        if (material->GetRasterizerState())
            m_renderInterface->ApplyRasterizerState(*material->GetRasterizerState());
        if (program->GetObjectList()) UploadList(*program->GetObjectList());
        UploadMaterial(*material);
    } else {
        // Blend state, depth-stencil state, textures and material values carry over from the
        // previous draw; the object list cannot, because it depends on the renderable.
        if (material->GetRasterizerState())
            m_renderInterface->ApplyRasterizerState(*material->GetRasterizerState());
        if (program->GetObjectList()) UploadList(*program->GetObjectList());
    }
    m_boundMaterial = material.get();
    return true;
}

// Serves both the view and the object list: the semantic picks a value from the context, its
// renderable or its environment, not from the material. An entry whose source is absent leaves the
// uniform as it was.
void GryDrawContext::UploadList(const GryShaderParameterList& list) {
    GryShaderOGLES2* program = m_program.get();
    const GryCamera* camera = m_lastCamera;
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        const GryShaderParameter* entry = list.GetParameter(i);
        if (!entry->key || !entry->used) continue;
        const GLint location = program->GetParameterLocation(entry);
        // A negative location means the program has no such uniform; stopping here also saves
        // building a bone palette nobody reads.
        if (location < 0) continue;
        switch (entry->semantic) {
            case GRY_SEMANTIC_WORLD:
                // OpenGL ES 2.0 accepts only GL_FALSE for the transpose argument, so matrices go
                // up in memory order.
                GryGL::UniformMatrix4fv(location, 1, GL_FALSE, m_world.m);
                break;
            case GRY_SEMANTIC_VIEW:
                GryGL::UniformMatrix4fv(location, 1, GL_FALSE, m_view.m);
                break;
            case GRY_SEMANTIC_PROJECTION:
                GryGL::UniformMatrix4fv(location, 1, GL_FALSE, m_projection.m);
                break;
            case GRY_SEMANTIC_VIEW_PROJECTION:
                GryGL::UniformMatrix4fv(location, 1, GL_FALSE, m_viewProjection.m);
                break;
            case GRY_SEMANTIC_WORLD_VIEW: {
                // Built on demand, unlike the world-view-projection matrix, which SetMaterial has
                // ready.
                NuvMatrix4 worldView;
                NuvMatrix4::Multiply(worldView, m_world, m_view);
                GryGL::UniformMatrix4fv(location, 1, GL_FALSE, worldView.m);
                break;
            }
            case GRY_SEMANTIC_WORLD_VIEW_PROJECTION:
                GryGL::UniformMatrix4fv(location, 1, GL_FALSE, m_worldViewProjection.m);
                break;
            // The directional light and ambient colour belong to each renderable, while point
            // light and fog come from the environment copied at construction.
            case GRY_SEMANTIC_LIGHT_DIR_WS:
                if (m_renderable) GryGL::Uniform3fv(location, 1, m_renderable->m_lightDirection);
                break;
            case GRY_SEMANTIC_AMBIENT_LIGHT_COLOUR:
                if (m_renderable) GryGL::Uniform3fv(location, 1, m_renderable->m_ambientColour);
                break;
            case GRY_SEMANTIC_LIGHT_COLOUR:
                if (m_renderable) GryGL::Uniform3fv(location, 1, m_renderable->m_lightColour);
                break;
            case GRY_SEMANTIC_POINT_LIGHT_POS_WS:
                GryGL::Uniform3fv(location, 1, m_environment.pointLightPosition);
                break;
            case GRY_SEMANTIC_POINT_LIGHT_COLOUR:
                GryGL::Uniform3fv(location, 1, m_environment.pointLightColour);
                break;
            case GRY_SEMANTIC_POINT_LIGHT_PARAMETERS:
                GryGL::Uniform4fv(location, 1, m_environment.pointLightParameters);
                break;
            case GRY_SEMANTIC_EYE_POS_WS:
                // Passing the address of x relies on x, y and z being adjacent floats.
                if (camera) GryGL::Uniform3fv(location, 1, &camera->GetEyePosition().x);
                break;
            case GRY_SEMANTIC_BONE_MATRICES: {
                if (!m_renderable || !m_renderable->m_nodeIndexList) break;
                float palette[kMaxBones * 16];
                int count = 0;
                // The list ends at 0xFFFF, and m_worldMatrix must point at the whole array of node
                // matrices. A list of 4, 9, 0xFFFF copies floats 64 to 79 into palette slot 0 and
                // 144 to 159 into slot 1, so the shader's bone number is the position in the list,
                // not the node number.
                for (const uint16_t* n = m_renderable->m_nodeIndexList; *n != 0xFFFF; ++n) {
                    // Tested before the copy, so the palette cannot overflow: 22 bones fit, and a
                    // 23rd ends the loop.
                    if (count == kMaxBones) {
                        if (!g_boneListCutLogged)
                            NuvLog(LOGCHANNEL_GFX, LOGTYPE_WARN,
                                   "Bone list of %s is longer than %d: the rest is left out",
                                   m_renderable->m_name.GetText(), kMaxBones);
                        g_boneListCutLogged = true;
                        break;
                    }
                    std::memcpy(palette + 16 * count, m_renderable->m_worldMatrix + 16 * size_t(*n), 64);
                    ++count;
                }
                // The shader's array may be shorter than the list: 22 bones with an arrayCount of
                // 20 upload 20.
                const int uploaded = count < entry->arrayCount ? count : entry->arrayCount;
                GryGL::UniformMatrix4fv(location, uploaded, GL_FALSE, palette);
                break;
            }
            case GRY_SEMANTIC_QUANTIZATION_SCALE:
                // A mesh without a position stream leaves the scale, and likewise the bias, as an
                // earlier draw set it.
                if (m_positionStream) GryGL::Uniform3fv(location, 1, m_positionStream->scale);
                break;
            case GRY_SEMANTIC_QUANTIZATION_BIAS:
                if (m_positionStream) GryGL::Uniform3fv(location, 1, m_positionStream->bias);
                break;
            case GRY_SEMANTIC_FOG_PARAMS:
                GryGL::Uniform4fv(location, 1, m_fogParams);
                break;
            case GRY_SEMANTIC_FOG_COLOUR:
                GryGL::Uniform3fv(location, 1, m_environment.fogColour);
                break;
            default:
                break;
        }
    }
}

// Each entry's offset locates its value in the material's byte block, and its semantic or type
// decides how those bytes are read.
void GryDrawContext::UploadMaterial(const GryMaterial& material) {
    std::shared_ptr<GryShaderParameterList> list = material.GetMaterialList();
    if (!list) return;
    const uint8_t* values = material.GetValues().GetBytes();
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
        const GryShaderParameter* entry = list->GetParameter(i);
        if (!entry->key || !entry->used || !entry->type) continue;
        const GLint location = m_program->GetParameterLocation(entry);
        if (location < 0) continue;
        // An entry that would reach past the end of the block is skipped before anything is read
        // from it.
        if (entry->offset + entry->GetElementSize() > material.GetValues().GetSize()) continue;
        const float* value = reinterpret_cast<const float*>(values + entry->offset);
        // Matched by semantic ahead of the type switch, so the value is taken as nine floats
        // whatever its type id.
        if (entry->semantic == GRY_SEMANTIC_BASE_MAP_TRANSFORM) {
            GryGL::UniformMatrix3fv(location, 1, GL_FALSE, value);
            continue;
        }
        // A sampler's value is a pointer, so it must not reach the switch below, which would send
        // its bytes as floats.
        if (GryIsSamplerSemantic(entry->semantic)) {
            BindSampler(*entry, location, material);
            continue;
        }
        // Ids that differ by 8 share an upload: 2 and 10 both send three floats. Ids not listed
        // leave the uniform unchanged.
        switch (entry->type->id) {
            case 0:
            case 8:
                GryGL::Uniform1fv(location, 1, value);
                break;
            case 1:
            case 9:
                GryGL::Uniform2fv(location, 1, value);
                break;
            case 2:
            case 10:
                GryGL::Uniform3fv(location, 1, value);
                break;
            case 3:
            case 11:
                GryGL::Uniform4fv(location, 1, value);
                break;
            case 5:
            case 13:
                GryGL::UniformMatrix3fv(location, 1, GL_FALSE, value);
                break;
            case 7:
            case 15:
                GryGL::UniformMatrix4fv(location, 1, GL_FALSE, value);
                break;
            default:
                break;
        }
    }
}

void GryDrawContext::BindSampler(const GryShaderParameter& entry, int32_t location,
                                 const GryMaterial& material) {
    GryTextureSampler* sampler = nullptr;
    // The block holds the sampler's address as raw bytes; memcpy reads it whatever the alignment
    // of the offset.
    std::memcpy(&sampler, material.GetValues().GetBytes() + entry.offset, sizeof sampler);
    GryTextureOGLES2* texture = sampler ? sampler->GetTexture().get() : nullptr;
    // Binding the placeholder keeps a material without a texture from sampling what an earlier
    // material left on the unit.
    const uint32_t name = texture ? texture->GetGLName() : m_placeholderTexture;
    // A location outside the program's sampler slots has no texture unit.
    int unit = -1;
    // The unit is the index of the program's slot with this location: location 7 found in slot 2
    // means GL_TEXTURE2 and a uniform value of 2.
    for (int u = 0; u < m_program->GetTextureUnitCount() && u < kTextureUnits; ++u)
        if (m_program->GetSamplerSlot(u) == location) {
            unit = u;
            break;
        }
    if (unit < 0) return;
    // Needed even when the texture is already bound, because the TexParameter calls below act on
    // the active unit.
    GryGL::ActiveTexture(GL_TEXTURE0 + unit);
    const uint32_t target = entry.semantic == GRY_SEMANTIC_SAMPLER_CUBE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    Unit& slot = m_units[unit];
    // A unit has separate 2D and cube map bindings. Clearing the old one leaves one texture per
    // unit, so the destructor needs to unbind only the remembered target.
    if (slot.target != target) {
        if (slot.target) GryGL::BindTexture(slot.target, 0);
        GryGL::BindTexture(target, name);
        slot.target = target;
        slot.name = name;
    } else if (slot.name != name) {
        GryGL::BindTexture(target, name);
        slot.name = name;
    }
    GryGL::Uniform1i(location, unit);
    // In ES 2.0 filters and wrapping belong to the texture, not the unit. The hash of the last
    // sampler applied saves these calls until another sampler uses the same texture.
    if (!sampler || !texture || texture->GetAppliedSamplerHash() == sampler->GetHash()) return;
    const GryTextureDesc& desc = texture->GetDesc();
    // Core ES 2.0 samples a texture whose sides are not powers of two only with clamped edges and
    // no mipmap filter, so the sampler's own settings are passed over here.
    if (!texture->IsPowerOfTwo()) {
        GryGL::TexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        GryGL::TexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        GryGL::TexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        GryGL::TexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
        // A mipmap filter on a texture with a single level would make it incomplete, and it would
        // sample as black.
        const GLint minFilter =
            desc.mipCount < 2 ? GL_LINEAR : GLint(GryTextureSampler::GLFilter(sampler->m_minFilter));
        GryGL::TexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
        GryGL::TexParameteri(target, GL_TEXTURE_MAG_FILTER,
                             GLint(GryTextureSampler::GLFilter(sampler->m_magFilter)));
        GryGL::TexParameteri(target, GL_TEXTURE_WRAP_S, GLint(GryTextureSampler::GLWrap(sampler->m_wrapS)));
        GryGL::TexParameteri(target, GL_TEXTURE_WRAP_T, GLint(GryTextureSampler::GLWrap(sampler->m_wrapT)));
        if (desc.mipCount > 1 && m_anisotropy)
            GryGL::TexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, sampler->m_anisotropy);
    }
    texture->SetAppliedSamplerHash(sampler->GetHash());
}

// With bits 0, 1 and 3 enabled and a keep mask of 0b0011, only location 3 is turned off. The mask
// becomes exactly keep, so the caller must already have enabled each location in it.
void GryDrawContext::DisableAttributes(uint32_t keep) {
    for (int location = 31; location >= 0; --location) {
        const uint32_t bit = 1u << location;
        if ((m_enabledAttributes & bit) && !(keep & bit)) GryGL::DisableVertexAttribArray(GLuint(location));
    }
    m_enabledAttributes = keep;
}

void GryDrawContext::BindVertexStreams() {
    if (!m_renderable || !m_mesh || !m_program) return;
    GryVertexBindingCache& cache = m_renderable->m_bindings;
    // Attribute locations differ between programs, so the renderable's cached bindings are rebuilt
    // when either mesh or program is not the one they were built for.
    if (!cache.IsBuiltFor(m_mesh, m_program.get())) cache.Build(m_mesh, m_program.get());
    uint32_t enabled = 0;
    const GryBufferOGLES* previous = nullptr;
    for (const GryVertexBindingCache::Binding& b : cache.GetBindings()) {
        // VertexAttribPointer records the buffer bound at that moment, so the bind must come
        // first. Neighbouring bindings in one interleaved buffer share a single bind.
        if (b.buffer != previous) {
            b.buffer->Bind();
            previous = b.buffer;
        }
        const uint32_t bit = 1u << b.location;
        if (!(m_enabledAttributes & bit)) GryGL::EnableVertexAttribArray(GLuint(b.location));
        const GLint components = b.stream->type ? GLint(b.stream->type->componentCount) : 1;
        // With a buffer bound, the last argument is a byte offset into it, not an address.
        GryGL::VertexAttribPointer(GLuint(b.location), components, b.glType, b.normalized,
                                   GLsizei(b.stream->stride),
                                   reinterpret_cast<const void*>(uintptr_t(b.stream->offset)));
        enabled |= bit;
    }
    // Stays bound for Draw, whose DrawElements call reads the indices from it.
    if (m_mesh->m_indexStream && m_mesh->m_indexStream->buffer) m_mesh->m_indexStream->buffer->Bind();
    const uint32_t before = m_enabledAttributes;
    m_enabledAttributes = before | enabled;
    // If the last draw used locations 0 to 2 and this one uses 0 and 3, then 1 and 2 are turned
    // off and the mask ends as 0b1001.
    DisableAttributes(enabled);
}

void GryDrawContext::Draw() {
    // The mesh is null whenever the renderable is, so this one test covers both.
    if (!m_mesh) return;
    const bool scissor = m_renderable->m_scissorEnabled != 0;
    if (scissor) ApplyScissor();
    const GLenum primitive = GLPrimitive(m_mesh->m_primitiveType);
    if (g_drawObserver) g_drawObserver(*m_renderable);
    if (m_mesh->m_indexStream) {
        // The count is that of the index stream, not the primitive count, and the null pointer
        // means offset 0 in the bound index buffer.
        GryGL::DrawElements(primitive, GLsizei(m_mesh->m_indexStream->count),
                            m_renderable->m_bindings.GetIndexType(), nullptr);
    } else {
        GryGL::DrawArrays(primitive, 0, VertexCount(m_mesh->m_primitiveType, m_mesh->m_primitiveCount));
    }
    // Turned off again so that the box does not clip the next renderable.
    if (scissor) GryGL::Disable(GL_SCISSOR_TEST);
}

// Projects two opposite corners, stored as x, y, x, y, with z = 0. The world matrix is not
// applied, so the box is in world coordinates, and SetMaterial must have set the view-projection
// matrix first.
void GryDrawContext::ApplyScissor() {
    if (!m_viewportKnown) {
        GryGL::GetIntegerv(GL_VIEWPORT, m_viewport);
        m_viewportKnown = true;
    }
    const int* viewport = m_viewport;
    const float* box = m_renderable->m_scissor;
    float x[2] = {0.0f, 0.0f}, y[2] = {0.0f, 0.0f};
    for (int corner = 0; corner < 2; ++corner) {
        NuvVector4 clip;
        NuvMatrix4::TransformPoint(clip, m_viewProjection, {box[2 * corner], box[2 * corner + 1], 0.0f});
        // A w of nearly zero is replaced by 1 to avoid dividing by it.
        const float w = std::fabs(clip.w) > 1e-12f ? clip.w : 1.0f;
        // Maps -1..1 onto the view port: with an origin of 0 and a width of 800, -0.5 gives (0.5 *
        // 0.5) * 800 = 200.
        x[corner] = float(viewport[0]) + (clip.x / w + 1.0f) * 0.5f * float(viewport[2]);
        y[corner] = float(viewport[1]) + (clip.y / w + 1.0f) * 0.5f * float(viewport[3]);
    }
    // The projection may swap the corners, so the smaller one becomes the left edge. Adding 0.5
    // before the floor rounds to the nearest pixel: 199.6 gives 200.
    const GLint left = GLint(std::floor(std::min(x[0], x[1]) + 0.5f));
    const GLint right = GLint(std::floor(std::max(x[0], x[1]) + 0.5f));
    const GLint bottom = GLint(std::floor(std::min(y[0], y[1]) + 0.5f));
    const GLint top = GLint(std::floor(std::max(y[0], y[1]) + 0.5f));
    GryGL::Enable(GL_SCISSOR_TEST);
    // GL rejects negative sizes, hence the lower bound of 0. An empty box clips everything.
    GryGL::Scissor(left, bottom, std::max(0, right - left), std::max(0, top - bottom));
}
