/*
 * Fills a constant table of 62 type rows at program start and hands out pointers into it by id.
 * Each id has one row that never moves or changes, so two types can be compared by pointer.
 */
#include "GryDataType.h"

namespace {
struct Table {
    GryDataType rows[GryDataType::kCount];

    // Writes n consecutive rows from base, all with the same component size. Shaped groups take
    // their layout from the lists below, where rows times columns equals the count: index 6 is 3 x
    // 4 = 12. Other groups are plain vectors of i + 1 components: base 44 with i = 2 is id 46,
    // "uchar3N", 3 bytes.
    void Group(int base, const char* const* names, int n, uint16_t bytes, uint8_t normalized, bool shaped) {
        static const uint16_t kCounts[] = {1, 2, 3, 4, 6, 9, 12, 16};
        static const uint8_t kRows[] = {1, 1, 1, 1, 2, 3, 3, 4};
        static const uint8_t kColumns[] = {1, 2, 3, 4, 3, 3, 4, 4};
        for (int i = 0; i < n; ++i) {
            GryDataType& r = rows[base + i];
            r.name = names[i];
            r.baseId = uint8_t(base);
            r.id = uint8_t(base + i);
            r.componentBytes = bytes;
            r.componentCount = shaped ? kCounts[i] : uint16_t(i + 1);
            r.rows = shaped ? kRows[i] : 1;
            r.columns = shaped ? kColumns[i] : uint8_t(i + 1);
            r.normalized = normalized;
        }
    }

    Table() {
        static const char* const kFloat[] = {"float",    "float2",   "float3",   "float4",
                                             "float2x3", "float3x3", "float3x4", "float4x4"};
        static const char* const kHalf[] = {"half",    "half2",   "half3",   "half4",
                                            "half2x3", "half3x3", "half3x4", "half4x4"};
        static const char* const kInt[] = {"int", "int2", "int3", "int4"};
        static const char* const kUnit[] = {"unit", "unit2", "unit3", "unit4"};
        static const char* const kChar[] = {"char", "char2", "char3", "char4"};
        static const char* const kUChar[] = {"uchar", "uchar2", "uchar3", "uchar4"};
        static const char* const kShort[] = {"short", "short2", "short3", "short4"};
        static const char* const kUShort[] = {"ushort", "ushort2", "ushort3", "ushort4"};
        static const char* const kBool[] = {"bool", "bool2", "bool3", "bool4"};
        static const char* const kUCharN[] = {"ucharN", "uchar2N", "uchar3N", "uchar4N"};
        static const char* const kCharN[] = {"charN", "char2N", "char3N", "char4N"};
        static const char* const kUShortN[] = {"ushortN", "ushort2N", "ushort3N", "ushort4N"};
        static const char* const kShortN[] = {"shortN", "short2N", "short3N", "short4N"};
        static const char* const kPointer[] = {"pointer"};
        static const char* const kNone[] = {"none"};
        // Each base must equal the previous base plus its row count, so that the groups cover 0 to
        // 61 without gap or overlap. Files store these ids, so the order is fixed.
        Group(0, kFloat, 8, 4, 0, true);
        Group(8, kHalf, 8, 2, 0, true);
        Group(16, kInt, 4, 4, 0, false);
        Group(20, kUnit, 4, 4, 0, false);
        Group(24, kChar, 4, 1, 0, false);
        Group(28, kUChar, 4, 1, 0, false);
        Group(32, kShort, 4, 2, 0, false);
        Group(36, kUShort, 4, 2, 0, false);
        Group(40, kBool, 4, 1, 0, false);
        Group(44, kUCharN, 4, 1, 1, false);
        Group(48, kCharN, 4, 1, 1, false);
        Group(52, kUShortN, 4, 2, 1, false);
        Group(56, kShortN, 4, 2, 1, false);
        Group(60, kPointer, 1, 8, 0, false);
        Group(61, kNone, 1, 0, 0, false);
        // Group gives its first row one component; this type has none.
        rows[61].componentCount = 0;
    }
};
// Filled by a constructor before main runs, so static initialisers in other source files cannot
// count on finding it ready.
const Table g_table;
}  // namespace

const GryDataType* GryDataType::Get(int32_t id) {
    if (id < 0 || id >= kCount) return nullptr;
    return &g_table.rows[id];
}
