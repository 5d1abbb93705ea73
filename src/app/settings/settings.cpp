#include "settings/settings.h"

#include "catalog_data.h"

Settings Settings::defaults() {
    Settings s;
    s.demoEmail = QStringLiteral(QUORVANE_DEMO_EMAIL);
    s.demoPassword = QStringLiteral(QUORVANE_DEMO_PASSWORD);
    s.catalogBase64 = QString::fromLatin1(kQuorvaneCatalogBase64);
    s.apiBaseUrl = QStringLiteral(QUORVANE_API_BASE_URL);
    s.connectivityCheckHttpsUrl = QStringLiteral(QUORVANE_CHECK_URL_HTTPS);
    s.connectivityCheckHttpUrl = QStringLiteral(QUORVANE_CHECK_URL_HTTP);
    s.releaseFeedUrl = QStringLiteral(QUORVANE_RELEASE_FEED_URL);
    s.sampleProfileHost = QStringLiteral(QUORVANE_SAMPLE_PROFILE_HOST);
    s.providerKeyword = QStringLiteral(QUORVANE_PROVIDER_KEYWORD);
    s.tvFriendlyLineFrom = QStringLiteral(QUORVANE_TV_FRIENDLY_LINE_FROM);
    s.tvFriendlyLineTo = QStringLiteral(QUORVANE_TV_FRIENDLY_LINE_TO);
    s.maxUpdatePackageBytes = QUORVANE_UPDATE_MAX_BYTES;
    s.plainHttpServers = QUORVANE_PLAIN_HTTP_SERVERS != 0;
    return s;
}
