/*
 * Fills a renderable from a container part record and answers which matrix, bucket and shader hash
 * it draws with. Matrices, the node index list and the record itself are kept as plain pointers,
 * so they must outlive the renderable; only the extra records are copied. Every change of material
 * goes through the static SetMaterial, which the constructor calls as well.
 */
#include "GryRenderable.h"

#include <cstring>

#include "GryContainerLayout.h"
#include "GryMaterial.h"
#include "GryRelative.h"
#include "GryShaderOGLES2.h"

namespace L = GryContainerLayout;

namespace {
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

GryRenderable::GryRenderable() : m_secondaryTransform(kIdentity) {}

GryRenderable::GryRenderable(const uint8_t* record, const std::shared_ptr<GryMaterial>& material,
                             const float* worldMatrices, const float* secondaryMatrices)
    : m_secondaryTransform(kIdentity) {
    const auto* name = reinterpret_cast<const GryHashedStringRecord*>(record + L::Part::kName);
    m_name = GryHashedString(name->GetText(), 0);
    // Without text there is nothing to hash, so the name takes the hash stored in the record.
    if (!name->GetText()) m_name.SetHashOnly(name->hash);
    m_enabled = record[L::Part::kEnabled];
    int16_t node = -1;
    std::memcpy(&node, record + L::Part::kNodeIndex, 2);
    m_nodeIndex = node;
    m_nodeIndexList = reinterpret_cast<const uint16_t*>(GryResolve(record + L::Part::kNodeIndexList));
    m_layer = int8_t(record[L::Part::kLayer]);
    const GryRelativeArrayView extras(record + L::Part::kExtraRecords);
    if (extras.first && extras.count > 0)
        m_partRecords.assign(extras.first, extras.first + L::Part::kExtraRecordSize * size_t(extras.count));
    m_partRecord = record;
    SetMaterial(this, material);
    const int index = node < 0 ? 0 : node;
    // A skinned part keeps the start of the array and GetPlacement adds its index later; any other
    // part is offset here, so node 3 points at float 48.
    if (!worldMatrices)
        m_worldMatrix = kIdentity;
    else
        m_worldMatrix = m_nodeIndexList ? worldMatrices : worldMatrices + 16 * index;
    if (secondaryMatrices) m_secondaryTransform = secondaryMatrices + 16 * index;
}

GryRenderable::~GryRenderable() = default;

void GryRenderable::SetMaterial(GryRenderable* renderable, const std::shared_ptr<GryMaterial>& material) {
    renderable->m_material = material;
    renderable->m_objectList.reset();
    if (material) {
        std::shared_ptr<GryShaderParameterList> list = material->GetObjectList();
        // Held weakly, so the renderable does not keep the list alive.
        renderable->m_objectList = list;
        if (list) renderable->m_objectValues.Build(*list);
    }
    renderable->m_rebind = 1;
}

uint32_t GryRenderable::GetBucket() const {
    return m_material ? m_material->GetBucket() : 0;
}

uint32_t GryRenderable::GetShaderSourceHash() const {
    return m_material && m_material->GetShader() ? m_material->GetShader()->GetSourceHash() : 0;
}

const float* GryRenderable::GetPlacement() const {
    if (!m_worldMatrix) return kIdentity;
    // Only a skinned part still needs its index added; for others the constructor did it, and
    // adding it again would pick the wrong matrix.
    return m_nodeIndexList && m_nodeIndex >= 0 ? m_worldMatrix + 16 * m_nodeIndex : m_worldMatrix;
}
