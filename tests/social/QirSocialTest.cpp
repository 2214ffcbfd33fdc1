// Friends per social network kept in the online client's storage, and their
// profile pictures found in memory, in the cache folder or downloaded from a
// loopback HTTPS server: the lists are rebuilt from each answer and restored on
// the next run; the cache takes only safe ids, keeps no partial or undecodable
// file, and joins requests for a picture that is on its way.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AnswerWait.h"
#include "../data/FileSystemFixture.h"
#include "../renderer/HeadlessRenderer.h"
#include "LoopbackFileServer.h"
#include "NuvMainRunLoop.h"
#include "NuvResourceSet.h"
#include "NuvTextureResource.h"
#include "PngBytes.h"
#include "ProfilePictureDownload.h"
#include "QirFacebook.h"
#include "QirFacebookProvider.h"
#include "QirGooglePlay.h"
#include "QirSocialFacebook.h"
#include "QirSocialGooglePlay.h"
#include "QirSocialProfile.h"
#include "QirWebDownloader.h"
#include "VantryKeyValueStorage.h"
#include "VantryStorage.h"

namespace {
using namespace vtest;

// A picture request that records its answer and, when asked, keeps its own
// reference on the picture (as an image on screen does).
struct Answer {
    int done = 0;
    NuvTextureResource* picture = nullptr;
};
class RecordingProfile : public QirSocialProfile {
public:
    RecordingProfile(Answer* answer, bool keep) : m_answer(answer), m_keep(keep) {}
    void OnPictureDownloadDone() override {
        ++m_answer->done;
        m_answer->picture = GetPicture();
        if (m_keep && GetPicture()) GetPicture()->AddReference();
    }

private:
    Answer* m_answer;
    bool m_keep;
};

class SocialTest : public filetest::MountedTree {
protected:
    static void SetUpTestSuite() {
        signal(SIGPIPE, SIG_IGN);
        s_dir = new zovtest::TempDir("social-pki");
        s_pki = new TestPki(s_dir->path());
    }
    static void TearDownTestSuite() {
        delete s_pki;
        delete s_dir;
    }
    void SetUp() override {
        MountedTree::SetUp();
        NuvResourceSet::CreateGlobal(0, 16);
        QirWebDownloader::SetTrustFile(s_pki->caFile.c_str());
        m_files = std::make_unique<LoopbackFileServer>(*s_pki);
        OpenStorage();
    }
    void TearDown() override {
        m_social.reset();
        m_google.reset();
        m_storage.reset();
        m_files.reset();
        QirWebDownloader::SetTrustFile(NuvString());
        NuvResourceSet::DestroyGlobal();
        MountedTree::TearDown();
    }
    void OpenStorage() {
        if (m_storage) m_storage->Flush();
        m_storage = std::make_shared<VantryKeyValueStorage>(std::make_shared<VantryStorage>());
        m_storage->Open("friends.db", "0123456789abcdef", "0123456789abcdef", true);
    }
    void MakeFacebook(QirFacebook* facebook = nullptr) {
        m_social = std::make_unique<QirSocialFacebook>(
            facebook, m_storage, [this] { return NuvString(m_files->Url("").c_str()); });
    }
    std::vector<std::string> Friends(const QirSocial& social) {
        std::vector<std::string> out;
        for (const QirSocialFriend& f : social.GetFriends())
            out.push_back(std::string(f.m_network.c_str()) + ":" + f.m_id.c_str() + ":" + f.m_name.c_str());
        return out;
    }
    std::vector<std::string> StoredKeys(const char* prefix) {
        VantryKeyValueStorage::Accumulator<NuvString>::List stored;
        VantryKeyValueStorage::Accumulator<NuvString> accumulator(stored);
        m_storage->Enumerate(NuvString(prefix), accumulator);
        std::vector<std::string> out;
        for (const auto& [key, value] : stored) out.push_back(std::string(key.c_str()) + "=" + value.c_str());
        return out;
    }
    // Asks for a friend's picture and turns the main loop and the updates
    // until every given answer arrived (or five seconds passed).
    void Request(const char* id, Answer* answer, bool keep = false) {
        m_social->RequestProfilePicture(QirSocialFriend("facebook", id, "F"), 50,
                                        new RecordingProfile(answer, keep));
    }
    bool Settle(std::initializer_list<Answer*> answers) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(zovtest::kAnswerWaitSeconds);
        for (;;) {
            NuvMainRunLoop::RunOnce();
            m_social->Update();
            bool all = true;
            for (Answer* a : answers) all = all && a->done > 0;
            if (all) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    std::string CacheFile(const char* id) { return caches + "/profile_images/fb_" + id; }

    static inline zovtest::TempDir* s_dir = nullptr;
    static inline TestPki* s_pki = nullptr;
    zovtest::HeadlessRenderer m_renderer;
    std::unique_ptr<LoopbackFileServer> m_files;
    std::shared_ptr<VantryKeyValueStorage> m_storage;
    std::unique_ptr<QirSocial> m_social;
    std::unique_ptr<QirSocialGooglePlay> m_google;
};

}  // namespace

TEST_F(SocialTest, FacebookFriendsAreRequestedOnOpeningRebuiltFromEachListAndRestoredNextRun) {
    QirFacebookProvider provider;
    provider.GetScript().login = QirFacebookProvider::LOGIN_OPENS;
    provider.GetScript().userId = "42";
    provider.GetScript().friends = {{"100", "Ann"}, {"200", "Bo"}};
    QirFacebook facebook("381946205718364", &provider, nullptr);
    MakeFacebook(&facebook);
    EXPECT_TRUE(m_social->GetFriends().empty());
    facebook.Authenticate(true);
    for (int i = 0; i < 6; ++i) provider.Pump();
    EXPECT_EQ(Friends(*m_social), (std::vector<std::string>{"facebook:100:Ann", "facebook:200:Bo"}));

    // A later run has the list before any answer.
    m_social.reset();
    OpenStorage();
    MakeFacebook();
    EXPECT_EQ(Friends(*m_social), (std::vector<std::string>{"facebook:100:Ann", "facebook:200:Bo"}));

    // A new list replaces the stored one; an empty one forgets them all.
    m_social.reset();
    MakeFacebook(&facebook);
    facebook.FriendListReceived.Fire({{"300", "Cy"}});
    EXPECT_EQ(Friends(*m_social), std::vector<std::string>{"facebook:300:Cy"});
    EXPECT_EQ(StoredKeys("fb_friend_"), std::vector<std::string>{"fb_friend_300=Cy"});
    facebook.FriendListReceived.Fire({});
    EXPECT_TRUE(m_social->GetFriends().empty());
    EXPECT_TRUE(StoredKeys("fb_").empty());
    m_social.reset();
}

TEST_F(SocialTest, GoogleListsReplaceBothKeyKindsAndGivePictureAddresses) {
    QirGooglePlay google;
    m_google = std::make_unique<QirSocialGooglePlay>(&google, m_storage);
    google.FriendListReceived.Fire({"g1", "g2"}, {"Gus", "Gia"}, {"https://127.0.0.1/g1.png", ""});
    EXPECT_EQ(Friends(*m_google), (std::vector<std::string>{"google:g1:Gus", "google:g2:Gia"}));
    EXPECT_EQ(m_google->GetPictureUrl(QirSocialFriend("google", "g1", "Gus")), "https://127.0.0.1/g1.png");
    google.FriendListReceived.Fire({"g3"}, {"Guy"}, {"u3"});
    EXPECT_EQ(StoredKeys("gp_friend_"),
              (std::vector<std::string>{"gp_friend_id_g3=Guy", "gp_friend_url_g3=u3"}));
    m_google.reset();
    OpenStorage();
    m_google = std::make_unique<QirSocialGooglePlay>(nullptr, m_storage);
    EXPECT_EQ(Friends(*m_google), std::vector<std::string>{"google:g3:Guy"});
}

TEST_F(SocialTest, PicturesComeFromMemoryThenTheCacheFileThenOneSharedDownload) {
    m_files->Publish("/100/picture", Png(8, 8), 100);
    MakeFacebook();
    // Two requests while the download runs share it.
    Answer first, second;
    Request("100", &first, true);
    Request("100", &second);
    EXPECT_EQ(m_social->GetDownloadCount(), 1u);
    ASSERT_TRUE(Settle({&first, &second}));
    ASSERT_NE(first.picture, nullptr);
    EXPECT_EQ(second.picture, first.picture);
    EXPECT_EQ(first.picture->GetWidth(), 8);
    EXPECT_EQ(m_files->Count("/100/picture"), 1u);
    EXPECT_TRUE(filetest::PathExists(CacheFile("100")));
    EXPECT_FALSE(filetest::PathExists(CacheFile("100") + ".part"));

    // Held by someone: found by name, even without its file.
    const std::string bytes = filetest::ReadText(CacheFile("100"));
    ASSERT_EQ(unlink(CacheFile("100").c_str()), 0);
    Answer held;
    Request("100", &held);
    ASSERT_TRUE(Settle({&held}));
    EXPECT_EQ(held.picture, first.picture);

    // Released: read back from the cache file, not downloaded again.
    first.picture->RemoveReference();
    EXPECT_EQ(NuvResourceSet::FindGlobal("fb_100"), nullptr);
    filetest::WriteText(CacheFile("100"), bytes);
    Answer fromFile;
    Request("100", &fromFile);
    ASSERT_TRUE(Settle({&fromFile}));
    EXPECT_NE(fromFile.picture, nullptr);
    EXPECT_EQ(m_files->Count("/100/picture"), 1u);
}

TEST_F(SocialTest, TheCacheRefusesUnsafeIdsAndKeepsNoUndecodableOrFailedFile) {
    m_files->Publish("/300/picture", Png(2000, 1));
    m_files->Fail("/400/picture", 500);
    MakeFacebook();
    struct Case {
        const char* id;
        bool downloads;
    };
    // "404": an error page saved as picture; "300": too wide; "400": the
    // server's error page; the others never reach the file system.
    const Case cases[] = {{"../../docs/evil", false},
                          {"a/b", false},
                          {"..", false},
                          {"", false},
                          {"404", true},
                          {"300", true},
                          {"400", true}};
    for (const Case& c : cases) {
        const size_t before = m_files->Total();
        Answer answer;
        Request(c.id, &answer);
        if (!c.downloads) {
            EXPECT_EQ(answer.done, 1) << "completes at once: " << c.id;
        }
        ASSERT_TRUE(Settle({&answer})) << c.id;
        EXPECT_EQ(answer.picture, nullptr) << c.id;
        EXPECT_EQ(m_files->Total() - before, c.downloads ? 1u : 0u) << c.id;
        if (c.downloads) {
            EXPECT_FALSE(filetest::PathExists(CacheFile(c.id))) << c.id;
            EXPECT_FALSE(filetest::PathExists(CacheFile(c.id) + ".part")) << c.id;
        }
    }
    EXPECT_FALSE(filetest::PathExists(docs + "/evil"));
    // A failed picture is fetched again on the next request.
    Answer again;
    Request("404", &again);
    ASSERT_TRUE(Settle({&again}));
    EXPECT_EQ(m_files->Count("/404/picture"), 2u);

    // Without a picture host there is no address: done at once.
    m_social = std::make_unique<QirSocialFacebook>(nullptr, m_storage, [] { return NuvString(); });
    Answer none;
    Request("100", &none);
    EXPECT_EQ(none.done, 1);
    EXPECT_EQ(m_social->GetDownloadCount(), 0u);
}
