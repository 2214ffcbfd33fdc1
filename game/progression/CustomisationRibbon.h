#pragma once
// The description of a ribbon mane: a container of strips, each strip a list
// of segments with their own size, taper, transparency, stiffness, sine wave
// and texture scrolling. Read from and written to object XML through the type
// registry:
//
//   <CustomisationRibbonContainer>
//     <ribbons>
//       <CustomisationRibbon><name>left</name><ribbon_bits>
//         <CustomisationRibbonBit><length>0.5</length>...</CustomisationRibbonBit>
//       </ribbon_bits></CustomisationRibbon>
//     </ribbons>
//   </CustomisationRibbonContainer>
//
// Attributes a file leaves out keep 0 (numbers) or the empty text.

#include "NuvObject.h"
#include "NuvString.h"
#include "NuvVector.h"

class NuvTypeRegistry;
template <class T, int N>
class NuvObjectFactory;

// One segment of a strip.
class CustomisationRibbonBit : public NuvObject {
    NUV_RUNTIME_TYPE(CustomisationRibbonBit, NuvObject)
public:
    float m_length = 0.0f;
    float m_width = 0.0f;
    int m_positionLocatorIndex = 0;
    float m_scrollSpeedX = 0.0f;
    float m_scrollSpeedY = 0.0f;
    float m_beginningSize = 0.0f;
    float m_endSize = 0.0f;
    float m_beginningTaperAmount = 0.0f;
    float m_endTaperAmount = 0.0f;
    float m_beginningAlphaFactor = 0.0f;
    float m_endAlphaFactor = 0.0f;
    float m_rigidityMultiplier = 0.0f;
    int m_sinePhases = 0;
    float m_sineIntensity = 0.0f;
    float m_sineSpeed = 0.0f;
    float m_uvOffsetX = 0.0f;
    float m_uvOffsetY = 0.0f;
};

// One strip.
class CustomisationRibbon : public NuvObject {
    NUV_RUNTIME_TYPE(CustomisationRibbon, NuvObject)
public:
    NuvString m_name;
    int m_index = 0;
    float m_value = 0.0f;
    float m_offsetX = 0.0f;
    float m_offsetY = 0.0f;
    NuvString m_textureName;
    NuvVector<CustomisationRibbonBit> m_ribbonBits;
};

class CustomisationRibbonContainer : public NuvObject {
    NUV_RUNTIME_TYPE(CustomisationRibbonContainer, NuvObject)
public:
    NuvVector<CustomisationRibbon> m_ribbons;
};

// Registers the three classes (base "NuvObject") with their attributes in the
// registry and a default instancer of each with the object factory; the
// central type database learns their names when it exists.
void RegisterCustomisationRibbonTypes(NuvTypeRegistry* registry, NuvObjectFactory<NuvObject, 40>* factory);
