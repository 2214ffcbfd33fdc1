/*
 * Tests that ribbon descriptions survive a trip through object XML, and that the ribbon resource
 * can be set up without its file. The fixture registers the ribbon types with a factory and a
 * registry, which the XML streamer uses to build objects from element names. One test reads a
 * container, writes it out and reads the result again; the other goes through the resource
 * instancer alone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CustomisationResourceRibbon.h"
#include "CustomisationRibbon.h"
#include "NuvObjectFactory.h"
#include "NuvStreamMemory.h"
#include "NuvStreamerXML2.h"
#include "NuvStringPool.h"
#include "NuvTypeRegistry.h"
#include "ProgressionDataFile.h"

namespace {
// The first ribbon has no ribbon_bits element and must end up with an empty list. The three bits
// of the second set different fields, so a bit lost or read out of order shows up in the checks.
const char* kTwoRibbons = R"(<CustomisationRibbonContainer>
  <ribbons>
    <CustomisationRibbon><name>left</name><index>1</index></CustomisationRibbon>
    <CustomisationRibbon>
      <name>right</name><texture_name>mane_tex</texture_name><offset_x>0.25</offset_x>
      <ribbon_bits>
        <CustomisationRibbonBit><length>0.5</length><sine_phases>3</sine_phases></CustomisationRibbonBit>
        <CustomisationRibbonBit><width>2</width></CustomisationRibbonBit>
        <CustomisationRibbonBit><end_alpha_factor>0.75</end_alpha_factor></CustomisationRibbonBit>
      </ribbon_bits>
    </CustomisationRibbon>
  </ribbons>
</CustomisationRibbonContainer>)";

class RibbonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The string pool is global to the process and may already exist from an earlier test, so
        // it is created just when absent.
        if (!NuvStringPool::GetGlobal()) NuvStringPool::CreateGlobal(1024, 0);
        registry.AddObjectFactory(&factory);
        NuvLuaClassBinder::Begin<NuvObject>(&registry, nullptr);
        RegisterCustomisationRibbonTypes(&registry, &factory);
    }

    // Returns a container the caller owns, or null when the text yields no object or one of
    // another type; an object of the wrong type is deleted here, so nothing leaks.
    CustomisationRibbonContainer* Read(const std::string& xml) {
        NuvStreamMemory in((void*)xml.data(), xml.size(), xml.size(), 0);
        NuvStreamerXML2 streamer(0, &registry, nullptr, true);
        NuvObject* object = streamer.ReadObject(&in, 0, nullptr);
        CustomisationRibbonContainer* container = NuvCast<CustomisationRibbonContainer>(object);
        if (!container) delete object;
        return container;
    }

    // Declared before the registry so that it is destroyed after it, since the registry is given a
    // pointer to this factory.
    NuvObjectFactory<NuvObject, 40> factory;
    NuvTypeRegistry registry{1};
};
}  // namespace

TEST_F(RibbonTest, ObjectXMLReadsAndWritesBack) {
    std::unique_ptr<CustomisationRibbonContainer> container(Read(kTwoRibbons));
    ASSERT_NE(container, nullptr);
    ASSERT_EQ(container->m_ribbons.size(), 2u);
    EXPECT_EQ(container->m_ribbons[0].m_name, "left");
    EXPECT_EQ(container->m_ribbons[0].m_index, 1);
    EXPECT_TRUE(container->m_ribbons[0].m_ribbonBits.empty());
    const CustomisationRibbon& right = container->m_ribbons[1];
    EXPECT_EQ(right.m_textureName, "mane_tex");
    EXPECT_FLOAT_EQ(right.m_offsetX, 0.25f);
    ASSERT_EQ(right.m_ribbonBits.size(), 3u);
    EXPECT_FLOAT_EQ(right.m_ribbonBits[0].m_length, 0.5f);
    EXPECT_EQ(right.m_ribbonBits[0].m_sinePhases, 3);
    EXPECT_FLOAT_EQ(right.m_ribbonBits[1].m_width, 2.0f);
    EXPECT_FLOAT_EQ(right.m_ribbonBits[2].m_endAlphaFactor, 0.75f);

    NuvStreamMemory out(0);
    NuvStreamerXML2 writer(0, &registry, nullptr, true);
    ASSERT_TRUE(writer.WriteObject(container.get(), &out));
    // Built from the buffer and its length, so the text does not depend on a terminating zero.
    const std::string text(reinterpret_cast<const char*>(out.GetBuffer()), out.GetLength());
    std::unique_ptr<CustomisationRibbonContainer> again(Read(text));
    ASSERT_NE(again, nullptr) << text;
    ASSERT_EQ(again->m_ribbons.size(), 2u);
    ASSERT_EQ(again->m_ribbons[1].m_ribbonBits.size(), 3u);
    EXPECT_EQ(again->m_ribbons[1].m_textureName, "mane_tex");
    EXPECT_FLOAT_EQ(again->m_ribbons[1].m_ribbonBits[2].m_endAlphaFactor, 0.75f);
}

TEST(CustomisationResourceRibbon, NeedsAPathAndLoadsWithoutReading) {
    if (!NuvStringPool::GetGlobal()) NuvStringPool::CreateGlobal(1024, 0);
    ProgressionFileResourceInstancer<CustomisationResourceRibbon> instancer(0, "Ribbon", "");
    // Without a path the instancer gives no resource at all, while a path to a file that does not
    // exist still gives one.
    EXPECT_EQ(instancer.Instance(0, 0, "name=mane_ribbon|"), nullptr);
    std::unique_ptr<NuvResourceBase> ribbon(
        instancer.Instance(0, 0, "name=mane_ribbon|path=nowhere/ribbon.xml|"));
    ASSERT_NE(ribbon, nullptr);
    EXPECT_TRUE(ribbon->Allocate(0, 0));  // the file need not exist
}
