/*
 * Checks parsing, storage, copying and text output of a list of named variant values. Text is
 * split at a separator into items, each item at its first equals sign, and the result is stored
 * under its name. Entries keep their index while they live, and removed slots are reused, so an
 * index and a position in the count can differ. The fixture makes sure that the global string pool
 * exists before a test builds names.
 */
#include <gtest/gtest.h>

#include "NuvNamedValueList.h"
#include "NuvStringPool.h"

namespace {

class NuvNamedValueListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pool outlives a single test, so it is created only when absent and later tests reuse
        // it.
        if (!NuvStringPool::GetGlobal()) NuvStringPool::CreateGlobal(1024, 0);
    }
};

TEST_F(NuvNamedValueListTest, ItemParsing) {
    // The first equals sign splits, so k=a=b keeps "a=b" as its value. In the quoted row the name
    // loses only its opening quote, while the value loses both.
    struct {
        const char* item;
        const char* name;
        const char* value;
    } cases[] = {
        {"a=1", "a", "1"},
        {"b = 2", "b ", " 2"},  // not trimmed inside
        {"\"q\"=\"x y\"", "q\"", "x y"},
        {"c", "c", ""},
        {"e=", "e", ""},
        {"k=a=b", "k", "a=b"},
        {"", "", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.item);
        NuvNamedValue v;
        NuvNamedValue::Parse(v, c.item);
        // Even an empty item gets an empty name, not a null one; null marks an entry that has no
        // name.
        ASSERT_NE(v.GetName(), nullptr);
        EXPECT_STREQ(v.GetName(), c.name);
        // A missing value is stored as empty text, so callers can read it without checking the
        // type.
        EXPECT_EQ(v.GetType(), NuvVariant::TYPE_TEXT);
        EXPECT_STREQ(v.GetText(), c.value);
    }
}

TEST_F(NuvNamedValueListTest, ParseIntoSplitsTrimsAndHonoursQuotes) {
    // Spaces around whole items are dropped, so " b=..." is found as "b" and the space after the
    // closing quote does no harm.
    NuvNamedValueList list(NuvString("a=1, b=\"x y\" ,c"), NuvString(","), 4);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_STREQ(list.GetNamedValue("a")->GetText(), "1");
    EXPECT_STREQ(list.GetNamedValue("b")->GetText(), "x y");
    EXPECT_STREQ(list.GetNamedValue("c")->GetText(), "");

    NuvNamedValueList spaced(NuvString("b = 2"), NuvString("|"), 4);
    // Spaces beside the equals sign are part of the name and value, so the name is "b " and the
    // lookup for "b" finds nothing.
    EXPECT_EQ(spaced.GetNamedValue("b"), nullptr);
    EXPECT_STREQ(spaced.GetNamedValue("b ")->GetText(), " 2");

    // A repeated name keeps its first index and takes the last value.
    NuvNamedValueList repeated(NuvString("x=1|y=2|x=3"), NuvString("|"), 4);
    EXPECT_EQ(repeated.FindIndex("x"), 0);
    EXPECT_STREQ(repeated.GetNamedValue("x")->GetText(), "3");
    EXPECT_EQ(repeated.GetCount(), 2);

    NuvNamedValueList none(4);
    // An empty separator adds no entries at all, not even the whole text as one item.
    none.ParseInto(NuvString("a=1"), NuvString(""));
    EXPECT_EQ(none.GetCount(), 0);
}

TEST_F(NuvNamedValueListTest, IndicesAndReuse) {
    NuvNamedValueList list(4);
    EXPECT_EQ(list.GetCount(), 0);
    list.SetValue("x", 1);
    list.SetValue("y", 2);
    list.SetValue("z", 3);
    EXPECT_EQ(list.FindIndex("x"), 0);
    EXPECT_EQ(list.FindIndex("y"), 1);
    EXPECT_EQ(list.FindIndex("z"), 2);

    EXPECT_TRUE(list.Remove("y"));
    EXPECT_FALSE(list.Remove("y"));
    EXPECT_EQ(list.GetNamedValue("y"), nullptr);
    // Takes the slot that "y" left, so "x" and "z" keep their indices.
    list.SetValue("w", 4);
    EXPECT_EQ(list.FindIndex("w"), 1);
    EXPECT_STREQ(list.GetByIndex(1).GetName(), "w");

    // Most recently freed first.
    list.Remove("x");
    // Slots 0 and then 2 are freed, so "p" gets 2 and "q" gets 0.
    list.Remove("z");
    list.SetValue("p", 5);
    list.SetValue("q", 6);
    EXPECT_EQ(list.FindIndex("p"), 2);
    EXPECT_EQ(list.FindIndex("q"), 0);

    // Counting skips unused entries; past the end gives a nameless empty text.
    list.Remove("w");
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_STREQ(list.GetByIndex(0).GetName(), "q");
    // GetByIndex counts used entries only: with slot 1 free, "p" is at position 1 although
    // FindIndex gives 2. The two numbers agree only while no earlier slot is free.
    EXPECT_STREQ(list.GetByIndex(1).GetName(), "p");
    NuvNamedValue& past = list.GetByIndex(2);
    EXPECT_EQ(past.GetName(), nullptr);
    EXPECT_STREQ(past.GetText(), "");

    // Capacity 0 appends from index 0; growth keeps every name findable.
    NuvNamedValueList grow(0);
    char name[16];
    for (int i = 0; i < 200; ++i) {
        snprintf(name, sizeof(name), "n%d", i);
        // With no removals the returned index is the insertion order, so it must equal i through
        // each growth.
        EXPECT_EQ(grow.AddNamedValue([&] {
            NuvNamedValue v;
            v.SetName(name);
            v.SetInt(i);
            return v;
        }()),
                  i);
    }
    // A second pass after all growth, because an entry added early could be lost when the storage
    // is enlarged later.
    for (int i = 0; i < 200; ++i) {
        snprintf(name, sizeof(name), "n%d", i);
        ASSERT_EQ(grow.FindIndex(name), i);
        EXPECT_EQ(grow.GetNamedValue(name)->GetInt(), i);
    }
}

TEST_F(NuvNamedValueListTest, SetValueKeepsIndexAndChangesType) {
    NuvNamedValueList list(4);
    list.SetValue("k", "text");
    // Replaces both value and type in the same slot, so an index held by a caller stays valid.
    list.SetValue("k", 5);
    EXPECT_EQ(list.FindIndex("k"), 0);
    EXPECT_EQ(list.GetNamedValue("k")->GetType(), NuvVariant::TYPE_INT);
    // A non-const array decays to char*, which must be stored as text like a const string.
    char buffer[] = "array";
    list.SetValue("a", buffer);
    list.SetValue("b", NuvString("nuv"));
    // 1 << 40 does not fit in 32 bits, so a detour through int would lose it.
    list.SetValue("c", int64_t(1) << 40);
    list.SetValue("d", NuvVariant(true));
    EXPECT_STREQ(list.GetNamedValue("a")->GetText(), "array");
    EXPECT_STREQ(list.GetNamedValue("b")->GetText(), "nuv");
    EXPECT_EQ(list.GetNamedValue("c")->GetInt64(), int64_t(1) << 40);
    EXPECT_TRUE(list.GetNamedValue("d")->GetBool());
}

TEST_F(NuvNamedValueListTest, CopyTakesNamedEntriesOnly) {
    NuvNamedValueList source(4);
    source.SetValue("a", 1);
    source.SetValue("b", "a value long enough to need its own block");
    source.SetValue("c", 3);
    // Leaves slot 0 unused in the source. The copy closes the gap, so "b" moves from 1 to 0 and
    // "c" from 2 to 1; indices don't carry over to a copy.
    source.Remove("a");

    NuvNamedValueList copy(source);
    EXPECT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy.GetNamedValue("a"), nullptr);
    EXPECT_EQ(copy.FindIndex("b"), 0);
    EXPECT_EQ(copy.FindIndex("c"), 1);
    EXPECT_STREQ(copy.GetNamedValue("b")->GetText(), "a value long enough to need its own block");

    NuvNamedValueList assigned(2);
    assigned.SetValue("old", 1);
    assigned = source;
    EXPECT_EQ(assigned.GetNamedValue("old"), nullptr);
    EXPECT_EQ(assigned.GetCount(), 2);
    // The assigned list must keep its values after this, so it can't share storage with the
    // source.
    source.Clear();
    EXPECT_EQ(source.GetCount(), 0);
    EXPECT_EQ(assigned.GetNamedValue("c")->GetInt(), 3);
    source.SetValue("z", 1);
    // Clearing also restarts the numbering, so the next entry gets index 0.
    EXPECT_EQ(source.FindIndex("z"), 0);
}

TEST_F(NuvNamedValueListTest, ToStringWritesTextValuesOnly) {
    NuvNamedValueList list(4);
    list.SetValue("k", "v");
    list.SetValue("n", 5);
    // The old content must be replaced, not appended to.
    NuvString out("stale");
    list.ToString(out, NuvString("|"));
    // The integer 5 is dropped but its name and equals sign stay, so parsing this text again gives
    // "n" with empty text.
    EXPECT_STREQ(out.c_str(), "k=v|n=");

    NuvNamedValueList flags(4);
    flags.SetValue("f", 1.5f);
    flags.SetValue("b", true);
    flags.SetValue("s", NuvString("text"));
    flags.ToString(out, NuvString(", "));
    EXPECT_STREQ(out.c_str(), "f=, b=, s=text");

    NuvNamedValueList empty(4);
    empty.ToString(out, NuvString("|"));
    EXPECT_STREQ(out.c_str(), "");
}

TEST_F(NuvNamedValueListTest, FindNamedItemWorksOnTheTextAlone) {
    NuvNamedValue out;
    // "b" comes before "bb", so a match on a mere prefix would return 2.
    NuvNamedValueList::FindNamedItem(out, NuvString("a=1|b=2|bb=3"), "bb", NuvString("|"));
    EXPECT_STREQ(out.GetName(), "bb");
    EXPECT_STREQ(out.GetText(), "3");

    // Items are not trimmed, and the rest of a longer separator stays dropped.
    NuvNamedValueList::FindNamedItem(out, NuvString("a=1;;b=2"), "b", NuvString(";;"));
    EXPECT_STREQ(out.GetText(), "2");
    // The second item's name is " b" with its space, so nothing matches. The output is then reset,
    // losing the "b" found by the call before.
    NuvNamedValueList::FindNamedItem(out, NuvString("a=1| b=2"), "b", NuvString("|"));
    EXPECT_EQ(out.GetName(), nullptr);
    EXPECT_TRUE(out.IsEmpty());
}

TEST_F(NuvNamedValueListTest, RuntimeType) {
    NuvNamedValueList list;
    EXPECT_STREQ(list.GetClassName(), "NuvNamedValueList");
    EXPECT_EQ(list.CastByName("NuvNamedValueList"), &list);
    // A cast by this name gives null, so callers must handle a failed cast.
    EXPECT_EQ(list.CastByName("NuvObject"), nullptr);
    EXPECT_TRUE(list.IsDirectlyDerivedFrom(NuvRuntimeType::GetStaticTypeToken()));
}

}  // namespace
