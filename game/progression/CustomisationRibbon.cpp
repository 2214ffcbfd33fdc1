/*
 * Describes the ribbon classes to the type registry, so that object XML can be read into them and
 * written from them. The binding follows the nesting of the data: a container lists ribbons, and a
 * ribbon lists its bits. The classes are then made creatable by name through the object factory
 * and known to the central type database. The registry is required, while the factory and the
 * database are optional.
 */
#include "CustomisationRibbon.h"

#include "NuvCentralTypeDatabase.h"
#include "NuvObjectFactory.h"
#include "NuvSubObjectSerialiserStdVector.h"
#include "NuvTypeRegistry.h"

namespace {
// The list attributes below name their element class by this id, taken from the class's static
// type token and cut to 32 bits.
template <class T>
uint32_t ClassTypeId() {
    return uint32_t(NuvTypeIdOfToken(T::GetStaticTypeToken()));
}

// Each half looks the class name up before adding it, so a second call registers nothing twice. A
// null factory skips only the instancer, and the database entry is still made.
template <class T>
void RegisterInstancer(NuvObjectFactory<NuvObject, 40>* factory) {
    if (factory && !factory->FindInstancer(T::GetStaticClassName()))
        factory->RegisterInstancer(T::GetStaticClassName(), new NuvDefaultInstancer<NuvObject, T>());
    if (NuvCentralTypeDatabase* database = NuvCentralTypeDatabase::Get()) {
        if (!database->FindType(T::GetStaticClassName()))
            database->RegisterType(T::GetStaticClassName(), T::GetStaticClassName(), "NuvObject", nullptr);
    }
}
}  // namespace

void RegisterCustomisationRibbonTypes(NuvTypeRegistry* registry, NuvObjectFactory<NuvObject, 40>* factory) {
    // Without a registry nothing is done at all: the instancers and database entries are left out
    // as well.
    if (!registry) return;
    using Bit = CustomisationRibbonBit;
    // The quoted names are the element names in the XML. Changing one stops existing files from
    // filling that member, while the member itself can be renamed freely.
    NuvLuaClassBinder::Begin<Bit>(registry, "NuvObject")
        .AddVariable("length", &Bit::m_length)
        .AddVariable("width", &Bit::m_width)
        .AddVariable("position_locator_index", &Bit::m_positionLocatorIndex)
        .AddVariable("scroll_speed_x", &Bit::m_scrollSpeedX)
        .AddVariable("scroll_speed_y", &Bit::m_scrollSpeedY)
        .AddVariable("beginning_size", &Bit::m_beginningSize)
        .AddVariable("end_size", &Bit::m_endSize)
        .AddVariable("beginning_taper_amount", &Bit::m_beginningTaperAmount)
        .AddVariable("end_taper_amount", &Bit::m_endTaperAmount)
        .AddVariable("beginning_alpha_factor", &Bit::m_beginningAlphaFactor)
        .AddVariable("end_alpha_factor", &Bit::m_endAlphaFactor)
        .AddVariable("rigidity_multiplier", &Bit::m_rigidityMultiplier)
        .AddVariable("sine_phases", &Bit::m_sinePhases)
        .AddVariable("sine_intensity", &Bit::m_sineIntensity)
        .AddVariable("sine_speed", &Bit::m_sineSpeed)
        .AddVariable("uv_offset_x", &Bit::m_uvOffsetX)
        .AddVariable("uv_offset_y", &Bit::m_uvOffsetY);

    using Ribbon = CustomisationRibbon;
    // ribbon_bits is a list of objects, not a plain value, so it needs the element's type id, its
    // class name and a serialiser for the vector.
    NuvLuaClassBinder::Begin<Ribbon>(registry, "NuvObject")
        .AddVariable("name", &Ribbon::m_name)
        .AddVariable("index", &Ribbon::m_index)
        .AddVariable("value", &Ribbon::m_value)
        .AddVariable("offset_x", &Ribbon::m_offsetX)
        .AddVariable("offset_y", &Ribbon::m_offsetY)
        .AddVariable("texture_name", &Ribbon::m_textureName)
        .AddListAttribute("ribbon_bits", &Ribbon::m_ribbonBits, ClassTypeId<Bit>(), Bit::GetStaticClassName(),
                          new NuvSubObjectSerialiserStdVector<Bit>());

    NuvLuaClassBinder::Begin<CustomisationRibbonContainer>(registry, "NuvObject")
        .AddListAttribute("ribbons", &CustomisationRibbonContainer::m_ribbons, ClassTypeId<Ribbon>(),
                          Ribbon::GetStaticClassName(), new NuvSubObjectSerialiserStdVector<Ribbon>());

    // The elements of both lists are registered here along with the container, since reading a
    // file creates objects of each of the three classes.
    RegisterInstancer<Bit>(factory);
    RegisterInstancer<Ribbon>(factory);
    RegisterInstancer<CustomisationRibbonContainer>(factory);
}
