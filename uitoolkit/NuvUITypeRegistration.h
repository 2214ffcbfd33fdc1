#pragma once
// Makes the UI known to the engine's registries, and small routines the UI
// code shares.
//
//     NuvUIRegisterValueTypes(registry);             // serialisers of ids 300-305, 316-318
//     NuvUIRegisterNodeTypes(registry, factory);     // instancers and classes
//     NuvObject* tree = NuvStreamerXML2(0, registry, nullptr, false).ReadObject(stream, 0, nullptr);

#include <cstdint>

#include "NuvMath.h"
#include "NuvObjectFactory.h"
#include "NuvString.h"

class NuvTypeRegistry;
class NuvUINode;

// Text and binary serialisers of the UI value types. Registered once: a second
// call leaves the registry as it is.
void NuvUIRegisterValueTypes(NuvTypeRegistry* registry);
// Serialisers of one enumeration whose values are the indices of its names:
// text (the name, compared exactly) and, when binary is set, the 32-bit value.
// An id that already has a text serialiser is left as it is.
void NuvUIRegisterEnumSerialisers(NuvTypeRegistry* registry, uint32_t typeId, const char* const* names,
                                  int count, bool binary);
// The classes of the engine's nodes with their attributes and script methods,
// each after its base.
void NuvUIRegisterNodeClasses(NuvTypeRegistry* registry);
// The text node classes: NuvUITextInterface, NuvUITextLine, NuvUITextBlock,
// NuvUIEditableTextField.
void NuvUIRegisterTextClasses(NuvTypeRegistry* registry);
// The input node classes: NuvUIButton, NuvUISliderBar,
// NuvUIMultidirectionalNode, NuvUIInteractionPane.
void NuvUIRegisterInputClasses(NuvTypeRegistry* registry);
// Instancers of "NuvUIInheritDimensionsParameters", "NuvUINode", "NuvUIImage",
// "NuvUINineGrid", "NuvUITextLine", "NuvUITextBlock", "NuvUIListBox", "NuvUIButton",
// "NuvUISliderBar", "NuvUIMultidirectionalNode", "NuvUIInteractionPane", "NuvUI3DScene" and
// "NuvUIEditableTextField", in that order, in the
// factory (when given; a name it already knows is kept), then
// NuvUIRegisterNodeClasses.
template <int N>
void NuvUIRegisterNodeTypes(NuvTypeRegistry* registry, NuvFactory<NuvObject, N>* factory);

struct NuvUIPathParts {
    NuvString m_head;  // text before the first "/", or the whole path
    NuvString m_rest;  // text after it; empty when there is none
    int m_index = -1;  // position of the first "/", -1 when there is none
};
NuvUIPathParts NuvUISplitPath(const NuvString& path);

// Whether two rectangles (min and max corners) overlap; touching edges overlap.
bool NuvUIRectsOverlap(const NuvVector2& aMin, const NuvVector2& aMax, const NuvVector2& bMin,
                       const NuvVector2& bMax);

// Places a subtree at once when the node's position update is pending: runs
// UpdatePosition(true) over the subtree, then ResetHitRect, both pre-order,
// and answers false; otherwise answers true. The queued update stays queued.
bool NuvUIPositionableUpdatePositionLauncherFunctor(NuvUINode* node);

#include "NuvUI3DScene.h"
#include "NuvUIEditableTextField.h"
#include "NuvUIButton.h"
#include "NuvUIImage.h"
#include "NuvUIInheritDimensionsParameters.h"
#include "NuvUIInteractionPane.h"
#include "NuvUIMultidirectionalNode.h"
#include "NuvUINineGrid.h"
#include "NuvUIListBox.h"
#include "NuvUINode.h"
#include "NuvUISliderBar.h"
#include "NuvUITextBlock.h"
#include "NuvUITextLine.h"

template <class C, int N>
void NuvUIRegisterInstancer(NuvFactory<NuvObject, N>* factory) {
    if (factory->FindInstancer(C::GetStaticClassName())) return;
    auto* instancer = new NuvDefaultInstancer<NuvObject, C>();
    if (!factory->RegisterInstancer(C::GetStaticClassName(), instancer)) delete instancer;
}

template <int N>
void NuvUIRegisterNodeTypes(NuvTypeRegistry* registry, NuvFactory<NuvObject, N>* factory) {
    if (factory) {
        NuvUIRegisterInstancer<NuvUIInheritDimensionsParameters>(factory);
        NuvUIRegisterInstancer<NuvUINode>(factory);
        NuvUIRegisterInstancer<NuvUIImage>(factory);
        NuvUIRegisterInstancer<NuvUINineGrid>(factory);
        NuvUIRegisterInstancer<NuvUITextLine>(factory);
        NuvUIRegisterInstancer<NuvUITextBlock>(factory);
        NuvUIRegisterInstancer<NuvUIListBox>(factory);
        NuvUIRegisterInstancer<NuvUIButton>(factory);
        NuvUIRegisterInstancer<NuvUISliderBar>(factory);
        NuvUIRegisterInstancer<NuvUIMultidirectionalNode>(factory);
        NuvUIRegisterInstancer<NuvUIInteractionPane>(factory);
        NuvUIRegisterInstancer<NuvUI3DScene>(factory);
        NuvUIRegisterInstancer<NuvUIEditableTextField>(factory);
    }
    NuvUIRegisterNodeClasses(registry);
}
