#pragma once

#include "engine/quorvane_engine_export.h"

#include <QQmlNetworkAccessManagerFactory>

namespace quorvane {

// The interface loads everything it shows from the application's own resources. Any network
// request a QML engine would make on its own (an Image with a remote source, an <img> in rich
// text from outside data) is refused here, before a connection is opened.
class QUORVANE_ENGINE_EXPORT OfflineNetworkAccessFactory : public QQmlNetworkAccessManagerFactory {
public:
    QNetworkAccessManager *create(QObject *parent) override;
};

} // namespace quorvane
