/*
 * Checks the run-time type chain of small classes declared here, and the property and handle
 * behaviour of NuvObject. The classes form a two-step chain, a sibling, a class directly on the
 * root, one with an extra base and a template. The type tests mostly ask through a root or
 * NuvObject pointer, so the answers must come from the dynamic type. The object tests follow one
 * set of properties through copy and assignment, then watch what the same operations do to a
 * handle manager's registration.
 */
#include <gtest/gtest.h>

#include "NuvAny.h"
#include "NuvHandleManager.h"
#include "NuvObject.h"
#include "NuvObjectProperties.h"

namespace {

class TestShape : public NuvObject {
    NUV_RUNTIME_TYPE(TestShape, NuvObject)
public:
    virtual int Sides() const { return 0; }
};

class TestSquare : public TestShape {
    NUV_RUNTIME_TYPE(TestSquare, TestShape)
public:
    int Sides() const override { return 4; }
};

class TestUnrelated : public NuvObject {
    NUV_RUNTIME_TYPE(TestUnrelated, NuvObject)
};

// Bypasses NuvObject, so a walk up its chain must finish without meeting that class.
class TestDirect : public NuvRuntimeType {
    NUV_RUNTIME_TYPE(TestDirect, NuvRuntimeType)
};

// A second, non-first base: casts must still hand back the right sub-object.
struct TestPayload {
    int payload = 7;
};
class TestMixed : public TestPayload, public TestSquare {
    NUV_RUNTIME_TYPE(TestMixed, TestSquare)
};

template <class T>
class TestBox : public NuvObject {
    typedef TestBox<T> ThisType;
    // The quoted name is shared by every instantiation, so TestBox<int> and TestBox<float> differ
    // by token alone.
    NUV_RUNTIME_TYPE_NAMED(ThisType, NuvObject, "TestBox")
};

TEST(NuvRuntimeTypeTest, IsAAndDirectBase) {
    TestSquare square;
    NuvRuntimeType* p = &square;
    EXPECT_EQ(p->GetTypeToken(), TestSquare::GetStaticTypeToken());
    EXPECT_TRUE(p->IsA(TestSquare::GetStaticTypeToken()));
    EXPECT_TRUE(p->IsA(TestShape::GetStaticTypeToken()));
    EXPECT_TRUE(p->IsA(NuvObject::GetStaticTypeToken()));
    EXPECT_FALSE(p->IsA(TestUnrelated::GetStaticTypeToken()));
    EXPECT_FALSE(p->IsA(NuvRuntimeType::GetStaticTypeToken()));  // the chain ends below the root
    EXPECT_TRUE(p->IsDirectlyDerivedFrom(TestShape::GetStaticTypeToken()));
    EXPECT_FALSE(p->IsDirectlyDerivedFrom(NuvObject::GetStaticTypeToken()));

    NuvObject base;
    EXPECT_TRUE(base.IsA(NuvObject::GetStaticTypeToken()));
    EXPECT_FALSE(base.IsA(TestShape::GetStaticTypeToken()));
    // The root counts as a direct base although IsA does not report it, so the two queries are not
    // interchangeable at the top of the chain.
    EXPECT_TRUE(base.IsDirectlyDerivedFrom(NuvRuntimeType::GetStaticTypeToken()));

    TestDirect direct;
    EXPECT_TRUE(direct.IsA(TestDirect::GetStaticTypeToken()));
    EXPECT_FALSE(direct.IsA(NuvObject::GetStaticTypeToken()));
    EXPECT_EQ(direct.CastByName("NuvObject"), nullptr);

    TestBox<int> boxInt;
    TestBox<float> boxFloat;
    EXPECT_NE(TestBox<int>::GetStaticTypeToken(), TestBox<float>::GetStaticTypeToken());
    EXPECT_FALSE(boxFloat.IsA(TestBox<int>::GetStaticTypeToken()));
    EXPECT_STREQ(boxInt.GetClassName(), "TestBox");
}

TEST(NuvRuntimeTypeTest, Casts) {
    TestSquare square;
    NuvRuntimeType* p = &square;
    EXPECT_EQ(p->CastByName("TestShape"), static_cast<TestShape*>(&square));
    EXPECT_EQ(p->CastByName("NuvObject"), static_cast<NuvObject*>(&square));
    // Names are compared with case.
    EXPECT_EQ(p->CastByName("testshape"), nullptr);

    TestShape shape;
    EXPECT_EQ(shape.CastByName("TestSquare"), nullptr);
    EXPECT_EQ(NuvCast<TestSquare>(static_cast<NuvRuntimeType*>(&shape)), nullptr);
    EXPECT_EQ(NuvCast<TestShape>(p)->Sides(), 4);
    EXPECT_EQ(NuvCast<TestUnrelated>(p), nullptr);
    EXPECT_EQ(NuvCast<TestShape>(static_cast<NuvRuntimeType*>(nullptr)), nullptr);

    TestMixed mixed;
    NuvObject* asObject = &mixed;
    TestMixed* back = NuvCast<TestMixed>(asObject);
    ASSERT_EQ(back, &mixed);
    EXPECT_EQ(back->payload, 7);
    EXPECT_EQ(static_cast<TestMixed*>(asObject->CastByName("TestMixed")), &mixed);
    EXPECT_STREQ(asObject->GetClassName(), "TestMixed");
}

TEST(NuvObjectTest, Properties) {
    NuvObject object;
    EXPECT_EQ(object.GetProperty("hp"), nullptr);
    EXPECT_EQ(object.GetProperties(), nullptr);
    object.SetProperty("hp", NuvAny(10));
    object.SetProperty("hp", NuvAny(20));
    object.SetProperty("name", NuvAny("bob"));
    ASSERT_NE(object.GetProperties(), nullptr);
    // Three sets leave two entries: the second "hp" replaces 10 with 20 and keeps index 0.
    EXPECT_EQ(object.GetProperties()->GetCount(), 2);
    EXPECT_EQ(*object.GetProperty("hp")->Get<int>(), 20);
    EXPECT_EQ(object.GetProperties()->GetHashAt(0), NuvHashString("hp"));
    // Index 2 is one past the last of two entries; reading there gives hash 0 and a null value.
    EXPECT_EQ(object.GetProperties()->GetHashAt(2), 0u);
    EXPECT_EQ(object.GetProperties()->GetValueAt(2), nullptr);

    // Two names with the same hash are one property.
    ASSERT_EQ(NuvHashString("ab"), NuvHashString("bR"));
    // The first set adds a third entry and the second overwrites it, so the count goes from 2 to 3
    // and reading "ab" gives the 2 stored under "bR".
    object.SetProperty("ab", NuvAny(1));
    object.SetProperty("bR", NuvAny(2));
    EXPECT_EQ(object.GetProperties()->GetCount(), 3);
    EXPECT_EQ(*object.GetProperty("ab")->Get<int>(), 2);

    object.SetId(42);
    NuvObject copy(object);
    EXPECT_EQ(copy.GetId(), 42u);
    *object.GetProperty("name")->Get<NuvString>() = "changed";
    // The copy has its own string, so changing the source's text in place does not reach it.
    EXPECT_STREQ(copy.GetProperty("name")->Get<NuvString>()->c_str(), "bob");

    NuvObject assigned;
    assigned.SetProperty("other", NuvAny(1));
    assigned = copy;
    // Assignment replaces the whole set instead of merging, so a property only the target had is
    // gone.
    EXPECT_EQ(assigned.GetProperty("other"), nullptr);
    EXPECT_EQ(*assigned.GetProperty("hp")->Get<int>(), 20);
}

TEST(NuvObjectTest, CopyHasNoHandleAndAssignmentKeepsTheTargetsRegistration) {
    // Declared before the objects so that it is destroyed after them, as their destruction frees
    // entries in it.
    NuvHandleManager manager(4, 8);
    NuvObject a;
    NuvObject b;
    NuvHandle ha = manager.Register(&a, NuvHandleManager::kAnyIndex);
    NuvHandle hb = manager.Register(&b, NuvHandleManager::kAnyIndex);
    ASSERT_TRUE(ha.IsValid());

    NuvObject copy(a);
    EXPECT_FALSE(copy.GetHandle().IsValid());
    EXPECT_EQ(copy.GetHandleManager(), nullptr);

    b = a;
    EXPECT_EQ(b.GetHandle().m_Handle, hb.m_Handle);
    EXPECT_EQ(b.GetHandleManager(), &manager);
    EXPECT_EQ(manager.Resolve(hb.m_Handle), &b);

    {
        NuvObject temp;
        NuvHandle ht = manager.Register(&temp, NuvHandleManager::kAnyIndex);
        temp = a;
        EXPECT_EQ(manager.Resolve(ht.m_Handle), &temp);
        // a, b and temp are registered; copy never was.
        EXPECT_EQ(manager.GetUsed(), 3);
        // Destruction frees the entry: no handle resolves to a dead object.
        hb = ht;
    }
    // hb was overwritten to carry ht out of the block, so this asks for temp's old entry. b itself
    // is still registered, which is why two entries remain.
    EXPECT_EQ(manager.Resolve(hb.m_Handle), nullptr);
    EXPECT_EQ(manager.GetUsed(), 2);
}

}  // namespace
