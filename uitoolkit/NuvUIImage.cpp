/*
 * Holds a texture and the settings for drawing it, and tells the node what has to be rebuilt when
 * they change. Appearance setters mark the render data dirty, while changes to size or placement
 * are queued as node updates. Texture changes, by pointer, by name or by copying, go through
 * SetTextureResource, which also serves to let the texture go on destruction.
 */
#include "NuvUIImage.h"

#include <cstring>

#include "NuvMem.h"
#include "NuvTextureResource.h"
#include "NuvTypeRegistry.h"
#include "NuvUIInheritDimensionsParameters.h"
#include "NuvUIManager.h"
#include "NuvUITextureReference.h"

NuvUIImage::NuvUIImage() {
    InitialiseRenderData(NuvMemGetHeapOfPointerOrCurrent(this));
}

NuvUIImage::~NuvUIImage() {
    // The texture is let go through the usual setter, before the render data is shut down.
    SetTextureResource(nullptr);
    ShutdownRenderData();
}

void NuvUIImage::SetTextureResource(NuvTextureResource* resource) {
    // When the swap returns false, nothing below needs refreshing.
    if (!NuvUISwapTextureResource(m_texture, resource)) return;
    const NuvUIInheritDimensionsParameters* inherit = GetDimensionsInheritanceParams();
    // The node's size depends on the texture only when its inherited dimensions come from "image",
    // so other nodes skip the update. Without a manager nothing is queued.
    if (inherit && inherit->GetSource() == "image" && GetManager()) Queue(UPDATE_DIMENSIONS);
    // Clearing the texture leaves the material as it was.
    if (resource) UpdateMaterial();
}

void NuvUIImage::SetTextureResourceByName(NuvString name) {
    // The lookup result is passed on unchecked, so a null result clears the current texture.
    SetTextureResource(NuvUIFindTextureResource(name));
}

NuvString NuvUIImage::GetTextureResourceName() const {
    return m_texture ? NuvString(m_texture->GetName()) : NuvString();
}

void NuvUIImage::GetImageDimensions(int32_t& width, int32_t& height) const {
    // Both sizes are written even without a texture, so callers get 0 by 0 and not stale values.
    width = m_texture ? m_texture->GetWidth() : 0;
    height = m_texture ? m_texture->GetHeight() : 0;
}

void NuvUIImage::SetAllowSubPixel(bool allow) {
    // An unchanged value returns early to spare a position update; the setters below mark the data
    // dirty even for an equal value.
    if (allow == m_allowSubPixel) return;
    m_allowSubPixel = allow;
    Queue(UPDATE_POSITION);
}

void NuvUIImage::SetTextureRepetitions(const NuvVector3& repetitions) {
    m_repetitions = repetitions;
    SetRenderDataDirty();
}

void NuvUIImage::SetTextureTranslation(const NuvVector3& translation) {
    m_translation = translation;
    SetRenderDataDirty();
}

void NuvUIImage::SetFlipHorizontal(bool flip) {
    m_flipHorizontal = flip;
    SetRenderDataDirty();
}

void NuvUIImage::SetFlipVertical(bool flip) {
    m_flipVertical = flip;
    SetRenderDataDirty();
}

void NuvUIImage::CopyFrom(const NuvUINode& other) {
    NuvUINode::CopyFrom(other);
    // A source that is not an image still gives its node state through the base call; the cast
    // below is valid only after this check.
    if (!other.IsA(NuvUIImage::GetStaticTypeToken())) return;
    const auto& image = static_cast<const NuvUIImage&>(other);
    m_flipHorizontal = image.m_flipHorizontal;
    m_flipVertical = image.m_flipVertical;
    m_allowSubPixel = image.m_allowSubPixel;
    m_repetitions = image.m_repetitions;
    m_translation = image.m_translation;
    m_scissorTL = image.m_scissorTL;
    m_scissorBR = image.m_scissorBR;
    // The texture goes through the setter so that the swap and any size update take place. The
    // setter may return early when the swap changes nothing, so the fields copied above need the
    // dirty mark that follows.
    SetTextureResource(image.m_texture);
    SetRenderDataDirty();
}

void NuvUIImage::RegisterClass(NuvTypeRegistry* registry) {
    if (!registry || registry->FindType(GetStaticClassName())) return;
    using I = NuvUIImage;
    // The type name given last in each entry also matters to animations, whose manager picks a
    // binding by it. A graph named ",texture_translation,x" gets the "vector3" binding, while
    // "vector2" and "string" have no built-in one.
    NuvLuaClassBinder::Begin<I>(registry, "NuvUINode")
        .AddMethodValue("texture_resource", &I::GetTextureResourceName, &I::SetTextureResourceByName,
                        NUV_TYPEID_STRING, "string")
        .AddMethodValue("allow_sub_pixel", &I::GetAllowSubPixel, &I::SetAllowSubPixel, NUV_TYPEID_BOOL,
                        "bool")
        .AddMethodReference("scissoring_bounds_tl", &I::GetScissoringBoundsTL, &I::SetScissoringBoundsTL,
                            NUV_TYPEID_VECTOR2, "vector2")
        .AddMethodReference("scissoring_bounds_br", &I::GetScissoringBoundsBR, &I::SetScissoringBoundsBR,
                            NUV_TYPEID_VECTOR2, "vector2")
        .AddMethodReference("texture_repetitions", &I::GetTextureRepetitions, &I::SetTextureRepetitions,
                            NUV_TYPEID_VECTOR3, "vector3")
        .AddMethodReference("texture_translation", &I::GetTextureTranslation, &I::SetTextureTranslation,
                            NUV_TYPEID_VECTOR3, "vector3")
        .AddMethodValue("flip_horizontal", &I::GetFlipHorizontal, &I::SetFlipHorizontal, NUV_TYPEID_BOOL,
                        "bool")
        .AddMethodValue("flip_vertical", &I::GetFlipVertical, &I::SetFlipVertical, NUV_TYPEID_BOOL, "bool");
}
