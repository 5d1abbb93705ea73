/*
 * Probes a TCP port: connects, wakes on success, error or time-out, and reports whether the
 * connection stands.
 */
#include "base/tcp_probe.h"

#include "base/wakeup.h"

#include <QTcpSocket>

namespace qv {

QCoro::Task<bool> tcpConnect(QString host, int port, int timeoutMs) {
    if (host.isEmpty() || port <= 0 || port > 65535)
        co_return false;
    QTcpSocket socket;
    Wakeup done;
    QObject::connect(&socket, &QTcpSocket::connected, [&done] { done.open(); });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&done] { done.open(); });
    socket.connectToHost(host, quint16(port));
    co_await done.wait(timeoutMs);
    // Both signals open the gate, so only the socket's state tells success apart.
    const bool ok = socket.state() == QAbstractSocket::ConnectedState;
    socket.abort();
    co_return ok;
}

} // namespace qv
