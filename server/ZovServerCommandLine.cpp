#include "ZovServerCommandLine.h"

#include <curl/curl.h>

#include <cstring>
#include <vector>

namespace {

bool ParsePort(const std::string& text, int& port) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    port = std::stoi(text);
    return port <= 65535;
}

std::string TakeCurlText(char* text) {
    std::string out = text ? text : "";
    curl_free(text);
    return out;
}

// What a games' address holds beyond "https://host[:port]" that no game can
// use: a game puts its requests' paths straight after the address, so a path,
// query or fragment would come before each of them, and user information
// would name another host than it seems. Read as the games' transfers read
// an address (libcurl); empty when it is fine.
std::string PublicAddressFault(const std::string& address) {
    CURLU* url = curl_url();
    if (!url) return "it cannot be read (out of memory)";
    const CURLUcode code = curl_url_set(url, CURLUPART_URL, address.c_str(), 0);
    if (code != CURLUE_OK) {
        curl_url_cleanup(url);
        return std::string("it cannot be read (") + curl_url_strerror(code) + ")";
    }
    std::vector<std::string> faults;
    char *user = nullptr, *password = nullptr, *path = nullptr, *port = nullptr;
    if (curl_url_get(url, CURLUPART_USER, &user, 0) != CURLUE_NO_USER ||
        curl_url_get(url, CURLUPART_PASSWORD, &password, 0) != CURLUE_NO_PASSWORD)
        faults.push_back("user information");
    curl_url_get(url, CURLUPART_PATH, &path, 0);
    if (TakeCurlText(path).find_first_not_of('/') != std::string::npos) faults.push_back("a path");
    // An empty query or fragment ("https://host?") counts too: the text is
    // still there in front of every path.
    const size_t hash = address.find('#');
    if (address.find('?') < hash) faults.push_back("a query");
    if (hash != std::string::npos) faults.push_back("a fragment");
    if (curl_url_get(url, CURLUPART_PORT, &port, 0) == CURLUE_OK) {
        const std::string portText = TakeCurlText(port);
        if (!portText.empty() && portText.find_first_not_of('0') == std::string::npos)
            faults.push_back("port 0");
    }
    curl_free(user);
    curl_free(password);
    curl_url_cleanup(url);
    std::string out;
    for (size_t i = 0; i < faults.size(); ++i)
        out += (i == 0 ? "it has " : i + 1 == faults.size() ? " and " : ", ") + faults[i];
    return out;
}

}  // namespace

const char* ZovServerUsage() {
    return "usage: zovrun2-server [--data=DIR] [--bind=ADDRESS] [--port=N] [--public=URL]\n"
           "                      [--cert=FILE --key=FILE] [--embedded]\n"
           "                      [--min-client-version=X.Y]\n";
}

bool ZovParseServerCommandLine(int argc, char** argv, ZovServerOptions& options, std::string& problem) {
    options.dataFolder = "zovrun2-server-data";
    options.embedded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        if (arg == "--help" || arg == "-h") {
            options.dataFolder.clear();
            return true;
        }
        if (arg == "--embedded") {
            options.embedded = true;
            continue;
        }
        if (arg.rfind("--", 0) != 0) {
            problem = "unexpected argument \"" + arg + "\"";
            return false;
        }
        std::string name = arg.substr(2), value;
        const size_t equals = name.find('=');
        if (equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.erase(equals);
        } else if (i + 1 < argc && argv[i + 1] && std::strncmp(argv[i + 1], "--", 2) != 0) {
            value = argv[++i];
        }
        std::string* text = nullptr;
        if (name == "data")
            text = &options.dataFolder;
        else if (name == "bind")
            text = &options.bindAddress;
        else if (name == "public")
            text = &options.publicAddress;
        else if (name == "cert")
            text = &options.certificateFile;
        else if (name == "key")
            text = &options.keyFile;
        else if (name == "min-client-version")
            text = &options.minClientVersion;
        else if (name != "port") {
            problem = "unknown option --" + name;
            return false;
        }
        if (value.empty()) {
            problem = "--" + name + " needs a value";
            return false;
        }
        if (text) {
            *text = value;
        } else if (!ParsePort(value, options.port)) {
            problem = "--port takes a number from 0 to 65535, not \"" + value + "\"";
            return false;
        }
    }
    if (options.certificateFile.empty() != options.keyFile.empty()) {
        problem = "--cert and --key go together";
        return false;
    }
    if (!options.publicAddress.empty() && options.publicAddress.rfind("https://", 0) != 0) {
        problem = "--public takes an https address, not \"" + options.publicAddress + "\"";
        return false;
    }
    if (!options.publicAddress.empty()) {
        const std::string fault = PublicAddressFault(options.publicAddress);
        if (!fault.empty()) {
            problem = "--public takes https://HOST[:PORT] and nothing more, not \"" + options.publicAddress +
                      "\": " + fault;
            return false;
        }
    }
    if (!options.minClientVersion.empty() && !ZovIsVersion(options.minClientVersion)) {
        problem =
            "--min-client-version takes a version such as 1.2, not \"" + options.minClientVersion + "\"";
        return false;
    }
    while (!options.publicAddress.empty() && options.publicAddress.back() == '/')
        options.publicAddress.pop_back();
    return true;
}
