#include "QirServiceEndpoints.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include "NuvDataTree.h"
#include "NuvJSONCheck.h"
#include "NuvJSONFlexParser.h"
#include "NuvLog.h"
#include "QirLinuxReachability.h"
#include "NuvPlatformFolders.h"
#include "NuvStreamMemory.h"
#include "QirCommandLine.h"

namespace {

struct Endpoints {
    std::mutex lock;  // transfers start on the online client's worker too
    std::string baseAddress;
    std::string trustFile;
    bool embedded = false;
};

Endpoints& Shared() {
    static Endpoints endpoints;
    return endpoints;
}

// The parts of an http(s) address as the transfers' library reads it (the
// host with its %-escapes decoded and lower-cased, an IPv6 host without its
// brackets, the scheme's port when none is written); false when text is none
// or carries user information.
struct Origin {
    std::string scheme;
    std::string host;
    int port = 0;
};

std::string TakeCurlText(char* text) {
    std::string out = text ? text : "";
    curl_free(text);
    return out;
}

bool ParseOrigin(const std::string& text, Origin& origin) {
    CURLU* url = curl_url();
    if (!url) return false;
    char *scheme = nullptr, *host = nullptr, *port = nullptr, *user = nullptr;
    bool parsed = curl_url_set(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK &&
                  curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                  curl_url_get(url, CURLUPART_HOST, &host, CURLU_URLDECODE) == CURLUE_OK &&
                  curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK;
    // "https://host:port@elsewhere" names elsewhere: not taken for the server.
    if (curl_url_get(url, CURLUPART_USER, &user, 0) != CURLUE_NO_USER) parsed = false;
    curl_url_cleanup(url);
    origin.scheme = TakeCurlText(scheme);
    origin.host = TakeCurlText(host);
    const std::string portText = TakeCurlText(port);
    curl_free(user);
    if (!parsed) return false;
    for (char& c : origin.scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (origin.scheme != "http" && origin.scheme != "https") return false;
    if (origin.host.size() >= 2 && origin.host.front() == '[' && origin.host.back() == ']')
        origin.host = origin.host.substr(1, origin.host.size() - 2);
    for (char& c : origin.host) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (origin.host.empty() || portText.empty() || portText.size() > 5 ||
        portText.find_first_not_of("0123456789") != std::string::npos)
        return false;
    origin.port = std::stoi(portText);
    return origin.port > 0 && origin.port < 65536;
}

// The address as a log line may show it: bytes outside printable ASCII and
// the double quote as \xNN.
std::string Printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '"') {
            out += char(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02x", c);
            out += escaped;
        }
    }
    return out;
}

// An http(s) address the transfers can use: one their library reads (it
// refuses what no transfer could reach, such as a host with a space, a quote
// or a control character) as an http(s) origin. False with the fault.
bool IsUsableAddress(const std::string& text, std::string& fault) {
    const size_t colon = text.find("://");
    std::string scheme = text.substr(0, colon);
    for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (colon == std::string::npos || (scheme != "http" && scheme != "https")) {
        fault = "neither \"embedded\" nor an http(s) address";
        return false;
    }
    CURLU* url = curl_url();
    const CURLUcode code = url ? curl_url_set(url, CURLUPART_URL, text.c_str(), 0) : CURLUE_OUT_OF_MEMORY;
    curl_url_cleanup(url);
    if (code != CURLUE_OK) {
        fault = std::string("an address no transfer can use (") + curl_url_strerror(code) + ")";
        return false;
    }
    Origin origin;
    if (!ParseOrigin(text, origin)) {
        fault = "neither \"embedded\" nor an http(s) address";
        return false;
    }
    return true;
}

void Warn(const std::string& source, const std::string& fault) {
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "%s: %s; the game's own server is started instead",
           source.c_str(), fault.c_str());
}

std::string StripSlash(std::string address) {
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

std::string Resolve(const std::string& path, const std::string& baseFolder) {
    if (path.empty() || path[0] == '/' || baseFolder.empty()) return path;
    return baseFolder + "/" + path;
}

// A text member: true with its text, or absent (true, empty); false with the
// fault when the member is there but not a text.
bool ReadText(const NuvDataTree& root, const char* name, std::string& out, std::string& fault) {
    const NuvDataTree& member = root.FindChild(NuvString(name));
    if (!member.IsValid()) return true;
    if (member.GetKind() != NuvDataTree::KIND_VALUE) {
        fault = std::string("\"") + name + "\" must be a text";
        return false;
    }
    out = std::string(member.GetValueView());
    return true;
}

}  // namespace

QirServiceSettings QirServiceEndpoints::ParseSettings(const std::string& text, const std::string& source,
                                                      const std::string& baseFolder) {
    const QirServiceSettings embedded;
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        Warn(source, "the file is empty");
        return embedded;
    }
    const NuvJSONCheck check(text.data(), text.size());
    if (!check.IsIntact()) {
        std::ostringstream fault;
        fault << "not valid JSON at line " << check.GetLine() << ", column " << check.GetColumn();
        Warn(source, fault.str());
        return embedded;
    }
    NuvDataTreeListener tree;
    NuvStreamMemory stream(const_cast<char*>(text.data()), text.size(), text.size(), -1);
    tree.Parse(&NuvJSONFlexParser::Parse, &stream);
    if (tree.GetKind() != NuvDataTree::KIND_OBJECT) {
        Warn(source, "the file must hold one object");
        return embedded;
    }
    std::string server, trustFile, fault;
    if (!ReadText(tree, "server", server, fault) || !ReadText(tree, "trust_file", trustFile, fault)) {
        Warn(source, fault);
        return embedded;
    }
    if (server.empty() || server == "embedded") {
        if (!trustFile.empty())
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "%s: \"trust_file\" is for a named server; left unused",
                   source.c_str());
        return embedded;
    }
    std::string addressFault;
    if (!IsUsableAddress(server, addressFault)) {
        Warn(source, "\"server\" is " + addressFault + ": \"" + Printable(server) + "\"");
        return embedded;
    }
    QirServiceSettings settings;
    settings.embedded = false;
    settings.address = StripSlash(server);
    settings.trustFile = Resolve(trustFile, baseFolder);
    return settings;
}

void QirServiceEndpoints::ApplyOptions(const QirCommandLine* commandLine, QirServiceSettings& settings) {
    if (!commandLine) return;
    const NuvNamedValue* server = commandLine->GetOption("server");
    const NuvNamedValue* ca = commandLine->GetOption("server-ca");
    const char* serverText = server ? server->GetText() : nullptr;
    const char* caText = ca ? ca->GetText() : nullptr;
    if (server) {
        const std::string value = serverText ? serverText : "";
        std::string fault;
        if (value == "embedded") {
            settings = QirServiceSettings();
        } else if (IsUsableAddress(value, fault)) {
            settings.embedded = false;
            settings.address = StripSlash(value);
            settings.trustFile.clear();
        } else {
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN,
                   "--server: \"%s\" is %s; the game's own server is started instead",
                   Printable(value).c_str(), fault.c_str());
            settings = QirServiceSettings();
        }
    }
    if (ca) {
        if (!caText || !caText[0])
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "--server-ca needs a file; left unused");
        else if (settings.embedded)
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN,
                   "--server-ca is for a named server (--server=URL); left unused");
        else
            settings.trustFile = caText;
    }
}

QirServiceSettings QirServiceEndpoints::LoadSettings(const QirCommandLine* commandLine) {
    QirServiceSettings settings;
    const std::string bundle = NuvPlatformFolders::GetBundleFolder();
    if (!bundle.empty()) {
        const std::string path = bundle + "/" + kConfigPath;
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream text;
            text << in.rdbuf();
            settings = ParseSettings(text.str(), path, bundle);
        }
    }
    ApplyOptions(commandLine, settings);
    return settings;
}

void QirServiceEndpoints::Set(const std::string& baseAddress, const std::string& trustFile, bool embedded) {
    {
        Endpoints& shared = Shared();
        std::lock_guard<std::mutex> hold(shared.lock);
        shared.baseAddress = StripSlash(baseAddress);
        shared.trustFile = trustFile;
        shared.embedded = embedded;
    }
    // Reachability is the server's from now on (an embedded server that did
    // not start never answers).
    const std::string host = GetHost();
    QirLinuxReachability::SetServiceTarget(embedded && host.empty() ? "127.0.0.1" : host, GetPort(),
                                           embedded);
}

void QirServiceEndpoints::Reset() {
    Set(std::string(), std::string(), false);
}

NuvString QirServiceEndpoints::GetBaseAddress() {
    Endpoints& shared = Shared();
    std::lock_guard<std::mutex> hold(shared.lock);
    return NuvString(shared.baseAddress.c_str());
}

NuvString QirServiceEndpoints::GetTrustFile() {
    Endpoints& shared = Shared();
    std::lock_guard<std::mutex> hold(shared.lock);
    return NuvString(shared.trustFile.c_str());
}

bool QirServiceEndpoints::IsEmbedded() {
    Endpoints& shared = Shared();
    std::lock_guard<std::mutex> hold(shared.lock);
    return shared.embedded;
}

std::string QirServiceEndpoints::GetHost() {
    Origin origin;
    return ParseOrigin(GetBaseAddress().c_str(), origin) ? origin.host : std::string();
}

int QirServiceEndpoints::GetPort() {
    Origin origin;
    return ParseOrigin(GetBaseAddress().c_str(), origin) ? origin.port : 0;
}

bool QirServiceEndpoints::IsServiceAddress(const std::string& url) {
    Origin server, target;
    return ParseOrigin(GetBaseAddress().c_str(), server) && ParseOrigin(url, target) &&
           server.scheme == target.scheme && server.host == target.host && server.port == target.port;
}

NuvString QirServiceEndpoints::TrustFileFor(const std::string& url) {
    return IsServiceAddress(url) ? GetTrustFile() : NuvString();
}
