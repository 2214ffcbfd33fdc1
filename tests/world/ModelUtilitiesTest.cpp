// Model helpers on a container made by the writer, drawn by nobody: subtree
// visibility, sort order, node positions and the texture quality swap.
#include <gtest/gtest.h>

#include "../renderer/SceneFixture.h"
#include "GryDefaultMaterials.h"
#include "GryMaterial.h"
#include "GryTextureResourceLoader.h"
#include "GryTextureSampler.h"
#include "ModelUtilities.h"

using zovtest::RendererFiles;

namespace {

// root -> arm -> hand, root -> leg; one part on each node.
struct Puppet {
    std::unique_ptr<GryContainer> container;
    std::shared_ptr<GryModel> model;
    int root, arm, hand, leg;
};

Puppet MakePuppet(RendererFiles& files) {
    zovtest::WriteColourShaders(files);
    GryContainerWriter w;
    Puppet p;
    const float armAt[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1};
    p.root = w.AddNode("root", -1, zovtest::kIdentity);
    p.arm = w.AddNode("arm", p.root, armAt);
    p.hand = w.AddNode("hand", p.arm, armAt);
    p.leg = w.AddNode("leg", p.root, zovtest::kIdentity);
    const int red = w.AddMaterial(zovtest::ColourMaterial("red", 1, 0, 0, 1, false));
    const int mesh = w.AddMesh(zovtest::Square("sq", 0.5f, 0.0f));
    w.AddPart("root_part", mesh, red, p.root);
    w.AddPart("arm_part", mesh, red, p.arm);
    w.AddPart("hand_part", mesh, red, p.hand);
    w.AddPart("leg_part", mesh, red, p.leg);
    files.Write("models/puppet.gry", w.BuildFile());
    p.container.reset(GryContainer::Load("models/puppet.gry", 0));
    if (p.container) p.model = zovtest::BuildModel(*p.container);
    return p;
}

std::vector<int> Enabled(const GryModel& model) {
    std::vector<int> out;
    for (const auto& part : model.GetParts()) out.push_back(part->m_enabled);
    return out;
}

}  // namespace

TEST(ModelUtilities, SubtreeVisibilitySortOrderAndNodePosition) {
    RendererFiles files;
    Puppet p = MakePuppet(files);
    ASSERT_TRUE(p.model) << GryContainer::GetLastError();
    GryModel& model = *p.model;
    for (int n = 0; n < 4; ++n) model.SetNodeVisible(n, true);
    model.GetParts()[2]->m_enabled = 0;  // the hand was off before

    SetNodeVisibleRecursive(model, p.arm, false);
    EXPECT_EQ(Enabled(model), (std::vector<int>{1, 0, 0, 1}));
    EXPECT_FALSE(model.IsNodeVisible(p.arm));
    EXPECT_FALSE(model.IsNodeVisible(p.hand));
    EXPECT_TRUE(model.IsNodeVisible(p.leg));
    SetNodeVisibleRecursive(model, p.root, true);
    EXPECT_EQ(Enabled(model), (std::vector<int>{1, 1, 1, 1})) << "shown again whatever the state before";
    EXPECT_TRUE(model.IsNodeVisible(p.hand));
    SetNodeVisibleRecursive(model, 99, false);  // not a node: nothing
    EXPECT_EQ(Enabled(model), (std::vector<int>{1, 1, 1, 1}));

    SetModelSortOrder(p.model, 26);
    for (const auto& part : model.GetParts()) EXPECT_EQ(part->GetLayer(), 26);

    model.UpdateWorld();
    const NuvVector3 hand = GetModelNodePosition(model, "hand");
    EXPECT_FLOAT_EQ(hand.x, 4.0f);
    EXPECT_FLOAT_EQ(hand.y, 6.0f);
    EXPECT_FLOAT_EQ(hand.z, 8.0f);
    const NuvVector3 none = GetModelNodePosition(model, "tail");
    EXPECT_FLOAT_EQ(none.x + none.y + none.z, 0.0f);
}

TEST(ModelUtilities, TextureQualitySwapReplacesTheSizeWordAndWhatFollows) {
    RendererFiles files;
    Puppet p = MakePuppet(files);
    ASSERT_TRUE(p.model) << GryContainer::GetLastError();
    files.WriteText("shaders/tex.vert",
                    "attribute vec3 inVertex;\nuniform mat4 WorldViewProjection;\n"
                    "void main() { gl_Position = WorldViewProjection * vec4(inVertex, 1.0); }\n");
    files.WriteText("shaders/tex.frag",
                    "precision mediump float;\nuniform sampler2D BaseMap;\n"
                    "void main() { gl_FragColor = texture2D(BaseMap, vec2(0.5)); }\n");
    const std::vector<std::vector<uint8_t>> pixel = {{255, 255, 255}};
    // Textures a part may have, and the small ones that exist beside them
    // (with the names a swap that kept the rest would look for).
    for (const char* name : {"wing_lge_lge.png", "wing_sml.png", "wing_sml_lge.png", "body.png",
                             "horn_lge.png", "textures/mane_sml.png", "textures/mane_sml_hd.png"})
        files.WritePNG(name, 1, 1, PNG_COLOR_TYPE_RGB, 8, pixel);
    files.WritePNG("mane_lge_hd.png", 1, 1, PNG_COLOR_TYPE_RGB, 8, pixel);

    struct Case {
        const char* texture;
        const char* after;  // the texture's file after the swap
    } cases[] = {
        {"wing_lge_lge.png", "wing_sml.png"},          // from the first occurrence on
        {"body.png", "body.png"},                      // no word: kept
        {"horn_lge.png", "horn_lge.png"},              // no small file: kept
        {"mane_lge_hd.png", "textures/mane_sml.png"},  // found in the textures folder
    };
    GryResourceManager& manager = *files.renderer.Root().GetResourceManager();
    std::vector<std::shared_ptr<GryMaterial>> materials;
    for (size_t i = 0; i < 4; ++i) {
        auto material = CreateShaderMaterial(("textured" + std::to_string(i)).c_str(), "shaders/tex.vert",
                                             "shaders/tex.frag", nullptr);
        ASSERT_TRUE(material);
        GryTextureSourceDesc desc;
        desc.fileName = cases[i].texture;
        material->SetTexture(material->GetParameterHandle("BaseMap"),
                             manager.Load<GryTextureOGLES2>(GryHashedString(cases[i].texture, 1), desc));
        p.model->GetParts()[i]->SetMaterial(material);
        materials.push_back(material);
    }

    EXPECT_EQ(SwapTextureQuality(*p.model, "lge", "sml"), 2);
    for (size_t i = 0; i < 4; ++i) {
        const auto* sampler = static_cast<const GryTextureSampler*>(
            GetMaterialParameterValue(*materials[i], materials[i]->GetParameterHandle("BaseMap")));
        ASSERT_TRUE(sampler && sampler->GetTexture()) << cases[i].texture;
        const std::string path = sampler->GetTexture()->GetPath().c_str();
        EXPECT_TRUE(path.ends_with(cases[i].after)) << cases[i].texture << " became " << path;
    }
    EXPECT_EQ(GetMaterialParameterValue(*materials[0], nullptr), nullptr);
    EXPECT_EQ(GetMaterialParameterValue(*materials[0], materials[0]->GetParameterHandle("NoSuchThing")),
              nullptr);
}
