#pragma once
// A node that stretches a texture over a rectangle of any size without
// distorting its borders: two vertical and two horizontal cut lines split the
// texture into 3 x 3 cells; corners keep their size on screen, edges stretch
// in one direction, the centre in both.
//
//     NuvUINineGrid* panel = new NuvUINineGrid();
//     panel->SetTextureResourceByName("panel");
//     panel->SetTexCoordinateL(0.25f);          // cut lines as fractions of the texture
//     panel->SetBorderWidthL(16.0f);            // border widths in the node's units
//
// Cut lines, border widths and flips reach the screen when the geometry is
// rebuilt: at the first draw and after each dimensions update. The texture
// shows at once. The node holds one reference on its texture resource.
// Main thread only.

#include "NuvString.h"
#include "NuvUINode.h"

class NuvTextureResource;
class NuvTypeRegistry;
struct NuvUINineGridRenderData;

class NuvUINineGrid : public NuvUINode {
    NUV_RUNTIME_TYPE(NuvUINineGrid, NuvUINode)
public:
    NuvUINineGrid();
    ~NuvUINineGrid() override;

    static void RegisterClass(NuvTypeRegistry* registry);

    void SetTextureResource(NuvTextureResource* resource);
    NuvTextureResource* GetTextureResource() const { return m_texture; }
    // An empty or unknown name clears the texture.
    void SetTextureResourceByName(NuvString name);
    NuvString GetTextureResourceName() const;

    // Cut lines: t from v = 0, b from v = 1, l from u = 0, r from u = 1.
    float GetTexCoordinateT() const { return m_texT; }
    float GetTexCoordinateB() const { return m_texB; }
    float GetTexCoordinateL() const { return m_texL; }
    float GetTexCoordinateR() const { return m_texR; }
    void SetTexCoordinateT(float value) { m_texT = value; }
    void SetTexCoordinateB(float value) { m_texB = value; }
    void SetTexCoordinateL(float value) { m_texL = value; }
    void SetTexCoordinateR(float value) { m_texR = value; }
    // Border widths: t is the row at the node's y = 0 edge, b at y = 1, l the
    // column at x = 0, r at x = 1.
    float GetBorderWidthT() const { return m_borderT; }
    float GetBorderWidthB() const { return m_borderB; }
    float GetBorderWidthL() const { return m_borderL; }
    float GetBorderWidthR() const { return m_borderR; }
    void SetBorderWidthT(float value) { m_borderT = value; }
    void SetBorderWidthB(float value) { m_borderB = value; }
    void SetBorderWidthL(float value) { m_borderL = value; }
    void SetBorderWidthR(float value) { m_borderR = value; }
    bool GetFlipHorizontal() const { return m_flipHorizontal; }
    void SetFlipHorizontal(bool flip) { m_flipHorizontal = flip; }
    bool GetFlipVertical() const { return m_flipVertical; }
    void SetFlipVertical(bool flip) { m_flipVertical = flip; }
    // Drawn at fractional positions unless cleared (only copies change it).
    bool GetSubPixel() const { return m_subPixel; }

    // ---- node operations ---------------------------------------------------------
    void Draw(NuvUIDrawArguments& arguments) override;
    void UpdateColour() override;
    void UpdateDimensions(NuvUIInheritRegistry* registry) override;
    void CopyFrom(const NuvUINode& other) override;

    // ---- render data (the renderer's UI drawing code) ----------------------------
    void InitialiseRenderData(int heap);
    void ShutdownRenderData();
    void UpdateMaterial();
    const NuvUINineGridRenderData* GetRenderData() const { return m_renderData; }

private:
    NuvTextureResource* m_texture = nullptr;
    bool m_subPixel = true;
    bool m_flipVertical = false;
    bool m_flipHorizontal = false;
    float m_texT = 0.5f;
    float m_texB = 0.5f;
    float m_texL = 0.5f;
    float m_texR = 0.5f;
    float m_borderT = 0.1f;
    float m_borderB = 0.1f;
    float m_borderL = 0.1f;
    float m_borderR = 0.1f;
    NuvUINineGridRenderData* m_renderData = nullptr;  // owned
};
