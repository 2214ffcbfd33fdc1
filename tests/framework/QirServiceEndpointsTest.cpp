// The service settings (the bundle's services.json under the command line's
// --server and --server-ca) as one table, and which transfers get the
// server's trust file.

#include <gtest/gtest.h>

#include <signal.h>

#include <clocale>
#include <functional>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "AnswerWait.h"
#include "LoopbackHttpsServer.h"
#include "NuvHttpTransfer.h"
#include "NuvMainRunLoop.h"
#include "NuvPlatformFolders.h"
#include "QirCommandLine.h"
#include "QirEventsManager.h"
#include "QirLinuxReachability.h"
#include "QirReachabilityObserver.h"
#include "QirServiceEndpoints.h"
#include "ZovLogCapture.h"
#include "ZovServer.h"
#include "ZovTestSupport.h"

namespace {

struct SettingsCase {
    const char* label;
    const char* file;  // null: no services.json
    std::vector<std::string> options;
    bool embedded;
    const char* address;
    const char* trustFile;
    // A warning must hold both parts (the file and what is wrong); null: no warning.
    const char* warning;
};

const SettingsCase kCases[] = {
    {"no file: embedded", nullptr, {}, true, "", "", nullptr},
    {"shipped file", "{\"server\": \"embedded\"}", {}, true, "", "", nullptr},
    {"remote in the file, relative trust file from the file's folder",
     "{\"server\": \"https://games.example:8443/\", \"trust_file\": \"ca/ours.pem\"}",
     {},
     false,
     "https://games.example:8443",
     "/bundle/definitions/ca/ours.pem",
     nullptr},
    {"remote by option over the file",
     "{\"server\": \"embedded\"}",
     {"--server=https://10.0.0.7:41234", "--server-ca=/etc/zov/ca.pem"},
     false,
     "https://10.0.0.7:41234",
     "/etc/zov/ca.pem",
     nullptr},
    {"--server=embedded over a remote file",
     "{\"server\": \"https://games.example\", \"trust_file\": \"/x.pem\"}",
     {"--server=embedded"},
     true,
     "",
     "",
     nullptr},
    {"the option's server drops the file's trust file",
     "{\"server\": \"https://a.example\", \"trust_file\": \"/a.pem\"}",
     {"--server", "https://b.example"},
     false,
     "https://b.example",
     "",
     nullptr},
    {"emptied file", "  \n", {}, true, "", "", "the file is empty"},
    {"cut in half", "{\"server\": \"https://games.ex", {}, true, "", "", "not valid JSON at line 1"},
    {"not an object", "[\"https://games.example\"]", {}, true, "", "", "one object"},
    {"server of the wrong type",
     "{\"server\": {\"host\": \"games.example\"}}",
     {},
     true,
     "",
     "",
     "\"server\" must be a text"},
    {"trust file of the wrong type",
     "{\"server\": \"https://g.example\", \"trust_file\": [1]}",
     {},
     true,
     "",
     "",
     "\"trust_file\" must be a text"},
    {"a number for the server", "{\"server\": 41234}", {}, true, "", "", "neither \"embedded\" nor"},
    {"an address of another kind",
     "{\"server\": \"ftp://games.example\"}",
     {},
     true,
     "",
     "",
     "neither \"embedded\" nor"},
    {"a host with a space",
     "{\"server\": \"https://games example:8443\"}",
     {},
     true,
     "",
     "",
     "\"server\" is an address no transfer can use (Bad hostname): \"https://games example:8443\""},
    {"a host with a control character",
     "{\"server\": \"https://games\\t.example\"}",
     {},
     true,
     "",
     "",
     "no transfer can use (Bad hostname): \"https://games\\x09.example\""},
    {"an option's host with a quote",
     "{\"server\": \"https://g.example\"}",
     {"--server=https://g\"ames.example"},
     true,
     "",
     "",
     "--server is an address no transfer can use (Bad hostname): \"https://g\\x22ames.example\""},
    {"a bad option falls back to embedded",
     "{\"server\": \"https://g.example\"}",
     {"--server=games"},
     true,
     "",
     "",
     "--server is neither \"embedded\" nor an https address: \"games\""},
    {"--server-ca without a named server",
     nullptr,
     {"--server-ca=/x.pem"},
     true,
     "",
     "",
     "--server-ca is for a named server"},
};

class ServiceSettingsTest : public ::testing::TestWithParam<SettingsCase> {
protected:
    void TearDown() override { QirCommandLine::Destroy(); }
};

TEST_P(ServiceSettingsTest, ReadsFileThenOptions) {
    const SettingsCase& c = GetParam();
    std::vector<std::string> args = {"zovrun2"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    QirCommandLine::Create(0, 8)->Parse(nullptr, int(argv.size()), argv.data());

    zovtest::LogCapture log;
    QirServiceSettings settings;
    if (c.file)
        settings = QirServiceEndpoints::ParseSettings(c.file, "/bundle/definitions/services.json",
                                                      "/bundle/definitions");
    QirServiceEndpoints::ApplyOptions(QirCommandLine::Get(), settings);

    EXPECT_EQ(settings.embedded, c.embedded);
    EXPECT_EQ(settings.address, c.address);
    EXPECT_EQ(settings.trustFile, c.trustFile);
    if (c.warning) {
        EXPECT_TRUE(log.Contains(c.warning)) << "no warning saying " << c.warning;
        if (c.file && c.options.empty()) {
            EXPECT_TRUE(log.Contains("/bundle/definitions/services.json")) << "the warning names the file";
        }
    } else {
        EXPECT_FALSE(log.Contains("services.json")) << "no warning expected";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ServiceSettingsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SettingsCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

TEST(ServiceEndpointsTest, OnlyTheServersAddressesGetItsTrustFile) {
    QirServiceEndpoints::Set("https://127.0.0.1:41234/", "/home/p/Library/Server/ca.pem", true);
    EXPECT_EQ(std::string(QirServiceEndpoints::GetBaseAddress().c_str()), "https://127.0.0.1:41234");
    EXPECT_EQ(QirServiceEndpoints::GetHost(), "127.0.0.1");
    EXPECT_EQ(QirServiceEndpoints::GetPort(), 41234);
    EXPECT_TRUE(QirServiceEndpoints::IsEmbedded());
    for (const char* url : {"https://127.0.0.1:41234/api-v1/ZOV2/day?x=1", "HTTPS://127.0.0.1:41234",
                            "https://127.0.0.1:41234#top"})
        EXPECT_EQ(std::string(QirServiceEndpoints::TrustFileFor(url).c_str()),
                  "/home/p/Library/Server/ca.pem")
            << url;
    for (const char* url : {"https://127.0.0.1:41235/", "http://127.0.0.1:41234/", "https://localhost:41234/",
                            "https://127.0.0.1/", "https://127.0.0.1:41234@evil.example/", "not a url"})
        EXPECT_TRUE(QirServiceEndpoints::TrustFileFor(url).empty()) << url;

    QirServiceEndpoints::Set("https://games.example", "", false);
    EXPECT_EQ(QirServiceEndpoints::GetPort(), 443);
    EXPECT_TRUE(QirServiceEndpoints::IsServiceAddress("https://GAMES.example:443/news"));
    QirServiceEndpoints::Reset();
    EXPECT_TRUE(QirServiceEndpoints::GetBaseAddress().empty());
    EXPECT_FALSE(QirServiceEndpoints::IsServiceAddress("https://games.example/"));
}

// A GET through the platform's transfer with the trust it picks by itself.
struct Fetched : NuvHttpTransferListener {
    long status = 0;
    NuvString failure;
    bool done = false;
    void OnHttpResponse(long s, int64_t) override { status = s; }
    void OnHttpData(const char*, size_t) override {}
    void OnHttpFailed(const NuvString& reason, const NuvString&) override {
        failure = reason;
        done = true;
    }
    void OnHttpFinished() override { done = true; }
};

Fetched Fetch(const std::string& url) {
    Fetched fetched;
    NuvHttpTransfer transfer(&fetched);
    EXPECT_TRUE(transfer.Start(NuvString(url.c_str()), float(zovtest::kAnswerWaitSeconds), true)) << url;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(zovtest::kAnswerWaitSeconds);
    while (!fetched.done && std::chrono::steady_clock::now() < end) {
        NuvMainRunLoop::RunOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(fetched.done) << url;
    return fetched;
}

// The settings the game starts with under these command-line options.
QirServiceSettings LoadWithOptions(std::vector<std::string> options) {
    options.insert(options.begin(), "zovrun2");
    std::vector<char*> argv;
    for (std::string& arg : options) argv.push_back(arg.data());
    QirCommandLine::Create(0, 8)->Parse(nullptr, int(argv.size()), argv.data());
    const QirServiceSettings settings = QirServiceEndpoints::LoadSettings(QirCommandLine::Get());
    QirCommandLine::Destroy();
    return settings;
}

// A trust file that cannot be read would fail every transfer to the server:
// whether named by the bundle's file (a relative one read from the file's
// folder) or by --server-ca, it is reported at start and the game's own
// server runs instead; a readable one is taken.
TEST(ServiceEndpointsTest, ATrustFileThatIsNotReadableLeavesTheGameItsOwnServer) {
    zovtest::TempDir bundle("trust-bundle");
    const std::string definitions = bundle.path() + "/definitions";
    ASSERT_TRUE(NuvPlatformFolders::CreateFolderPath(definitions + "/ca.pem.d", 0755));
    std::ofstream(definitions + "/services.json")
        << "{\"server\": \"https://games.example:8443\", \"trust_file\": \"ca.pem\"}";
    NuvPlatformFolders::SetBundleFolder(bundle.path());
    struct Case {
        const char* label;
        const char* pem;  // written to definitions/ca.pem first; null: none
        std::vector<std::string> options;
        std::string trustFile;  // empty: the embedded server
        std::string warning;
    };
    const std::string file = definitions + "/services.json";
    const Case cases[] = {
        {"the file's trust file is missing",
         nullptr,
         {},
         "",
         file + ": \"trust_file\": \"" + definitions +
             "/ca.pem\" is not a readable file; the game's own server"},
        {"the file's trust file is there", "PEM", {}, definitions + "/ca.pem", ""},
        {"--server-ca names a folder",
         "PEM",
         {"--server-ca=" + definitions + "/ca.pem.d"},
         "",
         "--server-ca: \"" + definitions + "/ca.pem.d\" is not a readable file; the game's own server"},
        {"--server-ca names nothing",
         "PEM",
         {"--server=https://10.0.0.7:41234", "--server-ca=" + definitions + "/none.pem"},
         "",
         "--server-ca: \"" + definitions + "/none.pem\" is not a readable file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::remove((definitions + "/ca.pem").c_str());
        if (c.pem) std::ofstream(definitions + "/ca.pem") << c.pem;
        zovtest::LogCapture log;
        const QirServiceSettings settings = LoadWithOptions(c.options);
        EXPECT_EQ(settings.embedded, c.trustFile.empty());
        EXPECT_EQ(settings.trustFile, c.trustFile);
        if (c.warning.empty())
            EXPECT_FALSE(log.Contains("readable")) << "no warning expected";
        else
            EXPECT_TRUE(log.Contains(c.warning.c_str())) << "no warning saying " << c.warning;
    }
    NuvPlatformFolders::Reset();
}

// Every spelling of a configured server as the settings, reachability, the
// trust of a transfer and a transfer itself meet it. A refused address names
// what is wrong and leaves the game its own server; an accepted one is the
// host and port a transfer reaches, for all of them. The loopback server's
// certificate names 127.0.0.1 and localhost.
struct AddressCase {
    const char* label;
    std::function<std::string(const std::string& port)> written;
    const char* locale;   // the character set names are read in; null: the game's ("C")
    const char* refusal;  // part of the warning; null: taken
    std::function<std::string(const std::string& port)> address;  // the base address transfers get
    const char* host;                                             // the host reachability checks
    bool local;  // on this machine: a transfer to it is answered
};

std::string Port(const std::string& port) {
    return ":" + port;
}

const char* const kFullWidthLocalhost =
    "\xef\xbd\x8c\xef\xbd\x8f\xef\xbd\x83\xef\xbd\x81\xef\xbd\x8c\xef\xbd\x88\xef\xbd\x8f\xef\xbd\x93\xef\xbd"
    "\x94";

const AddressCase kAddresses[] = {
    {"a query", [](auto p) { return "https://127.0.0.1" + Port(p) + "?x"; }, nullptr, "has a query (\"?x\")",
     nullptr, nullptr, false},
    {"an empty query", [](auto p) { return "https://127.0.0.1" + Port(p) + "?"; }, nullptr,
     "has a query (\"?\")", nullptr, nullptr, false},
    {"a fragment", [](auto p) { return "https://127.0.0.1" + Port(p) + "#f"; }, nullptr,
     "has a fragment (\"#f\")", nullptr, nullptr, false},
    {"a path", [](auto p) { return "https://127.0.0.1" + Port(p) + "/api-v1"; }, nullptr,
     "has a path (\"/api-v1\")", nullptr, nullptr, false},
    {"all three", [](auto p) { return "https://127.0.0.1" + Port(p) + "/x?y#z"; }, nullptr,
     "has a path (\"/x\"), a query (\"?y\") and a fragment (\"#z\")", nullptr, nullptr, false},
    {"user information", [](auto p) { return "https://u:pw@127.0.0.1" + Port(p); }, nullptr,
     "has user information", nullptr, nullptr, false},
    {"an empty user", [](auto p) { return "https://@127.0.0.1" + Port(p); }, nullptr, "has user information",
     nullptr, nullptr, false},
    {"port 0", [](auto) { return std::string("https://127.0.0.1:0"); }, nullptr, "has port 0", nullptr,
     nullptr, false},
    {"a name outside ASCII in the game's locale",
     [](auto p) { return std::string("https://") + kFullWidthLocalhost + Port(p); }, nullptr,
     "has a host outside ASCII that the transfers' library cannot convert", nullptr, nullptr, false},
    {"%-escapes in the host and trailing slashes",
     [](auto p) { return "https://127.0.0.%31" + Port(p) + "//"; }, nullptr, nullptr,
     [](auto p) { return "https://127.0.0.1" + Port(p); }, "127.0.0.1", true},
    {"capitals", [](auto p) { return "HTTPS://LocalHost" + Port(p); }, nullptr, nullptr,
     [](auto p) { return "https://localhost" + Port(p); }, "localhost", true},
    {"a name outside ASCII in a UTF-8 locale",
     [](auto p) { return std::string("https://") + kFullWidthLocalhost + Port(p); }, "C.UTF-8", nullptr,
     [](auto p) { return "https://localhost" + Port(p); }, "localhost", true},
    {"an escaped name outside ASCII in a UTF-8 locale",
     [](auto) { return std::string("https://b%C3%BCcher.example"); }, "C.UTF-8", nullptr,
     [](auto) { return std::string("https://xn--bcher-kva.example"); }, "xn--bcher-kva.example", false},
    {"an IPv6 zone", [](auto) { return std::string("https://[FE80::1%25eth0]:8443/"); }, nullptr, nullptr,
     [](auto) { return std::string("https://[fe80::1%25eth0]:8443"); }, "fe80::1%eth0", false},
    {"another scheme than https", [](auto p) { return "http://127.0.0.1" + Port(p); }, nullptr,
     "is neither \"embedded\" nor an https address", nullptr, nullptr, false},
};

void PrintTo(const AddressCase& c, std::ostream* out) {
    *out << c.label;
}

class ServiceAddressTest : public ::testing::TestWithParam<AddressCase> {
protected:
    void TearDown() override {
        std::setlocale(LC_CTYPE, "C");
        QirLinuxReachability::SetHostLookup({});
        QirServiceEndpoints::Reset();
    }
};

TEST_P(ServiceAddressTest, OneReadingForSettingsReachabilityTrustAndTransfers) {
    const AddressCase& c = GetParam();
    zovtest::TempDir dir("service-address");
    vtest::TestPki pki(dir.path(), "DNS:localhost,IP:127.0.0.1");
    vtest::LoopbackHttpsServer server(pki);
    const std::string port = std::to_string(server.Port());
    const std::string written = c.written(port);
    if (c.locale) {
        ASSERT_NE(std::setlocale(LC_CTYPE, c.locale), nullptr) << c.locale;
    }

    // The same reading from the bundle's file and from the option.
    for (const bool fromFile : {true, false}) {
        const std::string source = fromFile ? "/bundle/definitions/services.json" : "--server";
        zovtest::LogCapture log;
        QirServiceSettings settings;
        if (fromFile) {
            settings =
                QirServiceEndpoints::ParseSettings("{\"server\": \"" + written + "\"}", source, "/bundle");
        } else {
            settings = LoadWithOptions({"--server=" + written});
        }
        if (c.refusal) {
            EXPECT_TRUE(settings.embedded) << source;
            EXPECT_TRUE(log.Contains(c.refusal)) << source << ": no warning saying " << c.refusal;
            EXPECT_TRUE(log.Contains(source)) << "the warning names " << source;
            EXPECT_TRUE(log.Contains("the game's own server is started instead"));
            continue;
        }
        EXPECT_FALSE(settings.embedded) << source << ": " << (log.texts.empty() ? "" : log.texts.back());
        EXPECT_EQ(settings.address, c.address(port)) << source;
    }
    if (c.refusal) return;

    std::string looked;
    QirLinuxReachability::SetHostLookup([&](const std::string& host) {
        looked = host;
        return true;
    });
    QirServiceEndpoints::Set(c.address(port), pki.caFile, false);
    EXPECT_EQ(QirServiceEndpoints::GetHost(), c.host);
    const uint32_t flags = QirLinuxReachability::CurrentMachineFlags();
    if (c.local) {
        EXPECT_EQ(flags & QirLinuxReachability::kIsLocalAddress, QirLinuxReachability::kIsLocalAddress)
            << "the server answers on " << c.host;
    } else {
        EXPECT_EQ(looked, c.host) << "the name reachability looks up";
    }

    // The written spelling and the one the transfers get are the server;
    // the same host on another port or without user information is not.
    for (const std::string& url : {written + "/news", c.address(port) + "/news?x=1#y"})
        EXPECT_EQ(std::string(QirServiceEndpoints::TrustFileFor(url).c_str()), pki.caFile) << url;
    EXPECT_FALSE(QirServiceEndpoints::IsServiceAddress(c.address(port) + "0/news"));

    if (c.local) {
        const Fetched page = Fetch(c.address(port) + "/moregames/ios");
        EXPECT_EQ(page.status, 200) << page.failure.c_str();
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(server.Requests()[0].path, "/moregames/ios");
    }
}

INSTANTIATE_TEST_SUITE_P(Addresses, ServiceAddressTest, ::testing::ValuesIn(kAddresses),
                         [](const ::testing::TestParamInfo<AddressCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

// A long refused address: every reader's warning names the fault (port 0,
// after the path) before the address, which is shown to its first 200 bytes
// with a mark, so that the log's line limit never cuts the fault off.
TEST(ServiceEndpointsTest, ALongRefusedAddressIsNamedAfterItsFault) {
    const std::string address = "https://h:0/" + std::string(688, '\xb0');
    ASSERT_EQ(address.size(), 700u);
    std::string shown = "\"https://h:0/";
    for (int i = 0; i < 188; ++i) shown += "\\xb0";
    shown += "\"[cut: 200 of 700 bytes shown]";
    zovtest::LogCapture log;
    const QirServiceSettings fromFile =
        QirServiceEndpoints::ParseSettings("{\"server\": \"" + address + "\"}", "services.json", "");
    const QirServiceSettings fromOption = LoadWithOptions({"--server=" + address});
    EXPECT_TRUE(fromFile.embedded);
    EXPECT_TRUE(fromOption.embedded);
    std::string base, problem;
    EXPECT_FALSE(QirServiceEndpoints::ReadRequestBase(address, base, problem));
    log.texts.push_back(problem);
    ASSERT_EQ(log.texts.size(), 3u);
    for (const std::string& text : log.texts) {
        const size_t fault = text.find("port 0");
        ASSERT_NE(fault, std::string::npos) << text;
        EXPECT_LT(fault, text.find("https://h:0/")) << text;
        EXPECT_NE(text.find(": " + shown), std::string::npos) << text;
    }
    EXPECT_NE(log.texts[0].find("services.json: \"server\" has a path (\"/\\xb0"), std::string::npos)
        << log.texts[0];
    EXPECT_NE(log.texts[1].find("the game's own server is started instead"), std::string::npos)
        << log.texts[1];
    EXPECT_EQ(problem, "has port 0: " + shown);
}

// An IPv6 address's zone is part of the address: the server's trust file is
// not handed to the same address on another interface.
TEST(ServiceEndpointsTest, AnotherIPv6ZoneIsAnotherAddress) {
    QirServiceEndpoints::Set("http://[fe80::1%25eth0]:80", "/ca.pem", false);
    for (const char* url :
         {"http://[fe80::1%25eth0]:80/x", "http://[fe80::1%eth0]/x", "HTTP://[FE80::1%25eth0]/"})
        EXPECT_TRUE(QirServiceEndpoints::IsServiceAddress(url)) << url;
    for (const char* url :
         {"http://[fe80::1%25zzeth0]:80/x", "http://[fe80::1%25eth1]:80/x", "http://[fe80::1]:80/x"})
        EXPECT_FALSE(QirServiceEndpoints::IsServiceAddress(url)) << url;
    QirServiceEndpoints::Set("http://[fe80::1]:80", "/ca.pem", false);
    EXPECT_FALSE(QirServiceEndpoints::IsServiceAddress("http://[fe80::1%25eth0]:80/x"));
    QirServiceEndpoints::Reset();
}

// A server on the IPv6 loopback named with a zone: reachability checks it as
// the local server it is, its own spelling gets its trust file, and a
// transfer reaches it.
TEST(ServiceEndpointsTest, AZonedLoopbackServerIsReachedAndTrusted) {
    signal(SIGPIPE, SIG_IGN);
    zovtest::TempDir dir("zoned-host");
    ZovServerOptions options;
    options.dataFolder = dir.path();
    options.bindAddress = "::1";
    ZovServer server(options);
    ASSERT_TRUE(server.Start()) << "no IPv6 loopback here";
    const std::string plain = server.GetBaseAddress();  // "https://[::1]:PORT"
    const std::string port = plain.substr(plain.rfind(':') + 1);

    const QirServiceSettings settings = LoadWithOptions(
        {"--server=https://[::1%lo]:" + port, "--server-ca=" + server.GetCertificateAuthorityFile()});
    ASSERT_FALSE(settings.embedded);
    EXPECT_EQ(settings.address, "https://[::1%25lo]:" + port);
    QirServiceEndpoints::Set(settings.address, settings.trustFile, false);
    EXPECT_EQ(QirServiceEndpoints::GetHost(), "::1%lo");

    bool looked = false;
    QirLinuxReachability::SetHostLookup([&](const std::string&) {
        looked = true;
        return true;
    });
    EXPECT_EQ(QirLinuxReachability::CurrentMachineFlags() & QirLinuxReachability::kIsLocalAddress,
              QirLinuxReachability::kIsLocalAddress)
        << "the server answers on the loopback";
    EXPECT_FALSE(looked) << "a loopback address is not looked up";
    QirLinuxReachability::SetHostLookup({});

    EXPECT_EQ(std::string(QirServiceEndpoints::TrustFileFor(settings.address + "/x").c_str()),
              settings.trustFile);
    EXPECT_TRUE(QirServiceEndpoints::TrustFileFor(plain + "/x").empty());
    const Fetched page = Fetch(settings.address + "/moregames/ios?games[]=zov2");
    EXPECT_EQ(page.status, 200) << page.failure.c_str();
    QirServiceEndpoints::Reset();
}

// A host written with %-escapes is the host the transfers reach: reachability
// checks that host, the trust file goes to every spelling of the server, and
// transfers to both spellings are answered.
TEST(ServiceEndpointsTest, AnEscapedHostNamesTheSameServerEverywhere) {
    signal(SIGPIPE, SIG_IGN);
    zovtest::TempDir dir("escaped-host");
    ZovServerOptions options;
    options.dataFolder = dir.path();
    ZovServer server(options);
    ASSERT_TRUE(server.Start());
    const std::string plain = server.GetBaseAddress();  // "https://127.0.0.1:PORT"
    const std::string port = plain.substr(plain.rfind(':') + 1);
    const std::string escaped = "https://127.0.0.%31:" + port;

    const QirServiceSettings settings =
        LoadWithOptions({"--server=" + escaped, "--server-ca=" + server.GetCertificateAuthorityFile()});
    ASSERT_FALSE(settings.embedded);
    QirServiceEndpoints::Set(settings.address, settings.trustFile, false);

    EXPECT_EQ(QirServiceEndpoints::GetHost(), "127.0.0.1");
    EXPECT_EQ(QirServiceEndpoints::GetPort(), std::stoi(port));
    for (const std::string& url : {plain + "/moregames/ios", escaped + "/moregames/ios",
                                   "https://127.0.0.%31:" + port + "/x", "HTTPS://127.0.0.1:" + port})
        EXPECT_EQ(std::string(QirServiceEndpoints::TrustFileFor(url).c_str()), settings.trustFile) << url;
    EXPECT_TRUE(QirServiceEndpoints::TrustFileFor("https://127.0.0.%32:" + port + "/").empty());

    QirEventsManager hub(nullptr);
    QirCreateReachabilityObserver(&hub);
    EXPECT_TRUE(QirIsNetworkReachable()) << "the server answers on the host the address names";
    QirReleaseReachabilityObserver();

    for (const std::string& base : {plain, escaped}) {
        const Fetched page = Fetch(base + "/moregames/ios?games[]=zov2");
        EXPECT_EQ(page.status, 200) << base << ": " << page.failure.c_str();
    }
    QirServiceEndpoints::Reset();
}

}  // namespace
