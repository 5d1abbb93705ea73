#pragma once

#include <QString>

#include <QCoroTask>

namespace qv {

// Connects to host:port and closes the connection at once. False on refusal, on any socket error
// and when the connection does not stand within timeoutMs (name lookup included).
QCoro::Task<bool> tcpConnect(QString host, int port, int timeoutMs);

} // namespace qv
