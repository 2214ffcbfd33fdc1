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

// The parts of an http(s) address; false when text is none.
struct Origin {
    std::string scheme;
    std::string host;
    int port = 0;
};

bool ParseOrigin(const std::string& text, Origin& origin) {
    const size_t colon = text.find("://");
    if (colon == std::string::npos) return false;
    origin.scheme = text.substr(0, colon);
    for (char& c : origin.scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (origin.scheme != "http" && origin.scheme != "https") return false;
    const size_t start = colon + 3;
    const size_t end = text.find_first_of("/?#", start);
    const std::string authority =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (authority.empty() || authority.find('@') != std::string::npos) return false;
    std::string port;
    if (authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        origin.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            port = authority.substr(close + 2);
        }
    } else {
        const size_t portColon = authority.rfind(':');
        origin.host = authority.substr(0, portColon);
        if (portColon != std::string::npos) port = authority.substr(portColon + 1);
    }
    if (origin.host.empty()) return false;
    for (char& c : origin.host) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (port.empty()) {
        origin.port = origin.scheme == "https" ? 443 : 80;
        return true;
    }
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
    origin.port = std::stoi(port);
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

// An http(s) address the transfers can use: ours to read (ParseOrigin) and
// libcurl's (its URL parser refuses what no transfer could reach, such as a
// host with a space, a quote or a control character). False with the fault.
bool IsUsableAddress(const std::string& text, std::string& fault) {
    Origin origin;
    if (!ParseOrigin(text, origin)) {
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
