#include <gtest/gtest.h>

#include <cstring>

#include "NuvController.h"

namespace {
// A device with named buttons, usable as a named child input.
class PadController : public NuvController {
    NUV_RUNTIME_TYPE(PadController, NuvController)
public:
    PadController(int index, const char* name) : NuvController(-1, index), m_name(name) {
        AddButton(100);
        AddButton(100);
    }
    int GetInputIndex(const char* name) const override { return name && std::strcmp(name, "B") == 0 ? 1 : 0; }
    const char* GetInputName() const override { return m_name; }

private:
    const char* m_name;
};

struct EventLog : NuvObserver<NUV_CONTROLLER_EVENT> {
    int count = 0;
    NUV_CONTROLLER_EVENT last{};
    void OnNotify(NuvObservable<NUV_CONTROLLER_EVENT>*, const NUV_CONTROLLER_EVENT& e) override {
        ++count;
        last = e;
    }
};
}  // namespace

TEST(NuvControllerTest, ButtonHeldTimeRestartsOnThePressEdge) {
    NuvController controller(-1, 0);
    const int b = controller.AddButton(300);
    NuvControllerButton* button = controller.GetButtonRecord(b);

    // Under the threshold the value drops to 0.
    button->current = 200;
    controller.Update(0.5f);
    EXPECT_EQ(button->current, 0);
    EXPECT_FLOAT_EQ(button->heldTime, 0.0f);

    // The press starts this frame (previous at or under the threshold): held time 0.
    button->heldTime = 9.0f;
    button->current = -400;
    controller.Update(0.5f);
    EXPECT_TRUE(button->IsPressed());
    EXPECT_FLOAT_EQ(button->heldTime, 0.0f);

    // Still held next frame: time accumulates.
    controller.ClearButtonEdge(b);
    controller.Update(0.25f);
    controller.Update(0.25f);
    EXPECT_FLOAT_EQ(button->heldTime, 0.5f);

    // Out of range reads the all-zero record.
    EXPECT_EQ(controller.GetButton(5).threshold, 0);
    EXPECT_EQ(controller.GetButton(-1).current, 0);

    controller.ResetButtons(1);
    EXPECT_EQ(button->previous, -400);
    EXPECT_EQ(button->current, 0);
    button->current = 5;
    controller.ResetButtons(0);
    EXPECT_EQ(button->previous, 0);
}

TEST(NuvControllerTest, SetAxisEpsilonAndClamp) {
    NuvController controller(-1, 0);
    controller.AddAxis();
    struct Case {
        float value;
        float stored;
        int active;
    } cases[] = {
        {0.5f, 0.5f, 1}, {1e-7f, 1e-7f, 0}, {1e-6f, 1e-6f, 1}, {-0.5f, 0.0f, 1},
        {3.0f, 1.0f, 1}, {0.0f, 0.0f, 0},   {-2e-7f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        controller.SetAxis(0, c.value);
        EXPECT_FLOAT_EQ(controller.GetAxis(0)->value, c.stored) << c.value;
        EXPECT_EQ(controller.GetAxis(0)->active, c.active) << c.value;
    }
    controller.SetAxis(3, 0.5f);  // ignored
    controller.SetAxis(0, 0.7f);
    controller.ResetAxes();
    EXPECT_EQ(controller.GetAxis(0)->active, 0);
}

TEST(NuvControllerTest, FindInputPrefersNamedChildThenUnnamedThenLast) {
    NuvController parent(-1, 0);
    PadController unnamed(0, ""), left(0, "left"), right(0, "right");
    parent.AddChild(&left);
    parent.AddChild(&right);

    EXPECT_EQ(parent.FindInput(nullptr), nullptr);
    // The controller itself answers its own class names.
    EXPECT_EQ(parent.FindInput("NuvController"), static_cast<NuvControllerInterface*>(&parent));
    EXPECT_EQ(parent.FindInput("right"), static_cast<NuvControllerInterface*>(&right));
    // Only named children of the class: the last one.
    EXPECT_EQ(parent.FindInput("PadController"), static_cast<NuvControllerInterface*>(&right));
    // An unnamed child of the class is taken at once.
    parent.AddChild(&unnamed);
    EXPECT_EQ(parent.FindInput("PadController"), static_cast<NuvControllerInterface*>(&unnamed));
    EXPECT_EQ(parent.FindInput("nothing"), nullptr);
}

TEST(NuvControllerTest, EventsReachObservers) {
    NuvController controller(-1, 3);
    EventLog log;
    controller.AddObserver(&log);
    controller.SendEvent(NUV_CONTROLLER_EVENT_INPUT_ATTACHED, 1, 2, "pad");
    EXPECT_EQ(log.count, 1);
    EXPECT_EQ(log.last.controllerIndex, 3);
    EXPECT_EQ(log.last.kind, 2);
    EXPECT_STREQ(log.last.name, "pad");
}
