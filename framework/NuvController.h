#pragma once
// Input devices as controllers: numbered buttons and axes, child controllers
// for named inputs, and the controller events that tell observers when a
// controller or one of its inputs comes and goes.

#include <cstdint>

#include "NuvObservable.h"
#include "NuvRuntimeType.h"
#include "NuvVector.h"

// Kinds of controller events.
enum {
    NUV_CONTROLLER_EVENT_CREATED = 1,
    NUV_CONTROLLER_EVENT_INPUT_ATTACHED = 2,
    NUV_CONTROLLER_EVENT_INPUT_DETACHED = 3,
};

// One controller event. Records come from the controller manager's pool and
// go back to it as soon as the observers have seen them.
struct NUV_CONTROLLER_EVENT {
    static constexpr int kNameLength = 128;

    int controllerIndex = 0;
    int value1 = 0;
    int value2 = 0;
    int kind = 0;
    char name[kNameLength] = {};  // the input's name, NUL-terminated
};

// A button: pressed while |current| exceeds the threshold. current and
// previous are its values at this frame and the last; a device that sees its
// presses as they come (keys, mouse buttons) also counts them in presses, so a
// reader that runs at its own pace (not once a frame) takes every press once
// by comparing the count with the one it saw last.
struct NuvControllerButton {
    int32_t current = 0;
    int32_t previous = 0;
    int32_t threshold = 0;
    float heldTime = 0.0f;  // seconds since the press started
    uint32_t presses = 0;   // presses begun since the button was made (wraps)

    bool IsPressed() const { return (current < 0 ? -current : current) > threshold; }
};

// An axis: value kept within 0..1, active while its last value was not ~0.
struct NuvControllerAxis {
    float value = 0.0f;
    int32_t active = 0;
};

// What the action managers see of a controller or of one of its inputs.
class NuvControllerInterface : public NuvRuntimeType {
    NUV_RUNTIME_TYPE(NuvControllerInterface, NuvRuntimeType)
public:
    virtual int GetButtonCount() const = 0;
    // The button, or an all-zero record when index is out of range.
    virtual const NuvControllerButton& GetButton(int index) const = 0;
    // previous := current.
    virtual void ClearButtonEdge(int index) = 0;
    // Index of a named button of this controller.
    virtual int GetInputIndex(const char* name) const = 0;
    virtual const char* GetInputName() const = 0;
    virtual int GetInputValue() const = 0;
    virtual void Update(float dt) = 0;
    virtual int GetAxisCount() const = 0;
    virtual void SetAxis(int index, float value) = 0;
    virtual void ResetAxes() = 0;
    // For every button: previous := (keep == 1 ? current : 0), current := 0.
    virtual void ResetButtons(int keep) = 0;
};

class NuvController : public NuvObservable<NUV_CONTROLLER_EVENT>, public NuvControllerInterface {
    NUV_RUNTIME_TYPE(NuvController, NuvControllerInterface)
public:
    // Sends the created event (values -1 and 1, no name) to its observers.
    NuvController(int heap, int controllerIndex);
    ~NuvController() override;
    NuvController(const NuvController&) = delete;
    NuvController& operator=(const NuvController&) = delete;

    int GetButtonCount() const override;
    const NuvControllerButton& GetButton(int index) const override;
    void ClearButtonEdge(int index) override;
    int GetInputIndex(const char* name) const override;
    const char* GetInputName() const override;
    int GetInputValue() const override;
    // Per button: a value under the threshold drops to 0; a held button adds dt
    // to its held time, which restarts at 0 on the frame the press began. Then
    // the child controllers.
    void Update(float dt) override;
    int GetAxisCount() const override;
    // Ignored out of range. Active when |value| >= 1e-6 (relative above 1);
    // the value is stored clamped to 0..1.
    void SetAxis(int index, float value) override;
    void ResetAxes() override;
    void ResetButtons(int keep) override;

    // The controller itself when it answers the name, else one of its
    // children (a child named so first, then one of that class without a
    // name, else the last child of that class); null for a null name or when
    // nothing answers. The result is cast to the interface.
    NuvControllerInterface* FindInput(const char* name);

    int GetControllerIndex() const { return m_controllerIndex; }
    int GetHeap() const { return m_heap; }

    // Controller layout, for the devices that derive from this class.
    int AddButton(int threshold);
    NuvControllerButton* GetButtonRecord(int index);
    int AddAxis();
    const NuvControllerAxis* GetAxis(int index) const;
    // Children are not owned.
    void AddChild(NuvController* child);
    const NuvVector<NuvController*>& GetChildren() const { return m_children; }

    // Takes a record (from the controller manager's pool when one exists),
    // fills it and sends it to this controller's observers.
    void SendEvent(int kind, int value1, int value2, const char* name);

protected:
    NuvVector<NuvControllerButton> m_buttons;
    int m_buttonCount = 0;
    NuvControllerButton m_defaultButton{};
    NuvVector<NuvControllerAxis> m_axes;
    int m_inputValue = 0;
    bool m_flag0 = false;
    bool m_flag1 = true;
    int m_controllerIndex = 0;
    NuvVector<NuvController*> m_children;
    int m_heap = -1;
};
