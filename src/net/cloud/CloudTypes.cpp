/*
 * Registers the cloud value types with Qt, so queued signals can carry copies of them between
 * threads.
 */
#include "cloud/CloudTypes.h"

namespace lumetra::cloud {

void registerCloudTypes() {
    qRegisterMetaType<Album>();
    qRegisterMetaType<QList<Album>>();
    qRegisterMetaType<Photo>();
    qRegisterMetaType<QList<Photo>>();
    qRegisterMetaType<FeedItem>();
    qRegisterMetaType<QList<FeedItem>>();
    qRegisterMetaType<DriveEntry>();
    qRegisterMetaType<QList<DriveEntry>>();
    qRegisterMetaType<Upload>();
    qRegisterMetaType<Failure>();
    // Request is only an alias of quint64, so its own name has to be given.
    qRegisterMetaType<Request>("lumetra::cloud::Request");
}

} // namespace lumetra::cloud
