/*
 * Checks how objects are made by name and how their members are reached by name, using two small
 * reflected classes and fake helpers. In the factory tests an instancer is registered under a name
 * and creates the object; the registry then asks its factories in turn for such an instancer. The
 * chain fixture registers a serialiser first and then the classes, each base before its derived
 * class, and its tests follow the resulting records, attributes and accessors down to the bytes of
 * a real object. Fixed marker values such as id 123 and the number 77 show which code ran.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "NuvObject.h"
#include "NuvObjectFactory.h"
#include "NuvTypeRegistry.h"

namespace {

class Widget : public NuvObject {
    // The macro leaves the access public, so the members below can be bound and read from outside
    // although the class writes no specifier.
    NUV_RUNTIME_TYPE(Widget, NuvObject)

    int count = 3;
    float weight = 1.5f;
    NuvString label;
    unsigned int flags = 0;
};

// Adds the kinds of attribute that Widget lacks: an object held by value, a pointer to an object,
// and private values reached only through methods.
class FancyWidget : public Widget {
    NUV_RUNTIME_TYPE(FancyWidget, Widget)

    bool shiny = false;
    Widget inner;
    // Stays null in these tests, so whatever is checked about it concerns the member itself and
    // not an object behind it.
    Widget* partner = nullptr;

    float GetScale() const { return m_scale; }
    void SetScale(float s) { m_scale = s; }
    const NuvString& GetTitle() const { return m_title; }

private:
    float m_scale = 2.0f;
    // Has a getter but no setter, which makes it the read-only attribute of the accessor test.
    NuvString m_title = "t";
};

// Creates a Widget and records the parameter text it was given.
class WidgetInstancer : public NuvInstancer<NuvObject> {
public:
    // Only the pointer is kept, so the text must outlive the instancer; the tests pass string
    // literals.
    explicit WidgetInstancer(const char* typeName = "Widget") : m_typeName(typeName) {}
    const char* GetTypeName() const override { return m_typeName; }
    // The new object belongs to the caller, and the tests delete it.
    NuvObject* Instance(int heap, int flag, const char* parameters) override {
        (void)heap;
        lastFlag = flag;
        // A null text is recorded as a word of its own, because a std::string cannot be built from
        // null and the tests tell null from empty.
        lastParameters = parameters ? parameters : "(null)";
        Widget* w = new Widget();
        // A recognisable id, so that a test can see the registry replace it.
        w->SetId(123);
        return w;
    }
    // Starts at a value no test passes, so a recorded 0 proves that a call came through.
    int lastFlag = -1;
    std::string lastParameters;

private:
    const char* m_typeName;
};

// A text serialiser of ints that records what passed through it.
class FakeIntSerialiser : public NuvSerialiser {
public:
    // Ignores the stream and stores a fixed number, which lets a test pass a null stream and still
    // see that the member was written.
    bool Read(NuvStream*, void* value) override {
        *static_cast<int*>(value) = 77;
        return true;
    }
    bool Write(const void* value, NuvStream*) override {
        written = *static_cast<const int*>(value);
        return true;
    }
    int GetSize() override { return 4; }
    int written = 0;
};

TEST(NuvFactory, RefusesTheLastEntryAndKeepsEarlierOnesUsable) {
    // With a size of 10 the factory takes nine entries, so the tenth registration is the one
    // refused.
    NuvObjectFactory<NuvObject, 10> factory;
    WidgetInstancer* registered[9];
    for (int i = 0; i < 9; ++i) {
        registered[i] = new WidgetInstancer();
        // The name is a temporary that ends with this statement. The lookups below build the text
        // again, so they match by content and not by address.
        ASSERT_TRUE(factory.RegisterInstancer(("type" + std::to_string(i)).c_str(), registered[i]));
    }
    WidgetInstancer refused;
    EXPECT_FALSE(factory.RegisterInstancer("type9", &refused));  // caller keeps it
    EXPECT_EQ(factory.GetCount(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(factory.GetInstancer(("type" + std::to_string(i)).c_str()), registered[i]);
    // The refused name leaves no entry behind, and a null name is answered with null like an
    // unknown one.
    EXPECT_EQ(factory.GetInstancer("type9"), nullptr);
    EXPECT_EQ(factory.GetInstancer(nullptr), nullptr);
}

TEST(NuvFactory, DuplicateNamesKeepBothAndFindTheEarlier) {
    NuvFactory<NuvObject, 4> factory;
    WidgetInstancer* first = new WidgetInstancer();
    WidgetInstancer* second = new WidgetInstancer();
    EXPECT_TRUE(factory.RegisterInstancer("dup", first));
    EXPECT_TRUE(factory.RegisterInstancer("dup", second));
    EXPECT_EQ(factory.GetCount(), 2);
    // A lookup stops at the earliest registration, so a second one under the same name is counted
    // but hidden.
    EXPECT_EQ(factory.FindInstancer("dup"), first);
}

TEST(NuvObjectFactory, InstancePassesParametersOrFallsBackToTheDefault) {
    NuvObjectFactory<NuvObject, 10> factory;
    WidgetInstancer* instancer = new WidgetInstancer();
    factory.RegisterInstancer("Widget", instancer);
    factory.RegisterInstancer("Plain", new NuvDefaultInstancer<NuvObject, FancyWidget>());
    // The registered name and the instancer's own type name differ here, which gives the search by
    // type below an entry to pass over.
    factory.RegisterInstancer("Other", new WidgetInstancer("Something"));

    NuvObject* o = factory.Instance(0, "Widget", "name=x|");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(instancer->lastParameters, "name=x|");
    delete o;
    // Empty text is handed on as empty text; it is not turned into null, which would have been
    // recorded as "(null)".
    o = factory.Instance(0, "Widget", "");
    EXPECT_EQ(instancer->lastParameters, "");
    EXPECT_EQ(instancer->lastFlag, 0);
    delete o;
    EXPECT_EQ(factory.Instance(0, "Nope", ""), nullptr);

    // Null parameters still give an object from an instancer that only knows how to make the
    // default one.
    NuvObject* fancy = factory.Instance(0, "Plain", nullptr);
    ASSERT_NE(fancy, nullptr);
    EXPECT_STREQ(fancy->GetClassName(), "FancyWidget");
    delete fancy;
    // The cast holds because the entry under this name was registered as an instancer of
    // NuvObject.
    auto* plain = static_cast<NuvInstancer<NuvObject>*>(factory.GetInstancer("Plain"));
    // Asked directly with a flag and a text, the default instancer makes nothing, unlike the
    // factory call with null parameters above.
    EXPECT_EQ(plain->Instance(0, 1, ""), nullptr);

    NuvVector<NuvInstancerInterface*> found;
    NuvVector<NuvString> names;
    found.push_back(nullptr);  // cleared first
    // The result is 3, the number of registered instancers, although one matches. Take the number
    // of matches from the size of the list.
    EXPECT_EQ(factory.FindInstancersOfType("Widget", found, names), 3);
    // The null put in beforehand is gone, otherwise the size would be 2. The two lists run in
    // parallel: names[0] belongs to found[0].
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], instancer);
    EXPECT_TRUE(names[0] == "Widget");
}

TEST(NuvInstancer, SpecOverrideReplacesTheBuiltInSpec) {
    class SpecInstancer : public NuvDefaultInstancer<NuvObject, Widget> {
    protected:
        const char* GetBuiltInParameterSpec() const override { return "name*,String,The name"; }
    };
    SpecInstancer i;
    EXPECT_STREQ(i.GetParameterSpec(), "name*,String,The name");
    i.SetParameterSpecOverride("size,Int,Size");
    // The override set at run time wins over the text the subclass builds in.
    EXPECT_STREQ(i.GetParameterSpec(), "size,Int,Size");
    NuvDefaultInstancer<NuvObject, Widget> base;
    // With neither of the two the result is an empty text and not null, since this check would
    // fail on null.
    EXPECT_STREQ(base.GetParameterSpec(), "");
    EXPECT_STREQ(base.GetTypeName(), "");
}

// Two distinct short names with the same engine hash.
std::pair<std::string, std::string> FindHashCollision() {
    // Maps each hash to the first string that produced it.
    std::unordered_map<uint32_t, std::string> seen;
    const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s(5, 'a');
    // The loop has no end of its own and relies on a repeat. For a 32-bit hash that spreads well,
    // one is likely after some tens of thousands of strings, far below the 36^5 (about 60 million)
    // that five characters allow.
    for (uint64_t n = 0;; ++n) {
        uint64_t v = n;
        // Writes n in base 36 with the lowest digit first: n = 37 gives the digits 1, 1, 0, 0, 0
        // and so "bbaaa".
        for (char& ch : s) {
            ch = alphabet[v % 36];
            v /= 36;
        }
        auto [it, inserted] = seen.emplace(NuvHashString(s.c_str()), s);
        // The existing entry is kept by emplace, so it->second is the earlier string. Comparing
        // the two matters once n passes 36^5, when the same strings come round again and would
        // match themselves.
        if (!inserted && it->second != s) return {it->second, s};
    }
}

// Each test gets a registry of its own, so names registered in one cannot be found in another.
class RegistryFixture : public testing::Test {
protected:
    RegistryFixture() : registry(0) {}
    NuvTypeRegistry registry;
};

TEST_F(RegistryFixture, FindTypeComparesTheNameAfterTheHash) {
    auto [first, second] = FindHashCollision();
    // Stops here if the pair does not collide, since the lookups below would then prove nothing.
    ASSERT_EQ(NuvHashString(first.c_str()), NuvHashString(second.c_str()));
    NuvTypeRecord* a = NuvLuaClassBinder::Begin(&registry, first.c_str(), nullptr, nullptr).GetRecord();
    // Only the first name is registered. A lookup that trusted the hash alone would return its
    // record here.
    EXPECT_EQ(registry.FindType(second.c_str()), nullptr);
    NuvTypeRecord* b = NuvLuaClassBinder::Begin(&registry, second.c_str(), nullptr, nullptr).GetRecord();
    EXPECT_EQ(registry.FindType(first.c_str()), a);
    EXPECT_EQ(registry.FindType(second.c_str()), b);
    EXPECT_EQ(registry.FindType(nullptr), nullptr);

    // A name longer than 47 characters is kept cut.
    std::string longName(60, 'x');
    NuvTypeRecord* l = NuvLuaClassBinder::Begin(&registry, longName.c_str(), nullptr, nullptr).GetRecord();
    EXPECT_EQ(std::strlen(l->GetName()), 47u);
    EXPECT_EQ(registry.FindType(longName.substr(0, 47).c_str()), l);
}

TEST_F(RegistryFixture, CreateObjectAsksFactoriesInOrderAndClearsTheId) {
    // These are locals that end before the fixture's registry does, so the registry borrows its
    // factories and does not own them.
    NuvObjectFactory<NuvObject, 10> first, second;
    WidgetInstancer* fromSecond = new WidgetInstancer();
    second.RegisterInstancer("Widget", fromSecond);
    second.RegisterInstancer("Shared", new WidgetInstancer());
    WidgetInstancer* fromFirst = new WidgetInstancer();
    first.RegisterInstancer("Shared", fromFirst);
    registry.AddObjectFactory(&first);
    registry.AddObjectFactory(&second);

    NuvObject* o = registry.CreateObject(0, "Widget", "");
    ASSERT_NE(o, nullptr);
    // The instancer gave the object id 123; the registry has replaced it with all ones.
    EXPECT_EQ(o->GetId(), 0xFFFFFFFFu);
    delete o;
    // Both factories know this name, and the one added first answers. "Widget" is unknown to the
    // first, so the search goes on to the second.
    EXPECT_EQ(registry.FindInstancer("Shared"), fromFirst);
    EXPECT_EQ(registry.FindInstancer("Widget"), fromSecond);
    EXPECT_EQ(registry.CreateObject(0, "Unknown", ""), nullptr);
    EXPECT_EQ(registry.FindInstancer("Unknown"), nullptr);
}

TEST_F(RegistryFixture, SerialisersAreFoundByModeAndTypeId) {
    FakeIntSerialiser* text = new FakeIntSerialiser();
    FakeIntSerialiser* binary = new FakeIntSerialiser();
    registry.RegisterSerialiser(NUV_SERIALISER_TEXT, NUV_TYPEID_INT, text);
    registry.RegisterSerialiser(NUV_SERIALISER_BINARY, NUV_TYPEID_INT, binary);
    registry.RegisterSerialiser(NUV_SERIALISER_TEXT, NUV_TYPEID_INT, new FakeIntSerialiser());  // shadowed
    // For the same mode and type id the earliest registration is found, as with duplicate names in
    // a factory.
    EXPECT_EQ(registry.FindSerialiser(NUV_SERIALISER_TEXT, NUV_TYPEID_INT), text);
    EXPECT_EQ(registry.FindSerialiser(NUV_SERIALISER_BINARY, NUV_TYPEID_INT), binary);
    EXPECT_EQ(registry.FindSerialiser(NUV_SERIALISER_TEXT, NUV_TYPEID_FLOAT), nullptr);
}

class ChainFixture : public RegistryFixture {
protected:
    void SetUp() override {
        text = new FakeIntSerialiser();
        // Comes before the classes, so it is in place however early an accessor looks for its
        // serialiser.
        registry.RegisterSerialiser(NUV_SERIALISER_TEXT, NUV_TYPEID_INT, text);
        NuvLuaClassBinder::Begin<NuvObject>(&registry, nullptr)
            .AddMethodValue<NuvObject, uint32_t>("object_id", &NuvObject::GetId, &NuvObject::SetId,
                                                 NUV_TYPEID_UINT, "uint");
        // The base is given by name, and its record already exists at this point.
        NuvLuaClassBinder::Begin<Widget>(&registry, "NuvObject")
            .AddVariable("count", &Widget::count)
            .AddVariable("weight", &Widget::weight)
            .AddVariable("label", &Widget::label)
            .AddVariable("flags", &Widget::flags)
            .AddMethod("Grow", "void", "int", nullptr, "Grows the widget");
        NuvLuaClassBinder::Begin<FancyWidget>(&registry, "Widget")
            .AddVariable("shiny", &FancyWidget::shiny)
            .AddObjectVariable("inner", &FancyWidget::inner)
            .AddObjectPointer("partner", &FancyWidget::partner)
            .AddMethodValue<FancyWidget, float>("scale", &FancyWidget::GetScale, &FancyWidget::SetScale,
                                                NUV_TYPEID_FLOAT, "float")
            .AddMethodReference<FancyWidget, NuvString>("title", &FancyWidget::GetTitle, nullptr,
                                                        NUV_TYPEID_STRING, "string");
    }
    FakeIntSerialiser* text = nullptr;
};

TEST_F(ChainFixture, AttributesAreFoundAlongTheClassChain) {
    NuvTypeRecord* fancy = registry.FindType("FancyWidget");
    NuvTypeRecord* widget = registry.FindType("Widget");
    ASSERT_NE(fancy, nullptr);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(fancy->GetBase(), widget);
    EXPECT_EQ(widget->GetBase(), registry.FindType("NuvObject"));
    // Widget inherits object_id alone. FancyWidget inherits that and the four variables of Widget,
    // so 1 + 4 = 5; the method "Grow" is not counted.
    EXPECT_EQ(widget->GetInheritedCount(), 1);
    EXPECT_EQ(fancy->GetInheritedCount(), 5);
    EXPECT_EQ(fancy->GetTypeToken(), FancyWidget::GetStaticTypeToken());

    NuvTypeAttribute* count = fancy->FindAttribute("count");
    ASSERT_NE(count, nullptr);
    // Both lookups give the same attribute object: the search walks up to the base record and
    // copies nothing down.
    EXPECT_EQ(count, widget->FindAttribute("count"));
    EXPECT_STREQ(count->typeName, "int");
    EXPECT_EQ(count->typeId, (uint32_t)NUV_TYPEID_INT);
    EXPECT_NE(fancy->FindAttribute("object_id"), nullptr);
    // The search goes from derived to base only, so a base record does not know the attributes of
    // its subclasses.
    EXPECT_EQ(widget->FindAttribute("shiny"), nullptr);
    EXPECT_EQ(fancy->FindAttribute("missing"), nullptr);

    // The class-typed member links to the registered record and gets no accessors.
    NuvTypeAttribute* inner = fancy->FindAttribute("inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->classRecord, widget);
    EXPECT_EQ(inner->textAccessor, nullptr);
    EXPECT_EQ(inner->binaryAccessor, nullptr);
    EXPECT_STREQ(inner->typeName, "Widget");

    // A member pointing to an object: the pointer id of the class, linked the
    // same way, with the pointer flag and no accessors.
    NuvTypeAttribute* partner = fancy->FindAttribute("partner");
    ASSERT_NE(partner, nullptr);
    EXPECT_EQ(partner->typeId, (uint32_t)NuvTypeIdOfPointer(Widget::GetStaticTypeToken()));
    EXPECT_NE(partner->typeId & 0x80000000u, 0u);
    EXPECT_EQ(partner->pointer, 1);
    EXPECT_EQ(partner->classRecord, widget);
    EXPECT_EQ(partner->textAccessor, nullptr);
    EXPECT_STREQ(partner->typeName, "Widget");

    // Accessors: the text serialiser when registered; binary only when one exists.
    EXPECT_NE(count->textAccessor, nullptr);
    EXPECT_EQ(count->binaryAccessor, nullptr);

    FancyWidget object;
    EXPECT_EQ(inner->GetMemberAddress(&object), &object.inner);
    // This is the address of the pointer variable inside the object, not the address it points to,
    // which is null here.
    EXPECT_EQ(partner->GetMemberAddress(&object), &object.partner);
    // Built from the object alone, the reference finds the record of its class and so also the
    // names inherited from Widget.
    NuvReflectedAttributeRef ref(&registry, &object);
    EXPECT_EQ(ref.GetRecord(), fancy);
    EXPECT_STREQ(ref.GetTypeName("label"), "string");
    EXPECT_STREQ(ref.GetTypeName("scale"), "float");
    EXPECT_EQ(ref.GetTypeName("nothing"), nullptr);

    EXPECT_NE(fancy->FindScriptMethod("Grow"), nullptr);
    EXPECT_STREQ(fancy->FindScriptMethod("Grow")->argumentTypes, "int");
    EXPECT_EQ(widget->FindScriptMethod("Shrink"), nullptr);
}

TEST_F(ChainFixture, AccessorsCheckSizesAndReachTheMember) {
    FancyWidget object;
    // Accessors take the object as its root base and find the member from there, so a caller needs
    // no knowledge of the class.
    NuvRuntimeType* asBase = &object;
    NuvTypeRecord* fancy = registry.FindType("FancyWidget");

    NuvCentralAttributeAccessor* count = fancy->FindAttribute("count")->textAccessor;
    int out = -1;
    EXPECT_EQ(count->GetValue(asBase, &out, 2), 0);
    EXPECT_EQ(count->GetValue(asBase, &out, 8), 0);  // only the exact size
    // A refused read leaves the caller's buffer untouched.
    EXPECT_EQ(out, -1);
    EXPECT_EQ(count->GetValue(asBase, &out, sizeof(int)), 1);
    EXPECT_EQ(out, 3);
    const int small = 9;
    EXPECT_EQ(count->SetValue(asBase, &small, 2), 0);
    EXPECT_EQ(object.count, 3);
    // Only the first sizeof(int) bytes are taken, which hold 11 on a little-endian machine.
    int64_t wide = 11;  // at least the size is enough
    EXPECT_EQ(count->SetValue(asBase, &wide, sizeof(wide)), 1);
    EXPECT_EQ(object.count, 11);

    // The null stream is fine here because the fake serialiser never looks at it.
    EXPECT_EQ(count->Serialise(asBase, nullptr), 1);
    EXPECT_EQ(text->written, 11);
    EXPECT_EQ(count->Deserialise(asBase, nullptr), 1);
    EXPECT_EQ(object.count, 77);

    // Without a registered serialiser the value is still reachable, but not
    // serialisable.
    NuvCentralAttributeAccessor* label = fancy->FindAttribute("label")->textAccessor;
    ASSERT_NE(label, nullptr);
    NuvString in = "hello";
    EXPECT_EQ(label->SetValue(asBase, &in, sizeof(NuvString)), 1);
    EXPECT_TRUE(object.label == "hello");
    EXPECT_EQ(label->Serialise(asBase, nullptr), 0);

    // Through methods; a missing setter refuses.
    NuvCentralAttributeAccessor* scale = fancy->FindAttribute("scale")->textAccessor;
    float f = 0;
    EXPECT_EQ(scale->GetValue(asBase, &f, sizeof(float)), 1);
    EXPECT_EQ(f, 2.0f);
    f = 4.5f;
    // The typed forms take no size, so the pointer must already be to the attribute's own type.
    EXPECT_EQ(scale->SetValueTyped(asBase, &f), 1);
    EXPECT_EQ(object.GetScale(), 4.5f);
    NuvCentralAttributeAccessor* title = fancy->FindAttribute("title")->textAccessor;
    NuvString t;
    EXPECT_EQ(title->GetValueTyped(asBase, &t), 1);
    EXPECT_TRUE(t == "t");
    // This attribute was bound with a null setter, so the write reports 0.
    EXPECT_EQ(title->SetValueTyped(asBase, &in), 0);

    // An attribute of the base class works on a derived object.
    NuvCentralAttributeAccessor* id = fancy->FindAttribute("object_id")->textAccessor;
    uint32_t newId = 42;
    EXPECT_EQ(id->SetValue(asBase, &newId, sizeof(newId)), 1);
    EXPECT_EQ(object.GetId(), 42u);
}

}  // namespace
