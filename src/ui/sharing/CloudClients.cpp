#include "sharing/CloudClients.h"

#include "cloud/DropboxClient.h"
#include "cloud/FacebookClient.h"
#include "cloud/FlickrClient.h"
#include "cloud/GoogleClient.h"

namespace lumetra {

CloudClients::CloudClients(SecretStore* secrets, const QString& dataFolder,
                           const std::function<cloud::ClientSetup(cloud::Service)>& setupFor)
    : vault_(secrets, dataFolder) {
    cloud::registerCloudTypes();
    const auto setup = [&](cloud::Service service) {
        cloud::ClientSetup made = setupFor ? setupFor(service) : cloud::cloudKeys(service);
        made.tokens = &vault_;
        return made;
    };
    google = thread_.adopt(std::make_unique<cloud::GoogleClient>(setup(cloud::Service::Google)));
    flickr = thread_.adopt(std::make_unique<cloud::FlickrClient>(setup(cloud::Service::Flickr)));
    facebook = thread_.adopt(std::make_unique<cloud::FacebookClient>(setup(cloud::Service::Facebook)));
    dropbox = thread_.adopt(std::make_unique<cloud::DropboxClient>(setup(cloud::Service::Dropbox)));
}

CloudClients::~CloudClients() = default;

cloud::CloudClient* CloudClients::client(cloud::Service service) const {
    switch (service) {
    case cloud::Service::Google:
        return google;
    case cloud::Service::Flickr:
        return flickr;
    case cloud::Service::Facebook:
        return facebook;
    case cloud::Service::Dropbox:
        return dropbox;
    }
    return nullptr;
}

} // namespace lumetra
