#pragma once
// The drawable side of a ribbon trail: one "trail_mesh" triangle strip with
// position, colour and texture-coordinate streams, its material (the
// texture as "BaseMap", additive or alpha blended, sort order 5) and its
// renderable. The trails compute their vertices and hand them over every
// step. Without a renderer (tests) nothing is made and Write does nothing.
//
//     TrailRibbon ribbon;
//     ribbon.Create("trail_ribbon_01", 40, 38, true);
//     ribbon.Write(positions, colours, texCoords);
//     ribbon.Submit(queue, renderInterface, camera);

#include <cstdint>
#include <memory>

#include "NuvMath.h"

class GryCamera;
class GryMaterial;
class GryMesh;
class GryRenderInterface;
class GryRenderQueue;
class GryRenderable;
class GryTextureOGLES2;

class TrailRibbon {
public:
    TrailRibbon() = default;
    ~TrailRibbon();
    TrailRibbon(const TrailRibbon&) = delete;
    TrailRibbon& operator=(const TrailRibbon&) = delete;

    // vertexCount vertices drawn as primitiveCount strip triangles. False
    // without a renderer; a missing texture draws untextured (logged).
    bool Create(const char* textureName, int vertexCount, int primitiveCount, bool additive);
    // vertexCount entries each: positions, colours (r, g, b, a bytes) and
    // texture coordinates (u, v bytes).
    void Write(const NuvVector3* positions, const uint8_t (*colours)[4], const uint8_t (*texCoords)[2]);
    void Submit(GryRenderQueue* queue, GryRenderInterface* renderInterface, GryCamera* camera);

    // Height in pixels of the texture; 0 without one.
    int GetTextureHeight() const;
    int GetVertexCount() const { return m_vertexCount; }

private:
    int m_vertexCount = 0;
    GryRenderable* m_renderable = nullptr;
    std::shared_ptr<GryMesh> m_mesh;
    std::shared_ptr<GryMaterial> m_material;
    // One reference held for the trail's life.
    std::shared_ptr<GryTextureOGLES2> m_texture;
};
