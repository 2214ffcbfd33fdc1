// Model containers: header checks, payload checks, and what is read from them.
#include <gtest/gtest.h>

#include "SceneFixture.h"
#include "ZovLogCapture.h"

using zovtest::RendererFiles;
namespace L = GryContainerLayout;

namespace {
// Builds the smallest scene these tests need: one node, one mesh, one material and one part that
// ties them together by the indices the Add calls return. With one entry per array, PointerAt(0)
// finds the record a test wants to damage, and a part count of 1 shows that a load worked.
GryContainerWriter OneSquare() {
    GryContainerWriter w;
    const int node = w.AddNode("root", -1, zovtest::kIdentity);
    const int mesh = w.AddMesh(zovtest::Square("square", 0.5f, 0.0f));
    const int material = w.AddMaterial(zovtest::ColourMaterial("red", 1, 0, 0, 1, false));
    w.AddPart("body", mesh, material, node);
    return w;
}

// Overwrites four bytes where they lie. memcpy copes with an unaligned offset, but nothing checks
// the range, so at + 4 must not exceed the size.
void Put32(std::vector<uint8_t>& bytes, size_t at, int32_t v) {
    std::memcpy(&bytes[at], &v, 4);
}
}  // namespace

TEST(GryContainer, HeaderChecksInOrder) {
    RendererFiles files;
    zovtest::LogCapture log;
    const std::vector<uint8_t> good = OneSquare().BuildFile();
    struct Case {
        const char* name;
        size_t offset;
        int32_t value;
        int code;
        const char* reason;
    };
    // A case damages one field of a valid header, so the code it gets belongs to that field's
    // check. The 41 is one more than the 40 bytes a header takes.
    const Case cases[] = {{"version.gry", 0, 11, 1, "File header version is malformed."},
                          {"tag.gry", 4, 0x5F595247 + 1, 2, "File version is wrong."},
                          {"size.gry", 16, 41, 3, "File header size is wrong."},
                          {"patch.gry", 28, 0, 4, "File pointer patch table is missing."}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        Put32(bytes, c.offset, c.value);
        GryContainerLayout::Header header;
        // CheckHeader gets the same 40 bytes that Load then reads from disk, so the numeric code
        // and the reason text are compared on one input.
        std::memcpy(&header, bytes.data(), 40);
        EXPECT_EQ(GryContainer::CheckHeader(header), c.code) << c.name;
        files.Write(c.name, bytes);
        EXPECT_EQ(GryContainer::Load(c.name, 0), nullptr) << c.name;
        EXPECT_STREQ(GryContainer::GetLastError(), c.reason);
    }
    // The reason brings its own full stop and the log line adds another, hence the two dots.
    EXPECT_TRUE(log.Has("Load GryContainer [tag.gry] failed. File version is wrong..\n"));

    // 39 bytes are one short of a header. This load fails without a reason, which leaves a gap
    // between the two full stops in the log.
    files.Write("short.gry", std::vector<uint8_t>(good.begin(), good.begin() + 39));
    EXPECT_EQ(GryContainer::Load("short.gry", 0), nullptr);
    EXPECT_TRUE(log.Has("Load GryContainer [short.gry] failed. .\n"));
    EXPECT_EQ(GryContainer::Load("absent.gry", 0), nullptr);
    EXPECT_FALSE(log.Contains("[absent.gry]")) << "a file that does not open is not logged";

    files.Write("good.gry", good);
    std::unique_ptr<GryContainer> container(GryContainer::Load("good.gry", 0));
    ASSERT_TRUE(container);
    EXPECT_STREQ(GryContainer::GetLastError(), "");
    EXPECT_EQ(container->Array(L::Root::kParts).count, 1);
}

TEST(GryContainer, ReferencesMustStayInsideACompletePayload) {
    RendererFiles files;
    zovtest::LogCapture log;
    const std::vector<uint8_t> good = OneSquare().BuildFile();
    std::vector<uint8_t> truncated = good;
    // The header stays whole and still states the full payload size, which the shortened file can
    // no longer supply.
    truncated.resize(truncated.size() - 8);
    files.Write("truncated.gry", truncated);
    EXPECT_EQ(GryContainer::Load("truncated.gry", 0), nullptr);
    EXPECT_TRUE(log.Contains("The payload is incomplete"));
    // A bare header claiming 4 GB is refused on its size, before anything is read.
    std::vector<uint8_t> header(good.begin(), good.begin() + L::kHeaderSize);
    // Offset 24 holds the payload size. Writing -1 sets all 32 bits, which read as unsigned give
    // the 4294967295 in the message.
    Put32(header, 24, -1);
    files.Write("huge.gry", header);
    EXPECT_EQ(GryContainer::Load("huge.gry", 0), nullptr);
    EXPECT_STREQ(GryContainer::GetLastError(),
                 "The payload is incomplete: 4294967295 bytes at 40 run past the end of the 40-byte file");

    std::vector<uint8_t> payload = OneSquare().BuildPayload();
    std::string reason;
    // The intact payload is parsed for its layout: a record's address minus GetRoot() is a byte
    // offset that holds equally in a damaged copy.
    std::unique_ptr<GryContainer> ok(GryContainer::FromPayload(payload.data(), payload.size(), 0, reason));
    ASSERT_TRUE(ok) << reason;
    // The part's mesh pointer aimed past the end.
    const size_t part = size_t(ok->Array(L::Root::kParts).PointerAt(0) - ok->GetRoot());
    std::vector<uint8_t> bad = payload;
    // Pointers are stored relative to their own field, so this one lands at the field's offset
    // plus the payload size, past the end wherever the part lies.
    Put32(bad, part + L::Part::kMesh, int32_t(bad.size()));
    EXPECT_EQ(GryContainer::FromPayload(bad.data(), bad.size(), 0, reason), nullptr);
    EXPECT_EQ(reason, "part mesh points outside the payload");
    // A root array with more elements than the payload holds.
    bad = payload;
    // An array's count sits 4 bytes after its pointer. The pointer stays good here; the count
    // alone makes the nodes run out of the payload.
    Put32(bad, L::Root::kNodes + 4, 100000);
    EXPECT_EQ(GryContainer::FromPayload(bad.data(), bad.size(), 0, reason), nullptr);
    EXPECT_EQ(reason, "node points outside the payload");
    // A material's parameter list that claims entries without storage.
    const size_t material = size_t(ok->Array(L::Root::kMaterials).PointerAt(0) - ok->GetRoot());
    bad = payload;
    // A stored 0 is a null pointer. The count is left as it was, so the list claims entries that
    // lie nowhere.
    Put32(bad, material + GryContainerMaterialLayout::kParameters, 0);
    EXPECT_EQ(GryContainer::FromPayload(bad.data(), bad.size(), 0, reason), nullptr);
    EXPECT_EQ(reason, "parameter list claims elements but has no storage");
    EXPECT_EQ(GryContainer::FromPayload(payload.data(), 100, 0, reason), nullptr);
    EXPECT_EQ(reason, "The payload is smaller than its root");
}

TEST(GryContainer, StreamTypesResolveFromTheirIds) {
    RendererFiles files;
    // Id 62 resolves to no type, yet the container is accepted and the stream built, so code that
    // reads a stream's type must expect null. The cast gives both pairs one type, which the braced
    // list needs.
    for (auto [id, name] : {std::pair{0u, "float"}, std::pair{62u, static_cast<const char*>(nullptr)}}) {
        GryContainerWriter w;
        auto mesh = zovtest::Square("m", 1, 0);
        mesh.streams[0].typeId = id;
        w.AddMesh(mesh);
        const auto payload = w.BuildPayload();
        std::string reason;
        std::unique_ptr<GryContainer> c(GryContainer::FromPayload(payload.data(), payload.size(), 0, reason));
        ASSERT_TRUE(c) << reason;
        auto built = GryMesh::CreateFromRecord(c->Array(L::Root::kMeshes).PointerAt(0), 0);
        ASSERT_EQ(built->m_streams.size(), 1u);
        if (name)
            EXPECT_STREQ(built->m_streams[0]->type->name, name);
        else
            EXPECT_EQ(built->m_streams[0]->type, nullptr);
    }
}

TEST(GryContainer, AnimatablesMorphsAndTheNodeHierarchyAreChecked) {
    RendererFiles files;
    GryContainerWriter w;
    // The nodes form a chain from a to b to c, so b's child list has a single entry, the one
    // redirected below.
    const int a = w.AddNode("a", -1, zovtest::kIdentity);
    const int b = w.AddNode("b", a, zovtest::kIdentity);
    w.AddNode("c", b, zovtest::kIdentity);
    const int mesh = w.AddMesh(zovtest::Square("m", 1, 0));
    w.AddMorph("face", 1, {mesh}, {mesh}, {0.5f});
    GryContainerWriter::AnimatableDesc move;
    move.name = "move";
    move.indices = {int16_t(b)};
    w.AddAnimatable(move);
    const std::vector<uint8_t> payload = w.BuildPayload();
    std::string reason;
    std::unique_ptr<GryContainer> ok(GryContainer::FromPayload(payload.data(), payload.size(), 0, reason));
    ASSERT_TRUE(ok) << reason;
    auto offsetOf = [&](size_t rootField) {
        return size_t(ok->Array(rootField).PointerAt(0) - ok->GetRoot());
    };
    const size_t animatable = offsetOf(L::Root::kAnimatables);
    const size_t morph = offsetOf(L::Root::kMorphs);
    const size_t nodeB = size_t(ok->Array(L::Root::kNodes).PointerAt(1) - ok->GetRoot());
    const size_t nodeA = size_t(ok->Array(L::Root::kNodes).PointerAt(0) - ok->GetRoot());
    // GryResolve follows b's child-list pointer to the first slot of the list. That slot is itself
    // a pointer, so changing it swaps the child c for another node.
    const size_t childOfB = size_t(GryResolve(ok->GetRoot() + nodeB + L::Node::kChildren) - ok->GetRoot());

    struct Case {
        const char* what;
        size_t field;
        int32_t target;  // payload offset the field is aimed at
        const char* reason;
    } cases[] = {
        {"an index list past the end", animatable + L::Animatable::kIndexList, int32_t(payload.size()),
         "animatable index list points outside the payload"},
        {"a morph mesh past the end",
         size_t(GryResolve(ok->GetRoot() + morph + L::Morph::kBases) - ok->GetRoot()),
         int32_t(payload.size()), "morph base mesh points outside the payload"},
        {"b lists the root a as its child", childOfB, int32_t(nodeA),
         "a node is reached twice through the child lists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = payload;
        // The stored value is the target minus the field's own offset: a field at 200 aimed at 48
        // holds -152. A target of payload.size() is the first byte outside, the nearest miss there
        // is. With a as its child, b closes a loop that an unchecked walk down the child lists
        // would never leave.
        Put32(bad, c.field, c.target - int32_t(c.field));
        EXPECT_EQ(GryContainer::FromPayload(bad.data(), bad.size(), 0, reason), nullptr);
        EXPECT_EQ(reason, c.reason);
    }
}
