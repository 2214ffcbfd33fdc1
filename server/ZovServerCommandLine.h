// The options of zovrun2-server, read into the server's options:
//
//     --data=DIR       the data folder (default "zovrun2-server-data")
//     --bind=ADDRESS   the address to listen on (default 127.0.0.1)
//     --port=N         the port (default 0: a free one, printed at start)
//     --public=URL     the address games reach the server by, when not the
//                      listening one (e.g. behind a forwarded port):
//                      https://HOST[:PORT], with no path, query, fragment,
//                      user information, port 0 or host outside ASCII (read
//                      as the games read the address a handshake hands out)
//     --cert=FILE --key=FILE
//                      an operator's certificate and key (PEM); without them
//                      the server signs its own with an authority it makes
//                      in the data folder, for the listening address
//     --embedded       seeds the rival players a lone player's server has
//                      (off by default: never on a shared server)
//     --min-client-version=X.Y
//                      games older than this are asked to upgrade (error
//                      1150 to every online command)
//     --help           the usage text
//
// Both "--name=value" and "--name value" are taken.
#pragma once

#include <string>

#include "ZovServer.h"

// False with the problem when an option is unknown, lacks its value or has
// a bad one; --help leaves the data folder empty (the caller prints usage).
bool ZovParseServerCommandLine(int argc, char** argv, ZovServerOptions& options, std::string& problem);
const char* ZovServerUsage();
