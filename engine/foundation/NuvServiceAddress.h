#pragma once
// An http(s) address of a service as the transfers' library (libcurl) reads
// it: the one reader of the game's server address (its settings, its
// reachability, the trust of every transfer, the address a handshake hands
// out) and of the address the server hands out (zovrun2-server --public), so
// that no two of them can see another host than a transfer reaches.
//
//     NuvServiceAddress address;
//     if (!address.Read(text, NuvServiceAddress::kRequestBase)) {
//         // "has port 0: \"https://h:0/zov2\""
//         warning = address.GetFault() + ": " + NuvServiceAddress::Quote(text);
//     } else {
//         base = address.Write();  // "https://h:8443/zov2"
//     }

#include <cstddef>
#include <string>

class NuvServiceAddress {
public:
    // What an address is read for.
    enum Reading {
        kAny,          // an address a transfer is given: only its origin counts
        kServer,       // the server's: https only, nothing after the port but slashes
        kRequestBase,  // one that requests' paths follow: may hold a path, no query or fragment
    };

    // The bytes of an address a message shows; the rest is cut with a mark.
    static constexpr size_t kShownBytes = 200;

    // Reads text as libcurl does. False with the fault (GetFault) when text
    // holds a NUL byte, is not an http(s) address (for a server's, not an
    // https one: the online client's requests take no other), or has user information,
    // no host, a host outside ASCII that libcurl cannot convert here (no IDN
    // support, or a locale whose character set does not hold it: the game's
    // is "C"), or port 0; a server's address may hold nothing after its port
    // but slashes, and a request base nothing after its path: no query or
    // fragment, which every request would otherwise carry in front of its own
    // path.
    bool Read(const std::string& text, Reading reading);

    // Why the last Read failed: a phrase that follows the address's name
    // ("has a query (\"?x\") and port 0", "is not an http(s) address").
    const std::string& GetFault() const { return m_fault; }

    // The address as the transfers are to be given it: "https://host[:port]"
    // (the port only when written), an IPv6 host in brackets with its zone
    // ("http://[fe80::1%25eth0]:80"), then a request base's path.
    std::string Write() const;

    const std::string& GetScheme() const { return m_scheme; }  // "http" or "https"
    // Lower-case ASCII with its %-escapes decoded; a name outside ASCII as
    // libcurl converts it (from the locale's character set to its ASCII
    // form); an IPv6 address without its brackets and zone.
    const std::string& GetHost() const { return m_host; }
    const std::string& GetZone() const { return m_zone; }  // an IPv6 zone ("eth0"), as written; or empty
    bool IsIPv6() const { return m_ipv6; }
    int GetPort() const { return m_port; }  // the scheme's when none is written
    // A request base's path ("/zov2") without a trailing '/'; else empty.
    const std::string& GetPath() const { return m_path; }

    // The same scheme, host, zone and port.
    bool IsSameOrigin(const NuvServiceAddress& other) const;

    // text as a message shows it: in double quotes, bytes outside printable
    // ASCII and the double quote as \xNN; of a longer text only the first
    // shown bytes, followed by a mark ("[cut: 200 of 605 bytes shown]"), so
    // that what follows it in a log line is not cut off.
    static std::string Quote(const std::string& text, size_t shown = kShownBytes);

private:
    std::string m_scheme;
    std::string m_host;
    std::string m_zone;
    bool m_ipv6 = false;
    int m_port = 0;
    bool m_portWritten = false;
    std::string m_path;
    std::string m_fault;
};
