// Models built by name through the resource manager from container files,
// their variants, and the engine resources that own containers and
// animation data.
#include <gtest/gtest.h>

#include <cstring>

#include "DaxonResources.h"
#include "GryAnimData.h"
#include "GryCamera.h"
#include "GryDefaultMaterials.h"
#include "GryModelResourceLoader.h"
#include "GryRenderQueue.h"
#include "GryRendererSettings.h"
#include "NuvResourceSet.h"
#include "SceneFixture.h"

using zovtest::RendererFiles;

namespace {

// The global resource set must exist before a test loads anything, since a loaded container's
// resource can be looked up there by its path. TearDown runs before the fixture's members are
// destroyed, so the set goes while the renderer in files is still there.
class ModelFiles : public ::testing::Test {
protected:
    void SetUp() override { NuvResourceSet::CreateGlobal(0, 64); }
    void TearDown() override { NuvResourceSet::DestroyGlobal(); }

    // Parts "body_a", "body_b" and "wheel" over two meshes; one material
    // named materialName.
    void WriteModel(const std::string& path, const std::string& materialName = "red") {
        zovtest::WriteColourShaders(files);
        GryContainerWriter w;
        const int root = w.AddNode("root", -1, zovtest::kIdentity);
        const int red = w.AddMaterial(zovtest::ColourMaterial(materialName, 1, 0, 0, 1, false));
        const int big = w.AddMesh(zovtest::Square("big", 0.5f, 0.0f));
        const int small = w.AddMesh(zovtest::Square("small", 0.25f, 0.0f));
        w.AddPart("body_a", big, red, root);
        w.AddPart("body_b", small, red, root);
        w.AddPart("wheel", small, red, root);
        files.Write(path, w.BuildFile());
    }

    std::shared_ptr<GryModel> Load(const std::string& name, const std::string& filter = "",
                                   uint8_t perFile = 0) {
        // The description borrows raw pointers into name and filter. They stay valid because both
        // strings belong to the caller and outlive the Load call below.
        GryModelDesc desc;
        desc.name = name.c_str();
        desc.partFilter = filter.c_str();
        desc.materialPerFile = perFile;
        return Manager().Load<GryModel>(GryHashedString(name.c_str(), 1), desc);
    }
    static GryResourceManager& Manager() { return *GryContext::GetInstance()->GetResourceManager(); }
    static bool HasBuffer(const char* name) {
        // The shared pointer filled by Find is dropped on return, so asking whether a buffer
        // exists does not keep it alive for the checks made after a model is reset.
        std::shared_ptr<GryBufferOGLES> b;
        return Manager().Find<GryBufferOGLES>(GryHashedString(name, 1), b);
    }

    RendererFiles files;
};

TEST_F(ModelFiles, LoadsOfOneNameShareBuffersAndCountResourceReferences) {
    WriteModel("models/cart.gry");
    auto first = Load("models/cart.gry");
    ASSERT_EQ(first->GetParts().size(), 3u);
    // This raw pointer holds no reference. It may be used until the last model is reset, which is
    // why the final checks look the resource up by name instead of asking it for its count.
    auto* resource = first->GetResource();
    ASSERT_TRUE(resource && resource->GetContainer());
    EXPECT_EQ(resource->GetReferenceCount(), 1);
    EXPECT_TRUE(HasBuffer("models/cart.gry_Vertex_0"));
    EXPECT_TRUE(HasBuffer("models/cart.gry_Index_1"));
    // body_b and wheel use one mesh: one buffer.
    EXPECT_EQ(first->GetParts()[1]->m_mesh->m_streams[0]->buffer,
              first->GetParts()[2]->m_mesh->m_streams[0]->buffer);

    auto second = Load("models/cart.gry");
    ASSERT_NE(first, second);
    EXPECT_EQ(resource->GetReferenceCount(), 2);
    EXPECT_EQ(second->GetResource(), resource);
    ASSERT_EQ(second->GetParts().size(), 3u);
    for (size_t p = 0; p < 3; ++p) {
        // The variant gets mesh objects of its own, while the streams inside them point at the
        // first model's buffers, so a second load adds no vertex or index data.
        EXPECT_NE(second->GetParts()[p]->m_mesh, first->GetParts()[p]->m_mesh);
        EXPECT_EQ(second->GetParts()[p]->m_mesh->m_streams[0]->buffer,
                  first->GetParts()[p]->m_mesh->m_streams[0]->buffer);
        EXPECT_EQ(second->GetParts()[p]->m_mesh->m_indexStream->buffer,
                  first->GetParts()[p]->m_mesh->m_indexStream->buffer);
        EXPECT_EQ(second->GetParts()[p]->m_material, first->GetParts()[p]->m_material)
            << "shared without the flag";
        // The parts hang on node 0, so their matrix is the first of the array. It has to be the
        // variant's own array, or the variant would be placed by the first model's nodes.
        EXPECT_EQ(second->GetParts()[p]->m_worldMatrix, second->GetWorldMatrices());
    }

    second.reset();
    EXPECT_EQ(resource->GetReferenceCount(), 1);
    first.reset();
    // The last model released the auto-delete resource, and its buffers went.
    EXPECT_EQ(NuvResourceSet::FindGlobal("models/cart.gry"), nullptr);
    EXPECT_FALSE(HasBuffer("models/cart.gry_Vertex_0"));
}

TEST_F(ModelFiles, MorphMeshesGetVertexBuffersNamedByListAndPosition) {
    GryContainerWriter w;
    w.AddNode("root", -1, zovtest::kIdentity);
    const int base = w.AddMesh(zovtest::Square("base", 0.5f, 0.0f));
    const int smile = w.AddMesh(zovtest::Square("smile", 0.6f, 0.0f));
    const int frown = w.AddMesh(zovtest::Square("frown", 0.4f, 0.0f));
    // The number in a morph buffer's name is the position in the base or target list, not the mesh
    // index: frown is mesh 2 of the container but second in the target list, hence "target_1".
    w.AddMorph("face", 1, {base}, {smile, frown}, {0.0f, 0.0f});
    files.Write("models/face.gry", w.BuildFile());
    auto model = Load("models/face.gry");
    auto variant = Load("models/face.gry");
    EXPECT_TRUE(HasBuffer("models/face.gry_morph_base_0__Vertex_"));
    EXPECT_TRUE(HasBuffer("models/face.gry_morph_target_1__Vertex_"));
    const GryRelativeArrayView meshes =
        model->GetResource()->GetContainer()->Array(GryContainerLayout::Root::kMeshes);
    std::shared_ptr<GryBufferOGLES> frownBuffer;
    Manager().Find<GryBufferOGLES>(GryHashedString("models/face.gry_morph_target_1__Vertex_", 1),
                                   frownBuffer);
    ASSERT_TRUE(frownBuffer);
    // GetMorphBuffer is keyed by the address of the mesh record inside the container. The variant
    // can be asked with the same address because both models use one container.
    EXPECT_EQ(model->GetMorphBuffer(meshes.PointerAt(frown)), frownBuffer);
    EXPECT_EQ(variant->GetMorphBuffer(meshes.PointerAt(frown)), frownBuffer) << "variants share them";
    EXPECT_FALSE(model->GetMorphBuffer(meshes.PointerAt(base)) == frownBuffer);
}

TEST_F(ModelFiles, PartFilterMatchesAnywhereInTheName) {
    WriteModel("models/cart.gry");
    // "dy_" occurs inside "body_a" and "body_b" but not in "wheel", so two of the three parts
    // remain.
    auto model = Load("models/cart.gry", "dy_");
    ASSERT_EQ(model->GetParts().size(), 2u);
    EXPECT_STREQ(model->GetParts()[1]->m_name.GetText(), "body_b");
    // "heel" does occur in "wheel", but the living first model dropped that part under its own
    // filter. The variant chooses from what the first model kept, so nothing is left.
    auto variant = Load("models/cart.gry", "heel");
    ASSERT_EQ(variant->GetParts().size(), 0u) << "a variant filters the first model's parts";
}

TEST_F(ModelFiles, MaterialPerFileKeepsMaterialsOfEqualNamesApart) {
    WriteModel("models/a.gry");
    WriteModel("models/b.gry");
    {
        // Without the flag, both files' "red" resolves to one material. The inner scope releases
        // these models, so the loads that follow are first loads again and not variants, which
        // would copy their materials.
        auto a = Load("models/a.gry");
        auto b = Load("models/b.gry");
        EXPECT_EQ(a->GetMaterials()[0], b->GetMaterials()[0]);
    }
    auto a = Load("models/a.gry", "", 1);
    auto b = Load("models/b.gry", "", 1);
    ASSERT_TRUE(a->GetMaterials()[0]);
    EXPECT_NE(a->GetMaterials()[0], b->GetMaterials()[0]);
    std::shared_ptr<GryMaterial> found;
    EXPECT_TRUE(Manager().Find<GryMaterial>(GryHashedString("models/a.gry#red", 1), found));

    // A variant with the flag copies: one copy per material, then one per part.
    auto variant = Load("models/a.gry", "", 1);
    // One copy for the file's single material plus one for each of the three parts gives four. The
    // part copies follow the material copies, so the first part's material sits at index 1.
    ASSERT_EQ(variant->GetMaterials().size(), 4u);
    for (const auto& m : variant->GetMaterials()) EXPECT_TRUE(m && m != a->GetMaterials()[0]);
    EXPECT_EQ(variant->GetParts()[0]->m_material, variant->GetMaterials()[1]);
}

TEST_F(ModelFiles, LoadedModelDrawsAHeadlessFrame) {
    WriteModel("models/cart.gry");
    auto model = Load("models/cart.gry", "body_a");
    // Nodes start hidden, and a hidden node's matrices are not brought up to date, so the node is
    // shown before UpdateWorld and not after it.
    model->SetNodeVisible(0, true);
    model->UpdateWorld();
    auto capture = zovtest::DrawModelFrame(files, *model);
    ASSERT_TRUE(capture);
    zovtest::ExpectPixelNear(*capture, 568, 320, 255, 0, 0);
    zovtest::ExpectPixelNear(*capture, 20, 20, 128, 128, 128);
}

TEST_F(ModelFiles, WarmUpWithoutAListDrawsPooledModelsButNotVariants) {
    WriteModel("models/cart.gry");
    auto model = Load("models/cart.gry");
    // The variant is held so that it is alive during the warm-up. Three parts in one pooled model
    // give three draw calls; drawing the variant as well would give six.
    auto variant = Load("models/cart.gry");
    GryGL::CallLog calls;
    GryGL::SetRecorder(&calls);
    WarmUpModels(&files.renderer.Device(), nullptr);
    // The recorder points at a local log, so it is detached before the log goes out of scope.
    GryGL::SetRecorder(nullptr);
    EXPECT_EQ(calls.Count("glDrawElements"), 3);
    EXPECT_FALSE(model->IsNodeVisible(0)) << "visibility restored";
}

// A failed load yields a model without parts or nodes instead of null, so callers cannot detect it
// by testing the pointer. An empty name gives a model that has no resource either.
TEST_F(ModelFiles, MissingContainerGivesAnEmptyModel) {
    auto model = Load("models/none.gry");
    ASSERT_TRUE(model);
    EXPECT_EQ(model->GetParts().size(), 0u);
    EXPECT_EQ(model->GetNodeCount(), 0u);
    auto empty = Load("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetResource(), nullptr);
}

TEST_F(ModelFiles, InstancersReadNamePathLowSpecAndAutoDelete) {
    // At quality 0 a non-empty low_spec replaces path, and at quality 2 path is used. Both name
    // and path are required: low_spec alone does not stand in for a missing path, even at quality
    // 0.
    struct Case {
        const char* text;
        int quality;
        const char* path;  // null: no resource
        bool autoDelete;
    } cases[] = {
        {"name=m|path=hi.gry|low_spec=lo.gry", 0, "lo.gry", false},
        {"name=m|path=hi.gry|low_spec=lo.gry", 2, "hi.gry", false},
        {"name=m|path=hi.gry|low_spec=", 0, "hi.gry", false},
        {"name=m|path=hi.gry|auto_delete=1", 2, "hi.gry", true},
        {"name=m|low_spec=lo.gry", 0, nullptr, false},
        {"path=hi.gry", 2, nullptr, false},
    };
    DaxonModelResourceInstancer models(0);
    const int saved = GryRendererSettings::Get().qualityLevel;
    for (const Case& c : cases) {
        // One instancer serves all the cases, so the level has to be read when Instance runs and
        // not when the instancer is built.
        GryRendererSettings::Get().qualityLevel = c.quality;
        NuvResourceBase* r = models.Instance(0, 0, c.text);
        if (!c.path) {
            EXPECT_EQ(r, nullptr) << c.text;
            continue;
        }
        auto* model = NuvCast<DaxonModelResource>(r);
        ASSERT_TRUE(model) << c.text;
        EXPECT_STREQ(model->GetPath().c_str(), c.path) << c.text;
        EXPECT_EQ(model->IsAutoDelete(), c.autoDelete) << c.text;
        // Instance hands over an object that the test must delete itself.
        model->DeleteSelf();
    }
    // The quality level is a global setting, so the value found at the start is put back for
    // whatever runs next.
    GryRendererSettings::Get().qualityLevel = saved;
    DaxonAnimationDataResourceInstancer anims(0);
    EXPECT_EQ(anims.Instance(0, 0, "name=a"), nullptr);
    NuvResourceBase* anim = anims.Instance(0, 0, "name=a|path=a.anim|low_spec=x");
    ASSERT_TRUE(NuvCast<DaxonAnimationDataResource>(anim));
    EXPECT_STREQ(NuvCast<DaxonAnimationDataResource>(anim)->GetPath().c_str(), "a.anim");
    anim->DeleteSelf();
}

TEST_F(ModelFiles, ResourcesLoadOnFirstReferenceAndDeallocateTwiceHarmlessly) {
    WriteModel("models/cart.gry");
    auto* model = new DaxonModelResource(0, "cart", "models/cart.gry", false);
    // The constructor is given just the path; the first reference is what reads the container.
    EXPECT_EQ(model->AddReference(), 1);
    EXPECT_TRUE(model->GetContainer());
    model->Deallocate();
    model->Deallocate();
    EXPECT_EQ(model->GetContainer(), nullptr);
    model->DeleteSelf();

    auto* missing = new DaxonAnimationDataResource(0, "anim", "anims/none.anim", false);
    // A missing file does not make the first reference fail. The resource stays usable and reports
    // null data, which users have to check for.
    missing->AddReference();
    EXPECT_EQ(missing->GetData(), nullptr);
    missing->DeleteSelf();
}

// Animation blocks: root {channels, clips}; clip headers of 50 bytes with
// their channel indices after them; events 24 bytes each.
struct AnimBlock {
    // The 24 zero bytes are the root: channel list at 0, channel count at 4, clip list at 12 and
    // clip count at 16.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(24, 0);
    void Put32(size_t at, int32_t v) { std::memcpy(&bytes[at], &v, 4); }
    // References are stored relative to the field that holds them. The clip list field at 12
    // pointing to offset 44 stores 32.
    void Ptr(size_t field, size_t target) { Put32(field, int32_t(target) - int32_t(field)); }
    size_t Alloc(size_t n) {
        // Blocks are handed out as offsets because the resize may move the vector's storage. Sizes
        // round up to a multiple of 4, and the new bytes are zero.
        const size_t at = bytes.size();
        bytes.resize(at + ((n + 3) & ~size_t(3)), 0);
        return at;
    }
    // One channel, one clip naming channel `index`, `events` events.
    static AnimBlock Make(int16_t index, int32_t events, int32_t eventStorage) {
        AnimBlock b;
        // The declarators run in order, so the channel list lands at 24, the channel at 28, the
        // clip list at 44 and the clip at 48. The clip's 52 bytes are its 50-byte header and one
        // 16-bit index.
        const size_t channelList = b.Alloc(4), channel = b.Alloc(16), clipList = b.Alloc(4),
                     clip = b.Alloc(52);
        const size_t eventBlock = b.Alloc(24 * size_t(eventStorage));
        b.Ptr(0, channelList);
        b.Put32(4, 1);
        b.Ptr(channelList, channel);
        b.Ptr(12, clipList);
        b.Put32(16, 1);
        b.Ptr(clipList, clip);
        // The claimed event count is written as given, whatever storage was allocated, so a case
        // can claim more events than the block holds.
        b.Put32(clip + 8, events);
        if (events) b.Ptr(clip + 12, eventBlock);
        const int16_t one = 1;
        std::memcpy(&b.bytes[clip + 16], &one, 2);
        std::memcpy(&b.bytes[clip + 50], &index, 2);
        return b;
    }
};

TEST(GryAnimDataLoad, RejectsReferencesOutsideTheBlock) {
    // The block has channel 0 alone, so indices 1 and -1 must fail. Two events fit their 48 bytes,
    // three events claim 72 bytes where 24 exist, and a negative count is refused.
    struct Case {
        int16_t channelIndex;
        int32_t events, storage;
        bool ok;
    } cases[] = {{0, 2, 2, true}, {1, 0, 0, false}, {-1, 0, 0, false}, {0, 3, 1, false}, {0, -1, 0, false}};
    for (const Case& c : cases) {
        AnimBlock b = AnimBlock::Make(c.channelIndex, c.events, c.storage);
        // Trim storage the events claim but the block does not have.
        std::string reason;
        std::unique_ptr<GryAnimData> data(GryAnimData::FromBytes(b.bytes.data(), b.bytes.size(), reason));
        EXPECT_EQ(data != nullptr, c.ok) << c.channelIndex << " " << c.events << " " << reason;
        if (data) {
            EXPECT_EQ(data->GetClipCount(), 1);
        }
    }
    std::string reason;
    // Eight bytes are less than the 24-byte root, so the size must be refused before any root
    // field past the end is read.
    const uint8_t tiny[8] = {};
    EXPECT_EQ(GryAnimData::FromBytes(tiny, sizeof tiny, reason), nullptr);
}

}  // namespace
