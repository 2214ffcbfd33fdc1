/*
 * Tells the type registry how interface values are stored and which node classes exist.
 * Enumerations are written as names in text and, for most of them, as 32-bit numbers in binary;
 * both forms come from small serialiser classes driven by the name tables. Class registration then
 * runs base first, since later classes name earlier ones as parents. The remaining functions stand
 * apart: splitting a child path, testing rectangles for overlap and bringing a subtree's positions
 * and hit rectangles up to date.
 */
#include "NuvUITypeRegistration.h"

#include <cstring>

#include "NuvLuaTypeDatabase.h"
#include "NuvStream.h"
#include "NuvTypeRegistry.h"
#include "NuvUIListBox.h"
#include "NuvUIButton.h"
#include "NuvUIInteractionPane.h"
#include "NuvUIMultidirectionalNode.h"
#include "NuvUINode.h"
#include "NuvUISliderBar.h"
#include "NuvUITypes.h"

namespace NuvUITypes {
// In each of these tables the position of a name is the enumeration's value, because the text
// serialiser stores the index it finds. Reordering a table changes what existing text means.
const char* const kTransformModeNames[2] = {"TRANSFORM_ABSOLUTE", "TRANSFORM_RELATIVE"};
const char* const kColourModeNames[2] = {"COLOUR_PARENT_MULTIPLY", "COLOUR_PARENT_REPLACE"};
const char* const kRotationCenterNames[2] = {"ROTATION_DIMS_CENTER", "ROTATION_DRAW_POINT"};
const char* const kDimensionsAxisMeaningNames[2] = {"DIMS_AXIS_MEANING_PROPORTIONAL",
                                                    "DIMS_AXIS_MEANING_PIXEL_DIFFERENCE"};
// The size is repeated as the count in NuvUIRegisterValueTypes, so an added name must be counted
// there too.
const char* const kBlendModeNames[16] = {"BLEND_ZERO",
                                         "BLEND_ONE",
                                         "BLEND_SRC_COLOR",
                                         "BLEND_ONE_MINUS_SRC_COLOR",
                                         "BLEND_DST_COLOR",
                                         "BLEND_ONE_MINUS_DST_COLOR",
                                         "BLEND_SRC_ALPHA",
                                         "BLEND_ONE_MINUS_SRC_ALPHA",
                                         "BLEND_DST_ALPHA",
                                         "BLEND_ONE_MINUS_DST_ALPHA",
                                         "BLEND_CONSTANT_COLOR",
                                         "BLEND_ONE_MINUS_CONSTANT_COLOR",
                                         "BLEND_CONSTANT_ALPHA",
                                         "BLEND_ONE_MINUS_CONSTANT_ALPHA",
                                         "BLEND_SRC_ALPHA_SATURATE",
                                         "BLEND_PARENT_OR_DEFAULT"};
const char* const kTouchAxisNames[4] = {"TOUCH_AXIS_NONE", "TOUCH_AXIS_HORIZONTAL", "TOUCH_AXIS_VERTICAL",
                                        "TOUCH_AXIS_BOTH"};
const char* const kActionTypeNames[12] = {
    "ACTION_TYPE_UP",       "ACTION_TYPE_DOWN",   "ACTION_TYPE_RIGHT",    "ACTION_TYPE_LEFT",
    "ACTION_TYPE_BACK",     "ACTION_TYPE_PAGEUP", "ACTION_TYPE_PAGEDOWN", "ACTION_TYPE_TABLEFT",
    "ACTION_TYPE_TABRIGHT", "ACTION_TYPE_ACTION", "ACTION_TYPE_START",    "ACTION_TYPE_CUSTOM"};
const char* const kTextHorizontalJustificationNames[3] = {
    "NUV_TEXT_HORI_JUSTIFY_LEFT", "NUV_TEXT_HORI_JUSTIFY_RIGHT", "NUV_TEXT_HORI_JUSTIFY_CENTER"};
const char* const kTextVerticalJustificationNames[3] = {
    "NUV_TEXT_VERT_JUSTIFY_TOP", "NUV_TEXT_VERT_JUSTIFY_BOTTOM", "NUV_TEXT_VERT_JUSTIFY_CENTER"};
}  // namespace NuvUITypes

namespace {

// The stream's text from its position, at most 127 characters.
NuvString ReadShortText(NuvStream* stream) {
    char buffer[128];
    size_t length = 0;
    size_t got;
    // A read may deliver less than was asked for, so it repeats until the stream gives nothing or
    // 127 characters are held. The length is passed on explicitly, so the buffer needs no
    // terminator.
    while (length < sizeof(buffer) - 1 &&
           (got = stream->Read(buffer + length, sizeof(buffer) - 1 - length)) > 0)
        length += got;
    return NuvString(buffer, length);
}

// Text form of an enumeration: the value's name, compared exactly.
class EnumTextSerialiser : public NuvSerialiser {
public:
    // Keeps the pointer to the table, not a copy, so the names must live as long as the
    // serialiser. The tables above are constants and do.
    EnumTextSerialiser(const char* const* names, int count) : m_names(names), m_count(count) {}
    bool Read(NuvStream* stream, void* value) override {
        const NuvString text = ReadShortText(stream);
        for (int i = 0; i < m_count; ++i) {
            if (text == m_names[i]) {
                *static_cast<int32_t*>(value) = i;
                return true;
            }
        }
        // An unknown name fails and leaves the target value as it was.
        return false;
    }
    bool Write(const void* value, NuvStream* stream) override {
        const int32_t v = *static_cast<const int32_t*>(value);
        // Keeps the index inside the table; a value without a name fails before anything is
        // written.
        if (v < 0 || v >= m_count) return false;
        const size_t length = std::strlen(m_names[v]);
        // The name goes out without a terminating zero.
        return stream->Write(m_names[v], length) == length;
    }
    int GetSize() override { return 4; }

private:
    const char* const* m_names;
    int m_count;
};

// Binary form of an enumeration: the 32-bit value.
class EnumBinarySerialiser : public NuvSerialiser {
public:
    bool Read(NuvStream* stream, void* value) override {
        // Read into a local first, so a short read fails without leaving a half-written value in
        // the target.
        int32_t v = 0;
        if (stream->Read(&v, 4) != 4) return false;
        *static_cast<int32_t*>(value) = v;
        return true;
    }
    bool Write(const void* value, NuvStream* stream) override { return stream->Write(value, 4) == 4; }
    int GetSize() override { return 4; }
};

// Text form of a NuvRect<bool>: four words "left top right bottom", each read
// as a boolean; words that are missing read as false.
class FlagRectTextSerialiser : public NuvSerialiser {
public:
    bool Read(NuvStream* stream, void* value) override {
        const NuvString text = ReadShortText(stream);
        NuvVector<NuvString> words;
        NuvString::Split(words, text.c_str(), ' ');
        bool flags[4] = {false, false, false, false};
        // Words past the fourth are ignored. Given "1 0 1", the loop stops after three words and
        // bottom keeps its default of false.
        for (size_t i = 0; i < 4 && i < words.size(); ++i) flags[i] = NuvString::IsTrue(words[i]);
        NuvRect<bool>* rect = static_cast<NuvRect<bool>*>(value);
        rect->left = flags[0];
        rect->top = flags[1];
        rect->right = flags[2];
        rect->bottom = flags[3];
        return true;
    }
    bool Write(const void* value, NuvStream* stream) override {
        const NuvRect<bool>* rect = static_cast<const NuvRect<bool>*>(value);
        // With only left and bottom set, the text is "1 0 0 1". That is seven characters; the
        // closing zero is not written.
        const char text[8] = {rect->left ? '1' : '0',  ' ', rect->top ? '1' : '0',    ' ',
                              rect->right ? '1' : '0', ' ', rect->bottom ? '1' : '0', 0};
        return stream->Write(text, 7) == 7;
    }
    int GetSize() override { return (int)sizeof(NuvRect<bool>); }
};

// One row of the registration table: the type id, its names, how many there are, and whether it
// gets a binary form besides the text form.
struct EnumType {
    uint32_t id;
    const char* const* names;
    int count;
    bool binary;
};

}  // namespace

void NuvUIRegisterValueTypes(NuvTypeRegistry* registry) {
    // The text serialiser of the first enumeration stands for the whole set: if it is already
    // there, nothing below is registered again.
    if (!registry || registry->FindSerialiser(NUV_SERIALISER_TEXT, NuvUITypes::TYPEID_TRANSFORM_MODE)) return;
    using namespace NuvUITypes;
    // Each count must match the size of its name table, since it bounds both the search on reading
    // and the index on writing. The touch axis is the one row without a binary form.
    const EnumType types[] = {
        {TYPEID_TRANSFORM_MODE, kTransformModeNames, 2, true},
        {TYPEID_COLOUR_MODE, kColourModeNames, 2, true},
        {TYPEID_ROTATION_CENTER, kRotationCenterNames, 2, true},
        {TYPEID_DIMENSIONS_AXIS_MEANING, kDimensionsAxisMeaningNames, 2, true},
        {TYPEID_BLEND_MODE, kBlendModeNames, 16, true},
        {TYPEID_TOUCH_AXIS, kTouchAxisNames, 4, false},
        {TYPEID_TEXT_HORIZONTAL_JUSTIFICATION, kTextHorizontalJustificationNames, 3, true},
        {TYPEID_TEXT_VERTICAL_JUSTIFICATION, kTextVerticalJustificationNames, 3, true},
    };
    for (const EnumType& t : types) NuvUIRegisterEnumSerialisers(registry, t.id, t.names, t.count, t.binary);
    registry->RegisterSerialiser(NUV_SERIALISER_TEXT, TYPEID_FLAG_RECT, new FlagRectTextSerialiser());
}

void NuvUIRegisterEnumSerialisers(NuvTypeRegistry* registry, uint32_t typeId, const char* const* names,
                                  int count, bool binary) {
    // Checked per type, so a caller can add its own enumerations in any order and repeat the call
    // without replacing a serialiser. Only the text form is looked up, as it is registered in
    // every case.
    if (!registry || registry->FindSerialiser(NUV_SERIALISER_TEXT, typeId)) return;
    registry->RegisterSerialiser(NUV_SERIALISER_TEXT, typeId, new EnumTextSerialiser(names, count));
    if (binary) registry->RegisterSerialiser(NUV_SERIALISER_BINARY, typeId, new EnumBinarySerialiser());
}

// The order matters: NuvUINode has to be registered before classes derived from it, as
// NuvUISliderBar for one names it as its parent. The enumeration serialisers are not set up here
// but by NuvUIRegisterValueTypes.
void NuvUIRegisterNodeClasses(NuvTypeRegistry* registry) {
    NuvLuaTypeDatabase::RegisterAlias("NuvUIInheritDimensionsParameters", "NuvObject");
    NuvLuaTypeDatabase::RegisterAlias("NuvUINode", "NuvObject");
    NuvLuaTypeDatabase::RegisterAlias("NuvUIImage", "NuvObject");
    NuvLuaTypeDatabase::RegisterAlias("NuvUINineGrid", "NuvObject");
    NuvLuaTypeDatabase::RegisterAlias("NuvUIListBox", "NuvObject");
    NuvUIInheritDimensionsParameters::RegisterClass(registry);
    NuvUINode::RegisterClass(registry);
    NuvUIImage::RegisterClass(registry);
    NuvUINineGrid::RegisterClass(registry);
    NuvUIRegisterTextClasses(registry);
    NuvUIListBox::RegisterClass(registry);
    NuvUIRegisterInputClasses(registry);
    NuvLuaTypeDatabase::RegisterAlias("NuvUI3DScene", "NuvObject");
    NuvUI3DScene::RegisterClass(registry);
}

// Can be called by itself, provided NuvUINode is already registered, because the slider's binder
// names it as parent.
void NuvUIRegisterInputClasses(NuvTypeRegistry* registry) {
    for (const char* name :
         {"NuvUIButton", "NuvUISliderBar", "NuvUIMultidirectionalNode", "NuvUIInteractionPane"})
        NuvLuaTypeDatabase::RegisterAlias(name, "NuvObject");
    NuvUIButton::RegisterClass(registry);
    NuvUISliderBar::RegisterClass(registry);
    NuvUIMultidirectionalNode::RegisterClass(registry);
    NuvUIInteractionPane::RegisterClass(registry);
}

// Splits at the first slash only: "panel/row/text" gives index 5, head "panel" and rest
// "row/text", so a caller can walk down by splitting the rest again.
NuvUIPathParts NuvUISplitPath(const NuvString& path) {
    NuvUIPathParts parts;
    const char* text = path.c_str();
    const char* slash = std::strchr(text, '/');
    // Without a slash the whole path is the head, and the index and rest keep their defaults.
    if (!slash) {
        parts.m_head = path;
        return parts;
    }
    parts.m_index = (int)(slash - text);
    parts.m_head = NuvString(text, (size_t)parts.m_index);
    // Starts after the slash. For "panel/" the rest is empty, and for "/row" the head is empty and
    // the index 0.
    parts.m_rest = NuvString(slash + 1);
    return parts;
}

bool NuvUIRectsOverlap(const NuvVector2& aMin, const NuvVector2& aMax, const NuvVector2& bMin,
                       const NuvVector2& bMax) {
    // The comparisons are inclusive, so rectangles that merely touch overlap: x ranges 0 to 10 and
    // 10 to 20 count when the y ranges meet too. Each minimum must not exceed its maximum.
    return aMin.x <= bMax.x && bMin.x <= aMax.x && aMin.y <= bMax.y && bMin.y <= aMax.y;
}

namespace {
// Parents go before their children, so a child is updated when the nodes above it within this
// subtree are already current.
void UpdatePositionsPreOrder(NuvUINode* node) {
    node->UpdatePosition(true);
    for (NuvUINode* child : node->GetChildren()) UpdatePositionsPreOrder(child);
}
void ResetHitRectsPreOrder(NuvUINode* node) {
    node->ResetHitRect();
    for (NuvUINode* child : node->GetChildren()) ResetHitRectsPreOrder(child);
}
}  // namespace

// Returns true when there was nothing to do, which includes a null node, and false once the node's
// whole subtree has been handled.
bool NuvUIPositionableUpdatePositionLauncherFunctor(NuvUINode* node) {
    // UPDATE_POSITION is a bit number, not a mask, hence the shift.
    if (!node || !(node->GetPendingUpdates() & (1u << NuvUINode::UPDATE_POSITION))) return true;
    UpdatePositionsPreOrder(node);
    // A separate second walk, so that no hit rectangle is reset until every position in the
    // subtree has been updated.
    ResetHitRectsPreOrder(node);
    return false;
}
