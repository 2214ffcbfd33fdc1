#pragma once
// Enumerations of UI attributes and their type ids in the type registry.
//
//     NuvUITypes::BlendMode mode = NuvUITypes::BLEND_ONE;
//     const char* name = NuvUITypes::kBlendModeNames[mode];   // "BLEND_ONE"
//
// Every value is the index of its name in the name table; the tables are what
// object XML reads and writes (see NuvUITypeRegistration.h).

#include <cstdint>

namespace NuvUITypes {

enum TransformMode : int32_t { TRANSFORM_ABSOLUTE = 0, TRANSFORM_RELATIVE = 1 };

enum ColourMode : int32_t { COLOUR_PARENT_MULTIPLY = 0, COLOUR_PARENT_REPLACE = 1 };

enum RotationCenter : int32_t { ROTATION_DIMS_CENTER = 0, ROTATION_DRAW_POINT = 1 };

enum DimensionsAxisMeaning : int32_t {
    DIMS_AXIS_MEANING_PROPORTIONAL = 0,
    DIMS_AXIS_MEANING_PIXEL_DIFFERENCE = 1,
};

// 0 to 14 are the GL blend factors of the same names.
enum BlendMode : int32_t {
    BLEND_ZERO = 0,
    BLEND_ONE,
    BLEND_SRC_COLOR,
    BLEND_ONE_MINUS_SRC_COLOR,
    BLEND_DST_COLOR,
    BLEND_ONE_MINUS_DST_COLOR,
    BLEND_SRC_ALPHA,
    BLEND_ONE_MINUS_SRC_ALPHA,
    BLEND_DST_ALPHA,
    BLEND_ONE_MINUS_DST_ALPHA,
    BLEND_CONSTANT_COLOR,
    BLEND_ONE_MINUS_CONSTANT_COLOR,
    BLEND_CONSTANT_ALPHA,
    BLEND_ONE_MINUS_CONSTANT_ALPHA,
    BLEND_SRC_ALPHA_SATURATE,
    BLEND_PARENT_OR_DEFAULT,  // the parent's factor, or the default pair at a root
};

enum TouchAxis : int32_t {
    TOUCH_AXIS_NONE = 0,
    TOUCH_AXIS_HORIZONTAL = 1,
    TOUCH_AXIS_VERTICAL = 2,
    TOUCH_AXIS_BOTH = 3,
};

enum TextHorizontalJustification : int32_t {
    NUV_TEXT_HORI_JUSTIFY_LEFT = 0,
    NUV_TEXT_HORI_JUSTIFY_RIGHT = 1,
    NUV_TEXT_HORI_JUSTIFY_CENTER = 2,
};

enum TextVerticalJustification : int32_t {
    NUV_TEXT_VERT_JUSTIFY_TOP = 0,
    NUV_TEXT_VERT_JUSTIFY_BOTTOM = 1,
    NUV_TEXT_VERT_JUSTIFY_CENTER = 2,
};

// Type ids of the UI value types (keys of their serialisers).
enum TypeId : uint32_t {
    TYPEID_TRANSFORM_MODE = 300,
    TYPEID_COLOUR_MODE = 301,
    TYPEID_ROTATION_CENTER = 302,
    TYPEID_DIMENSIONS_AXIS_MEANING = 303,
    TYPEID_BLEND_MODE = 304,
    TYPEID_TOUCH_AXIS = 305,
    TYPEID_TEXT_HORIZONTAL_JUSTIFICATION = 316,
    TYPEID_TEXT_VERTICAL_JUSTIFICATION = 317,
    TYPEID_FLAG_RECT = 318,
};

extern const char* const kTransformModeNames[2];
extern const char* const kColourModeNames[2];
extern const char* const kRotationCenterNames[2];
extern const char* const kDimensionsAxisMeaningNames[2];
extern const char* const kBlendModeNames[16];
extern const char* const kTouchAxisNames[4];
extern const char* const kTextHorizontalJustificationNames[3];
extern const char* const kTextVerticalJustificationNames[3];
// Text names of the controller action types, indexed by NuvUIActionType.
extern const char* const kActionTypeNames[12];

}  // namespace NuvUITypes
