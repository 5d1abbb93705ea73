#pragma once

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>

namespace qv_test {

// A port for a process the test starts to listen on. The system's own choice (listen on 0) is
// taken from the ephemeral range, from which every parallel suite's outgoing connections and
// listeners draw as well, so between the pick and the child's bind it is often handed out again.
// Below that range (32768 on Linux, 49152 on macOS) only another suite's random pick can meet it.
inline quint16 unusedPort() {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = quint16(QRandomGenerator::global()->bounded(20000, 32000));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port))
            return port;
    }
    QTcpServer fallback;
    fallback.listen(QHostAddress::LocalHost, 0);
    return fallback.serverPort();
}

} // namespace qv_test
