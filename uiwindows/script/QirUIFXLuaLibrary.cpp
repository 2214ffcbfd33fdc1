/*
 * Lets menu scripts animate UI nodes through the window system's animation manager. A script
 * function takes a plain NuvObject, casts it to a node, and then either asks the manager for an
 * animation by name or starts a tween. The tweens read the node's present value and meet in
 * PlayTween, which has QirUIFXBuildTween make the container and hands it to the manager. The
 * window system, the manager and the cast can each come out null, and the helpers turn that into
 * no action. The coin trail goes to the in-game services instead. RegisterUIFXLuaFunctions binds
 * the functions to their script names.
 */
#include "QirUIFXLuaLibrary.h"

#include "IQirInGameServices.h"
#include "NuvEVDSContainer.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvUIAnimationManager.h"
#include "NuvUINode.h"
#include "QirMenuLua.h"
#include "QirWindowSystem.h"

namespace {

// Looked up anew at each call and null while there is no window system, so the result has to be
// tested before use.
NuvUIAnimationManager* Animations() {
    QirWindowSystem* ui = QirWindowSystem::Get();
    return ui ? ui->GetAnimationManager() : nullptr;
}

// Callers test the result for null; that is how an object that is not a node ends in no action.
NuvUINode* AsNode(NuvObject* object) {
    return NuvCast<NuvUINode>(object);
}

// The order of these names must match the order in which the callers fill their start and target
// arrays, since the tween pairs them by index.
const char* const kXYZ[3] = {"x", "y", "z"};
const char* const kRGB[3] = {"r", "g", "b"};

// The container is built only after both tests have passed. It comes from new and its ownership
// goes to the manager, so building it before the early return would leak it.
void PlayTween(NuvUINode* node, const char* attribute, const char* const* components, int count,
               const float* starts, const float* targets, float duration, float delay) {
    NuvUIAnimationManager* animations = Animations();
    if (!node || !animations) return;
    animations->PlaySpawnedAnimation(
        node, QirUIFXBuildTween(attribute, components, count, starts, targets, duration, delay), true);
}

// The values are copied into local arrays, which need to live only for this call because the
// tween's points hold their own floats.
void TweenVector(NuvUINode* node, const char* attribute, const NuvVector3& from, const NuvVector3& to,
                 float duration, float delay) {
    const float starts[3] = {from.x, from.y, from.z};
    const float targets[3] = {to.x, to.y, to.z};
    PlayTween(node, attribute, kXYZ, 3, starts, targets, duration, delay);
}

// A count of 0 selects the form without component names; the address of each float then serves as
// an array of one element.
void TweenValue(NuvUINode* node, const char* attribute, float from, float to, float duration, float delay) {
    PlayTween(node, attribute, nullptr, 0, &from, &to, duration, delay);
}

// ---- named animations ---------------------------------------------------------

bool IsPlaying(NuvUINode* node, const char* name) {
    // A nil name becomes the empty name, so a script can ask whether anything at all is playing on
    // the node.
    NuvUIAnimationManager* animations = Animations();
    return node && animations && animations->IsAnimationPlaying(node, name ? name : "");
}

// Only the manager is tested here; node and name reach RunAnimation as they came.
void RunNamed(NuvUINode* node, const char* name, bool forwards) {
    if (NuvUIAnimationManager* animations = Animations()) animations->RunAnimation(node, name, forwards);
}

void UIFXNodeStopAllAnimations(NuvObject* object) {
    NuvUINode* node = AsNode(object);
    if (node && Animations()) Animations()->StopAllAnimations(node);
}

void UIFXNodeRunNamedAnimation(NuvObject* object, const char* name) {
    RunNamed(AsNode(object), name, true);
}

bool UIFXNodeIsAnimationPlayingOn(NuvObject* object, const char* name) {
    return IsPlaying(AsNode(object), name);
}

void UIFXNodeRunNamedAnimationReversed(NuvObject* object, const char* name) {
    RunNamed(AsNode(object), name, false);
}

// A name is required here, unlike in the playing query, where a nil name means any animation.
void UIFXNodeSetAnimationReverseOn(NuvObject* object, const char* name, bool reversed) {
    NuvUINode* node = AsNode(object);
    if (node && name && Animations()) Animations()->SetAnimationReversed(node, name, reversed);
}

bool UIFXNodeIsAnimationReverseOn(NuvObject* object, const char* name) {
    NuvUINode* node = AsNode(object);
    return node && name && Animations() && Animations()->IsAnimationReversed(node, name);
}

// ---- tweens --------------------------------------------------------------------

void UIFXNodeSlideTo(NuvObject* object, NuvVector3& target, float duration, float delay) {
    if (NuvUINode* node = AsNode(object))
        TweenVector(node, "position", node->GetPosition(), target, duration, delay);
}

// The target is fixed from the position at the moment of the call. At x = 100 an offset of 10 aims
// for 110; if a second such call comes when the node has got to 104, it aims for 114, not 120.
void UIFXNodeSlideBy(NuvObject* object, NuvVector3& offset, float duration, float delay) {
    NuvUINode* node = AsNode(object);
    if (!node) return;
    const NuvVector3& from = node->GetPosition();
    TweenVector(node, "position", from, {from.x + offset.x, from.y + offset.y, from.z + offset.z}, duration,
                delay);
}

void UIFXNodeSlideAnchorTo(NuvObject* object, NuvVector3& target, float duration, float delay) {
    if (NuvUINode* node = AsNode(object))
        TweenVector(node, "anchor", node->GetAnchor(), target, duration, delay);
}

void UIFXNodeResizeTo(NuvObject* object, NuvVector3& target, float duration, float delay) {
    if (NuvUINode* node = AsNode(object))
        TweenVector(node, "dimensions", node->GetDimensions(), target, duration, delay);
}

void UIFXNodeFadeTo(NuvObject* object, float alpha, float duration, float delay) {
    if (NuvUINode* node = AsNode(object)) TweenValue(node, "alpha", node->GetAlpha(), alpha, duration, delay);
}

void UIFXNodeScaleTo(NuvObject* object, NuvVector3& target, float duration, float delay) {
    if (NuvUINode* node = AsNode(object))
        TweenVector(node, "scale", node->GetScale(), target, duration, delay);
}

// Only r, g and b are animated. Alpha has a tween of its own in UIFXNodeFadeTo.
void UIFXNodeColourTo(NuvObject* object, NuvColour target, float duration, float delay) {
    NuvUINode* node = AsNode(object);
    if (!node) return;
    const NuvColour& from = node->GetColour();
    const float starts[3] = {from.r, from.g, from.b};
    const float targets[3] = {target.r, target.g, target.b};
    PlayTween(node, "colour", kRGB, 3, starts, targets, duration, delay);
}

// The target is an absolute angle and the flag only picks its sign. From 30 degrees, a call with
// 90 and false runs to -90, a sweep of 120 degrees. Angles are not wrapped, so going from 350 to
// 10 turns back through 180 and not on through 360.
void UIFXNodeRotateTo(NuvObject* object, float degrees, bool positive, float duration, float delay) {
    if (NuvUINode* node = AsNode(object))
        TweenValue(node, "rotation_degrees_z", node->GetRotationDegreesZ(), positive ? degrees : -degrees,
                   duration, delay);
}

// Relative to the present angle, with the sign of the degrees giving the direction. The sum is not
// wrapped: 350 plus 20 gives 370, so the node keeps turning the same way past 360.
void UIFXNodeRotateBy(NuvObject* object, float degrees, float duration) {
    NuvUINode* node = AsNode(object);
    if (!node) return;
    const float from = node->GetRotationDegreesZ();
    TweenValue(node, "rotation_degrees_z", from, from + degrees, duration, 0.0f);
}

// ---- effects -------------------------------------------------------------------

NuvString TextProperty(NuvUINode* node, const char* name) {
    // A missing property and a null text both give an empty string, which the caller reads as "no
    // such animation". The result is a copy, so it does not depend on the property's storage.
    const char* text = nullptr;
    return QirGetTextProperty(node, name, &text) && text ? NuvString(text) : NuvString();
}

// The item's "focus_animation" and "focus_lost_animation" play on its parent;
// a lost animation "reversed" plays the focus animation backwards instead.
void UIFXSimpleRunFocusAnimation(NuvObject* object, bool focused) {
    NuvUINode* node = AsNode(object);
    NuvUIAnimationManager* animations = Animations();
    if (!node || !animations) return;
    NuvUINode* parent = node->GetParent();
    const NuvString focusName = TextProperty(node, "focus_animation");
    const NuvString lostName = TextProperty(node, "focus_lost_animation");
    // In this mode one animation serves both changes. With "grow" as the focus animation, gaining
    // focus runs "grow" forwards and losing it runs "grow" backwards, whether or not it is still
    // playing.
    if (lostName == "reversed") {
        RunNamed(parent, focusName.c_str(), focused);
        return;
    }
    // The wanted name belongs to the change happening now, the other name to the opposite change.
    // If the opposite animation is still playing on the parent, it is turned round where it is and
    // the wanted one is not started, so the parent does not have two opposed animations at once.
    // Otherwise the wanted one runs from its beginning.
    const NuvString& other = focused ? lostName : focusName;
    const NuvString& wanted = focused ? focusName : lostName;
    // An item without one of the two names has no animation to turn around
    // (an empty name would ask for any animation on the parent).
    if (parent && !other.empty() && animations->IsAnimationPlaying(parent, other.c_str()))
        animations->SetAnimationReversed(parent, other.c_str(), true);
    else
        RunNamed(parent, wanted.c_str(), true);
}

// Only the starting node is required; a null end node is passed on to the services.
void UIFXStartCoinTrailAnimation(NuvObject* from, NuvObject* to) {
    IQirInGameServices* services = IQirInGameServices::Get();
    if (services && AsNode(from)) services->StartCoinTrail(AsNode(from), AsNode(to));
}

}  // namespace

// Makes one graph per component, named with a leading comma: "anchor" with the xyz names gives
// ",anchor,x", ",anchor,y" and ",anchor,z", while "alpha" with a count of 0 gives just ",alpha".
NuvEVDSContainer* QirUIFXBuildTween(const char* attribute, const char* const* components, int count,
                                    const float* starts, const float* targets, float duration, float delay) {
    auto* container = new NuvEVDSContainer();
    // Even a count of 0 makes one graph, so both value arrays must hold at least one element.
    const int graphs = count > 0 ? count : 1;
    for (int i = 0; i < graphs; ++i) {
        NuvEVDSGraph graph;
        if (count > 0)
            NuvString::Format(graph.m_Name, ",%s,%s", attribute, components[i]);
        else
            NuvString::Format(graph.m_Name, ",%s", attribute);
        // Points are added in time order. A delay of 0.25 and a duration of 0.5 put the start
        // value at 0.25 and the target at 0.75.
        graph.m_Points.push_back(NuvEVDSGraph::GraphPoint{delay, starts[i], 0.0f, 0.0f, 0});
        graph.m_Points.push_back(NuvEVDSGraph::GraphPoint{delay + duration, targets[i], 0.0f, 0.0f, 0});
        container->m_Graphs.push_back(graph);
    }
    // The end event falls on the time of the last point, 0.75 in that example, so the tween does
    // not end before the target is reached.
    NuvEVDSEvent end;
    end.m_Name = "end";
    end.m_EventType = "end";
    end.m_Time = delay + duration;
    container->m_Events.push_back(end);
    return container;
}

// Scripts call these by the quoted names, so renaming one breaks its callers. The type list
// repeats the C++ parameters in order and has to change together with the function's signature.
void RegisterUIFXLuaFunctions() {
    NuvLuaRegisterFunction("UIFXNodeStopAllAnimations", "void", "NuvObject", &UIFXNodeStopAllAnimations);
    NuvLuaRegisterFunction("UIFXNodeRunNamedAnimation", "void", "NuvObject,const char*",
                           &UIFXNodeRunNamedAnimation);
    NuvLuaRegisterFunction("UIFXNodeIsAnimationPlayingOn", "bool", "NuvObject,const char*",
                           &UIFXNodeIsAnimationPlayingOn);
    NuvLuaRegisterFunction("UIFXNodeRunNamedAnimationReversed", "void", "NuvObject,const char*",
                           &UIFXNodeRunNamedAnimationReversed);
    NuvLuaRegisterFunction("UIFXNodeSetAnimationReverseOn", "void", "NuvObject,const char*,bool",
                           &UIFXNodeSetAnimationReverseOn);
    NuvLuaRegisterFunction("UIFXNodeIsAnimationReverseOn", "bool", "NuvObject,const char*",
                           &UIFXNodeIsAnimationReverseOn);
    NuvLuaRegisterFunction("UIFXNodeSlideTo", "void", "NuvObject,NuvVector3&,float,float", &UIFXNodeSlideTo);
    NuvLuaRegisterFunction("UIFXNodeSlideBy", "void", "NuvObject,NuvVector3&,float,float", &UIFXNodeSlideBy);
    NuvLuaRegisterFunction("UIFXNodeSlideAnchorTo", "void", "NuvObject,NuvVector3&,float,float",
                           &UIFXNodeSlideAnchorTo);
    NuvLuaRegisterFunction("UIFXNodeResizeTo", "void", "NuvObject,NuvVector3&,float,float",
                           &UIFXNodeResizeTo);
    NuvLuaRegisterFunction("UIFXNodeFadeTo", "void", "NuvObject,float,float,float", &UIFXNodeFadeTo);
    NuvLuaRegisterFunction("UIFXNodeScaleTo", "void", "NuvObject,NuvVector3&,float,float", &UIFXNodeScaleTo);
    NuvLuaRegisterFunction("UIFXNodeColourTo", "void", "NuvObject,NuvColour,float,float", &UIFXNodeColourTo);
    NuvLuaRegisterFunction("UIFXNodeRotateTo", "void", "NuvObject,float,bool,float,float", &UIFXNodeRotateTo);
    NuvLuaRegisterFunction("UIFXNodeRotateBy", "void", "NuvObject,float,float", &UIFXNodeRotateBy);
    NuvLuaRegisterFunction("UIFXSimpleRunFocusAnimation", "void", "NuvObject,bool",
                           &UIFXSimpleRunFocusAnimation);
    NuvLuaRegisterFunction("UIFXStartCoinTrailAnimation", "void", "NuvObject,NuvObject",
                           &UIFXStartCoinTrailAnimation);
}
