// One frame of a UI manager's trees on the headless renderer: sync pass,
// draw, sort and flush, captured.
#pragma once

#include <memory>

#include "GryCamera.h"
#include "GryRenderKey.h"
#include "GryRenderQueue.h"
#include "HeadlessRenderer.h"
#include "NuvUIManager.h"

namespace zovtest {

// A UI camera over width x height pixels (y down) on the device, black clear
// colour, and the game's sort keys on the main queue.
inline void SetUpUICamera(HeadlessRenderer& renderer, GryCamera& camera, int width, int height) {
    camera.SetOrthographic(1);
    camera.m_eye = {0, 0, 1};
    camera.m_target = {0, 0, 0};
    camera.SetOrthographicExtents(-1, 1, 0, float(width), float(height), 0);
    camera.Update();
    renderer.Device().SetCamera(&camera);
    renderer.Device().SetClearColour(0, 0, 0, 1);
    renderer.Root().GetRenderQueue()->SetKeyCallbacks(&EncodeSortKey, &DecodeSortKey);
}

inline std::shared_ptr<GryBufferCaptureOGLES> CaptureUIFrame(HeadlessRenderer& renderer, NuvUIManager& ui) {
    ui.SyncUpdate();
    return renderer.QueuedFrame([&] { ui.Draw(0); });
}

}  // namespace zovtest
