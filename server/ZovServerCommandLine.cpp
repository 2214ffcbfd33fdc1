#include "ZovServerCommandLine.h"

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "NuvFilePath.h"
#include "NuvServiceAddress.h"

namespace {

// The options, in the usage's order: what each takes (nullptr: a switch), as
// the usage writes it and as a message says it.
struct Option {
    const char* name;
    const char* placeholder;
    const char* what;
};
const Option kOptions[] = {
    {"data", "DIR", "a folder"},
    {"bind", "ADDRESS", "an IP address or host name to listen on"},
    {"port", "N", "a port number from 0 to 65535"},
    {"public", "URL", "an https address (https://HOST[:PORT])"},
    {"cert", "FILE", "a certificate file (PEM)"},
    {"key", "FILE", "a private key file (PEM)"},
    {"embedded", nullptr, nullptr},
    {"min-client-version", "X.Y", "a version such as 1.2"},
    {"help", nullptr, nullptr},
};

const Option* FindOption(const std::string& name) {
    for (const Option& option : kOptions) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

bool ParsePort(const std::string& text, int& port) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    port = std::stoi(text);
    return port <= 65535;
}

bool IsIPv6(const std::string& text) {
    unsigned char bytes[16];
    return inet_pton(AF_INET6, text.c_str(), bytes) == 1;
}

// The listening address as the socket takes it (an IPv6 address without
// brackets), from an IPv4 address, a host name, or an IPv6 address with or
// without its brackets (the form the server prints). Empty when text is none
// of them; problem then says why.
std::string ReadBindAddress(const std::string& text, std::string& problem) {
    const std::string quoted = NuvServiceAddress::Quote(text);
    std::string address = text;
    if (text.front() == '[') {
        const size_t close = text.find(']');
        address = close == std::string::npos ? std::string() : text.substr(1, close - 1);
        if (close != std::string::npos && close + 1 < text.size() && text[close + 1] == ':' &&
            IsIPv6(address)) {
            problem = "--bind takes an address without its port (that is --port), not " + quoted;
            return std::string();
        }
        if (close + 1 != text.size() || !IsIPv6(address)) {
            problem = "--bind takes an IPv6 address in brackets as [::1], not " + quoted;
            return std::string();
        }
        return address;
    }
    if (address.find(':') != std::string::npos) {
        if (IsIPv6(address)) return address;
        problem = address.find(':') == address.rfind(':')
                      ? "--bind takes an address without its port (that is --port), not " + quoted
                      : "--bind takes an IPv6 address such as ::1 or [::1], not " + quoted;
        return std::string();
    }
    if (address.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") !=
        std::string::npos) {
        problem = "--bind takes an IP address or host name, not " + quoted;
        return std::string();
    }
    return address;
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

// Why the file an option names cannot be read, or empty.
std::string FileFault(const char* option, const std::string& file) {
    struct stat st;
    const std::string named = std::string("the --") + option + " file " + NuvServiceAddress::Quote(file);
    if (stat(file.c_str(), &st) != 0)
        return named + (errno == ENOENT || errno == ENOTDIR
                            ? " is missing"
                            : std::string(" cannot be read (") + std::strerror(errno) + ")");
    if (!S_ISREG(st.st_mode)) return named + " is not a file";
    if (access(file.c_str(), R_OK) != 0) return named + " cannot be read (" + std::strerror(errno) + ")";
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
        if (arg == "-h") arg = "--help";
        if (arg.rfind("--", 0) != 0) {
            problem = "unexpected argument \"" + arg + "\"";
            return false;
        }
        std::string name = arg.substr(2), value;
        const size_t equals = name.find('=');
        if (equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.erase(equals);
        }
        const Option* option = FindOption(name);
        if (!option) {
            problem = "unknown option --" + name;
            return false;
        }
        if (!option->placeholder) {
            if (equals != std::string::npos) {
                problem =
                    "--" + name + " takes no value (it is a switch), not " + NuvServiceAddress::Quote(value);
                return false;
            }
            if (name == "help") {
                options.dataFolder.clear();
                return true;
            }
            options.embedded = true;
            continue;
        }
        if (equals == std::string::npos && i + 1 < argc && argv[i + 1] &&
            std::strncmp(argv[i + 1], "--", 2) != 0)
            value = argv[++i];
        if (value.empty()) {
            problem =
                "--" + name + " needs " + option->what + " (--" + name + "=" + option->placeholder + ")";
            return false;
        }
        if (name == "data") {
            options.dataFolder = value;
        } else if (name == "bind") {
            options.bindAddress = ReadBindAddress(value, problem);
            if (options.bindAddress.empty()) return false;
        } else if (name == "port") {
            if (!ParsePort(value, options.port)) {
                problem = "--port takes a number from 0 to 65535, not \"" + value + "\"";
                return false;
            }
        } else if (name == "public") {
            options.publicAddress = value;
        } else if (name == "cert") {
            options.certificateFile = value;
        } else if (name == "key") {
            options.keyFile = value;
        } else {
            options.minClientVersion = value;
        }
    }
    if (options.certificateFile.empty() != options.keyFile.empty()) {
        problem = "--cert and --key go together";
        return false;
    }
    if (!options.certificateFile.empty()) {
        problem = FileFault("cert", options.certificateFile);
        if (problem.empty()) problem = FileFault("key", options.keyFile);
        if (!problem.empty()) return false;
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
    // The folder the server works in, whatever folder it is later named from
    // (the trust file it prints is in it).
    if (!NuvFilePath::MakeAbsolute(options.dataFolder, options.dataFolder)) {
        problem = std::string("--data cannot be read from the working folder (") + std::strerror(errno) + ")";
        return false;
    }
    return true;
}
