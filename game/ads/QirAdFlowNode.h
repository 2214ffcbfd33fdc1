#pragma once
// A flow node between two screens that puts an interstitial in between: it
// shows its loading window, tries once (on its third update) to show the
// interstitial of its placement, waits for the ad to finish and then switches
// to its target node 0.1 s later. Without an ad it moves on 0.1 s after the
// attempt; an ad that never reports its end is given up after kGuardSeconds.
//
//     flow.AddNode(new QirAdFlowNode("goto_store_interstitial", "LoadingScreen", "StoreFlowNode",
//                                    &ads, &flow));
//
// Before the main game node has been entered every ad flow node uses the
// placement "goto_mainmenu_initial_load". Main thread only.

#include "NuvFlowNode.h"
#include "NuvString.h"

class NuvFlowControlManager;
class QirAdvertisingManager;

class QirAdFlowNode : public NuvFlowNode {
public:
    static constexpr float kDelaySeconds = 0.1f;
    static constexpr float kGuardSeconds = 60.0f;

    QirAdFlowNode(const char* name, const char* windowName, const char* targetNodeName,
                  QirAdvertisingManager* manager, NuvFlowControlManager* flowControl);
    ~QirAdFlowNode() override;

    void OnEnter() override;
    void OnExit() override;
    int Update(const NuvTimeStep& step) override;

    // The placement this entry asks for.
    NuvString GetEffectivePlacement() const;
    const NuvString& GetTarget() const { return m_targetNodeName; }
    bool IsFinished() const { return m_finished; }
    bool IsShown() const { return m_shown; }

    void OnInterstitialFinished();

private:
    float m_delay = kDelaySeconds;
    float m_elapsed = 0.0f;
    NuvString m_targetNodeName;
    NuvString m_windowName;
    NuvString m_placement;
    bool m_finished = false;
    bool m_shown = false;
    float m_waited = 0.0f;
    bool m_subscribed = false;
    QirAdvertisingManager* m_manager;
    NuvFlowControlManager* m_flowControl;
};
