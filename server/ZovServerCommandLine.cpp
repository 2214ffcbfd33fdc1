#include "ZovServerCommandLine.h"

#include <cstring>

#include "NuvServiceAddress.h"

namespace {

bool ParsePort(const std::string& text, int& port) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    port = std::stoi(text);
    return port <= 65535;
}

// What in a games' address no game can use, read as a game reads the address
// a handshake hands it (this address, then "/" and the game's id): a games'
// address is "https://host[:port]" and nothing more, since a game puts its
// requests' paths straight after it; a path, query or fragment would come
// before each of them, user information would name another host than it
// seems, and a host the game cannot convert to ASCII is refused at every
// handshake. Empty when it is fine.
std::string PublicAddressFault(const std::string& address, const std::string& gameId) {
    NuvServiceAddress reader;
    if (!reader.Read(address, NuvServiceAddress::kServer)) return reader.GetFault();
    std::string handedOut = address;
    while (!handedOut.empty() && handedOut.back() == '/') handedOut.pop_back();
    if (!reader.Read(handedOut + "/" + gameId, NuvServiceAddress::kRequestBase)) return reader.GetFault();
    return std::string();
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
        problem = "--public takes an https address, not " + NuvServiceAddress::Quote(options.publicAddress);
        return false;
    }
    if (!options.publicAddress.empty()) {
        const std::string fault = PublicAddressFault(options.publicAddress, options.gameId);
        if (!fault.empty()) {
            problem = "--public " + fault + ": " + NuvServiceAddress::Quote(options.publicAddress) +
                      " (it takes https://HOST[:PORT] and nothing more)";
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
