#include "GryRenderQueue.h"

#include <algorithm>

#include "GryRenderInterface.h"
#include "GryRenderable.h"

GryRenderQueue::GryRenderQueue(GryRenderInterface* renderInterface, uint32_t capacity)
    : m_renderInterface(renderInterface) {
    m_entries.reserve(capacity);
    if (renderInterface && renderInterface->IsTileBasedDeferred()) {
        m_encode = &GryEncodeTileBasedKey;
        m_decode = &GryDecodeTileBasedKey;
    } else {
        m_encode = &GryEncodeImmediateKey;
        m_decode = &GryDecodeImmediateKey;
    }
}

void GryRenderQueue::Append(const GryRenderKeyInput& input, GryCamera* camera) {
    m_entries.push_back(Entry{m_encode(input), input.renderable, camera});
}

void GryRenderQueue::SubmitWithOrder(GryRenderable* renderable, GryRenderInterface*, GryCamera* camera,
                                     int32_t layer, int32_t subOrder) {
    GryRenderKeyInput input;
    input.bucket = renderable->GetBucket();
    input.depth = 0.0f;
    input.subOrder = uint16_t(subOrder);
    input.layer = layer;
    input.renderable = renderable;
    Append(input, camera);
}

void GryRenderQueue::Sort() {
    std::sort(m_entries.begin(), m_entries.end(),
              [](const Entry& a, const Entry& b) { return a.key.Value() > b.key.Value(); });
}

void GryRenderQueue::Flush() {}
