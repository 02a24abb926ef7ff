#include "cloud/CloudClient.h"

// The application keys come from the build configuration (cmake -DLUMETRA_GOOGLE_KEY=…), never from
// the repository; a build without them has no key and the service says so.
#ifndef LUMETRA_GOOGLE_KEY
#define LUMETRA_GOOGLE_KEY ""
#endif
#ifndef LUMETRA_GOOGLE_SECRET
#define LUMETRA_GOOGLE_SECRET ""
#endif
#ifndef LUMETRA_FLICKR_KEY
#define LUMETRA_FLICKR_KEY ""
#endif
#ifndef LUMETRA_FLICKR_SECRET
#define LUMETRA_FLICKR_SECRET ""
#endif
#ifndef LUMETRA_FACEBOOK_KEY
#define LUMETRA_FACEBOOK_KEY ""
#endif
#ifndef LUMETRA_FACEBOOK_SECRET
#define LUMETRA_FACEBOOK_SECRET ""
#endif
#ifndef LUMETRA_DROPBOX_KEY
#define LUMETRA_DROPBOX_KEY ""
#endif

namespace lumetra::cloud {

ClientSetup cloudKeys(Service service) {
    ClientSetup setup;
    switch (service) {
    case Service::Google:
        setup.key = QStringLiteral(LUMETRA_GOOGLE_KEY);
        setup.secret = QStringLiteral(LUMETRA_GOOGLE_SECRET);
        break;
    case Service::Flickr:
        setup.key = QStringLiteral(LUMETRA_FLICKR_KEY);
        setup.secret = QStringLiteral(LUMETRA_FLICKR_SECRET);
        break;
    case Service::Facebook:
        setup.key = QStringLiteral(LUMETRA_FACEBOOK_KEY);
        setup.secret = QStringLiteral(LUMETRA_FACEBOOK_SECRET);
        break;
    case Service::Dropbox:
        setup.key = QStringLiteral(LUMETRA_DROPBOX_KEY); // a public client with PKCE: no secret
        break;
    }
    return setup;
}

} // namespace lumetra::cloud
