/*
 * These tests cover the unique ids and the component list of game objects. Components are built by
 * placement new in a pool, and their Release records the name, runs the destructor and returns the
 * slot, so release order and leftovers can both be checked. Lookup goes by exact type token.
 * RemoveComponent only takes an entry off the list, which leaves its release to the test, whereas
 * RemoveAllComponents releases what is still attached.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "NuvGameObject.h"
#include "NuvPoolIterableMemory.h"

namespace {

// Components that live in a pool and record their release, as gameplay
// components do.
class TestComponent : public NuvGameObjectComponent {
    NUV_RUNTIME_TYPE(TestComponent, NuvGameObjectComponent)
public:
    TestComponent(NuvPoolIterableMemory* pool, std::string name, std::vector<std::string>* released)
        : m_pool(pool), m_name(std::move(name)), m_released(released) {}
    void Release() override {
        m_released->push_back(m_name);
        // Copied to a local because no member may be read once the destructor has run; after that,
        // this is only the address of the slot to hand back.
        NuvPoolIterableMemory* pool = m_pool;
        this->~TestComponent();
        pool->Free(this);
    }
    const std::string& Name() const { return m_name; }

private:
    NuvPoolIterableMemory* m_pool;
    std::string m_name;
    std::vector<std::string>* m_released;
};

class DerivedComponent : public TestComponent {
    NUV_RUNTIME_TYPE(DerivedComponent, TestComponent)
public:
    using TestComponent::TestComponent;
};

class OtherComponent : public TestComponent {
    NUV_RUNTIME_TYPE(OtherComponent, TestComponent)
public:
    using TestComponent::TestComponent;
};

class GameObjectTest : public ::testing::Test {
protected:
    template <class T>
    T* Make(const char* name) {
        return new (m_pool.Allocate()) T(&m_pool, name, &m_released);
    }
    static std::vector<std::string> Names(const NuvGameObject& obj) {
        std::vector<std::string> out;
        for (int i = 0; i < obj.GetComponentCount(); ++i) {
            // The cast holds because these tests attach nothing but TestComponent and classes
            // derived from it.
            out.push_back(static_cast<TestComponent*>(obj.GetComponentAt(i))->Name());
        }
        return out;
    }

    // One slot size serves all three component types, since the derived classes add no data of
    // their own.
    NuvPoolIterableMemory m_pool{"components", sizeof(DerivedComponent), 16};
    std::vector<std::string> m_released;
};

}  // namespace

TEST(NuvGameObject, UniqueIdsSkipTheDeadMark) {
    // Ids count up from this value: ...AF for a, then 0xB0B0B0B0 is passed over, so b gets ...B1
    // and c ...B2.
    NuvGameObject::DebugSetLastUniqueId(0xB0B0B0AEu);
    NuvGameObject a;
    NuvGameObject b;
    NuvGameObject c;
    EXPECT_EQ(a.GetUniqueId(), 0xB0B0B0AFu);
    EXPECT_EQ(b.GetUniqueId(), 0xB0B0B0B1u);
    EXPECT_EQ(c.GetUniqueId(), 0xB0B0B0B2u);

    EXPECT_TRUE(a.IsA(NuvObject::GetStaticTypeToken()));
    EXPECT_STREQ(a.GetClassName(), "NuvGameObject");
    const uint32_t noId = NuvObject::kNoId;
    EXPECT_EQ(a.GetId(), noId);
}

TEST(NuvGameObject, DestroyedObjectCarriesTheDeadMark) {
    // Gives the next object the id 0x12345678, a pattern that is easy to find in its raw bytes.
    NuvGameObject::DebugSetLastUniqueId(0x12345677u);
    alignas(NuvGameObject) unsigned char storage[sizeof(NuvGameObject)];
    NuvGameObject* obj = new (storage) NuvGameObject(-1, 4);
    ASSERT_EQ(obj->GetUniqueId(), 0x12345678u);

    // Find where the id lives, then read the same word after destruction.
    size_t offset = sizeof(storage);
    for (size_t i = 0; i + 4 <= sizeof(storage); i += 4) {
        uint32_t word;
        std::memcpy(&word, storage + i, 4);
        if (word == 0x12345678u) {
            offset = i;
            break;
        }
    }
    ASSERT_LT(offset, sizeof(storage));
    obj->~NuvGameObject();
    uint32_t word;
    std::memcpy(&word, storage + offset, 4);
    EXPECT_EQ(word, NUV_GAMEOBJECT_DEAD_ID);
}

TEST_F(GameObjectTest, GetComponentMatchesTheExactTypeFirst) {
    NuvGameObject obj(-1, 4);
    TestComponent* first = Make<TestComponent>("first");
    DerivedComponent* derived = Make<DerivedComponent>("derived");
    TestComponent* second = Make<TestComponent>("second");
    obj.AddComponent(derived);
    obj.AddComponent(first);
    obj.AddComponent(second);

    // derived was attached first and is also a TestComponent, yet the lookup passes over it and
    // returns the entry whose own type is the one asked for.
    EXPECT_EQ(obj.GetComponent(TestComponent::GetStaticTypeToken()), first);
    EXPECT_EQ(obj.GetComponent<DerivedComponent>(), derived);
    EXPECT_EQ(obj.GetComponent<OtherComponent>(), nullptr);
    // A derived component is not found under its base's token.
    EXPECT_EQ(obj.GetComponent<NuvGameObjectComponent>(), nullptr);

    // RemoveComponent takes the first of two with the same type; the last
    // entry moves into its place; nothing is released.
    obj.RemoveComponent(TestComponent::GetStaticTypeToken());
    EXPECT_EQ(Names(obj), (std::vector<std::string>{"derived", "second"}));
    EXPECT_EQ(obj.GetComponent<TestComponent>(), second);
    obj.RemoveComponent(OtherComponent::GetStaticTypeToken());  // absent: no-op
    EXPECT_EQ(obj.GetComponentCount(), 2);
    EXPECT_TRUE(m_released.empty());

    // Already off the list, so RemoveAllComponents would not reach it; the test releases it
    // itself.
    first->Release();
    obj.RemoveAllComponents();
}

TEST_F(GameObjectTest, RemoveFirstOfThreeMovesTheLastIntoItsPlace) {
    NuvGameObject obj;
    obj.AddComponent(Make<TestComponent>("a"));
    obj.AddComponent(Make<DerivedComponent>("b"));
    obj.AddComponent(Make<OtherComponent>("c"));
    obj.RemoveComponent(TestComponent::GetStaticTypeToken());
    // "a" leaves index 0 and the last entry, "c", fills the gap, so removal does not keep the
    // order of attachment.
    EXPECT_EQ(Names(obj), (std::vector<std::string>{"c", "b"}));
    // The type list moved with the components.
    EXPECT_EQ(static_cast<TestComponent*>(obj.GetComponent<OtherComponent>())->Name(), "c");
    EXPECT_EQ(static_cast<TestComponent*>(obj.GetComponent<DerivedComponent>())->Name(), "b");
    obj.RemoveAllComponents();
    m_pool.DestroyAll();  // "a" was only taken off the list
}

TEST_F(GameObjectTest, RemoveAllReleasesInReverseOrder) {
    NuvGameObject obj(-1, 2);
    obj.AddComponent(Make<TestComponent>("1"));
    obj.AddComponent(Make<DerivedComponent>("2"));
    obj.AddComponent(Make<OtherComponent>("3"));
    obj.AddComponent(Make<TestComponent>("4"));
    EXPECT_EQ(m_pool.GetCount(), 4);

    obj.RemoveAllComponents();
    EXPECT_EQ(m_released, (std::vector<std::string>{"4", "3", "2", "1"}));
    EXPECT_EQ(obj.GetComponentCount(), 0);
    EXPECT_EQ(obj.GetComponent<TestComponent>(), nullptr);
    // Each Release gives its slot back, so the pool count falls from 4 to 0.
    EXPECT_EQ(m_pool.GetCount(), 0);
}
