/*
 * Exercises the XDS reader and writer from definition images up to files on disk. The helpers
 * assemble images and streams byte by byte, and ReadMemory runs them through a CxdsStream that
 * hands each node to a Recorder, whose copies the tests compare with expected values. Definitions
 * are tested first, then binary streams, then XML text, then NuvXDS::Read with its modes and file
 * times. Logged messages are captured because some problems are reported without failing the read.
 * Several tests also require the live allocation count to return to zero, so the Recorder must
 * free the payloads it receives.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FileSystemFixture.h"
#include "NuvMem.h"
#include "NuvStreamMemory.h"
#include "NuvXDS.h"
#include "NuvXDSDefinition.h"
#include "XDSFileFixture.h"
#include "ZovTestSupport.h"

namespace {

// ---------------------------------------------------------------------------
// Building definition images and binary streams by hand

struct Bytes {
    std::vector<uint8_t> v;
    // The appenders return *this so that calls chain, and the chained order is the byte order of
    // the result.
    Bytes& U8(uint8_t b) {
        v.push_back(b);
        return *this;
    }
    // Low byte first, whatever the host's byte order: U16(0x0111) appends 11 01. U32 builds on
    // this, so it is little-endian too.
    Bytes& U16(uint16_t s) { return U8(uint8_t(s)).U8(uint8_t(s >> 8)); }
    Bytes& U32(uint32_t w) { return U16(uint16_t(w)).U16(uint16_t(w >> 16)); }
    // The length goes in front as a single byte with no terminator, so a name can have at most 255
    // characters. "R" becomes 01 52.
    Bytes& Str(const std::string& s) {
        U8(uint8_t(s.size()));
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
    // Unlike Str, this writes no length, which suits fixed-width parts such as the magic, the
    // version and padded names.
    Bytes& Raw(const std::string& s) {
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& Append(const Bytes& b) {
        v.insert(v.end(), b.v.begin(), b.v.end());
        return *this;
    }
    // A definition record: code, 16-bit body length, body.
    Bytes& Def(uint16_t code, const Bytes& body) {
        // The length is taken from the finished body, so it always agrees with it as long as the
        // body fits in 16 bits. Def(3, RecordDef("R", 0x100, 2)) gives 03 00, 05 00, then the five
        // body bytes 01 52 00 01 02.
        return U16(code).U16(uint16_t(body.v.size())).Append(body);
    }
};

// Produces the 12 bytes an image starts with: four of magic, four version digits and the
// configuration word. Both parameters exist so that a test can spoil one of them. A binary stream
// starts with the same 12 bytes and adds a 4-byte signature.
Bytes Header(const char* version = "0303", uint32_t config = XDS_CONFIGURATION_WORD) {
    Bytes b;
    b.Raw("XDS!").Raw(version).U32(config);
    return b;
}

// lengthSize is the width in bytes of the length that follows the record's id in a binary stream.
// With 1 the stream carries U8(6), and with 4 it carries a 32-bit length. The edge cases expect 3
// to be refused.
Bytes RecordDef(const char* name, uint16_t id, uint8_t lengthSize) {
    Bytes b;
    b.Str(name).U16(id).U8(lengthSize);
    return b;
}

// Also serves attribute definitions, which have the same body and differ only in the record code
// passed to Def (6 instead of 5). A base is either a built-in type code such as 36 or the id of a
// type defined earlier in the image.
Bytes ElementDef(const char* name, uint16_t id, uint16_t base, uint16_t record = 0) {
    Bytes b;
    b.Str(name).U16(id).U16(base).U16(record);
    return b;
}

// One member of a structure. A count above 1 makes it a fixed array, as in {"c", 32, 3}, which
// takes three bytes.
struct FieldSpec {
    const char* name;
    uint16_t type;
    uint16_t count;
};

// The number of fields precedes them, so it is taken from the vector rather than passed in.
// Offsets and sizes are not part of the image; the store works them out when it loads.
Bytes StructDef(const char* name, uint16_t id, std::vector<FieldSpec> fields) {
    Bytes b;
    b.Str(name).U16(id).U16(XDS_KIND_STRUCTURE).U16(uint16_t(fields.size()));
    for (const FieldSpec& f : fields) b.Str(f.name).U16(f.type).U16(f.count);
    return b;
}

// Records every node; nurbs_curve payloads are decoded and freed.
struct Recorder : NuvXDSNodeHandler {
    // A copy of the parts of one curve that the tests compare. It has to stand alone, because the
    // payload it is taken from is freed before OnNode returns.
    struct Curve {
        std::string name;
        int32_t numPositions;
        std::vector<float> xs;
        bool positionsNull;
    };
    // Every id in order of arrival, including the closing 0, so that tests can check the sequence
    // of nodes as well as their contents.
    std::vector<uint16_t> ids;
    std::vector<std::string> comments;
    std::vector<Curve> curves;
    std::vector<std::vector<uint8_t>> values;  // other element payloads
    // While this is true, payloads with those two ids are neither copied nor freed here; the
    // spline tests still expect no live allocations once the 0x111 payload has been freed. Images
    // that use 0x103 and 0x105 for ordinary elements must set it to false, or their values would
    // be skipped.
    bool dynamicIds = true;                    // 0x103 and 0x105 are the spline's dynamic data
    // Sorts nodes by id: comment text is copied, curve payloads are decoded entry by entry, and
    // other defined elements are kept as raw bytes. Ids below XDS_ID_FIRST_DEFINED and nodes
    // without data are recorded by id alone.
    void OnNode(uint16_t id, void* data, uint32_t length) override {
        ids.push_back(id);
        if (id == XDS_ID_BLOB) {
            // The text is taken by length, so it does not depend on a terminator.
            comments.emplace_back(static_cast<const char*>(data), length);
        } else if (id == XDS_SPLINE_CURVE_ELEMENT && data) {
            const uint8_t* p = static_cast<const uint8_t*>(data);
            // One payload can hold several entries laid end to end, and the test on off + size
            // stops before a partial one. Two entries are read at offsets 0 and
            // NUVNURBSSPLINE_SIZE.
            for (uint32_t off = 0; off + NUVNURBSSPLINE_SIZE <= length; off += NUVNURBSSPLINE_SIZE) {
                Curve c;
                c.name = std::string(reinterpret_cast<const char*>(p + off));
                // memcpy avoids reading an int32_t through a byte pointer that may not be aligned
                // for it.
                memcpy(&c.numPositions, p + off + NUVNURBSSPLINE_NUM_CVPOSITIONS, 4);
                uint32_t count = 0;
                // The array is resolved through GetDynamic, which also reports its own count. That
                // count drives the loop below while numPositions keeps the count field of the
                // entry, so the tests can check each of them.
                const float* xyz = static_cast<const float*>(
                    NuvXDS::GetDynamic(p + off + NUVNURBSSPLINE_CVPOSITIONS, &count));
                c.positionsNull = xyz == nullptr;
                // Positions are three floats each, so index i * 3 picks the x values: for {1.5, 0,
                // 0, 2.5, 0, 0} and count 2 the result is {1.5, 2.5}. A null array leaves xs
                // empty.
                for (uint32_t i = 0; xyz && i < count; ++i) c.xs.push_back(xyz[i * 3]);
                curves.push_back(c);
            }
            // Freed only after all entries are decoded, since the names and arrays above are read
            // through this payload.
            NuvXDS::FreePayload(data);
        } else if (data && id >= XDS_ID_FIRST_DEFINED && !(dynamicIds && (id == 0x103 || id == 0x105))) {
            // The bytes are copied before the payload is freed, so a test can inspect them after
            // the whole read has finished.
            values.emplace_back(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
            NuvXDS::FreePayload(data);
        }
    }
};

const uint8_t* SplineImage(size_t* length = nullptr) {
    return NuvXDSGetSplineDefinition(length);
}

uint32_t SplineSignature() {
    size_t length = 0;
    // The length comes from the call itself, so the checksum covers exactly the image. This is the
    // value a stream stores at offset 12 and the reader compares with its own definitions.
    const uint8_t* image = SplineImage(&length);
    return NuvXDSCrc32(image, length);
}

// Runs a context over bytes held in memory.
bool ReadMemory(const uint8_t* image, size_t imageLength, const std::string& bytes, Recorder& out,
                bool* opened = nullptr) {
    // A null image is allowed and gives a context that takes its definitions from the stream. When
    // Create refuses an image, the function returns before touching opened, so callers initialise
    // that flag themselves.
    CxdsStream* context = CxdsStream::Create(image, imageLength, 'r');
    if (!context) return false;
    // The stream reads from the caller's string, which must therefore outlive the call. The
    // context is deleted below while this object still exists.
    NuvStreamMemory in((void*)bytes.data(), bytes.size(), bytes.size(), 0);
    const bool open = context->OpenRead(&in, &out);
    if (opened) *opened = open;
    // ReadNext delivers nodes to the handler until it returns false, which happens at the end of
    // the data as well as on failure. HadError tells the two apart.
    if (open)
        while (context->ReadNext()) {
        }
    // Has to be read before the context is deleted. Problems that are logged without setting the
    // error state still give true here, so tests that care about them look at the log.
    const bool ok = open && !context->HadError();
    delete context;
    return ok;
}

std::string AsString(const Bytes& b) {
    return std::string(b.v.begin(), b.v.end());
}

// ---------------------------------------------------------------------------
// Definitions

TEST(XDSDefinitionTest, SplineImageIsTheTableLaidOutInOrder) {
    size_t length = 0;
    const uint8_t* image = SplineImage(&length);
    ASSERT_EQ(length, 1087u);
    // The last four bytes are the configuration word 0x0001046C in little-endian order.
    EXPECT_EQ(memcmp(image, "XDS!0303\x6C\x04\x01\x00", 12), 0);
    // The image ends with a two-byte code of 0, the end record that stops the loader.
    EXPECT_EQ(image[length - 2], 0);
    EXPECT_EQ(image[length - 1], 0);

    CxdsDefinitionStore store;
    ASSERT_TRUE(store.LoadImage(image, length));
    EXPECT_EQ(store.GetImageLength(), 1087u);
    EXPECT_EQ(store.GetSignature(), NuvXDSCrc32(image, length));
    // Ids are handed out without gaps from 0x100, so 18 definitions leave 0x100 + 18 = 0x112 as
    // the next one.
    EXPECT_EQ(store.GetNextFreeId(), 0x112);
    const char* names[] = {"NuvNURBSSpline",
                           "NuvVector3",
                           "NuvReal",
                           "_xdsType1",
                           "NUVNURBSSPLINE_cvpositions",
                           "_xdsType2",
                           "NUVNURBSSPLINE_cvweights",
                           "NUVNURBSSPLINE_knotpositions",
                           "NUVNURBSSPLINE_surfacenormals",
                           "NUVNURBSSPLINE",
                           "NUVNURBSSPLINE_APPROX_INFO_points",
                           "NUVNURBSSPLINE_APPROX_INFO_distances",
                           "NUVNURBSSPLINE_APPROX_INFO_parametrics",
                           "NUVNURBSSPLINE_APPROX_INFO_nonuniform_parametrics",
                           "NUVNURBSSPLINE_APPROX_INFO_normals",
                           "NUVNURBSSPLINE_APPROX_INFO",
                           "_xdsType3",
                           "nurbs_curve"};
    for (uint16_t i = 0; i < 18; ++i) {
        const CxdsDefinition* def = store.FindById(uint16_t(0x100 + i));
        ASSERT_NE(def, nullptr) << i;
        EXPECT_EQ(def->name, names[i]);
        // Both lookups must lead to the same object, not merely to equal definitions.
        EXPECT_EQ(store.FindByName(names[i]), def);
    }
    EXPECT_EQ(store.GetEntrySize(0x101), 12u);
    EXPECT_EQ(store.GetEntrySize(0x102), 4u);
    EXPECT_EQ(store.GetEntrySize(0x10F), 44u);
    EXPECT_EQ(store.GetEntrySize(0x111), 104u);
    const CxdsDefinition* curve = store.FindById(0x109);
    // The first member is a 32-byte name, so the second starts at 32; the rest follow in 4-byte
    // steps up to 88.
    const uint32_t offsets[] = {0, 32, 36, 40, 44, 48, 52, 56, 60, 64, 68, 72, 76, 80, 84, 88};
    ASSERT_EQ(curve->fields.size(), 16u);
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(curve->fields[i].offset, offsets[i]) << curve->fields[i].name;
    // A loaded store takes no further definitions.
    EXPECT_EQ(store.DefineRecord("Late", 0x112, 2), 0);
}

TEST(XDSDefinitionTest, NameTrieFindsPrefixesAndKeepsKeyOrder) {
    // Chosen to overlap: "a", "ab" and "abc" are prefixes of each other, one long name extends
    // another, and the empty string is a key too.
    const char* names[] = {"ab", "a", "abc", "b", "NuvStream", "NUVNURBSSPLINE", "NUVNURBSSPLINE_cvweights",
                           "",   "ba"};
    std::vector<CxdsDefinition*> defs;
    CNameTrie trie;
    for (const char* name : names) {
        CxdsDefinition* def = new CxdsDefinition();
        def->name = name;
        defs.push_back(def);
        trie.Insert(def);
    }
    EXPECT_EQ(trie.Count(), 9u);
    for (size_t i = 0; i < defs.size(); ++i) EXPECT_EQ(trie.Find(names[i]), defs[i]) << names[i];
    // Four ways to miss: running past a stored key, an unused first letter, stopping one letter
    // short of a stored key, and branching off after a shared letter.
    for (const char* missing : {"abcd", "c", "NUVNURBSSPLIN", "aa"})
        EXPECT_EQ(trie.Find(missing), nullptr) << missing;
    std::vector<void*> ordered;
    trie.Collect(ordered);
    std::vector<std::string> keys;
    for (void* v : ordered) keys.push_back(static_cast<CxdsDefinition*>(v)->name);
    // Collect must yield the keys sorted although they went in unsorted, with the empty string
    // first and prefixes ahead of longer keys.
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // "ab" lies on the way from "a" to "abc", so its removal must leave both neighbours findable.
    // Removing it a second time finds nothing and returns false.
    EXPECT_TRUE(trie.RemoveKey(reinterpret_cast<const uint8_t*>("ab"), 2));
    EXPECT_EQ(trie.Find("ab"), nullptr);
    EXPECT_EQ(trie.Find("abc"), defs[2]);
    EXPECT_EQ(trie.Find("a"), defs[1]);
    EXPECT_FALSE(trie.RemoveKey(reinterpret_cast<const uint8_t*>("ab"), 2));
    // The trie holds pointers to definitions that this test deletes itself, so it is emptied
    // before they go away.
    trie.Clear();
    for (CxdsDefinition* def : defs) delete def;

    CIdTrie ids;
    // 0x100 and 0x101 differ only in the lowest bit, and 0x7FFF and 0x8000 differ in all 16, so
    // both ends of the id have to be told apart.
    for (uint16_t id : {0x100, 0x1FF, 0x101, 0x8000, 0x7FFF}) {
        CxdsDefinition* def = new CxdsDefinition();
        def->id = id;
        EXPECT_TRUE(ids.Insert(def));
    }
    CxdsDefinition twin;
    twin.id = 0x101;
    // A second definition with an id already present is refused, and the first one must stay
    // reachable.
    EXPECT_FALSE(ids.Insert(&twin));
    for (uint16_t id : {0x100, 0x1FF, 0x101, 0x8000, 0x7FFF}) ASSERT_NE(ids.Find(id), nullptr);
    EXPECT_EQ(ids.Find(0x1FF)->id, 0x1FF);
    EXPECT_EQ(ids.Find(0x102), nullptr);
}

TEST(XDSDefinitionTest, Crc32) {
    EXPECT_EQ(NuvXDSCrc32("", 0), 0u);
    // 0xCBF43926 is the well-known check value of the standard CRC-32 for these nine digits.
    EXPECT_EQ(NuvXDSCrc32("123456789", 9), 0xCBF43926u);
}

TEST(XDSDefinitionTest, ImageEdgeCases) {
    // Each case spoils one thing in an otherwise well-formed image. The cases with a null error
    // mark the neighbouring input that must still load.
    struct Case {
        const char* label;
        Bytes image;
        const char* error;  // null: loads
    };
    Bytes nameRecord;
    nameRecord.Str("NuvStream");
    std::vector<Case> cases;
    cases.push_back({"version 0103", Header("0103").Def(2, nameRecord).U16(0), nullptr});
    cases.push_back({"version 0302", Header("0302").U16(0), "Bad XDS Engine version in DSD header"});
    cases.push_back({"magic", Bytes().Raw("XDS?0303").U32(XDS_CONFIGURATION_WORD).U16(0),
                     "Bad magic number in DSD header"});
    // Differs from the accepted word 0x0001046C in the lowest bit only, so the comparison has to
    // be exact.
    cases.push_back({"config", Header("0303", 0x0001046D).U16(0), "Bad configuration values in DSD header"});
    cases.push_back({"length size 3", Header().Def(3, RecordDef("R", 0x100, 3)).U16(0),
                     "Invalid record length size in record definition"});
    // After 0x100 the next id must be 0x101. This case jumps to 0x105, the next one continues
    // correctly, and the one after repeats 0x100, which has its own message.
    cases.push_back({"id ahead",
                     Header().Def(3, RecordDef("A", 0x100, 2)).Def(3, RecordDef("B", 0x105, 2)).U16(0),
                     "Out of order ID in data stream definition"});
    cases.push_back({"id next",
                     Header().Def(3, RecordDef("A", 0x100, 2)).Def(3, RecordDef("B", 0x101, 2)).U16(0),
                     nullptr});
    cases.push_back({"id duplicate",
                     Header().Def(3, RecordDef("A", 0x100, 2)).Def(3, RecordDef("B", 0x100, 2)).U16(0),
                     "Duplicate ID in data stream definition"});
    cases.push_back(
        {"stream name", Header().Def(2, Bytes().Str("Other")).U16(0), "Mismatched XDS stream name"});
    cases.push_back({"record code", Header().U16(9).U16(0).U16(0),
                     "Unsupported record type (9) in data stream definition: file NuvStream"});
    cases.push_back({"kind", Header().Def(4, Bytes().Str("T").U16(0x100).U16(24)).U16(0),
                     "Unsupported type in data stream definition"});
    // The structure itself has id 0x100, so 0x101 names a type that has not been defined at this
    // point of the image.
    cases.push_back({"field of an undefined type",
                     Header().Def(4, StructDef("S", 0x100, {{"a", 0x101, 1}})).U16(0),
                     "Unsupported type in data stream definition"});
    cases.push_back({"attribute of a structure",
                     Header()
                         .Def(4, StructDef("S", 0x100, {{"a", 36, 1}}))
                         .Def(6, ElementDef("at", 0x101, 0x100, 15))
                         .U16(0),
                     "Non-simple base type in attribute definition"});
    cases.push_back({"element record", Header().Def(5, ElementDef("e", 0x100, 36, 0x200)).U16(0),
                     "Invalid record ID in element definition"});
    cases.push_back({"element base", Header().Def(5, ElementDef("e", 0x100, 0x300)).U16(0),
                     "Invalid base type in element definition"});
    // Truncation: a body shorter than its fields, a length past the image, no end record.
    cases.push_back({"short body", Header().Def(3, Bytes().Str("R").U16(0x100)).U16(0),
                     "Truncated definition record in data stream definition"});
    cases.push_back({"body past end", Header().U16(3).U16(200).Str("R"), "Truncated data stream definition"});
    cases.push_back(
        {"no end record", Header().Def(3, RecordDef("R", 0x100, 2)), "Truncated data stream definition"});

    for (Case& c : cases) {
        filetest::LogCapture log;
        // A fresh store and log for every case keep earlier definitions and messages from
        // affecting the result.
        CxdsDefinitionStore store;
        // Exact-size copies so that ASan sees any read past the end.
        std::vector<uint8_t> image(c.image.v);
        const bool loaded = store.LoadImage(image.data(), image.size());
        EXPECT_EQ(loaded, c.error == nullptr) << c.label;
        if (c.error) {
            // Counted before the same image goes through Create, which may report the error again.
            EXPECT_EQ(log.Count(std::string("XML Error: ") + c.error), 1) << c.label;
        }
        CxdsStream* context = CxdsStream::Create(image.data(), image.size(), 'r');
        EXPECT_EQ(context != nullptr, c.error == nullptr) << c.label;
        delete context;
    }
}

TEST(XDSDefinitionTest, StructureLayoutAndCountFields) {
    filetest::LogCapture log;
    Bytes dyn;
    // The array type dynf holds elements of type 40 and uses a 2-byte count in the stream. Within
    // a structure it takes up one 4-byte slot, as the size of NoCount below shows.
    dyn.Str("dynf").U16(0x103).U16(XDS_KIND_DYN_ARRAY).U8(2).U16(40);
    Bytes image = Header()
                      .Def(4, StructDef("Packed", 0x100, {{"c", 32, 3}, {"i", 36, 1}}))
                      .Def(4, StructDef("Shorts", 0x101, {{"a", 33, 1}, {"s", 34, 1}, {"b", 33, 1}}))
                      .Def(4, StructDef("Nested", 0x102, {{"a", 33, 1}, {"p", 0x100, 1}}))
                      .Def(4, dyn)
                      .Def(4, StructDef("NoCount", 0x104, {{"values", 0x103, 1}}))
                      .Def(4, StructDef("BadCount", 0x105, {{"num_values", 35, 1}, {"values", 0x103, 1}}))
                      .U16(0);
    CxdsDefinitionStore store;
    // Loading succeeds although two of the structures are reported in the log.
    ASSERT_TRUE(store.LoadImage(image.v.data(), image.v.size()));
    const CxdsDefinition* packed = store.FindById(0x100);
    // Three one-byte members end at 3, and the 4-byte member moves up to the next multiple of 4.
    // The structure is then 4 + 4 = 8 bytes.
    EXPECT_EQ(packed->fields[1].offset, 4u);
    EXPECT_EQ(packed->size, 8u);
    const CxdsDefinition* shorts = store.FindById(0x101);
    // The 2-byte member moves from 1 to 2 and the last byte lands at 4. The end at 5 is rounded up
    // to 6 so that an array of these keeps its 2-byte members aligned.
    EXPECT_EQ(shorts->fields[1].offset, 2u);
    EXPECT_EQ(shorts->fields[2].offset, 4u);
    EXPECT_EQ(shorts->size, 6u);
    const CxdsDefinition* nested = store.FindById(0x102);
    // An embedded structure is aligned like its widest member: Packed needs 4, so it starts at 4
    // instead of 1 and the total is 4 + 8 = 12.
    EXPECT_EQ(nested->fields[1].offset, 4u);
    EXPECT_EQ(nested->size, 12u);
    // Missing or mistyped count fields are reported; the structures stay defined.
    ASSERT_NE(store.FindById(0x104), nullptr);
    EXPECT_EQ(store.FindById(0x104)->size, 4u);
    EXPECT_EQ(log.Count("XML Error: Dynamic Array dynf missing corresponding size variable 'num_dynf'"), 1);
    ASSERT_NE(store.FindById(0x105), nullptr);
    // num_values has the 2-byte type 35, so it is found but cannot serve as the count.
    EXPECT_EQ(
        log.Count("XML Error: Dynamic Array size variable 'num_values' is incorrect type, should be 4 byte "
                  "integer"),
        1);
}

// ---------------------------------------------------------------------------
// Binary streams in memory

// The binary form of one spline record holding one curve whose cvpositions
// block carries the given entries (x only, y = z = 0), other blocks empty.
Bytes OneCurveStream(uint32_t signature, const std::vector<float>& xs, int32_t declaredCount) {
    // Layout of the result: header 0 to 15, record id at 16, record length at 18, element id at
    // 22, entry count at 24, and the fixed part of the entry from 26. Its dynamic blocks follow,
    // then the end code. The refusal tests change bytes at these positions.
    Bytes entry;
    std::string name = "c1";
    name.resize(32, '\0');
    // The name fills 32 bytes and three words follow, which puts declaredCount at offset 44. It
    // can disagree with xs on purpose. The word after it is not a usable pointer, so a stored
    // value must not be mistaken for an array.
    entry.Raw(name).U32(1).U32(0).U32(0).U32(uint32_t(declaredCount)).U32(0xDEADBEEF);
    while (entry.v.size() < NUVNURBSSPLINE_SIZE) entry.U8(0);
    Bytes section;
    // The array's count sits 2 + 4 bytes into the section, as 16 bits. Each entry after it is
    // three 4-byte floats and a 2-byte zero, 14 bytes in all.
    section.U16(9).U16(26).U16(2).U16(uint16_t(xs.size()));
    for (float x : xs) {
        uint32_t bits;
        // The float's bit pattern is copied so that U32 can write it in the stream's byte order.
        memcpy(&bits, &x, 4);
        section.U32(bits).U32(0).U32(0).U16(0);
    }
    // Three blocks of count 0 stand for the remaining dynamic arrays. They are present even when
    // empty, since each array has its own block.
    for (int i = 0; i < 3; ++i) section.U16(26).U16(2).U16(0);
    section.U16(28);
    Bytes node;
    node.U16(0x111).U16(1).Append(entry).Append(section);
    Bytes stream;
    stream.Raw("XDS!0303").U32(XDS_CONFIGURATION_WORD).U32(signature);
    // The node is finished before its length is written, because the record length covers the
    // element id, the count, the entry and all its blocks.
    stream.U16(0x100).U32(uint32_t(node.v.size())).Append(node).U16(0);
    return stream;
}

TEST(XDSBinaryTest, DynamicBlocksFillSlotsAndCounts) {
    size_t length = 0;
    const uint8_t* image = SplineImage(&length);
    Recorder out;
    ASSERT_TRUE(ReadMemory(image, length, AsString(OneCurveStream(SplineSignature(), {1.5f, 2.5f}, 9)), out));
    ASSERT_EQ(out.curves.size(), 1u);
    EXPECT_EQ(out.curves[0].name, "c1");
    EXPECT_EQ(out.curves[0].numPositions, 2);  // the count read, not the stored 9
    EXPECT_EQ(out.curves[0].xs, (std::vector<float>{1.5f, 2.5f}));
    // In binary form the array is not delivered as a node of its own; only the record, the curve
    // and the end appear.
    EXPECT_EQ(out.ids, (std::vector<uint16_t>{0x100, 0x111, 0}));

    // A block of count 0 stores a null pointer.
    Recorder empty;
    ASSERT_TRUE(ReadMemory(image, length, AsString(OneCurveStream(SplineSignature(), {}, 3)), empty));
    ASSERT_EQ(empty.curves.size(), 1u);
    EXPECT_TRUE(empty.curves[0].positionsNull);
    EXPECT_EQ(empty.curves[0].numPositions, 0);
    EXPECT_EQ(NuvXDS::GetLiveAllocations(), 0);
}

TEST(XDSBinaryTest, HostileStreamsAreRefused) {
    size_t length = 0;
    const uint8_t* image = SplineImage(&length);
    // A valid stream that the cases below copy and alter in one place each, so each refusal is due
    // to that one change.
    const std::string good = AsString(OneCurveStream(SplineSignature(), {1.0f, 2.0f, 3.0f}, 3));
    struct Case {
        const char* label;
        std::string bytes;
        const char* error;
    };
    std::vector<Case> cases;
    // Cut inside the header fields or the end code, and inside the record.
    for (size_t cut : {size_t(19), good.size() - 1})
        cases.push_back({"truncated", good.substr(0, cut), "Unexpected end of input stream"});
    for (size_t cut : {size_t(40), good.size() / 2})
        cases.push_back({"truncated record", good.substr(0, cut), "Record length exceeds input stream"});
    std::string signature = good;
    // The signature occupies bytes 12 to 15, so one changed byte no longer matches the checksum of
    // the image.
    signature[12] ^= 0x55;
    cases.push_back({"signature", signature, "DSD Version mismatch"});
    std::string recordLength = good;
    // A length of 0xFFFFFFFF must be checked against the bytes that remain before anything is read
    // or allocated by it.
    memset(&recordLength[18], 0xFF, 4);
    cases.push_back({"record length", recordLength, "Record length exceeds input stream"});
    std::string entryCount = good;
    // Sets the count to 0x7FFF entries while the record has room for one.
    entryCount[24] = char(0xFF);  // nurbs_curve count
    entryCount[25] = char(0x7F);
    cases.push_back({"entry count", entryCount, "Node overruns its record in input stream"});
    std::string blockCount = good;
    // Adds up the header (16), the record id and length (6), the element id and entry count (4),
    // the fixed entry, the section's first code (2) and the block's two leading words (4).
    const size_t block = 16 + 6 + 4 + NUVNURBSSPLINE_SIZE + 2 + 4;  // count of the cvpositions block
    blockCount[block] = char(0xFF);
    blockCount[block + 1] = char(0xFF);
    cases.push_back({"block count", blockCount, "Node overruns its record in input stream"});
    std::string badId = good;
    badId[16] = char(0x99);
    badId[17] = char(0x01);
    cases.push_back({"record id", badId, "Bad record type in input stream"});
    std::string notRecord = good;
    // 0x111 is a defined id, but it belongs to an element, and only a record may appear at the top
    // level.
    notRecord[16] = char(0x11);
    notRecord[17] = char(0x01);
    cases.push_back({"element at top", notRecord, "Invalid data in input stream (expected record ID)"});

    Bytes nested;
    nested.Raw("XDS!0303").U32(XDS_CONFIGURATION_WORD).U32(SplineSignature());
    const int depth = 200;
    nested.U16(0x100).U32(uint32_t(depth * 4));
    // Each level is a 4-byte header whose length covers all levels within it: 800 for the
    // outermost record, then 796, 792 and so on down to 0. The lengths all agree, so only the
    // depth of 200 can be the reason for the refusal.
    for (int i = 0; i < depth; ++i) nested.U16(15).U16(uint16_t((depth - 1 - i) * 4));
    nested.U16(0);
    cases.push_back({"nesting", AsString(nested), "Records nested too deeply in input stream"});

    for (Case& c : cases) {
        filetest::LogCapture log;
        Recorder out;
        EXPECT_FALSE(ReadMemory(image, length, c.bytes, out)) << c.label;
        EXPECT_EQ(log.Count(std::string("XML Error: ") + c.error), 1) << c.label;
        // Payloads allocated before the error was found must have been released as well.
        EXPECT_EQ(NuvXDS::GetLiveAllocations(), 0) << c.label;
    }

    // A wrong configuration word fails silently.
    filetest::LogCapture log;
    std::string config = good;
    // Byte 8 is the low byte of the configuration word. The stream is turned away at open with
    // nothing logged, unlike the signature mismatch above.
    config[8] = 'b';
    Recorder out;
    bool opened = true;
    EXPECT_FALSE(ReadMemory(image, length, config, out, &opened));
    EXPECT_FALSE(opened);
    EXPECT_TRUE(log.texts.empty());
}

TEST(XDSBinaryTest, InlineDefinitionsAndSignatureRecords) {
    size_t length = 0;
    const uint8_t* image = SplineImage(&length);
    Bytes stream;
    stream.Raw("XDS!0303").U32(XDS_CONFIGURATION_WORD).U32(SplineSignature());
    stream.Def(4, StructDef("Ignored", 0x100, {{"a", 36, 1}}));  // ignored: the image holds 0x100
    // A signature record that names the right image length but a checksum off by one bit. It is
    // reported, yet reading goes on.
    stream.U16(7).U16(0).U32(1087).U32(SplineSignature() ^ 1).U32(0);
    stream.U16(240).U16(241);
    // A comment in binary form: code 8, a 32-bit length and the text, delivered through the
    // handler like the XML comments.
    stream.U16(8).U32(3).Raw("abc");
    stream.Def(2, Bytes().Str("Elsewhere"));
    stream.U16(0);
    filetest::LogCapture log;
    Recorder out;
    // Both problems checked below are only logged; the read still counts as successful.
    EXPECT_TRUE(ReadMemory(image, length, AsString(stream), out));
    EXPECT_EQ(log.Count("XML Error: Stream signature does not match DSD"), 1);
    EXPECT_EQ(log.Count("XML Error: Mismatched XDS stream name"), 1);
    EXPECT_EQ(out.comments, (std::vector<std::string>{"abc"}));

    // Without an image, inline definitions build the context's definitions.
    Bytes bare;
    bare.Raw("XDS!0303").U32(XDS_CONFIGURATION_WORD).U32(0);
    bare.Def(3, RecordDef("R", 0x100, 1)).Def(5, ElementDef("v", 0x101, 36));
    // Record R was defined with a 1-byte length, so the 6 is a single byte: 2 for the element id
    // and 4 for the integer 77. A simple element like v carries no entry count.
    bare.U16(0x100).U8(6).U16(0x101).U32(77).U16(0);
    Recorder built;
    EXPECT_TRUE(ReadMemory(nullptr, 0, AsString(bare), built));
    ASSERT_EQ(built.values.size(), 1u);
    int32_t v;
    memcpy(&v, built.values[0].data(), 4);
    EXPECT_EQ(v, 77);
}

TEST(XDSBinaryTest, WriterKeepsOneRecordOpenAndPatchesItsLength) {
    size_t length = 0;
    const uint8_t* image = SplineImage(&length);
    Bytes customImage = Header()
                            .Def(2, Bytes().Str("NuvStream"))
                            .Def(3, RecordDef("R", 0x100, 2))
                            .Def(5, ElementDef("v", 0x101, 36))
                            .U16(0);
    CxdsStream* writer = CxdsStream::Create(customImage.v.data(), customImage.v.size(), 'w');
    ASSERT_NE(writer, nullptr);
    NuvStreamMemory out(0);
    ASSERT_TRUE(writer->OpenWrite(&out));
    // The record's length is not known yet when it is opened. It has to be filled in once the
    // elements have been written.
    EXPECT_TRUE(writer->BeginRecord(0x100));
    const int32_t a = 5, b = 6;
    EXPECT_TRUE(writer->WriteElement(0x101, &a, 1));
    EXPECT_FALSE(writer->BeginRecord(0x100));  // only one record can be open
    // The refused BeginRecord must not disturb the open record, so this value still goes into it
    // and the record ends up with two elements.
    EXPECT_TRUE(writer->WriteElement(0x101, &b, 1));
    // Close finishes the open record and the stream. The buffer is examined only after that, and
    // out stays alive because the test owns it.
    writer->Close();
    delete writer;
    std::string bytes(reinterpret_cast<const char*>(out.GetBuffer()), out.GetLength());
    // Header, stream name, one record of two 6-byte elements, end code.
    ASSERT_EQ(bytes.size(), 16u + 14u + 4u + 12u + 2u);
    // The record starts at 16 + 14 = 30, so its length is at 32. It must hold 2 * 6 = 12, which
    // shows that it was patched after the elements were written.
    EXPECT_EQ(uint8_t(bytes[32]), 12);
    Recorder back;
    ASSERT_TRUE(ReadMemory(customImage.v.data(), customImage.v.size(), bytes, back));
    EXPECT_EQ(back.ids, (std::vector<uint16_t>{0x100, 0x101, 0x101, 0}));
    (void)image;
}

// ---------------------------------------------------------------------------
// XML form

class XDSXmlTest : public ::testing::Test {
protected:
    XDSXmlTest() {
        // Ids run on from 0x100 across records, types, elements and attributes, so inserting a
        // definition means renumbering those after it and the ids expected by the tests. The chain
        // returns a reference to the temporary from Header, and the assignment copies v before
        // that temporary is destroyed.
        image = Header()
                    .Def(2, Bytes().Str("NuvStream"))
                    .Def(3, RecordDef("Rec", 0x100, 4))
                    .Def(5, ElementDef("i", 0x101, 36))
                    .Def(4, Bytes().Str("Str8").U16(0x102).U16(XDS_KIND_STRING).U8(8).U16(240))
                    .Def(5, ElementDef("s", 0x103, 0x102))
                    .Def(4, StructDef("Pair", 0x104, {{"a", 36, 1}, {"b", 36, 1}}))
                    .Def(5, ElementDef("p", 0x105, 0x104))
                    .Def(6, ElementDef("at", 0x106, 35, 15))
                    .U16(0)
                    .v;
    }
    bool Read(const std::string& body, Recorder& out, bool* opened = nullptr) {
        // In this image 0x103 and 0x105 are the plain elements s and p, so the Recorder must keep
        // and free them like any other value.
        out.dynamicIds = false;
        return ReadMemory(image.data(), image.size(), body, out, opened);
    }
    std::string Doc(const std::string& records) {
        // The XML declaration is needed for the text to be accepted as XML, and the root element
        // must carry the stream name.
        return "<?xml version=\"1.0\"?>\n<NuvStream>" + records + "</NuvStream>";
    }
    std::vector<uint8_t> image;
};

TEST_F(XDSXmlTest, ValueTexts) {
    struct Case {
        std::string element;
        std::vector<uint8_t> expected;
    };
    auto i32 = [](int32_t v) {
        std::vector<uint8_t> b(4);
        memcpy(b.data(), &v, 4);
        return b;
    };
    auto str8 = [](const char* s) {
        // Strings fill their whole 8-byte field, padded with zeros. The longest text used here is
        // "a&amp;b" with seven characters, which leaves room for a terminator.
        std::vector<uint8_t> b(8, 0);
        memcpy(b.data(), s, strlen(s));
        return b;
    };
    // Numbers follow the C prefixes: 0x1F is 31, 017 is octal 15, and leading blanks are skipped.
    // Entities are decoded in ordinary text but not inside CDATA, and a lone ampersand stays as it
    // is. In the last case the missing member a is left at zero.
    const Case cases[] = {
        {"<i>0x1F</i>", i32(31)},
        {"<i>017</i>", i32(15)},
        {"<i>17</i>", i32(17)},
        {"<i>  -4</i>", i32(-4)},
        {"<s>a&amp;b</s>", str8("a&b")},
        {"<s>a&b</s>", str8("a&b")},
        {"<s>&lt;x&gt;</s>", str8("<x>")},
        {"<s><![CDATA[a&amp;b]]></s>", str8("a&amp;b")},
        {"<s/>", str8("")},
        {"<p><b>5</b></p>",
         [&] {
             std::vector<uint8_t> b = i32(0), c = i32(5);
             b.insert(b.end(), c.begin(), c.end());
             return b;
         }()},
    };
    for (const Case& c : cases) {
        Recorder out;
        EXPECT_TRUE(Read(Doc("<Rec>" + c.element + "</Rec>"), out)) << c.element;
        ASSERT_EQ(out.values.size(), 1u) << c.element;
        EXPECT_EQ(out.values[0], c.expected) << c.element;
    }
    // Attributes of the record element, named by attribute definitions.
    Recorder attribute;
    EXPECT_TRUE(Read(Doc("<Rec at='0x10'></Rec>"), attribute));
    ASSERT_EQ(attribute.values.size(), 1u);
    // The attribute has the 2-byte type 35, so 0x10 arrives as 10 00. It is delivered as a value
    // of its own, like an element inside the record.
    EXPECT_EQ(attribute.values[0], (std::vector<uint8_t>{0x10, 0x00}));
    EXPECT_EQ(NuvXDS::GetLiveAllocations(), 0);
}

TEST_F(XDSXmlTest, CommentsArriveInDocumentOrder) {
    Recorder out;
    EXPECT_TRUE(
        Read("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY y \"z\">]><!--one--><NuvStream a=\"1\">"
             "<Rec><i>1</i></Rec><!--two--><Rec/></NuvStream>",
             out));
    EXPECT_EQ(out.comments, (std::vector<std::string>{"one", "two"}));
    // The first comment stands before the root element and still arrives ahead of the first
    // record. The document type, with its nested brackets, and the root's attribute produce no
    // nodes, while the empty record at the end does.
    EXPECT_EQ(out.ids, (std::vector<uint16_t>{8, 0x100, 0x101, 8, 0x100, 0}));
}

TEST_F(XDSXmlTest, MalformedDocumentsFailWithoutWaiting) {
    struct Case {
        std::string text;
        const char* error;  // null: fails silently at open
    };
    // Every text must end in a failure instead of waiting for more input. In the third case the
    // root's close tag arrives while Rec is still open, so the error is a mismatch and not an
    // early end. The 5000 brackets and the 100 levels of p test the limits on tag length and
    // nesting.
    const Case cases[] = {
        {"<?xml version=\"1.0\"?><Other></Other>", "XML document type does not match XDS stream name"},
        {"<NuvStream></NuvStream>", nullptr},
        {Doc("<Rec><i>1</i>"), "Mismatched close tag"},
        {"<?xml version=\"1.0\"?><NuvStream><Rec><i>1", "Unexpected end of XML input"},
        {"<?xml version=\"1.0\"?><NuvStream><Rec><i>1</i></Rec>", "Unexpected end of XML input"},
        {Doc("stray<Rec/>"), "Unexpected text where an XML tag is expected"},
        {Doc("<Rec><i>1</i>stray</Rec>"), "Unexpected text where an XML tag is expected"},
        {Doc("<Rec><i>1</j></Rec>"), "Mismatched close tag"},
        {Doc("<Nope></Nope>"), "Invalid Record name in XML text: Nope"},
        {Doc("<Rec><nope>1</nope></Rec>"), "Invalid Element name in XML text: nope"},
        {Doc("<Rec bad=1></Rec>"), "Unsupported unquoted attribute"},
        {Doc("<Rec bad></Rec>"), "Invalid attribute (no '=')"},
        {Doc("<Rec><i>1</i></Rec></Wrong>"), "Mismatched document close tag"},
        {Doc("<Rec><!-- open"), "Unterminated XML comment"},
        {Doc("<Rec>" + std::string(5000, '<') + "</Rec>"), "Malformed tag contents"},
        {Doc([] {
             std::string deep;
             for (int i = 0; i < 100; ++i) deep += "<p>";
             return "<Rec>" + deep;
         }()),
         "Elements nested too deeply in XML text"},
    };
    for (const Case& c : cases) {
        filetest::LogCapture log;
        Recorder out;
        bool opened = false;
        EXPECT_FALSE(Read(c.text, out, &opened)) << c.text;
        if (c.error)
            EXPECT_EQ(log.Count(std::string("XML Error: ") + c.error), 1) << c.text;
        else
            EXPECT_FALSE(opened) << c.text;
        EXPECT_EQ(NuvXDS::GetLiveAllocations(), 0) << c.text;
    }
}

TEST(XDSXmlSplineTest, DynamicArraysFillCountsAndAreDeliveredFirst) {
    size_t length = 0;
    const uint8_t* image = SplineImage(&length);
    // The first entry states a count of 9 but lists two positions. The second has no count field
    // and an empty array.
    const std::string doc =
        "<?xml version=\"1.0\"?><NuvStream><NuvNURBSSpline><nurbs_curve>"
        "<entry><name>a</name><num_cvpositions>9</num_cvpositions><cvpositions><e><x>4</x></e><e><x>5</x></e>"
        "</cvpositions></entry>"
        "<entry><name>b</name><cvpositions/></entry>"
        "</nurbs_curve></NuvNURBSSpline></NuvStream>";
    Recorder out;
    ASSERT_TRUE(ReadMemory(image, length, doc, out));
    // In XML the array comes before the curve that refers to it, so it shows up as 0x103 ahead of
    // 0x111. The empty array of the second entry adds no node.
    EXPECT_EQ(out.ids, (std::vector<uint16_t>{0x100, 0x103, 0x111, 0}));
    ASSERT_EQ(out.curves.size(), 2u);
    EXPECT_EQ(out.curves[0].name, "a");
    // The count comes from the two positions listed and replaces the 9 in the text.
    EXPECT_EQ(out.curves[0].numPositions, 2);
    EXPECT_EQ(out.curves[0].xs, (std::vector<float>{4.0f, 5.0f}));
    EXPECT_EQ(out.curves[1].numPositions, 0);
    EXPECT_TRUE(out.curves[1].positionsNull);
    EXPECT_EQ(NuvXDS::GetLiveAllocations(), 0);
}

// ---------------------------------------------------------------------------
// Reading named files: modes and freshness

class XDSFileTest : public filetest::XDSMountedTree {
protected:
    static std::string CurveXml(const char* name) {
        return std::string("<?xml version=\"1.0\"?>\n<NuvStream><NuvNURBSSpline><nurbs_curve><entry><name>") +
               name +
               "</name><degree>1</degree><cvpositions><e><x>1</x></e><e><x>2</x></e></cvpositions>"
               "</entry></nurbs_curve></NuvNURBSSpline></NuvStream>\n";
    }
    // The name of the first curve read from path, "" when none.
    std::string ReadName(const char* path, int mode, bool* ok = nullptr) {
        Recorder out;
        // The image is passed without a length, so Read has to work it out. An empty result alone
        // cannot tell a failed read from one without curves, hence the separate ok.
        const bool result = NuvXDS::Read(0, NuvFilePath(path), SplineImage(), &out, mode);
        if (ok) *ok = result;
        return out.curves.empty() ? "" : out.curves[0].name;
    }
    void SetTime(const std::string& file, time_t t) {
        struct utimbuf times {
            t, t
        };
        // A failing ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ(utime(file.c_str(), &times), 0);
    }
};

TEST_F(XDSFileTest, ConvertWritesTheBinaryTwinThatReadsBackTheSame) {
    filetest::WriteText(bundle + "/s/a.xml", CurveXml("converted"));
    filetest::LogCapture log;
    bool ok = false;
    // Only a.xml exists at this point. Mode 2 finds it through the .xds path, writes the binary
    // file beside it and delivers the curve.
    EXPECT_EQ(ReadName("fs:s/a.xds", 2, &ok), "converted");
    EXPECT_TRUE(ok);
    EXPECT_EQ(log.Count("Converting fs:s/a.xml to fs:s/a.xds"), 1);
    const std::string xds = filetest::ReadText(bundle + "/s/a.xds");
    ASSERT_GE(xds.size(), 16u);
    // The ninth character, l, is 0x6C, the low byte of the configuration word.
    EXPECT_EQ(xds.compare(0, 9, "XDS!0303l"), 0);
    uint32_t signature;
    memcpy(&signature, xds.data() + 12, 4);
    EXPECT_EQ(signature, SplineSignature());

    Recorder back;
    // Mode 1 reads the binary file itself, so this checks what the conversion wrote and not the
    // XML again.
    ASSERT_TRUE(NuvXDS::Read(0, NuvFilePath("fs:s/a.xds"), SplineImage(), &back, 1));
    ASSERT_EQ(back.curves.size(), 1u);
    EXPECT_EQ(back.curves[0].xs, (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(back.curves[0].numPositions, 2);

    // Fresh now: mode 2 reads the binary twin without converting again.
    SetTime(bundle + "/s/a.xml", 1000);
    SetTime(bundle + "/s/a.xds", 1000);
    log.texts.clear();
    EXPECT_EQ(ReadName("fs:s/a.xds", 2), "converted");
    EXPECT_EQ(log.Count("Converting fs:s/a.xml to fs:s/a.xds"), 0);
}

TEST_F(XDSFileTest, FailedConversionLeavesNoBinaryTwin) {
    std::string xml = CurveXml("half");
    // Cut in the middle of the array, so the conversion has already started when the text runs
    // out.
    filetest::WriteText(bundle + "/s/a.xml", xml.substr(0, xml.find("</cvpositions>")));
    filetest::LogCapture log;
    bool ok = true;
    EXPECT_EQ(ReadName("fs:s/a.xds", 2, &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(log.Count("XML Error: Unexpected end of XML input"), 1);
    // A partial file left behind would be newer than the XML and could be taken for a fresh twin
    // by the next read.
    EXPECT_FALSE(filetest::PathExists(bundle + "/s/a.xds"));
}

// Mode 1 takes the binary file whatever the times, mode 3 prefers the XML and falls back to the
// binary file, and mode 4 decides by freshness. The two files hold different curve names, so the
// name returned shows which one was read.
TEST_F(XDSFileTest, ModeTable) {
    // b.xds holds the curve "binary"; a.xds is its copy beside a.xml ("text").
    filetest::WriteText(bundle + "/s/b.xml", CurveXml("binary"));
    ASSERT_EQ(ReadName("fs:s/b.xds", 2), "binary");
    const std::string binary = filetest::ReadText(bundle + "/s/b.xds");
    filetest::WriteText(bundle + "/s/a.xds", binary);
    filetest::WriteText(bundle + "/s/a.xml", CurveXml("text"));
    filetest::WriteText(bundle + "/s/only.xds", binary);
    filetest::WriteText(bundle + "/s/empty.xds", "");
    filetest::WriteText(bundle + "/s/empty.xml", CurveXml("emptytext"));
    SetTime(bundle + "/s/empty.xml", 1000);
    // The empty file is made newer than its XML, so only its size can make it stale.
    SetTime(bundle + "/s/empty.xds", 2000);

    struct Case {
        const char* path;
        int mode;
        time_t xdsTime, xmlTime;
        const char* expected;
    };
    const Case cases[] = {
        {"fs:s/a.xds", 1, 1000, 2000, "binary"},
        {"fs:s/a.xds", 3, 1000, 1000, "text"},
        {"fs:s/only.xds", 3, 1000, 1000, "binary"},
        {"fs:s/a.xds", 4, 1000, 1000, "binary"},  // equal times are fresh
        {"fs:s/a.xds", 4, 2000, 1000, "binary"},
        {"fs:s/a.xds", 4, 1000, 2000, "text"},
        {"fs:s/empty.xds", 4, 2000, 1000, "emptytext"},  // size 0 is stale
        {"fs:s/only.xds", 4, 1000, 1000, "binary"},
        {"fs:s/a.xml", 4, 1000, 2000, "text"},  // not an .xds path: opened as named
    };
    for (const Case& c : cases) {
        // The times are set again for every row because they are what mode 4 compares. Rows for
        // the other paths are unaffected by them.
        SetTime(bundle + "/s/a.xds", c.xdsTime);
        SetTime(bundle + "/s/a.xml", c.xmlTime);
        EXPECT_EQ(ReadName(c.path, c.mode), c.expected) << c.path << " mode " << c.mode;
    }
    // The global mode serves mode 0.
    NuvXDS::SetReadMode(3);
    // Mode 0 defers to the mode set just before, and mode 3 reads the XML.
    EXPECT_EQ(ReadName("fs:s/a.xds", 0), "text");

    filetest::LogCapture log;
    bool ok = true;
    // An unknown mode fails with a message even though the file exists.
    EXPECT_EQ(ReadName("fs:s/a.xds", 7, &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(log.Count("NuvXDS: Unhandled read mode 7"), 1);
    EXPECT_EQ(ReadName("fs:s/missing.xds", 3, &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(log.Count("NuvXDS: Failed to read 'fs:s/missing.xds'"), 1);
}

TEST_F(XDSFileTest, BinaryOfAnotherDefinitionFailsAtItsHeader) {
    filetest::WriteText(bundle + "/s/a.xml", CurveXml("x"));
    ASSERT_EQ(ReadName("fs:s/a.xds", 2), "x");
    std::string xds = filetest::ReadText(bundle + "/s/a.xds");
    // Changes one bit of the signature stored at bytes 12 to 15 and leaves the rest of the file
    // valid.
    xds[13] ^= 1;
    filetest::WriteText(bundle + "/s/a.xds", xds);
    filetest::LogCapture log;
    bool ok = true;
    // Mode 1 has no fallback, so the mismatch fails the read although a.xml is there.
    EXPECT_EQ(ReadName("fs:s/a.xds", 1, &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(log.Count("XML Error: DSD Version mismatch"), 1);
    // In mode 4 the mismatching twin counts as stale and the XML is read.
    EXPECT_EQ(ReadName("fs:s/a.xds", 4), "x");
}

TEST_F(XDSFileTest, ImagesGivenWithoutALengthAreMeasured) {
    size_t length = 0;
    const uint8_t* spline = SplineImage(&length);
    // A copy of the definition (another image as far as Read can tell) with
    // bytes after its end record.
    std::vector<uint8_t> copy(spline, spline + length);
    // The extra bytes would change the checksum if they were counted, so the measurement has to
    // stop at the end record.
    copy.insert(copy.end(), 64, 0xEE);
    EXPECT_EQ(NuvXDSMeasureDefinition(copy.data(), copy.size()), length);
    // Cut short: the walk stops within the bytes it may read, and what it
    // measured does not load.
    const size_t cut = NuvXDSMeasureDefinition(copy.data(), 600);
    EXPECT_LE(cut, 600u);
    {
        filetest::LogCapture log;
        EXPECT_EQ(CxdsStream::Create(copy.data(), cut, 'r'), nullptr);
        EXPECT_EQ(log.Count("XML Error: Truncated data stream definition"), 1);
    }
    const uint8_t badMagic[12] = {'X', 'D', 'Z', '!'};
    // Only the four magic bytes are counted when they do not match; the walk goes no further.
    EXPECT_EQ(NuvXDSMeasureDefinition(badMagic, sizeof(badMagic)), 4u);

    filetest::WriteText(bundle + "/s/a.xml", CurveXml("copied"));
    Recorder out;
    ASSERT_TRUE(NuvXDS::Read(0, NuvFilePath("fs:s/a.xds"), copy.data(), &out, 2));
    ASSERT_EQ(out.curves.size(), 1u);
    EXPECT_EQ(out.curves[0].name, "copied");
    // The twin written on the way carries the signature of the image alone.
    const std::string xds = filetest::ReadText(bundle + "/s/a.xds");
    ASSERT_GE(xds.size(), 16u);
    uint32_t signature;
    memcpy(&signature, xds.data() + 12, 4);
    // Had the 64 trailing bytes been included, the stored checksum would differ and the file would
    // not match the spline's own image.
    EXPECT_EQ(signature, SplineSignature());
}

}  // namespace
