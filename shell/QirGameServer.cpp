#include "QirGameServer.h"

#include <memory>
#include <string>

#include "NuvLog.h"
#include "NuvOwnConnections.h"
#include "NuvPlatformFolders.h"
#include "QirServiceConfig.h"
#include "QirServiceEndpoints.h"
#include "ZovServer.h"

namespace {

std::unique_ptr<ZovServer> g_server;

}  // namespace

bool QirGameServer::Start(const QirCommandLine* commandLine) {
    Stop();
    const QirServiceSettings settings = QirServiceEndpoints::LoadSettings(commandLine);
    if (!settings.embedded) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "QirGameServer: the server at %s", settings.address.c_str());
        QirServiceEndpoints::Set(settings.address, settings.trustFile, false);
        return true;
    }
    ZovServerOptions options;
    options.dataFolder = NuvPlatformFolders::GetLibraryFolder() + "/Server";
    options.bindAddress = "127.0.0.1";
    options.port = 0;
    options.embedded = true;
    options.storeWebHost = QIR_STORE_WEB_HOST;
    // The game's own requests come from this process: the server serves them
    // whatever other local clients hold or spend.
    options.isOwnClient = &NuvOwnConnections::Contains;
    // Its sockets leave the game most of its open files.
    options.limits.openFileShare = 4;
    // A server that stops while the game runs leaves the game offline, and
    // says so on stderr.
    options.onFault = [](const std::string& fault) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR,
               "QirGameServer: the game's own server stopped (%s); online features are offline",
               fault.c_str());
        QirServiceEndpoints::Set(std::string(), std::string(), true);
    };
    auto server = std::make_unique<ZovServer>(options);
    if (NuvPlatformFolders::GetLibraryFolder().empty() || !server->Start()) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR,
               "QirGameServer: the game's own server did not start (data folder %s); online features are "
               "offline",
               options.dataFolder.c_str());
        QirServiceEndpoints::Set(std::string(), std::string(), true);
        return false;
    }
    QirServiceEndpoints::Set(server->GetBaseAddress(), server->GetCertificateAuthorityFile(), true);
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "QirGameServer: embedded server at %s",
           server->GetBaseAddress().c_str());
    g_server = std::move(server);
    return true;
}

void QirGameServer::Stop() {
    if (g_server) g_server->Stop();
    g_server.reset();
    QirServiceEndpoints::Reset();
}

bool QirGameServer::IsRunning() {
    return g_server && g_server->IsRunning();
}
