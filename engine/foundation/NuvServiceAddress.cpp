#include "NuvServiceAddress.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <vector>

namespace {

// A part of the address quoted inside a fault: short, so that the address
// after the fault still fits a log line.
constexpr size_t kExcerptBytes = 40;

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

}  // namespace

std::string NuvServiceAddress::Quote(const std::string& text, size_t shown) {
    std::string out = "\"";
    const size_t count = text.size() < shown ? text.size() : shown;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f && c != '"') {
            out += char(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02x", c);
            out += escaped;
        }
    }
    out += "\"";
    if (count < text.size())
        out += "[cut: " + std::to_string(count) + " of " + std::to_string(text.size()) + " bytes shown]";
    return out;
}

bool NuvServiceAddress::Read(const std::string& text, Reading reading) {
    *this = NuvServiceAddress();
    // libcurl reads up to the first NUL: the rest would be dropped unseen.
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        m_fault = "has a NUL byte (at byte " + std::to_string(nul) + ")";
        return false;
    }
    CURLU* url = curl_url();
    if (!url) {
        m_fault = "is an address no transfer can use (out of memory)";
        return false;
    }
    const CURLUcode code = curl_url_set(url, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
    char* scheme = nullptr;
    if (code == CURLUE_OK) curl_url_get(url, CURLUPART_SCHEME, &scheme, 0);
    m_scheme = Lower(TakeCurlText(scheme));
    // The server's requests go by https alone: its address takes no other scheme.
    const bool httpTaken = reading != kServer;
    if (code == CURLUE_BAD_SCHEME ||
        (code == CURLUE_OK && m_scheme != "https" && !(httpTaken && m_scheme == "http"))) {
        curl_url_cleanup(url);
        m_fault = reading == kRequestBase ? "is not an http(s) address"
                  : reading == kServer    ? "is neither \"embedded\" nor an https address"
                                          : "is neither \"embedded\" nor an http(s) address";
        return false;
    }
    if (code != CURLUE_OK) {
        curl_url_cleanup(url);
        m_fault = std::string("is an address no transfer can use (") + curl_url_strerror(code) + ")";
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
    if (reading != kAny) {
        curl_url_get(url, CURLUPART_PATH, &path, 0);
        std::string pathText = TakeCurlText(path);
        if (reading == kRequestBase) {
            // Requests' paths begin with their own '/'.
            while (!pathText.empty() && pathText.back() == '/') pathText.pop_back();
            m_path = pathText;
        } else if (pathText.find_first_not_of('/') != std::string::npos) {
            faults.push_back("a path (" + Quote(pathText, kExcerptBytes) + ")");
        }
        // Empty ones too ("https://host?"): the base address is followed by a path.
        const size_t hash = text.find('#');
        const size_t question = text.find('?');
        if (question < hash)
            faults.push_back("a query (" + Quote(text.substr(question, hash - question), kExcerptBytes) +
                             ")");
        if (hash != std::string::npos)
            faults.push_back("a fragment (" + Quote(text.substr(hash), kExcerptBytes) + ")");
    }
    // A name outside ASCII is converted as the transfers convert it; where
    // libcurl cannot, no transfer reaches it either.
    const CURLUcode hostCode = curl_url_get(url, CURLUPART_HOST, &host, CURLU_PUNYCODE);
    m_host = TakeCurlText(host);
    if (hostCode != CURLUE_OK)
        faults.push_back(
            "a host outside ASCII that the transfers' library cannot convert to an ASCII name here");
    else if (m_host.empty())
        faults.push_back("no host");
    if (curl_url_get(url, CURLUPART_ZONEID, &zone, 0) == CURLUE_OK) m_zone = TakeCurlText(zone);
    const CURLUcode portCode = curl_url_get(url, CURLUPART_PORT, &port, 0);
    m_portWritten = portCode == CURLUE_OK;
    if (portCode == CURLUE_NO_PORT) curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
    const std::string portText = TakeCurlText(port);
    curl_url_cleanup(url);
    if (m_host.size() >= 2 && m_host.front() == '[' && m_host.back() == ']') {
        m_host = m_host.substr(1, m_host.size() - 2);
        m_ipv6 = true;
    }
    m_host = Lower(m_host);
    // libcurl has read the port as a number below 65536.
    m_port = portText.empty() || portText.size() > 5 ||
                     portText.find_first_not_of("0123456789") != std::string::npos
                 ? 0
                 : std::stoi(portText);
    if (m_port == 0) faults.push_back("port 0");
    if (faults.empty()) return true;
    m_fault = "has " + JoinFaults(faults);
    return false;
}

std::string NuvServiceAddress::Write() const {
    std::string out = m_scheme + "://";
    if (m_ipv6)
        out += "[" + m_host + (m_zone.empty() ? "" : "%25" + m_zone) + "]";
    else
        out += m_host;
    if (m_portWritten) out += ":" + std::to_string(m_port);
    return out + m_path;
}

bool NuvServiceAddress::IsSameOrigin(const NuvServiceAddress& other) const {
    return m_scheme == other.m_scheme && m_host == other.m_host && m_zone == other.m_zone &&
           m_port == other.m_port;
}
