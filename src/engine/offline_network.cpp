#include "engine/offline_network.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace quorvane {

namespace {

// A reply that has already failed: no bytes, ContentAccessDenied, finished on the next turn of
// the event loop (a reply must not finish before its creator could connect to it).
class RefusedReply : public QNetworkReply {
public:
    RefusedReply(const QNetworkRequest &request, QNetworkAccessManager::Operation op,
                 QObject *parent)
        : QNetworkReply(parent) {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        setError(ContentAccessDenied,
                 QStringLiteral("network access is disabled in the interface"));
        setFinished(true);
        QNetworkReply::open(QIODevice::ReadOnly);
        QTimer::singleShot(0, this, [this] {
            Q_EMIT errorOccurred(ContentAccessDenied);
            Q_EMIT finished();
        });
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

class OfflineNetworkAccessManager : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *) override {
        return new RefusedReply(request, op, this);
    }
};

} // namespace

QNetworkAccessManager *OfflineNetworkAccessFactory::create(QObject *parent) {
    return new OfflineNetworkAccessManager(parent);
}

} // namespace quorvane
