/*
 * Runs the ad step as a small state machine advanced by Update: attempt, wait, then a short delay
 * before the switch. The flags m_shown and m_finished choose the branch, and the manager's
 * finished event only sets a flag for Update to act on. OnExit ends the subscription and requests
 * a preload for the next visit.
 */
#include "QirAdFlowNode.h"

#include "NuvFlowControlManager.h"
#include "NuvLog.h"
#include "QirAdvertisingManager.h"
#include "QirStorePlatform.h"
#include "QirWindowSystem.h"

// The node's name doubles as its ad placement. Both pointers are borrowed and never deleted here.
QirAdFlowNode::QirAdFlowNode(const char* name, const char* windowName, const char* targetNodeName,
                             QirAdvertisingManager* manager, NuvFlowControlManager* flowControl)
    : NuvFlowNode(name),
      m_targetNodeName(targetNodeName),
      m_windowName(windowName),
      m_placement(name),
      m_manager(manager),
      m_flowControl(flowControl) {}

QirAdFlowNode::~QirAdFlowNode() {
    // Covers a node destroyed before OnExit ran, which would leave the manager calling a dead
    // object. The manager must still exist at this point.
    if (m_subscribed && m_manager)
        m_manager->InterstitialFinishedEvent.RemoveMethod(this, &QirAdFlowNode::OnInterstitialFinished);
}

NuvString QirAdFlowNode::GetEffectivePlacement() const {
    // Worked out on every call, so the placement shown and the one preloaded on exit can differ.
    if (m_manager && m_manager->IsInitialLoad()) return NuvString("goto_mainmenu_initial_load");
    return m_placement;
}

void QirAdFlowNode::OnEnter() {
    if (QirWindowSystem* windows = QirWindowSystem::Get()) {
        NuvString window;
        NuvString::Format(window, "%s/%s", "RootMenuWindow", m_windowName.c_str());
        // The window goes with its phase; the screen of the way in stays then.
        if (QirWindowSystem::FindWindow(window.c_str())) windows->SetCurrentWindowByName(window.c_str(), 0);
    }
    NuvFlowNode::OnEnter();
    // m_finished is not reset here; OnExit clears it.
    m_elapsed = 0.0f;
    m_waited = 0.0f;
    m_shown = false;
    ShowActivityIndicator(true, 0.66f);
}

void QirAdFlowNode::OnInterstitialFinished() {
    m_finished = true;
}

int QirAdFlowNode::Update(const NuvTimeStep& step) {
    const float seconds = step.delta.ToSeconds();
    if (m_finished) {
        m_elapsed += seconds;
        // The delay counts from the update after the finish: steps of 0.04 s reach 0.1 s on the
        // third.
        if (m_elapsed >= m_delay && m_flowControl) m_flowControl->SetActiveNode(m_targetNodeName.c_str());
    } else if (GetUpdateCount() >= 2 && !m_shown) {
        if (m_manager) {
            // Subscribed before the ad is requested, and once per visit.
            if (!m_subscribed)
                m_manager->InterstitialFinishedEvent.AddMethod(this, &QirAdFlowNode::OnInterstitialFinished);
            m_subscribed = true;
            m_shown = m_manager->ShowInterstitial(GetEffectivePlacement(), 0);
        }
        // A failed attempt, or no manager, counts as finished, so there is no second try.
        m_finished = !m_shown;
    } else if (m_shown) {
        m_waited += seconds;
        if (m_waited >= kGuardSeconds) {
            NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "%s: the interstitial did not finish in %.0f s; going on",
                   GetName().c_str(), double(kGuardSeconds));
            m_finished = true;
        }
    }
    return NuvFlowNode::Update(step);
}

void QirAdFlowNode::OnExit() {
    if (m_manager) {
        m_manager->InterstitialFinishedEvent.RemoveMethod(this, &QirAdFlowNode::OnInterstitialFinished);
        m_subscribed = false;
        m_manager->PreloadInterstitial(GetEffectivePlacement(), 0);
    }
    ShowActivityIndicator(false, 0.66f);
    m_finished = false;
    NuvFlowNode::OnExit();
}
