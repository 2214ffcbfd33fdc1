/*
 * Manages the state of a stretched, bordered texture: the texture reference, cut lines, border
 * widths and flips, and their exposure as named attributes. Texture changes go through
 * SetTextureResource, which swaps the reference and refreshes the material, while the other values
 * are plain fields that wait for the next geometry rebuild.
 */
#include "NuvUINineGrid.h"

#include "NuvMem.h"
#include "NuvTextureResource.h"
#include "NuvTypeRegistry.h"
#include "NuvUITextureReference.h"

NuvUINineGrid::NuvUINineGrid() {
    InitialiseRenderData(NuvMemGetHeapOfPointerOrCurrent(this));
}

// The texture is released first because that can call UpdateMaterial, which belongs to the render
// data and so has to run before its shutdown.
NuvUINineGrid::~NuvUINineGrid() {
    SetTextureResource(nullptr);
    ShutdownRenderData();
}

void NuvUINineGrid::SetTextureResource(NuvTextureResource* resource) {
    // When the swap reports false, the material is left as it is.
    if (!NuvUISwapTextureResource(m_texture, resource)) return;
    UpdateMaterial();
}

void NuvUINineGrid::SetTextureResourceByName(NuvString name) {
    SetTextureResource(NuvUIFindTextureResource(name));
}

NuvString NuvUINineGrid::GetTextureResourceName() const {
    return m_texture ? NuvString(m_texture->GetName()) : NuvString();
}

void NuvUINineGrid::UpdateColour() {
    // The base class has to work out the final colour first, since premultiplication modifies that
    // result.
    NuvUINode::UpdateColour();
    // The colour is written at every draw; only premultiplication is left.
    if (m_texture && m_texture->HasPremultipliedAlpha()) PremultiplyFinalColour();
}

void NuvUINineGrid::CopyFrom(const NuvUINode& other) {
    NuvUINode::CopyFrom(other);
    // Any node may be passed in; one of another class contributes only its base part, and the
    // check makes the cast below valid.
    if (!other.IsA(NuvUINineGrid::GetStaticTypeToken())) return;
    const auto& grid = static_cast<const NuvUINineGrid&>(other);
    // Goes through the setter, not a plain assignment, so that this node gets its own reference
    // and its material follows.
    SetTextureResource(grid.m_texture);
    m_texT = grid.m_texT;
    m_texB = grid.m_texB;
    m_texL = grid.m_texL;
    m_texR = grid.m_texR;
    m_borderT = grid.m_borderT;
    m_borderB = grid.m_borderB;
    m_borderL = grid.m_borderL;
    m_borderR = grid.m_borderR;
    m_flipVertical = grid.m_flipVertical;
    m_flipHorizontal = grid.m_flipHorizontal;
    m_subPixel = grid.m_subPixel;
}

void NuvUINineGrid::RegisterClass(NuvTypeRegistry* registry) {
    // A second call finds the type and does nothing. The texture is exposed by name, as a string,
    // and the sub-pixel flag is not exposed.
    if (!registry || registry->FindType(GetStaticClassName())) return;
    using G = NuvUINineGrid;
    NuvLuaClassBinder::Begin<G>(registry, "NuvUINode")
        .AddMethodValue("tex_coordinate_t", &G::GetTexCoordinateT, &G::SetTexCoordinateT, NUV_TYPEID_FLOAT,
                        "float")
        .AddMethodValue("tex_coordinate_b", &G::GetTexCoordinateB, &G::SetTexCoordinateB, NUV_TYPEID_FLOAT,
                        "float")
        .AddMethodValue("tex_coordinate_l", &G::GetTexCoordinateL, &G::SetTexCoordinateL, NUV_TYPEID_FLOAT,
                        "float")
        .AddMethodValue("tex_coordinate_r", &G::GetTexCoordinateR, &G::SetTexCoordinateR, NUV_TYPEID_FLOAT,
                        "float")
        .AddMethodValue("border_width_t", &G::GetBorderWidthT, &G::SetBorderWidthT, NUV_TYPEID_FLOAT, "float")
        .AddMethodValue("border_width_b", &G::GetBorderWidthB, &G::SetBorderWidthB, NUV_TYPEID_FLOAT, "float")
        .AddMethodValue("border_width_l", &G::GetBorderWidthL, &G::SetBorderWidthL, NUV_TYPEID_FLOAT, "float")
        .AddMethodValue("border_width_r", &G::GetBorderWidthR, &G::SetBorderWidthR, NUV_TYPEID_FLOAT, "float")
        .AddMethodValue("flip_horizontal", &G::GetFlipHorizontal, &G::SetFlipHorizontal, NUV_TYPEID_BOOL,
                        "bool")
        .AddMethodValue("flip_vertical", &G::GetFlipVertical, &G::SetFlipVertical, NUV_TYPEID_BOOL, "bool")
        .AddMethodValue("texture_resource", &G::GetTextureResourceName, &G::SetTextureResourceByName,
                        NUV_TYPEID_STRING, "string");
}
