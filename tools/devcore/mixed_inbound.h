#pragma once
// The mixed inbound: HTTP proxy (CONNECT and absolute-URI requests with keep-alive) and SOCKS5
// (no authentication, CONNECT) on one port, told apart by the first byte.

#include "config.h"
#include "router.h"

#include <QPointer>
#include <QTcpServer>

class Session;

struct Runtime {
    const CoreConfig *config = nullptr;
    const Router *router = nullptr;
};

class MixedInbound : public QTcpServer {
    Q_OBJECT
public:
    MixedInbound(InboundOptions options, Runtime runtime, QObject *parent = nullptr);
    // Binds; on failure `error` holds the core's wording ("listen tcp ...: bind: ...").
    bool start(QString &error);
    void closeAll();
    QString name() const;

protected:
    void incomingConnection(qintptr fd) override;

private:
    InboundOptions m_options;
    Runtime m_runtime;
    QList<QPointer<Session>> m_sessions;
};
