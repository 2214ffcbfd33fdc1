/*
 * Decides which server the game talks to and shares that choice between threads. LoadSettings
 * starts from the embedded default, lays the bundle's file and then the command line over it, and
 * checks the trust file last. An unusable server address or trust file is logged and leads back to
 * the embedded default. The settings take effect when the caller hands them to Set, which stores
 * them under a lock and points reachability at the same host. TrustFileFor then compares a URL
 * with the stored address to choose its trust file.
 */
#include "QirServiceEndpoints.h"

#include <sys/stat.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "NuvDataTree.h"
#include "NuvJSONCheck.h"
#include "NuvJSONFlexParser.h"
#include "NuvLog.h"
#include "QirLinuxReachability.h"
#include "NuvPlatformFolders.h"
#include "NuvServiceAddress.h"
#include "NuvStreamMemory.h"
#include "QirCommandLine.h"

namespace {

struct Endpoints {
    std::mutex lock;  // transfers start on the online client's worker too
    std::string baseAddress;
    std::string trustFile;
    bool embedded = false;
};

// Built on the first call, once even if several threads arrive together, so it does not depend on
// the order in which other globals are set up.
Endpoints& Shared() {
    static Endpoints endpoints;
    return endpoints;
}

// A configured server's address as the transfers are to be given it; false
// with the fault.
bool ReadServerAddress(const std::string& text, std::string& address, std::string& fault) {
    NuvServiceAddress reader;
    if (!reader.Read(text, NuvServiceAddress::kServer)) {
        fault = reader.GetFault();
        return false;
    }
    address = reader.Write();
    return true;
}

// The message announces the embedded server, so a caller has to fall back to the default settings
// after it.
void Warn(const std::string& source, const std::string& fault) {
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "%s: %s; the game's own server is started instead",
           source.c_str(), fault.c_str());
}

bool IsReadableFile(const std::string& path) {
    struct stat st;
    // The file type is checked first because opening a directory as a stream can succeed on Linux.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return std::ifstream(path, std::ios::binary).good();
}

std::string StripSlash(std::string address) {
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

std::string Resolve(const std::string& path, const std::string& baseFolder) {
    // An empty path must stay empty, since that means the system's authorities; joined to the
    // folder it would name the folder itself and fail the readable-file check.
    if (path.empty() || path[0] == '/' || baseFolder.empty()) return path;
    return baseFolder + "/" + path;
}

// A text member: true with its text, or absent (true, empty); false with the
// fault when the member is there but not a text.
bool ReadText(const NuvDataTree& root, const char* name, std::string& out, std::string& fault) {
    const NuvDataTree& member = root.FindChild(NuvString(name));
    // An absent member leaves out untouched, so callers pass in a string that already holds the
    // default.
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
    // Checked before the tree is built because the check can tell the line and column of the fault
    // for the warning.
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
    // The second member is not read once the first has failed, so fault describes the first bad
    // member.
    if (!ReadText(tree, "server", server, fault) || !ReadText(tree, "trust_file", trustFile, fault)) {
        Warn(source, fault);
        return embedded;
    }
    // A missing "server" member leaves the text empty and so counts as "embedded".
    if (server.empty() || server == "embedded") {
        if (!trustFile.empty())
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "%s: \"trust_file\" is for a named server; left unused",
                   source.c_str());
        return embedded;
    }
    std::string address, addressFault;
    if (!ReadServerAddress(server, address, addressFault)) {
        Warn(source, "\"server\" " + addressFault + ": " + NuvServiceAddress::Quote(server));
        return embedded;
    }
    QirServiceSettings settings;
    settings.embedded = false;
    settings.address = address;
    settings.trustFile = Resolve(trustFile, baseFolder);
    settings.trustSource = source + ": \"trust_file\"";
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
            // The configured trust file belonged to the configured server and must not carry over
            // to this one. Unless --server-ca names another, the system's authorities apply.
            settings.trustFile.clear();
        } else {
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN,
                   "--server %s: %s; the game's own server is started instead", fault.c_str(),
                   NuvServiceAddress::Quote(value).c_str());
            settings = QirServiceSettings();
        }
    }
    if (ca) {
        if (!caText || !caText[0])
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "--server-ca needs a file; left unused");
        else if (settings.embedded)
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN,
                   "--server-ca is for a named server (--server=URL); left unused");
        else {
            // Taken as typed, so a relative path starts from the working directory and not from
            // the configuration's folder.
            settings.trustFile = caText;
            settings.trustSource = "--server-ca";
        }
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
            // With the bundle in "/opt/game" the last argument is "/opt/game/definitions", so a
            // trust file "ca.pem" becomes "/opt/game/definitions/ca.pem".
            settings = ParseSettings(text.str(), path, path.substr(0, path.rfind('/')));
        }
    }
    ApplyOptions(commandLine, settings);
    // A trust file that cannot be read would fail every transfer to the
    // server: said now, and the game's own server runs instead.
    if (!settings.embedded && !settings.trustFile.empty() && !IsReadableFile(settings.trustFile)) {
        // Runs after the options, so it covers a trust file from either place, and trustSource
        // tells the reader which one to correct.
        Warn(settings.trustSource, NuvServiceAddress::Quote(settings.trustFile) + " is not a readable file");
        settings = QirServiceSettings();
    }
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
    // Goes through Set so that reachability is retargeted together with the cleared values.
    Set(std::string(), std::string(), false);
}

NuvString QirServiceEndpoints::GetBaseAddress() {
    Endpoints& shared = Shared();
    std::lock_guard<std::mutex> hold(shared.lock);
    // The result is built before the guard releases the lock, so a Set on another thread cannot
    // change the text halfway.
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
    NuvServiceAddress reader;
    if (reader.Read(text, NuvServiceAddress::kRequestBase)) {
        // On success problem is left alone, and on failure address is, so the caller must look at
        // the result before using either.
        address = reader.Write();
        return true;
    }
    problem = reader.GetFault() + ": " + NuvServiceAddress::Quote(text);
    return false;
}

std::string QirServiceEndpoints::GetHost() {
    NuvServiceAddress server;
    if (!server.Read(GetBaseAddress().c_str(), NuvServiceAddress::kAny)) return std::string();
    return server.GetZone().empty() ? server.GetHost() : server.GetHost() + "%" + server.GetZone();
}

int QirServiceEndpoints::GetPort() {
    NuvServiceAddress server;
    // Gives 0 when the stored address cannot be read, just as GetHost gives an empty text.
    return server.Read(GetBaseAddress().c_str(), NuvServiceAddress::kAny) ? server.GetPort() : 0;
}

bool QirServiceEndpoints::IsServiceAddress(const std::string& url) {
    NuvServiceAddress server, target;
    return server.Read(GetBaseAddress().c_str(), NuvServiceAddress::kAny) &&
           target.Read(url, NuvServiceAddress::kAny) && server.IsSameOrigin(target);
}

NuvString QirServiceEndpoints::TrustFileFor(const std::string& url) {
    // Other hosts get the empty text so that their certificates are checked against the system's
    // authorities and not against the game server's file.
    return IsServiceAddress(url) ? GetTrustFile() : NuvString();
}
