#pragma once
// Routes the touch controller's touches to UI nodes. One touch is followed at
// a time: when it begins, the deepest touchable node under the finger in the
// focused window and the ancestors that scroll become the candidates; once
// the finger has moved more than 5 pixels the touch goes to the candidate
// that scrolls along the movement (the first one is cancelled); a quick
// release also delivers a flick. Every touch that begins on a touchable node
// of the focused window is claimed as it begins, also one the UI does not
// follow (a second finger, or a second of a frame's touches: it gives no
// event), so the game's own touch input, which subscribes after the adapter
// (NuvTouchController.h), leaves it alone.
//
// A press acts only while its node can still be pressed: the end (and a
// flick before it) goes to the owner only while the window the touch began
// in (the focused root and its selected child then) still has the focus,
// the owner is touchable and it and its ancestors up to that window are
// shown and enabled (but for those the press's own beginning turned off: a
// carousel holds its pages while touched), and, for a node that does not
// scroll, the release is on it; otherwise the owner gets a cancel, never an end that clicks. When
// the focused window changes while the press is held (a window closed,
// replaced or covered by another) the owner is cancelled at once (a button's
// look is reset) and the touch, still claimed, goes to nobody until it ends.
// What the end itself sets off (a window a click opens) cancels nothing; nor
// does what a flick sets off inside its handler (the end after it, checked
// again, then cancels the owner).
//
//     QirUITouchAdapter adapter(uiManager);   // subscribes to the touch controller
//     adapter.Update(step);                   // once a frame (flick timing)
//
// Candidates are held by handle: a node destroyed mid-touch receives nothing.
// Points are screen pixels; main thread only.

#include <cstdint>

#include "INuvUIEventHandler.h"
#include "NuvMath.h"
#include "NuvObject.h"
#include "NuvTouchController.h"
#include "NuvUINode.h"
#include "NuvVector.h"
#include "TouchSwipeRecord.h"

class NuvUIManager;
struct NuvTimeStep;

class QirUITouchAdapter {
public:
    // Whether a screenshot capture is running; while it is, a touch's last
    // event (ended or cancelled) is not delivered to its node.
    using CaptureQuery = bool (*)();

    // uiManager is borrowed. Subscribes to the touch controller given (which
    // must outlive the adapter), else to the one of the process's controller
    // manager when there is one.
    explicit QirUITouchAdapter(NuvUIManager* uiManager, NuvTouchController* controller = nullptr);
    virtual ~QirUITouchAdapter();
    QirUITouchAdapter(const QirUITouchAdapter&) = delete;
    QirUITouchAdapter& operator=(const QirUITouchAdapter&) = delete;

    // Advances the flick timing while a touch is held.
    virtual void Update(const NuvTimeStep& step);

    // The touch controller's four events.
    void OnTouchesBegan(const NuvTouchEventList& touches);
    void OnTouchesMoved(const NuvTouchEventList& touches);
    void OnTouchesEnded(const NuvTouchEventList& touches);
    void OnTouchesCancelled(const NuvTouchEventList& touches);

    // The screenshot service installs its capture flag here; null: never capturing.
    static void SetCaptureQuery(CaptureQuery query) { s_captureQuery = query; }

    // The followed touch's id; 0 while none is followed.
    int32_t GetTrackedTouch() const { return m_event.m_touchId; }
    const NuvUITouchEvent& GetEvent() const { return m_event; }
    // The candidates that still exist, the owner of the touch first.
    NuvVector<NuvUINode*> GetCandidates() const;

private:
    // The nodes a touch beginning at the point goes to, the owner first;
    // none when it begins on no touchable node of the focused window.
    void CollectCandidates(const NuvUIPoint& point, NuvVector<NuvHandle>& candidates) const;
    // The UI follows this touch from its beginning.
    void Follow(const NuvTouchEvent& touch, const NuvUIPoint& position,
                const NuvVector<NuvHandle>& candidates);
    NuvUINode* Candidate(size_t index) const;
    NuvUINode* Resolve(const NuvHandle& handle) const;
    // Whether the owner may still act on the touch: its window (the focused
    // root and that root's selected child when the touch began) still has
    // the focus, the owner is touchable, shown and enabled up to that window,
    // and, when release is given and the owner does not scroll, holds it.
    bool StillPressable(NuvUINode* owner, const NuvUIPoint* release) const;
    // The UI manager's focus chain changed: a press whose window lost the
    // focus is cancelled at once.
    void OnFocusChainChanged(NuvUIManager* manager);
    // One of the nodes the followed touch's beginning turned off.
    bool IsOffSinceBegan(const NuvUINode* node) const;
    // The tracked touch in the list, or null.
    const NuvTouchEvent* FindTracked(const NuvTouchEventList& touches) const;
    void SendFinal(int32_t type, const NuvTouchEvent& touch);
    static void Claim(const NuvTouchEvent& touch);
    static NuvUIPoint PositionOf(const NuvTouchEvent& touch);
    void SetPoint(int32_t (&point)[2], const NuvUIPoint& value) {
        point[0] = value.x;
        point[1] = value.y;
    }

    static CaptureQuery s_captureQuery;

    NuvUIManager* m_uiManager;
    NuvTouchController* m_controller = nullptr;
    bool m_ownController;  // the process's touch controller, looked up at construction
    NuvUITouchEvent m_event;
    NuvVector<NuvHandle> m_candidates;
    NuvHandle m_focusRoot;   // the focused root when the followed touch began
    NuvHandle m_focusStart;  // and its selected child: the window it began in
    // The owner's ancestors up to that window that its beginning turned off.
    NuvVector<NuvHandle> m_offSinceBegan;
    TouchSwipeRecord m_swipe;  // decides whether a release is a flick
};
