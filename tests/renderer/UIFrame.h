// One frame of a UI manager's trees on the headless renderer: sync pass,
// draw, sort and flush, captured.
#pragma once

#include <memory>

#include "GryRenderQueue.h"
#include "HeadlessRenderer.h"
#include "NuvUIManager.h"

namespace zovtest {

inline std::shared_ptr<GryBufferCaptureOGLES> CaptureUIFrame(HeadlessRenderer& renderer, NuvUIManager& ui) {
    GryRenderInterfaceOGLES2& device = renderer.Device();
    GryRenderQueue& queue = *renderer.Root().GetRenderQueue();
    ui.SyncUpdate();
    device.BeginFrame();
    device.Clear();
    ui.Draw(0);
    queue.Sort();
    queue.Flush();
    queue.Clear();
    auto capture = device.CaptureFrameBuffer();
    device.EndFrame();
    return capture;
}

}  // namespace zovtest
