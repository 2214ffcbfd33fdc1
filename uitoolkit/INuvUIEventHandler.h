#pragma once
// What nodes report about user interaction. The UI manager holds one handler
// (not owned); every operation answers true when it handled the report.
//
//     class MyHandler : public INuvUIEventHandler { ... };
//     manager.SetEventHandler(&handler);

#include <cstdint>

#include "NuvVector.h"

class NuvUINode;

// Controller action types offered to ProcessActions.
enum NuvUIActionType : int32_t {
    ACTION_TYPE_UP = 0,
    ACTION_TYPE_DOWN,
    ACTION_TYPE_RIGHT,
    ACTION_TYPE_LEFT,
    ACTION_TYPE_BACK,
    ACTION_TYPE_PAGEUP,
    ACTION_TYPE_PAGEDOWN,
    ACTION_TYPE_TABLEFT,
    ACTION_TYPE_TABRIGHT,
    ACTION_TYPE_ACTION,
    ACTION_TYPE_START,
    ACTION_TYPE_CUSTOM,
};

struct NuvUIAction {
    int32_t m_type = ACTION_TYPE_UP;
    int32_t m_state = 0;
    int32_t m_value = 0;
};

// One controller's actions, in the order they are offered.
struct NuvUIActionList {
    int32_t m_controller = 0;
    NuvVector<NuvUIAction> m_actions;
};

struct NuvUIMouseEvent {
    int32_t m_x = 0;  // screen pixels
    int32_t m_y = 0;
    int32_t m_button = 0;
    int32_t m_state = 0;
    int32_t m_controller = 0;  // the controller that clicked
};

// A touch as the nodes see it. Points are screen pixels; (-1, -1) is no point.
struct NuvUITouchEvent {
    enum Type : int32_t { BEGAN = 1, MOVED = 2, ENDED = 3, FLICK = 4, CANCELLED = 5 };
    int32_t m_type = BEGAN;
    int32_t m_start[2] = {-1, -1};
    int32_t m_previous[2] = {-1, -1};
    int32_t m_current[2] = {-1, -1};
    int32_t m_controller = 0;
    // The id of the touch the touch adapter tracks (0: none); clicks made by
    // a touch carry it as their controller id.
    int32_t m_touchId = 0;
};

class INuvUIEventHandler {
public:
    virtual ~INuvUIEventHandler() = default;

    virtual bool OnFocusChanged(NuvUINode* node, bool gained) = 0;
    virtual bool OnSelectionChanged(NuvUINode* node, NuvUINode* previous, NuvUINode* selected) = 0;
    virtual bool OnMouseClick(NuvUINode* node, const NuvUIMouseEvent& event) = 0;
    virtual bool OnAction(NuvUINode* node, int32_t actionType, int32_t state, int32_t controller,
                          int32_t value) = 0;
    virtual bool OnTouch(NuvUINode* node, const NuvUITouchEvent& touch) = 0;
    virtual bool OnClick(NuvUINode* node, int32_t controller) = 0;
    virtual bool OnValueChanged(NuvUINode* node, float oldValue, float newValue) = 0;
    virtual bool OnTextChanged(NuvUINode* node, const char* value) = 0;
    virtual bool OnCreate(NuvUINode* node) = 0;
};
