#pragma once
// A node that draws a texture over its rectangle, optionally cut down to part
// of the texture, repeated, shifted, mirrored, and snapped to whole pixels.
//
//     NuvUIImage* logo = new NuvUIImage();
//     logo->SetTextureResourceByName("logo");        // a texture resource of a loaded set
//     logo->SetDimensions({256, 128, 0});
//     logo->SetTextureRepetitions({2, 1, 0});         // twice across (power-of-two textures)
//
// The node holds one reference on its texture resource. Its render data
// (shared quad, material by "mask_type", texture-coordinate transform) lives
// with the renderer's UI drawing code; PrepareForRender brings it up to date
// after each sync pass and Draw submits it. Main thread only.

#include <cstdint>

#include "NuvMath.h"
#include "NuvUIImageInterface.h"

class NuvTextureResource;
class NuvTypeRegistry;
struct NuvUIImageRenderData;

class NuvUIImage : public NuvUIImageInterface {
    NUV_RUNTIME_TYPE(NuvUIImage, NuvUIImageInterface)
public:
    NuvUIImage();
    ~NuvUIImage() override;

    // Registers the class and its attributes (after NuvUINode).
    static void RegisterClass(NuvTypeRegistry* registry);

    // Takes a reference on the new resource and drops the old one. A node
    // sized by its image follows at the next sync pass. Null keeps the last
    // picture on screen.
    void SetTextureResource(NuvTextureResource* resource);
    NuvTextureResource* GetTextureResource() const { return m_texture; }

    void SetTextureResourceByName(NuvString name) override;
    NuvString GetTextureResourceName() const override;
    void GetImageDimensions(int32_t& width, int32_t& height) const override;

    bool GetAllowSubPixel() const { return m_allowSubPixel; }
    void SetAllowSubPixel(bool allow);
    // Fractions of the texture cut away: x from the u = 0 side, y from the
    // v = 1 side (top-left) and from the u = 1 and v = 0 sides (bottom-right).
    // Take effect at the next texture-coordinate rebuild.
    const NuvVector2& GetScissoringBoundsTL() const { return m_scissorTL; }
    void SetScissoringBoundsTL(const NuvVector2& bounds) { m_scissorTL = bounds; }
    const NuvVector2& GetScissoringBoundsBR() const { return m_scissorBR; }
    void SetScissoringBoundsBR(const NuvVector2& bounds) { m_scissorBR = bounds; }
    // Times the (cut) texture repeats across the node in x and y; z unused.
    const NuvVector3& GetTextureRepetitions() const { return m_repetitions; }
    void SetTextureRepetitions(const NuvVector3& repetitions);
    // Shift in units of the cut texture's size; z unused.
    const NuvVector3& GetTextureTranslation() const { return m_translation; }
    void SetTextureTranslation(const NuvVector3& translation);
    bool GetFlipHorizontal() const { return m_flipHorizontal; }
    void SetFlipHorizontal(bool flip);
    bool GetFlipVertical() const { return m_flipVertical; }
    void SetFlipVertical(bool flip);

    // ---- node operations ---------------------------------------------------------
    void Draw(NuvUIDrawArguments& arguments) override;
    void PrepareForRender() override;
    bool CoversScreen() const override;
    // Premultiplies the final colour by its alpha for premultiplied textures.
    void UpdateColour() override;
    void UpdateWorldTransform() override;
    // Attributes and the texture of another image; not its render data.
    void CopyFrom(const NuvUINode& other) override;

    // ---- render data (the renderer's UI drawing code) ----------------------------
    void InitialiseRenderData(int heap);
    void ShutdownRenderData();
    // The texture coordinates are rebuilt at the next PrepareForRender.
    void SetRenderDataDirty();
    // Chooses the material and the sampler from "mask_type" and the texture.
    void UpdateMaterial();
    const NuvUIImageRenderData* GetRenderData() const { return m_renderData; }

private:
    NuvTextureResource* m_texture = nullptr;
    NuvVector2 m_scissorTL;
    NuvVector2 m_scissorBR;
    bool m_flipHorizontal = false;
    bool m_flipVertical = false;
    NuvVector3 m_repetitions{1.0f, 1.0f, 0.0f};
    NuvVector3 m_translation;
    bool m_allowSubPixel = false;
    NuvUIImageRenderData* m_renderData = nullptr;  // owned
};
