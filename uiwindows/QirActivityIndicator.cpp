/*
 * Keeps one process-wide spinner state and mirrors it onto an image node. Show only writes that
 * state, so it may be called before a ring exists; Update must run each frame to carry the state
 * over to visibility, position, texture and rotation.
 */
#include "QirActivityIndicator.h"

#include <cmath>

#include "NuvLog.h"
#include "NuvUIImage.h"

namespace {

struct SpinnerState {
    bool shown = false;
    float fraction = 0.0f;
};

SpinnerState& State() {
    static SpinnerState state;
    return state;
}

}  // namespace

void QirActivityIndicator::Show(bool show, float heightFraction) {
    SpinnerState& state = State();
    // A repeated call changes and logs nothing; when hiding, a different fraction does not count
    // as a change.
    if (state.shown == show && (!show || state.fraction == heightFraction)) return;
    state.shown = show;
    if (show) state.fraction = heightFraction;
    NuvLog(LOGCHANNEL_UI, LOGTYPE_INFO, "Activity indicator %s at %.2f", show ? "on" : "off", state.fraction);
}

bool QirActivityIndicator::IsShown() {
    return State().shown;
}

float QirActivityIndicator::GetFraction() {
    return State().fraction;
}

QirActivityIndicator::QirActivityIndicator(NuvUINode* root) : m_image(new NuvUIImage()) {
    m_image->SetNodeName("activity_indicator");
    m_image->SetDrawPoint({0.5f, 0.5f, 0.0f});
    m_image->SetDimensions({kSide, kSide, 0.0f});
    m_image->SetRenderLayer(kRenderLayer);
    m_image->SetColour({1.0f, 1.0f, 1.0f, 1.0f});
    m_image->SetAlpha(1.0f);
    m_image->SetVisible(false);
    root->AddChild(m_image);
}

void QirActivityIndicator::Update(float seconds) {
    const SpinnerState& state = State();
    if (!state.shown) {
        if (m_image->IsVisible()) m_image->SetVisible(false);
        ReleaseTexture();
        // The next showing starts from the unturned step.
        m_turning = 0.0f;
        return;
    }
    // Asked again on each shown frame while there is no texture, so one loaded later is picked up.
    if (!m_image->GetTextureResource()) m_image->SetTextureResourceByName("ui_spinner");
    // Placed again every frame: the root's size may change (a resize).
    const NuvVector3 screen = m_image->GetParent() ? m_image->GetParent()->GetDimensions() : NuvVector3{};
    m_image->SetPosition({screen.x * 0.5f, screen.y * state.fraction, 0.0f});
    // Twelve steps of 30 degrees make a full turn, so wrapping at one second shows no jump; 0.3 s
    // gives floor(3.6) = 3 steps, 90 degrees.
    m_turning = std::fmod(m_turning + seconds, 1.0f);
    m_image->SetRotationDegreesZ(std::floor(m_turning * kStepsPerSecond) * kStepDegrees);
    if (!m_image->IsVisible()) m_image->SetVisible(true);
}

void QirActivityIndicator::ReleaseTexture() {
    if (m_image->GetTextureResource()) m_image->SetTextureResource(nullptr);
}
