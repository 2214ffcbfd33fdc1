// Containers made with the writer, and a model built from one the way the
// renderer's parts are put together: meshes with their buffers, materials
// from the container records, one renderable per part.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "GryCamera.h"
#include "GryContainer.h"
#include "GryContainerWriter.h"
#include "GryMaterialResourceLoader.h"
#include "GryMesh.h"
#include "GryModel.h"
#include "GryRenderQueue.h"
#include "GryRenderable.h"
#include "GryResourceManager.h"
#include "RendererFiles.h"

namespace zovtest {

inline const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

inline std::vector<uint8_t> FloatBytes(std::initializer_list<float> values) {
    std::vector<uint8_t> out(values.size() * 4);
    std::memcpy(out.data(), std::data(values), out.size());
    return out;
}

// A square of side 2 x half in the z = depth plane, as two indexed triangles
// of float3 positions.
inline GryContainerWriter::MeshDesc Square(const std::string& name, float half, float depth) {
    GryContainerWriter::MeshDesc mesh;
    mesh.name = name;
    mesh.vertexCount = 4;
    mesh.vertexData =
        FloatBytes({-half, -half, depth, half, -half, depth, -half, half, depth, half, half, depth});
    mesh.streams.push_back({0, 2, 0, 0, 12});
    mesh.indices = {0, 1, 2, 2, 1, 3};
    mesh.sphere[2] = depth;
    return mesh;
}

// The shaders every material of these scenes uses: a colour, premultiplied
// by nothing, through WorldViewProjection.
inline void WriteColourShaders(RendererFiles& files) {
    files.WriteText("shaders/colour.vert",
                    "attribute vec3 inVertex;\nuniform mat4 WorldViewProjection;\n"
                    "void main() { gl_Position = WorldViewProjection * vec4(inVertex, 1.0); }\n");
    files.WriteText(
        "shaders/colour.frag",
        "precision mediump float;\nuniform vec4 colour;\nvoid main() { gl_FragColor = colour; }\n");
}

inline GryContainerWriter::MaterialDesc ColourMaterial(const std::string& name, float r, float g, float b,
                                                       float a, bool blended) {
    GryContainerWriter::MaterialDesc m;
    m.name = name;
    m.vertexPath = "shaders/colour.vert";
    m.fragmentPath = "shaders/colour.frag";
    GryContainerWriter::ParameterDesc colour;
    colour.name = "colour";
    colour.value = FloatBytes({r, g, b, a});
    m.parameters.push_back(colour);
    if (blended) m.blend.SetAlphaBlending();
    m.depthStencil.SetDepthEnable(0);
    m.depthStencil.SetDepthWriteEnable(0);
    m.rasterizer.SetCullMode(GRY_FACE_NONE);
    return m;
}

// Nodes, materials and one renderable per part, from a loaded container.
inline std::shared_ptr<GryModel> BuildModel(const GryContainer& container) {
    namespace L = GryContainerLayout;
    auto model = std::make_shared<GryModel>();
    const GryRelativeArrayView nodes = container.Array(L::Root::kNodes);
    for (int32_t i = 0; i < nodes.count; ++i) model->AddNode(nodes.PointerAt(i));
    model->AllocateMatrices();
    GryResourceManager& manager = *GryContext::GetInstance()->GetResourceManager();
    const GryRelativeArrayView materials = container.Array(L::Root::kMaterials);
    std::vector<const uint8_t*> records;
    for (int32_t i = 0; i < materials.count; ++i) {
        GryMaterialDesc desc;
        desc.record = materials.PointerAt(i);
        records.push_back(desc.record);
        const auto* name =
            reinterpret_cast<const GryHashedStringRecord*>(desc.record + GryContainerMaterialLayout::kName);
        model->AddMaterial(manager.Load<GryMaterial>(GryHashedString(name->GetText(), 1), desc));
    }
    const GryRelativeArrayView parts = container.Array(L::Root::kParts);
    for (int32_t i = 0; i < parts.count; ++i) {
        const uint8_t* part = parts.PointerAt(i);
        const uint8_t* material = GryResolve(part + L::Part::kMaterial);
        std::shared_ptr<GryMaterial> handle;
        for (size_t m = 0; m < records.size(); ++m)
            if (records[m] == material) handle = model->GetMaterials()[m];
        auto renderable = std::make_shared<GryRenderable>(part, handle, model->GetWorldMatrices(),
                                                          model->GetSecondaryMatrices());
        const uint8_t* mesh = GryResolve(part + L::Part::kMesh);
        renderable->SetMesh(GryMesh::CreateFromRecord(mesh, -1, container.GetMeshBuffer(mesh)));
        model->AddPart(renderable);
    }
    return model;
}

// Looks down -z at the origin; x and y from -1 to 1, depth -20 to 20.
inline void FrontCamera(GryCamera& camera) {
    camera.SetOrthographicExtents(-20, 20, -1, 1, -1, 1);
    camera.m_eye = {0, 0, 10};
    camera.m_target = {0, 0, 0};
    camera.Update();
}

// One frame of the model through the main queue with the front camera,
// captured; more submits what else the frame draws.
inline std::shared_ptr<GryBufferCaptureOGLES> DrawModelFrame(
    RendererFiles& files, GryModel& model,
    const std::function<void(GryRenderQueue&, GryRenderInterfaceOGLES2&)>& more = nullptr) {
    GryCamera camera;
    FrontCamera(camera);
    GryRenderInterfaceOGLES2& device = files.renderer.Device();
    GryRenderQueue& queue = *files.renderer.Root().GetRenderQueue();
    queue.SetKeyCallbacks(&EncodeSortKey, &DecodeSortKey);
    return files.renderer.QueuedFrame([&] {
        model.Submit(&queue, &device, &camera);
        if (more) more(queue, device);
    });
}

}  // namespace zovtest
