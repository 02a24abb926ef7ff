#pragma once

#include "cloud/CloudClient.h"
#include "cloud/CloudThread.h"
#include "cloud/TokenVault.h"

#include <functional>

namespace lumetra {

class SecretStore;

namespace cloud {
class DropboxClient;
class FacebookClient;
class FlickrClient;
class GoogleClient;
} // namespace cloud

// The four service clients on their own thread, with the keyring vault that keeps their sign-ins.
// Made on the first connect, so a program that never uses the services starts no thread for them.
class CloudClients {
public:
    // setupFor: key, secret and port of each service (cloudKeys when empty); the vault is set here.
    CloudClients(SecretStore* secrets, const QString& dataFolder,
                 const std::function<cloud::ClientSetup(cloud::Service)>& setupFor);
    ~CloudClients();
    CloudClients(const CloudClients&) = delete;
    CloudClients& operator=(const CloudClients&) = delete;

    cloud::CloudClient* client(cloud::Service service) const;

    cloud::GoogleClient* google = nullptr;
    cloud::FlickrClient* flickr = nullptr;
    cloud::FacebookClient* facebook = nullptr;
    cloud::DropboxClient* dropbox = nullptr;

    // Runs work on the clients' thread (their calls are made there).
    static void call(cloud::CloudClient* client, std::function<void()> work) {
        cloud::CloudThread::call(client, std::move(work));
    }

private:
    cloud::TokenVault vault_;
    cloud::CloudThread thread_; // after the vault: the clients go before it does
};

} // namespace lumetra
