#include "QirServiceEndpoints.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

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

// An http(s) address as the transfers' library reads it. Every reader of the
// server's address (the settings, reachability, the trust of a transfer)
// goes through ReadAddress, so none can see another host than a transfer
// reaches.
struct Origin {
    std::string scheme;  // "http" or "https"
    // Lower-case ASCII, with its %-escapes decoded; a name outside ASCII as
    // libcurl converts it (from the locale's character set to its ASCII
    // form); an IPv6 address without its brackets and zone.
    std::string host;
    std::string zone;  // an IPv6 address's zone ("eth0"), as written; empty without
    bool ipv6 = false;
    int port = 0;  // the scheme's when none is written
    bool portWritten = false;
    std::string path;  // a request base's path ("/zov2"), as libcurl sends it; else empty
};

// What an address is read for.
enum class Reading {
    kAny,          // an address a transfer is given: only its origin counts
    kServer,       // the server's: nothing after the port but slashes
    kRequestBase,  // one that requests' paths follow: may hold a path, no query or fragment
};

std::string TakeCurlText(char* text) {
    std::string out = text ? text : "";
    curl_free(text);
    return out;
}

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "a", "a and b", "a, b and c".
std::string JoinFaults(const std::vector<std::string>& faults) {
    std::string out;
    for (size_t i = 0; i < faults.size(); ++i) {
        if (i > 0) out += i + 1 == faults.size() ? " and " : ", ";
        out += faults[i];
    }
    return out;
}

// Reads text as libcurl does. False with the fault (a phrase that follows the
// address: "is ...", "has ..."), when text is not an http(s) address or has
// user information or port 0; a server's address may hold nothing after its
// port but slashes, and a request base nothing after its path: no query or
// fragment, which every request would otherwise carry in front of its own
// path.
bool ReadAddress(const std::string& text, Reading reading, Origin& origin, std::string& fault) {
    origin = Origin();
    CURLU* url = curl_url();
    if (!url) {
        fault = "is an address no transfer can use (out of memory)";
        return false;
    }
    const CURLUcode code = curl_url_set(url, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
    char* scheme = nullptr;
    if (code == CURLUE_OK) curl_url_get(url, CURLUPART_SCHEME, &scheme, 0);
    origin.scheme = Lower(TakeCurlText(scheme));
    if (code == CURLUE_BAD_SCHEME ||
        (code == CURLUE_OK && origin.scheme != "http" && origin.scheme != "https")) {
        curl_url_cleanup(url);
        fault = reading == Reading::kRequestBase ? "is not an http(s) address"
                                                 : "is neither \"embedded\" nor an http(s) address";
        return false;
    }
    if (code != CURLUE_OK) {
        curl_url_cleanup(url);
        fault = std::string("is an address no transfer can use (") + curl_url_strerror(code) + ")";
        return false;
    }
    std::vector<std::string> faults;
    char *user = nullptr, *password = nullptr, *host = nullptr, *zone = nullptr, *port = nullptr,
         *path = nullptr;
    // "https://host:port@elsewhere" names elsewhere: never taken for the server.
    if (curl_url_get(url, CURLUPART_USER, &user, 0) != CURLUE_NO_USER ||
        curl_url_get(url, CURLUPART_PASSWORD, &password, 0) != CURLUE_NO_PASSWORD)
        faults.push_back("user information");
    curl_free(user);
    curl_free(password);
    if (reading != Reading::kAny) {
        curl_url_get(url, CURLUPART_PATH, &path, 0);
        std::string pathText = TakeCurlText(path);
        if (reading == Reading::kRequestBase) {
            // Requests' paths begin with their own '/'.
            while (!pathText.empty() && pathText.back() == '/') pathText.pop_back();
            origin.path = pathText;
        } else if (pathText.find_first_not_of('/') != std::string::npos) {
            faults.push_back("a path (\"" + Printable(pathText) + "\")");
        }
        // Empty ones too ("https://host?"): the base address is followed by a path.
        const size_t hash = text.find('#');
        const size_t question = text.find('?');
        if (question < hash)
            faults.push_back("a query (\"" + Printable(text.substr(question, hash - question)) + "\")");
        if (hash != std::string::npos)
            faults.push_back("a fragment (\"" + Printable(text.substr(hash)) + "\")");
    }
    // A name outside ASCII is converted as the transfers convert it; where
    // libcurl cannot (no IDN support, or a locale whose character set does
    // not hold it: the game's is "C"), no transfer reaches it either.
    const CURLUcode hostCode = curl_url_get(url, CURLUPART_HOST, &host, CURLU_PUNYCODE);
    origin.host = TakeCurlText(host);
    if (hostCode != CURLUE_OK)
        faults.push_back(
            "a host outside ASCII that the transfers' library cannot convert to an ASCII name here");
    else if (origin.host.empty())
        faults.push_back("no host");
    if (curl_url_get(url, CURLUPART_ZONEID, &zone, 0) == CURLUE_OK) origin.zone = TakeCurlText(zone);
    const CURLUcode portCode = curl_url_get(url, CURLUPART_PORT, &port, 0);
    origin.portWritten = portCode == CURLUE_OK;
    if (portCode == CURLUE_NO_PORT) curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
    const std::string portText = TakeCurlText(port);
    curl_url_cleanup(url);
    if (origin.host.size() >= 2 && origin.host.front() == '[' && origin.host.back() == ']') {
        origin.host = origin.host.substr(1, origin.host.size() - 2);
        origin.ipv6 = true;
    }
    origin.host = Lower(origin.host);
    // libcurl has read the port as a number below 65536.
    origin.port = portText.empty() || portText.size() > 5 ||
                          portText.find_first_not_of("0123456789") != std::string::npos
                      ? 0
                      : std::stoi(portText);
    if (origin.port == 0) faults.push_back("port 0");
    if (faults.empty()) return true;
    fault = "has " + JoinFaults(faults);
    return false;
}

// The address a transfer is given for origin: "https://host[:port]", an
// IPv6 host in brackets with its zone ("http://[fe80::1%25eth0]:80").
std::string WriteAddress(const Origin& origin) {
    std::string out = origin.scheme + "://";
    if (origin.ipv6)
        out += "[" + origin.host + (origin.zone.empty() ? "" : "%25" + origin.zone) + "]";
    else
        out += origin.host;
    if (origin.portWritten) out += ":" + std::to_string(origin.port);
    return out + origin.path;
}

bool ParseOrigin(const std::string& text, Origin& origin) {
    std::string fault;
    return ReadAddress(text, Reading::kAny, origin, fault);
}

// A configured server's address as the transfers are to be given it; false
// with the fault.
bool ReadServerAddress(const std::string& text, std::string& address, std::string& fault) {
    Origin origin;
    if (!ReadAddress(text, Reading::kServer, origin, fault)) return false;
    address = WriteAddress(origin);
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
    std::string address, addressFault;
    if (!ReadServerAddress(server, address, addressFault)) {
        Warn(source, "\"server\" " + addressFault + ": \"" + Printable(server) + "\"");
        return embedded;
    }
    QirServiceSettings settings;
    settings.embedded = false;
    settings.address = address;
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
        std::string address, fault;
        if (value == "embedded") {
            settings = QirServiceSettings();
        } else if (ReadServerAddress(value, address, fault)) {
            settings.embedded = false;
            settings.address = address;
            settings.trustFile.clear();
        } else {
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN,
                   "--server: \"%s\" %s; the game's own server is started instead", Printable(value).c_str(),
                   fault.c_str());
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

bool QirServiceEndpoints::ReadRequestBase(const std::string& text, std::string& address,
                                          std::string& problem) {
    Origin origin;
    std::string fault;
    if (ReadAddress(text, Reading::kRequestBase, origin, fault)) {
        address = WriteAddress(origin);
        return true;
    }
    problem = "\"" + Printable(text) + "\" " + fault;
    return false;
}

std::string QirServiceEndpoints::GetHost() {
    Origin origin;
    if (!ParseOrigin(GetBaseAddress().c_str(), origin)) return std::string();
    return origin.zone.empty() ? origin.host : origin.host + "%" + origin.zone;
}

int QirServiceEndpoints::GetPort() {
    Origin origin;
    return ParseOrigin(GetBaseAddress().c_str(), origin) ? origin.port : 0;
}

bool QirServiceEndpoints::IsServiceAddress(const std::string& url) {
    Origin server, target;
    return ParseOrigin(GetBaseAddress().c_str(), server) && ParseOrigin(url, target) &&
           server.scheme == target.scheme && server.host == target.host && server.zone == target.zone &&
           server.port == target.port;
}

NuvString QirServiceEndpoints::TrustFileFor(const std::string& url) {
    return IsServiceAddress(url) ? GetTrustFile() : NuvString();
}
