// Reflected attributes and script methods of the node and of its inheritance
// parameters.

#include "NuvLuaMethodPtr.h"
#include "NuvTypeRegistry.h"
#include "NuvUIInheritDimensionsParameters.h"
#include "NuvUINode.h"
#include "NuvUIObjectListSerialiser.h"
#include "NuvUITypes.h"

// Script-side form of GetChildIndex. The parameter is a plain NuvObject because that is how the
// method is declared to scripts, so a script may pass an object of another kind; the cast narrows
// it before the typed method runs.
int NuvUINode::ScriptGetChildIndex(NuvObject* node) const {
    // A null argument and an object that is not a node both reach GetChildIndex as null, so the
    // result cannot tell a script which of the two it passed.
    return GetChildIndex(NuvCast<NuvUINode>(node));
}

// Script-side form of SelectNode. A null argument and a wrong argument are kept apart: null is
// passed on to SelectNode, while an object that is not a node leaves the selection untouched.
void NuvUINode::ScriptSelectNode(NuvObject* node, bool silent, bool fromFocus) {
    NuvUINode* target = NuvCast<NuvUINode>(node);
    // The cast turns a foreign object into null, so without this test it would reach SelectNode
    // looking just like a deliberate null.
    if (node && !target) return;  // not a node: nothing to select
    SelectNode(target, silent, fromFocus);
}

void NuvUIInheritDimensionsParameters::RegisterClass(NuvTypeRegistry* registry) {
    // Makes the call repeatable: once the registry knows the class name, a second call returns
    // before the binder starts. A null registry is ignored.
    if (!registry || registry->FindType(GetStaticClassName())) return;
    using P = NuvUIInheritDimensionsParameters;
    // Attribute names and accessor names differ here: "dimensions" goes through GetFactors and
    // SetFactors, and "dims_mode" through GetAxisMeaning and SetAxisMeaning. The enumeration's
    // type id is the one that NuvUIRegisterValueTypes ties to its text and binary serialisers.
    NuvLuaClassBinder::Begin<P>(registry, "NuvObject")
        .AddMethodReference("source", &P::GetSource, &P::SetSource, NUV_TYPEID_STRING, "string")
        .AddMethodReference("direction", &P::GetDirection, &P::SetDirection, NUV_TYPEID_STRING, "string")
        .AddMethodReference("dimensions", &P::GetFactors, &P::SetFactors, NUV_TYPEID_VECTOR3, "vector3")
        .AddMethodValue("dims_mode", &P::GetAxisMeaning, &P::SetAxisMeaning,
                        NuvUITypes::TYPEID_DIMENSIONS_AXIS_MEANING, "NuvUITypes::DimensionsAxisMeaning");
}

// Works in two steps: first the invokers that wrap the C++ methods are set up, then one binder
// chain ties attributes to accessors and script method names to those invokers. A new script
// method needs an entry in both.
void NuvUINode::RegisterClass(NuvTypeRegistry* registry) {
    // The statics below are constructed by the first call that gets past this test. A call with a
    // second registry passes it too and hands out the same invokers again.
    if (!registry || registry->FindType(GetStaticClassName())) return;
    using N = NuvUINode;
    // Invokers of class methods stay with the class for the life of the program.
    static NuvLuaObjectInvoker<N, N*, const NuvString&> s_getChildByContext(&N::GetChildByContext);
    // The template arguments are the class, the return type and then the parameter types. Methods
    // that change the selection, and GetChildByContext, use the non-const invoker instead.
    static NuvLuaConstObjectInvoker<N, N*, int> s_getChildByIndex(&N::GetChildByIndex);
    // Bound to the Script wrapper, since the argument arrives as a NuvObject and must be cast
    // before GetChildIndex can take it.
    static NuvLuaConstObjectInvoker<N, int, NuvObject*> s_getChildIndex(&N::ScriptGetChildIndex);
    static NuvLuaConstObjectInvoker<N, int> s_getNumChildren(&N::GetNumChildren);
    // Returned by value, which is why the chain below describes the result as "string" while
    // string parameters are "string&".
    static NuvLuaConstObjectInvoker<N, NuvString> s_getContext(&N::GetContext);
    static NuvLuaConstObjectInvoker<N, N*> s_getParent(&N::GetParent);
    // The parameter types appear again as the text "int,bool" in the AddMethod call below. Nothing
    // here compares the two, so a changed signature has to be changed in both places.
    static NuvLuaObjectInvoker<N, void, int, bool> s_selectNodeByIndex(&N::SelectNodeByIndex);
    static NuvLuaConstObjectInvoker<N, N*> s_getSelectedNode(&N::GetSelectedNode);
    // The result is void, so a script gets no sign that an object of the wrong kind was ignored.
    static NuvLuaObjectInvoker<N, void, NuvObject*, bool, bool> s_selectNode(&N::ScriptSelectNode);
    static NuvLuaConstObjectInvoker<N, N*, const NuvString&> s_getFirstChildWithTag(&N::GetFirstChildWithTag);
    static NuvLuaConstObjectInvoker<N, int, const NuvString&> s_getNumChildrenWithTag(
        &N::GetNumChildrenWithTag);
    static NuvLuaConstObjectInvoker<N, N*, const NuvString&, int> s_getChildWithTagByIndex(
        &N::GetChildWithTagByIndex);
    static NuvLuaConstObjectInvoker<N, N*, const NuvString&> s_getFirstParentWithTag(
        &N::GetFirstParentWithTag);

    using namespace NuvUITypes;
    // Most attributes go through a getter and a setter, but two bind members directly.
    // "dimensions_inheritance_params" points at m_inheritParameters, and "children" hands
    // m_children to a list serialiser that appends each object it reads without calling a node
    // method. Both alpha_mode and colour_mode share one enumeration type, as do the source and
    // destination blend modes.
    NuvLuaClassBinder::Begin<N>(registry, "NuvObject")
        .AddMethodReference("name", &N::GetNodeName, &N::SetNodeName, NUV_TYPEID_STRING, "string")
        .AddMethodReference("tag", &N::GetTag, &N::SetTag, NUV_TYPEID_STRING, "string")
        .AddMethodValue("transform_mode", &N::GetTransformMode, &N::SetTransformMode, TYPEID_TRANSFORM_MODE,
                        "NuvUITypes::TransformMode")
        .AddMethodReference("position", &N::GetPosition, &N::SetPosition, NUV_TYPEID_VECTOR3, "vector3")
        .AddMethodReference("dimensions", &N::GetDimensions, &N::SetDimensions, NUV_TYPEID_VECTOR3, "vector3")
        .AddMethodReference("base_dimensions", &N::GetBaseDimensions, &N::SetBaseDimensions,
                            NUV_TYPEID_VECTOR3, "vector3")
        .AddMethodReference("draw_point", &N::GetDrawPoint, &N::SetDrawPoint, NUV_TYPEID_VECTOR3, "vector3")
        .AddMethodReference("anchor", &N::GetAnchor, &N::SetAnchor, NUV_TYPEID_VECTOR3, "vector3")
        .AddMethodReference("scale", &N::GetScale, &N::SetScale, NUV_TYPEID_VECTOR3, "vector3")
        .AddMethodValue("rotation_center", &N::GetRotationCenter, &N::SetRotationCenter,
                        TYPEID_ROTATION_CENTER, "NuvUITypes::RotationCenter")
        .AddMethodReference("rotation", &N::GetRotation, &N::SetRotation, NUV_TYPEID_QUATERNION, "quaternion")
        .AddMethodValue("rotation_degrees_z", &N::GetRotationDegreesZ, &N::SetRotationDegreesZ,
                        NUV_TYPEID_FLOAT, "float")
        .AddMethodValue("alpha", &N::GetAlpha, &N::SetAlpha, NUV_TYPEID_FLOAT, "float")
        .AddMethodValue("alpha_mode", &N::GetAlphaMode, &N::SetAlphaMode, TYPEID_COLOUR_MODE,
                        "NuvUITypes::ColourMode")
        .AddMethodReference("colour", &N::GetColour, &N::SetColour, NUV_TYPEID_COLOUR, "colour")
        .AddMethodValue("colour_mode", &N::GetColourMode, &N::SetColourMode, TYPEID_COLOUR_MODE,
                        "NuvUITypes::ColourMode")
        .AddMethodValue("source_blend_mode", &N::GetSourceBlendMode, &N::SetSourceBlendMode,
                        TYPEID_BLEND_MODE, "NuvUITypes::BlendMode")
        .AddMethodValue("dest_blend_mode", &N::GetDestBlendMode, &N::SetDestBlendMode, TYPEID_BLEND_MODE,
                        "NuvUITypes::BlendMode")
        .AddMethodValue("touch_axis", &N::GetTouchAxis, &N::SetTouchAxis, TYPEID_TOUCH_AXIS,
                        "NuvUITypes::TouchAxis")
        .AddMethodValue("render_layer", &N::GetRenderLayer, &N::SetRenderLayer, NUV_TYPEID_INT, "int")
        .AddMethodValue("enabled", &N::IsEnabled, &N::SetEnabled, NUV_TYPEID_BOOL, "bool")
        .AddMethodValue("visible", &N::IsVisible, &N::SetVisible, NUV_TYPEID_BOOL, "bool")
        .AddMethodValue("selectable", &N::IsSelectable, &N::SetSelectable, NUV_TYPEID_BOOL, "bool")
        .AddMethodValue("touchable", &N::IsTouchable, &N::SetTouchable, NUV_TYPEID_BOOL, "bool")
        .AddObjectPointer("dimensions_inheritance_params", &N::m_inheritParameters)
        .AddMethodValue("dimensions_inheritance_amount", &N::GetDimensionsInheritanceAmount,
                        &N::SetDimensionsInheritanceAmount, NUV_TYPEID_VECTOR3, "vector3")
        .AddListAttribute("children", &N::m_children,
                          static_cast<uint32_t>(NuvTypeIdOfPointer(N::GetStaticTypeToken())), "NuvUINode",
                          new NuvUIObjectListSerialiser<NuvUINode>())
        .AddMethod("GetChildByContext", "NuvObject", "string&", &s_getChildByContext, "")
        .AddMethod("GetChildByIndex", "NuvObject", "int", &s_getChildByIndex, "")
        .AddMethod("GetChildIndex", "int", "NuvObject", &s_getChildIndex, "")
        .AddMethod("GetNumChildren", "int", "void", &s_getNumChildren, "")
        .AddMethod("GetContext", "string", "void", &s_getContext, "")
        .AddMethod("GetParent", "NuvObject", "void", &s_getParent, "")
        .AddMethod("SelectNodeByIndex", "void", "int,bool", &s_selectNodeByIndex, "")
        .AddMethod("GetSelectedNode", "NuvObject", "void", &s_getSelectedNode, "")
        .AddMethod("SelectNode", "void", "NuvObject,bool,bool", &s_selectNode, "")
        .AddMethod("GetFirstChildWithTag", "NuvObject", "string&", &s_getFirstChildWithTag, "")
        .AddMethod("GetNumChildrenWithTag", "int", "string&", &s_getNumChildrenWithTag, "")
        .AddMethod("GetChildWithTagByIndex", "NuvObject", "string&,int", &s_getChildWithTagByIndex, "")
        .AddMethod("GetFirstParentWithTag", "NuvObject", "string&", &s_getFirstParentWithTag, "");
}
