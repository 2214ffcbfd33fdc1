// The options of zovrun2-server, read into the server's options:
//
//     --data=DIR       the data folder (default "zovrun2-server-data"), made
//                      absolute against the working folder
//     --bind=ADDRESS   the address to listen on (default 127.0.0.1): an IPv4
//                      address, a host name, or an IPv6 address with or
//                      without brackets ("[::1]", as the server prints it)
//     --port=N         the port (default 0: a free one, printed at start)
//     --public=URL     the address games reach the server by, when not the
//                      listening one (e.g. behind a forwarded port):
//                      https://HOST[:PORT], with no path, query, fragment,
//                      user information, port 0 or host outside ASCII (read
//                      as the games read the address a handshake hands out)
//     --cert=FILE --key=FILE
//                      an operator's certificate and key (PEM files that
//                      must be there); without them the server signs its own
//                      with an authority it makes in the data folder, for
//                      the listening address and the public host
//     --embedded       seeds the rival players a lone player's server has
//                      (off by default: never on a shared server)
//     --min-client-version=X.Y
//                      games older than this are asked to upgrade (error
//                      1150 to every online command)
//     --help           the usage text
//
// Both "--name=value" and "--name value" are taken; a switch takes no value.
#pragma once

#include <string>

#include "ZovServer.h"

// False with the problem when an option is unknown, lacks its value or has
// a bad one (a switch given one, a certificate or key file that is missing or
// cannot be read); --help leaves the data folder empty (the caller prints
// usage).
bool ZovParseServerCommandLine(int argc, char** argv, ZovServerOptions& options, std::string& problem);
const char* ZovServerUsage();
