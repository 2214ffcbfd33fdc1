/*
 * Checks how proxy resources choose among candidates by matching each candidate's key against
 * registered user settings. A test fills a table of accepted "parameter=value" pairs, hands
 * candidates to a proxy or proxy set, and calls PostLoad to make the choice. References taken on
 * the proxy then load and unload what was chosen, which the shared journal records in order. The
 * last tests reach the same classes through a resource set file and through the instancers'
 * parameter strings.
 */
#include <gtest/gtest.h>

#include "FrameworkResourceFixture.h"
#include "QirProxyResource.h"
#include "QirResourceSetLoader.h"

namespace {

using fwtest::Journal;

class ProxyTest : public fwtest::FrameworkResourceTest {
protected:
    void SetUp() override {
        fwtest::FrameworkResourceTest::SetUp();
        // One table answers for both names, so its entries carry the parameter name as well as the
        // value. Any other name, such as "platform", has no setting behind it.
        QirProxyResourceBase::RegisterUserSetting(NuvString("resolution"), &setting);
        QirProxyResourceBase::RegisterUserSetting(NuvString("capabilities"), &setting);
    }
    // Without a name the instancer data holds no "name" value, which suits a proxy, since the
    // chosen resource takes the proxy's resource name. The tests hand the container to
    // AddCandidate and never delete it themselves.
    QirProxyResourceContainer* Candidate(const char* key, const char* name = nullptr) {
        auto* c = new QirProxyResourceContainer("TestResource", key);
        if (name) c->GetInstancerData().SetValue("name", name);
        return c;
    }
    fwtest::TableSetting setting;
};

TEST_F(ProxyTest, ProxyTakesTheFirstMatchUnderItsResourceName) {
    struct Case {
        const char* parameters;
        std::vector<const char*> keys;
        std::vector<std::string> accepted;
        int expected;  // index of the chosen candidate, -1 for none
    };
    // Parameters and keys pair up by position between commas. In the fourth row "1024x768,low"
    // gives resolution=1024x768, which is accepted, and capabilities=low, which is not, so index 0
    // fails; "1024x768,high" passes both and index 1 is expected. With no parameters there is
    // nothing to fail, so index 0 is expected even with an empty table.
    const Case cases[] = {
        {"resolution", {"480x320", "1024x768", "2048x1536"}, {"resolution=1024x768"}, 1},
        {"resolution", {"480x320", "1024x768", "1024x768"}, {"resolution=1024x768"}, 1},
        {"", {"480x320", "1024x768"}, {}, 0},
        {"resolution,capabilities",
         {"1024x768,low", "1024x768,high"},
         {"resolution=1024x768", "capabilities=high"},
         1},
        {"resolution", {"480x320"}, {"resolution=1024x768"}, -1},
        // A condition with no registered setting never matches.
        {"platform", {"linux"}, {"platform=linux"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        setting.accepted = c.accepted;
        auto* proxy = new QirProxyResource(0, "proxy", "chosen", c.parameters, false, false);
        for (size_t i = 0; i < c.keys.size(); ++i)
            proxy->AddCandidate(Candidate(c.keys[i], ("cand" + std::to_string(i)).c_str()));
        proxy->PostLoad();
        EXPECT_EQ(proxy->GetCandidates(), nullptr);
        if (c.expected < 0) {
            EXPECT_EQ(proxy->GetSelected(), nullptr);
        } else {
            ASSERT_NE(proxy->GetSelected(), nullptr);
            EXPECT_STREQ(proxy->GetSelected()->GetName(), "chosen");
            EXPECT_EQ(NuvResourceSet::FindGlobal("chosen"), proxy->GetSelected());
        }
        // No candidate's own name may be registered: the losers are not left behind as resources,
        // and the winner is known as "chosen".
        for (size_t i = 0; i < c.keys.size(); ++i)
            EXPECT_EQ(NuvResourceSet::FindGlobal(("cand" + std::to_string(i)).c_str()), nullptr);
        proxy->DeleteSelf();
        EXPECT_EQ(NuvResourceSet::FindGlobal("chosen"), nullptr);
    }
}

TEST_F(ProxyTest, OptionalDecidesWhetherNoMatchLoads) {
    for (bool optional : {false, true}) {
        QirProxyResource proxy(0, "lonely", "nothing", "resolution", optional, false);
        proxy.PostLoad();
        // With no candidates nothing can be selected, so the result of Allocate rests on the
        // optional flag alone: false fails the load, true lets it succeed empty.
        EXPECT_EQ(proxy.Allocate(0, 0), optional);
        proxy.PostLoad();  // a second choice changes nothing
        EXPECT_EQ(proxy.GetSelected(), nullptr);
    }
}

TEST_F(ProxyTest, ProxyLoadsAndUnloadsWhatItChose) {
    setting.accepted = {"resolution=1024x768"};
    auto* proxy = new QirProxyResource(0, "p", "real", "resolution", false, false);
    proxy->AddCandidate(Candidate("1024x768"));
    proxy->PostLoad();
    proxy->AddReference();
    // The proxy holds a single reference on its choice, so dropping the proxy's own last reference
    // unloads it too.
    EXPECT_EQ(proxy->GetSelected()->GetReferenceCount(), 1);
    proxy->RemoveReference();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"load real", "unload real"}));
    proxy->DeleteSelf();
}

// Unlike the single proxy, a set keeps each match under the candidate's own name, so both stay
// findable until DeleteSelf on the set removes them.
TEST_F(ProxyTest, SetTakesEveryMatchInOrderAndUnloadsInReverse) {
    setting.accepted = {"resolution=1024x768"};
    auto* set = new QirProxyResourceSet(0, "s", "resolution", false);
    set->AddCandidate(Candidate("1024x768", "first"));
    set->AddCandidate(Candidate("480x320", "skipped"));
    set->AddCandidate(Candidate("1024x768", "second"));
    set->PostLoad();
    ASSERT_EQ(set->GetSelected().size(), 2u);
    EXPECT_EQ(NuvResourceSet::FindGlobal("skipped"), nullptr);
    set->AddReference();
    set->RemoveReference();
    EXPECT_EQ(Journal(),
              (std::vector<std::string>{"load first", "load second", "unload second", "unload first"}));
    set->DeleteSelf();
    EXPECT_EQ(NuvResourceSet::FindGlobal("first"), nullptr);
    EXPECT_EQ(NuvResourceSet::FindGlobal("second"), nullptr);
}

TEST_F(ProxyTest, ResourceSetFileChoosesThroughTheSettings) {
    setting.accepted = {"resolution=1024x768", "capabilities=high"};
    QirResourceSetLoader loader;
    NuvString name = loader.Load(0, 2, "fs:resourcesets/proxies.xml", 1);
    ASSERT_EQ(name, "proxies");
    // The unknown class is refused by its instancer; the next candidate wins
    // and carries the proxy's resource name, not its own.
    auto* art = NuvCast<QirProxyResource>(NuvResourceSet::FindGlobal("art_proxy"));
    ASSERT_NE(art, nullptr);
    ASSERT_NE(art->GetSelected(), nullptr);
    EXPECT_STREQ(art->GetSelected()->GetName(), "art");
    EXPECT_EQ(NuvResourceSet::FindGlobal("ignored"), nullptr);
    auto* extras = NuvCast<QirProxyResourceSet>(NuvResourceSet::FindGlobal("extras_proxy"));
    ASSERT_NE(extras, nullptr);
    EXPECT_EQ(extras->GetSelected().size(), 2u);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"load art", "load extra_a", "load extra_b"}));
    // The name returned by Load is the handle for Unload. "art" was loaded first, so finding its
    // unload last in the journal fits a reverse-order release.
    loader.Unload("proxies");
    EXPECT_EQ(Journal().back(), "unload art");
}

TEST_F(ProxyTest, InstancersRefuseMissingParameters) {
    QirProxyResourceInstancer proxies(0);
    // A proxy needs both name and resource_name, and an empty resource_name counts as missing. The
    // accepted string further down omits resource_parameters, so that one may be left out.
    EXPECT_EQ(proxies.Instance(0, 0, "name=a|resource_parameters=resolution|"), nullptr);
    EXPECT_EQ(proxies.Instance(0, 0, "name=a|resource_name=|"), nullptr);
    EXPECT_EQ(proxies.Instance(0, 0, "resource_name=b|"), nullptr);
    NuvResourceBase* made = proxies.Instance(0, 0, "name=a|resource_name=b|optional=true|");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(static_cast<QirProxyResource*>(made)->IsOptional());
    made->DeleteSelf();

    QirProxyResourceContainerInstancer containers;
    // A container needs a resource_key and a class_name that can be resolved; either failing
    // yields null. It is a plain object, released with delete, whereas the proxy above goes
    // through DeleteSelf.
    EXPECT_EQ(containers.Instance(0, 0, "class_name=TestResource|"), nullptr);
    EXPECT_EQ(containers.Instance(0, 0, "class_name=Unknown|resource_key=x|"), nullptr);
    NuvObject* container = containers.Instance(0, 0, "class_name=TestResource|resource_key=x|");
    ASSERT_NE(container, nullptr);
    delete container;
    EXPECT_STREQ(proxies.GetTypeName(), "QirProxyResource");
    EXPECT_STREQ(containers.GetTypeName(), "QirProxyResourceContainerInstancer");
}

}  // namespace
