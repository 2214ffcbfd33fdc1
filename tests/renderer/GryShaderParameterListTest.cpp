// Data types, parameter lists, value buffers and parameter handles.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "GryHandleManager.h"
#include "GryMurmurHash.h"
#include "GryShaderParameterList.h"

TEST(GryDataType, TableRows) {
    struct Row {
        int id;
        const char* name;
        uint32_t elementSize;
        uint8_t normalized;
    };
    // Sizes are components times bytes: float4x4 is 16 x 4 = 64, half2x3 is 6 x 2 = 12, short4N is
    // 4 x 2 = 8. The rows whose names end in N are the normalized ones.
    const Row rows[] = {{0, "float", 4, 0},    {7, "float4x4", 64, 0}, {12, "half2x3", 12, 0},
                        {23, "unit4", 16, 0},  {47, "uchar4N", 4, 1},  {59, "short4N", 8, 1},
                        {60, "pointer", 8, 0}, {61, "none", 0, 0}};
    for (const Row& r : rows) {
        const GryDataType* t = GryDataType::Get(r.id);
        ASSERT_NE(t, nullptr) << r.id;
        EXPECT_STREQ(t->name, r.name);
        EXPECT_EQ(t->GetElementSize(), r.elementSize) << r.name;
        EXPECT_EQ(t->normalized, r.normalized) << r.name;
    }
    // Ids run from 0 to 61. Anything outside, negative numbers included, gives null and no
    // neighbouring row.
    EXPECT_EQ(GryDataType::Get(62), nullptr);
    EXPECT_EQ(GryDataType::Get(-1), nullptr);
}

TEST(GryShaderParameterList, ValueSizeFromTheLastOffset) {
    GryShaderParameterList list(2);
    ASSERT_TRUE(list.SetParameter(0, 1, 0, "Colour", GRY_SEMANTIC_NONE, GryDataType::kFloat4, 255, 1));
    ASSERT_TRUE(list.SetParameter(1, 1, 16, "World", GRY_SEMANTIC_WORLD, GryDataType::kFloat4x4, 255, 1));
    // The list was made for two parameters, so index 2 is refused instead of growing it.
    EXPECT_FALSE(list.SetParameter(2, 1, 0, "Out", 0, 0, 255, 1));
    // The last parameter starts at 16 and takes 64 bytes, which gives 80.
    EXPECT_EQ(list.ComputeValueSize(), 80u);
    EXPECT_EQ(GryParameterValueBuffer(list).GetSize(), 80u);
    // Setting an index again replaces it. With two matrices the size becomes 16 + 2 x 64 = 144.
    ASSERT_TRUE(list.SetParameter(1, 1, 16, "World", GRY_SEMANTIC_WORLD, GryDataType::kFloat4x4, 255, 2));
    EXPECT_EQ(list.ComputeValueSize(), 144u);
    // The key is the name's hash with its lowest bit set, so names whose hashes differ only in
    // that bit would share a key.
    EXPECT_EQ(list.GetParameter(1)->key, GryMurmurHash::Of("World") | 1u | 1u);

    // Pointer values hold the whole 64-bit address.
    GryShaderParameterList pointers(1);
    pointers.SetParameter(0, 1, 0, "Texture", GRY_SEMANTIC_SAMPLER_2D, GryDataType::kPointer, 0, 1);
    // The result is ignored, but the call comes before the buffer is made from the list, as it did
    // for the list above.
    pointers.ComputeValueSize();
    GryParameterValueBuffer values(pointers);
    // One pointer needs 8 bytes and the buffer has 16; 80 and 144 above are multiples of 16 too.
    EXPECT_EQ(values.GetSize(), 16u);
    int target = 0;
    // For a pointer parameter the address passed in is itself the value; the int behind it is not
    // copied.
    GryWriteParameterValue(values, *pointers.GetParameter(0), &target);
    void* stored = nullptr;
    std::memcpy(&stored, values.GetBytes(), sizeof(stored));
    EXPECT_EQ(stored, &target);
}

TEST(GryHandleManager, SameNameSameNodeAndRebindAfterReload) {
    GryHandleManager& manager = GryHandleManager::Get();
    // The manager is shared by the whole process, so node counts are compared with this starting
    // value and not with zero.
    const uint32_t before = manager.GetNodeCount();
    // Held by pointer so that the old list can be destroyed in the middle of the test, while its
    // handles live on.
    auto oldList = std::make_unique<GryShaderParameterList>(2);
    oldList->SetParameter(0, 1, 0, "Colour", 0, GryDataType::kFloat4, 0, 1);
    oldList->SetParameter(1, 1, 16, "Gone", 0, GryDataType::kFloat4, 1, 1);
    {
        auto a = oldList->GetParameterHandle("Colour");
        auto b = oldList->GetParameterHandle("Colour");
        EXPECT_EQ(a.get(), b.get());
        // Both handles share one node, so the node count rises by one while the reference count
        // reaches 2. When the block ends, both go and the node is freed.
        EXPECT_EQ(a->refCount, 2);
        EXPECT_EQ(manager.GetNodeCount(), before + 1);
    }
    EXPECT_EQ(manager.GetNodeCount(), before);

    auto colour = oldList->GetParameterHandle("Colour");
    auto gone = oldList->GetParameterHandle("Gone");
    // An unknown name still gives a handle; only its entry is null. Callers have to check entry
    // before using it.
    auto missing = oldList->GetParameterHandle("NotThere");
    EXPECT_EQ(missing->entry, nullptr);

    GryShaderParameterList newList(2);
    newList.SetParameter(0, 1, 0, "Other", 0, GryDataType::kFloat4, 0, 1);
    // Colour moves from index 0 to index 1, so a handle that merely kept its old index would end
    // up at "Other".
    newList.SetParameter(1, 1, 16, "Colour", 0, GryDataType::kFloat4, 1, 1);
    manager.RebindHandles(newList, *oldList);
    // Both lists must exist during the rebind. Destroying the old one afterwards makes sure the
    // checks below depend on the new list alone.
    oldList.reset();
    EXPECT_EQ(colour->entry, newList.GetParameter(1));
    EXPECT_EQ(gone->entry, nullptr);
    // Handles of names the old list never had move too.
    EXPECT_EQ(missing->list, &newList);
    // Asking the new list by name finds the node that was moved over, so old and new users of a
    // parameter keep sharing one handle.
    EXPECT_EQ(newList.GetParameterHandle("Colour").get(), colour.get());
    EXPECT_EQ(newList.GetParameterHandle("NotThere").get(), missing.get());
}
