#pragma once
// Where the game's server is: the one place the managers read the server's
// base address and the certificate file to trust for it. Every outside
// service the game calls (the online client, the community backend, the news
// feed, more games and cross-promotion, friends' pictures, the social
// stand-in's accounts) is reached on this server.
//
// The settings come from the bundle's "definitions/services.json", which the
// options --server=URL|embedded and --server-ca=FILE override:
//
//     {"server": "embedded"}                                  (the default)
//     {"server": "https://host:port", "trust_file": "ca.pem"}
//
// With "embedded" the shell starts the server in-process on a free loopback
// port and then sets the address it listens on:
//
//     QirServiceSettings settings = QirServiceEndpoints::LoadSettings(commandLine);
//     if (settings.embedded) {
//         ... start the server;
//         QirServiceEndpoints::Set(server.GetBaseAddress(), server.GetCertificateAuthorityFile(), true);
//     } else {
//         QirServiceEndpoints::Set(settings.address, settings.trustFile, false);
//     }
//     NuvString base = QirServiceEndpoints::GetBaseAddress();  // "https://127.0.0.1:41234"
//
// One reader of addresses (NuvServiceAddress) serves the settings,
// reachability and the trust of every transfer: it reads an address as the
// transfers' library (libcurl) does, so each of them meets the host a
// transfer reaches.

#include <string>

#include "NuvString.h"

class QirCommandLine;

struct QirServiceSettings {
    bool embedded = true;
    // Remote only: "https://host[:port]" as the transfers' library reads the
    // configured address (the host lower-case and ASCII, %-escapes decoded; an
    // IPv6 host as "[fe80::1%25eth0]").
    std::string address;
    std::string trustFile;  // remote only: a PEM file of the authorities to trust; empty: the system's
    // Where trustFile was named ("--server-ca", or the file's "trust_file"), for messages.
    std::string trustSource;
};

class QirServiceEndpoints {
public:
    static constexpr const char* kConfigPath = "definitions/services.json";

    // The settings of one configuration text. A damaged text (not JSON, not an
    // object, a member of the wrong type, an address that is not https, or
    // one with a NUL, user information, a path, a query, a fragment, port 0 or
    // a host the transfers cannot convert to ASCII) is reported as a warning
    // naming source, the fault and then the address, and gives the embedded
    // default. A relative trust file is taken from baseFolder (the file's
    // own folder, as LoadSettings passes it).
    static QirServiceSettings ParseSettings(const std::string& text, const std::string& source,
                                            const std::string& baseFolder);
    // The bundle's configuration (a missing file is the default, silently),
    // then the command line's --server and --server-ca over it. A named
    // server whose trust file is not a readable file is reported, and gives
    // the embedded default.
    static QirServiceSettings LoadSettings(const QirCommandLine* commandLine);
    static void ApplyOptions(const QirCommandLine* commandLine, QirServiceSettings& settings);

    // The server the game uses from now on (a trailing '/' is dropped).
    static void Set(const std::string& baseAddress, const std::string& trustFile, bool embedded);
    static void Reset();

    // An address that requests' paths follow, as a server hands one out
    // ("https://host:port/zov2"): read as a configured one, but it may hold a
    // path. True with it as the transfers are to be given it (the rewritten
    // origin and the path without a trailing '/'); false with the problem,
    // its fault first ("has a query (\"?x\"): \"https://host?x\"", the address
    // cut as NuvServiceAddress::Quote cuts it). text is read whole: a NUL in
    // it is a fault.
    static bool ReadRequestBase(const std::string& text, std::string& address, std::string& problem);

    // Empty until Set.
    static NuvString GetBaseAddress();
    static NuvString GetTrustFile();
    static bool IsEmbedded();
    // The base address's host as a name lookup takes it ("127.0.0.1",
    // "fe80::1%eth0" with an IPv6 zone) and port (443 for https without one).
    static std::string GetHost();
    static int GetPort();

    // Whether url lies on the server (same scheme, host, IPv6 zone and port,
    // as a transfer reads them; never with user information).
    static bool IsServiceAddress(const std::string& url);
    // The trust file for a transfer to url: the server's for its addresses,
    // else empty (the system's authorities).
    static NuvString TrustFileFor(const std::string& url);
};
