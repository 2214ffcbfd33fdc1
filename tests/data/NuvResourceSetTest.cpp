// Reference counting, resource sets, the global set and the resource factory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NuvNamedValueList.h"
#include "ResourceTestSupport.h"

using restest::JournalResource;
using restest::LogRecorder;
using restest::ResourceTest;
// Holds the expected sequence of load, unload and delete entries. The extra parentheses around
// each Journal{...} keep its commas from being read as separate macro arguments.
typedef std::vector<std::string> Journal;

// Only the step from 0 to 1 loads and only the step from 1 to 0 unloads; the changes between them
// leave the journal as it is. The resource is not auto delete, so it can still be used after its
// last reference is gone.
TEST_F(ResourceTest, ReferenceCountingLoadsOnFirstAndUnloadsOnLast) {
    JournalResource* r = new JournalResource("tex", &journal);
    EXPECT_EQ(r->AddReference(), 1);
    EXPECT_EQ(r->AddReference(), 2);
    EXPECT_TRUE(r->IsLoaded());
    EXPECT_EQ(r->RemoveReference(), 1);
    EXPECT_EQ(journal, (Journal{"load tex"}));
    EXPECT_EQ(r->RemoveReference(), 0);
    EXPECT_FALSE(r->IsLoaded());
    EXPECT_EQ(journal, (Journal{"load tex", "unload tex"}));

    // Removing a reference that does not exist logs and changes nothing.
    LogRecorder log;
    EXPECT_EQ(r->RemoveReference(), 0);
    // The count stays at 0. If it went to -1, the next AddReference would not be seen as the first
    // one and would load nothing.
    EXPECT_EQ(r->GetReferenceCount(), 0);
    EXPECT_TRUE(log.Contains("Trying to remove a nonexistant reference to tex!"));
    EXPECT_EQ(journal.size(), 2u);
}

TEST_F(ResourceTest, FailedAllocateStillCountsAsLoaded) {
    // The third argument makes Allocate fail. The resource is marked as loaded all the same, so
    // that the unload still runs and can clear up what a partial load left.
    JournalResource* r = new JournalResource("bad", &journal, false);
    EXPECT_EQ(r->AddReference(), 1);
    EXPECT_TRUE(r->IsLoaded());
    r->RemoveReference();
    EXPECT_EQ(journal, (Journal{"load bad", "unload bad"}));

    // A non-zero flag loads without marking, so the last reference unloads nothing.
    journal.clear();
    r->AddReference(1);
    EXPECT_FALSE(r->IsLoaded());
    r->RemoveReference();
    EXPECT_EQ(journal, (Journal{"load bad"}));
}

TEST_F(ResourceTest, AutoDeleteResourceDeletesItselfOnceAndLeavesTheGlobalSet) {
    // The fourth argument turns on auto delete. After RemoveReference the pointer is dangling,
    // which is why the checks that follow go by name and journal only.
    JournalResource* r = new JournalResource("auto", &journal, true, true);
    EXPECT_EQ(NuvResourceSet::FindGlobal("auto"), r);
    r->AddReference();
    r->RemoveReference();
    EXPECT_EQ(journal, (Journal{"load auto", "unload auto", "delete auto"}));
    EXPECT_EQ(NuvResourceSet::FindGlobal("auto"), nullptr);

    // DeleteSelf on a resource in the global set deletes it exactly once.
    JournalResource* other = new JournalResource("other", &journal);
    other->DeleteSelf();
    EXPECT_EQ(journal.back(), "delete other");
    EXPECT_EQ(NuvResourceSet::FindGlobal("other"), nullptr);
    // Plain delete takes the resource out of the global set as well.
    JournalResource* third = new JournalResource("third", nullptr);
    delete third;
    EXPECT_EQ(NuvResourceSet::FindGlobal("third"), nullptr);
}

// The limit counts characters without the terminator: "elevenchars" has 11 and is stored in the
// object, "twelve_chars" has 12 and is not. Lookup by name must work for both kinds.
TEST_F(ResourceTest, NamesBelowTwelveCharactersStayInline) {
    JournalResource* shortName = new JournalResource("elevenchars", nullptr);
    JournalResource* longName = new JournalResource("twelve_chars", nullptr);
    EXPECT_TRUE(shortName->IsNameInline());
    EXPECT_FALSE(longName->IsNameInline());
    EXPECT_STREQ(longName->GetName(), "twelve_chars");
    EXPECT_EQ(NuvResourceSet::FindGlobal("twelve_chars"), longName);
}

TEST_F(ResourceTest, FullSetIgnoresAddAndReusesTheFreedSlot) {
    // The arguments after the name are the capacity, whether members are referenced along with the
    // set, and auto delete.
    NuvResourceSet* set = new NuvResourceSet(0, "small", 2, true, false);
    JournalResource* a = new JournalResource("a", nullptr);
    JournalResource* b = new JournalResource("b", nullptr);
    JournalResource* c = new JournalResource("c", nullptr);
    set->Add(a);
    set->Add(b);
    {
        LogRecorder log;
        set->Add(c);  // full: ignored (and said so), c stays in the global set only
        EXPECT_TRUE(log.Contains("Resource set small is full (max_size 2): c is not added"));
    }
    EXPECT_EQ(set->GetCount(), 2);
    EXPECT_EQ(set->Find("c"), nullptr);
    EXPECT_EQ(NuvResourceSet::FindGlobal("c"), c);

    EXPECT_TRUE(set->Remove("a"));
    EXPECT_FALSE(set->Remove("a"));
    set->Add(c);
    // Removing a member empties its slot without moving the others, so b keeps index 1 and the new
    // member takes index 0. An index past the end gives null.
    EXPECT_EQ(set->GetResourceByIndex(0), c);  // slot 0 again
    EXPECT_EQ(set->GetResourceByIndex(1), b);
    EXPECT_EQ(set->GetResourceByIndex(2), nullptr);
    EXPECT_EQ(set->Find("b"), b);

    // A loaded set ignores Add.
    NuvResourceSet* open = new NuvResourceSet(0, "open", 4, false, false);
    // A reference marks the set as loaded, and its members cannot change until the reference is
    // released. Otherwise a late member would be released without ever having been referenced.
    open->AddReference();
    open->Add(a);
    EXPECT_EQ(open->GetCount(), 0);
    open->RemoveReference();
    open->Add(a);
    EXPECT_EQ(open->GetCount(), 1);
}

TEST_F(ResourceTest, IndexSurvivesManyAddsAndRemovals) {
    NuvResourceSet* set = new NuvResourceSet(0, "big", 64, false, false);
    std::vector<JournalResource*> members;
    for (int i = 0; i < 64; ++i) {
        members.push_back(new JournalResource(("member" + std::to_string(i)).c_str(), nullptr));
        set->Add(members.back());
    }
    // Every third member goes, from 0 to 63, which is 22 of 64. The 42 that stay must all be
    // found, so taking a name out of the lookup may not hide others.
    for (int i = 0; i < 64; i += 3) EXPECT_TRUE(set->Remove(members[i]->GetName()));
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(set->Find(members[i]->GetName()), i % 3 == 0 ? nullptr : members[i]) << i;
    }
    EXPECT_EQ(set->GetCount(), 64 - 22);
}

// The reverse order on unloading lets a member rely on those added before it for as long as it is
// loaded.
TEST_F(ResourceTest, SetLoadsMembersInOrderAndUnloadsInReverse) {
    NuvResourceSet* set = new NuvResourceSet(0, "level", 8, true, false);
    for (const char* name : {"one", "two", "three"}) set->Add(new JournalResource(name, &journal));
    set->AddReference();
    set->RemoveReference();
    EXPECT_EQ(journal,
              (Journal{"load one", "load two", "load three", "unload three", "unload two", "unload one"}));

    // A set without add_reference (like the global set) never loads its members.
    journal.clear();
    NuvResourceSet* index = new NuvResourceSet(0, "index", 8, false, false);
    // The same resource may sit in several sets. This one holds it without taking a reference, so
    // its own loading and unloading leave the journal empty.
    index->Add(set->GetResourceByIndex(0));
    index->AddReference();
    index->RemoveReference();
    EXPECT_TRUE(journal.empty());
}

// Each set adds one reference of its own, so the member stays loaded until the second set lets go.
TEST_F(ResourceTest, ResourceSharedByTwoSetsLoadsOnceAndUnloadsWhenBothRelease) {
    JournalResource* shared = new JournalResource("shared", &journal);
    NuvResourceSet* first = new NuvResourceSet(0, "first", 4, true, false);
    NuvResourceSet* second = new NuvResourceSet(0, "second", 4, true, false);
    first->Add(shared);
    second->Add(shared);
    first->AddReference();
    second->AddReference();
    EXPECT_EQ(shared->GetReferenceCount(), 2);
    first->RemoveReference();
    EXPECT_EQ(journal, (Journal{"load shared"}));
    second->RemoveReference();
    EXPECT_EQ(journal, (Journal{"load shared", "unload shared"}));

    // Deleting both sets deletes the shared member once.
    delete first;
    delete second;
    EXPECT_EQ(journal, (Journal{"load shared", "unload shared", "delete shared"}));
    EXPECT_EQ(NuvResourceSet::FindGlobal("shared"), nullptr);
}

// A lookup by name finds the one registered first. If the second took itself out by name, it would
// remove the first and leave a dangling pointer to itself behind.
TEST_F(ResourceTest, SameNameResourcesInTheGlobalSetLeaveByIdentity) {
    JournalResource* first = new JournalResource("twin", &journal);
    JournalResource* second = new JournalResource("twin", &journal);
    EXPECT_EQ(NuvResourceSet::FindGlobal("twin"), first);
    second->DeleteSelf();
    EXPECT_EQ(journal, (Journal{"delete twin"}));
    // The first one is still registered and is the one found.
    EXPECT_EQ(NuvResourceSet::FindGlobal("twin"), first);
    first->DeleteSelf();
    EXPECT_EQ(NuvResourceSet::FindGlobal("twin"), nullptr);
    EXPECT_EQ(journal.size(), 2u);
}

TEST_F(ResourceTest, ASecondAddOfTheSameResourceIsIgnored) {
    // Resources join the global set as they are built; adding one again
    // must not give it a second slot, or shutdown would delete it twice.
    JournalResource* member = new JournalResource("twice", &journal);
    NuvResourceSet::AddToGlobal(member);
    NuvResourceSet* set = new NuvResourceSet(0, "s", 4, true, false);
    set->Add(member);
    set->Add(member);
    EXPECT_EQ(set->GetCount(), 1);
    set->AddReference();
    // One slot means one reference. With two slots the count would be 2 after a single reference
    // to the set.
    EXPECT_EQ(member->GetReferenceCount(), 1);
    set->RemoveReference();
    EXPECT_TRUE(set->RemoveResource(member));
    // Removal by pointer reports whether the resource was a member, so the second call returns
    // false.
    EXPECT_FALSE(set->RemoveResource(member));

    // The member was removed from s but is still in the global set, which deletes it once.
    NuvResourceSet::DestroyGlobal();
    EXPECT_EQ(journal, (Journal{"load twice", "unload twice", "delete twice"}));
    NuvResourceSet::CreateGlobal(0, 1024);  // for TearDown
}

TEST_F(ResourceTest, DestroyGlobalDeletesEverything) {
    NuvResourceSet* set = new NuvResourceSet(0, "s", 4, true, false);
    JournalResource* member = new JournalResource("m", &journal);
    set->Add(member);
    // The pointer need not be kept: the constructor enters the resource in the global set, which
    // deletes it later.
    new JournalResource("loose", &journal);
    NuvResourceSet::DestroyGlobal();
    EXPECT_EQ(NuvResourceSet::GetGlobal(), nullptr);
    // The member is reachable both through s and through the global set and still counts once,
    // next to "loose". The set itself writes nothing to the journal.
    EXPECT_EQ(journal.size(), 2u);
    NuvResourceSet::CreateGlobal(0, 1024);  // for TearDown
}

TEST_F(ResourceTest, SetInstancerDefaultsAndCounterNames) {
    NuvResourceSetInstancer instancer(0);
    EXPECT_STREQ(instancer.GetTypeName(), "NuvResourceSet");
    EXPECT_STREQ(
        instancer.GetParameterSpec(),
        "name*,String,The name of the resource set|max_size*,Integer,The maximum number of resources that "
        "space has been allocated for|auto_delete,Boolean,Indicate that this resource set is top "
        "level|add_reference,Boolean,Indicate that this resource set should add a reference to contained "
        "resources");
    // A set without a name is refused, even when the size is given.
    EXPECT_EQ(instancer.Instance(0, 0, "max_size=4|"), nullptr);

    NuvResourceSet* set = static_cast<NuvResourceSet*>(instancer.Instance(0, 0, "name=lvl|max_size=3|"));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetMaxSize(), 3);
    EXPECT_TRUE(set->IsAutoDelete());
    EXPECT_TRUE(set->GetAddReference());
    NuvNamedValueList parameters(10);
    // The set writes its settings back as named values, so the size 3 can be read as the text "3".
    set->GetCreationParameters(parameters);
    EXPECT_STREQ(parameters.GetNamedValue("name")->GetAsString().c_str(), "lvl");
    EXPECT_EQ(parameters.GetNamedValue("max_size")->GetAsString(), NuvString("3"));

    NuvResourceSet* plain =
        static_cast<NuvResourceSet*>(instancer.Instance(0, 0, "name=p|add_reference=false|auto_delete=no|"));
    // No max_size was given, so the default of 32 applies. The two switches, on by default, accept
    // "false" as well as "no".
    EXPECT_EQ(plain->GetMaxSize(), 32);
    EXPECT_FALSE(plain->GetAddReference());
    EXPECT_FALSE(plain->IsAutoDelete());

    // Without parameters the instancer makes nothing; default sets take
    // consecutive numbers from one counter.
    EXPECT_EQ(instancer.Instance(0, 0, ""), nullptr);
    NuvResourceBase* d1 = instancer.InstanceDefault(0);
    NuvResourceBase* d2 = instancer.InstanceDefault(0);
    ASSERT_TRUE(d1 && d2);
    // Only the difference is checked, because the counter is shared and its value depends on the
    // default sets made before this test.
    int n1 = -1, n2 = -1;
    ASSERT_EQ(sscanf(d1->GetName(), "ResourceSet%d", &n1), 1);
    ASSERT_EQ(sscanf(d2->GetName(), "ResourceSet%d", &n2), 1);
    EXPECT_EQ(n2, n1 + 1);
}

TEST_F(ResourceTest, FactoryHoldsThirtyNineInstancers) {
    NuvResourceFactory* factory = NuvResourceFactory::Get();
    ASSERT_NE(factory, nullptr);
    EXPECT_TRUE(factory->RegisterInstancer("NuvResourceSet", new NuvResourceSetInstancer(0)));
    // Together with "NuvResourceSet", Type1 to Type38 make 39 and fill the factory.
    for (int i = 1; i < 39; ++i) {
        EXPECT_TRUE(
            factory->RegisterInstancer(("Type" + std::to_string(i)).c_str(), new NuvResourceSetInstancer(0)));
    }
    // This instancer lives on the stack, so the factory must not keep it after refusing it.
    NuvResourceSetInstancer extra(0);
    EXPECT_FALSE(factory->RegisterInstancer("Type39", &extra));
    EXPECT_EQ(factory->GetInstancer("Type39"), nullptr);
    EXPECT_NE(factory->GetInstancer("Type38"), nullptr);

    NuvObject* made = factory->Instance(0, "NuvResourceSet", "name=fromfactory|");
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetName(), "fromfactory");
    EXPECT_EQ(factory->Instance(0, "Unknown", "name=x|"), nullptr);

    NuvVector<NuvInstancerInterface*> instancers;
    NuvVector<NuvString> names;
    // The search goes by the type an instancer makes, not by the name it was registered under, so
    // all 39 match.
    EXPECT_EQ(factory->FindInstancersOfType("NuvResourceSet", instancers, names), 39);
    EXPECT_EQ(instancers.size(), 39u);
}
