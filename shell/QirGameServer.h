#pragma once
// The game's own server as the game meets it: at start-up the service
// settings are read (the bundle's "definitions/services.json", then
// --server and --server-ca); when they say "embedded" (the default) the
// server runs in this process on a free loopback port, with its state and
// certificate authority under the home folder's "Library/Server"; a named
// server starts nothing. Either way QirServiceEndpoints then names the
// server every manager reaches.
//
//     QirGameServer::Start(QirCommandLine::Get());   // before the online manager
//     ...
//     QirGameServer::Stop();                         // after the last request's owner

class QirCommandLine;

namespace QirGameServer {

// False when the embedded server could not start (the reason is logged; the
// game then runs offline, every outside feature showing its offline popup).
bool Start(const QirCommandLine* commandLine);
void Stop();
// Whether the embedded server is running in this process.
bool IsRunning();

}  // namespace QirGameServer
