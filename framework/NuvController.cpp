/*
 * Shared behaviour of input devices: tables of buttons and axes, a list of child controllers, and
 * events sent to observers. A derived device lays out its tables with the Add methods and can
 * write values through GetButtonRecord; Update then turns them into held times and passes the same
 * dt down to the children. Update does not copy current into previous, so ResetButtons,
 * ClearButtonEdge or the device has to do that between frames.
 */
#include "NuvController.h"

#include <cmath>
#include <cstring>

#include "NuvControllerManager.h"

NuvController::NuvController(int heap, int controllerIndex)
    : m_buttons(heap), m_axes(heap), m_controllerIndex(controllerIndex), m_children(heap), m_heap(heap) {
    ReserveObservers(8);
    m_children.reserve(20);
    SendEvent(NUV_CONTROLLER_EVENT_CREATED, -1, 1, "");
}

NuvController::~NuvController() = default;

int NuvController::GetButtonCount() const {
    return m_buttonCount;
}

const NuvControllerButton& NuvController::GetButton(int index) const {
    if (index < 0 || index >= m_buttonCount) return m_defaultButton;
    return m_buttons[(size_t)index];
}

void NuvController::ClearButtonEdge(int index) {
    if (NuvControllerButton* button = GetButtonRecord(index)) button->previous = button->current;
}

int NuvController::GetInputIndex(const char*) const {
    return 0;
}

const char* NuvController::GetInputName() const {
    return "";
}

int NuvController::GetInputValue() const {
    return m_inputValue;
}

void NuvController::Update(float dt) {
    for (int i = 0; i < m_buttonCount; ++i) {
        NuvControllerButton& button = m_buttons[(size_t)i];
        const int32_t current = std::abs(button.current);
        // A value exactly at the threshold is kept but does not count as held. With threshold 300,
        // current 400 and previous 0 the press has just begun and heldTime restarts at 0; on the
        // next call, with previous 400 and dt 0.016, it becomes 0.016. After a release it keeps
        // its last value until another press.
        if (current < button.threshold) button.current = 0;
        if (button.threshold < current) {
            button.heldTime += dt;
            if (button.threshold >= std::abs(button.previous)) button.heldTime = 0.0f;
        }
    }
    for (NuvController* child : m_children) child->Update(dt);
}

int NuvController::GetAxisCount() const {
    return (int)m_axes.size();
}

void NuvController::SetAxis(int index, float value) {
    if (index < 0 || index >= (int)m_axes.size()) return;
    NuvControllerAxis& axis = m_axes[(size_t)index];
    const float magnitude = std::fabs(value);
    // Activity is judged on the raw value, before clamping: -0.5 is stored as 0 yet marks the axis
    // active, and 3 is stored as 1.
    const float epsilon = magnitude < 1.0f ? 1e-6f : 1e-6f * magnitude;
    axis.active = magnitude >= epsilon ? 1 : 0;
    axis.value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

void NuvController::ResetAxes() {
    for (int i = 0; i < (int)m_axes.size(); ++i) SetAxis(i, 0.0f);
}

void NuvController::ResetButtons(int keep) {
    for (int i = 0; i < m_buttonCount; ++i) {
        NuvControllerButton& button = m_buttons[(size_t)i];
        // Must come before current is cleared. With keep 1, a button at 400 ends as previous 400
        // and current 0, so its release can still be seen; heldTime and presses are left alone.
        button.previous = keep == 1 ? button.current : 0;
        button.current = 0;
    }
}

NuvControllerInterface* NuvController::FindInput(const char* name) {
    if (!name) return nullptr;
    NuvRuntimeType* taken = nullptr;
    if (CastByName(name)) {
        taken = static_cast<NuvControllerInterface*>(this);
    } else {
        // The first child in list order that has the exact name, or is an unnamed one of the
        // class, ends the search. A named child of the class is only remembered, and a later one
        // replaces it.
        NuvController* lastOfClass = nullptr;
        for (NuvController* child : m_children) {
            const char* childName = child->GetInputName();
            const bool named = childName && childName[0] != '\0';
            if (named && std::strcmp(childName, name) == 0) {
                taken = static_cast<NuvControllerInterface*>(child);
                break;
            }
            if (child->CastByName(name)) {
                if (!named) {
                    taken = static_cast<NuvControllerInterface*>(child);
                    break;
                }
                lastOfClass = child;
            }
        }
        if (!taken && lastOfClass) taken = static_cast<NuvControllerInterface*>(lastOfClass);
    }
    return taken ? NuvCast<NuvControllerInterface>(taken) : nullptr;
}

int NuvController::AddButton(int threshold) {
    NuvControllerButton button;
    button.threshold = threshold;
    m_buttons.push_back(button);
    // The button methods check their index against this count, so it has to follow every change to
    // m_buttons.
    m_buttonCount = (int)m_buttons.size();
    return m_buttonCount - 1;
}

NuvControllerButton* NuvController::GetButtonRecord(int index) {
    if (index < 0 || index >= m_buttonCount) return nullptr;
    return &m_buttons[(size_t)index];
}

int NuvController::AddAxis() {
    m_axes.push_back(NuvControllerAxis());
    return (int)m_axes.size() - 1;
}

const NuvControllerAxis* NuvController::GetAxis(int index) const {
    if (index < 0 || index >= (int)m_axes.size()) return nullptr;
    return &m_axes[(size_t)index];
}

void NuvController::AddChild(NuvController* child) {
    if (child) m_children.push_back(child);
}

void NuvController::SendEvent(int kind, int value1, int value2, const char* name) {
    NuvControllerManager* manager = NuvControllerManager::Get();
    NUV_CONTROLLER_EVENT local;
    NUV_CONTROLLER_EVENT* event = manager ? manager->AllocateEvent() : nullptr;
    // Without a manager, or when its pool yields no record, the event is sent from the stack
    // instead of being dropped.
    if (!event) event = &local;
    event->controllerIndex = m_controllerIndex;
    event->value1 = value1;
    event->value2 = value2;
    event->kind = kind;
    std::strncpy(event->name, name ? name : "", NUV_CONTROLLER_EVENT::kNameLength - 1);
    event->name[NUV_CONTROLLER_EVENT::kNameLength - 1] = '\0';
    Notify(*event);
    if (event != &local) manager->FreeEvent(event);
}
