#pragma once
// Nonblocking TCP plumbing on raw descriptors, driven by the Qt event loop: a buffered stream for
// handshakes, a connector (resolve + connect with a time-out) and a zero-parse relay for tunnels.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <functional>

class QSocketNotifier;

namespace net {

void setSocketOptions(int fd);
QString errnoText(int err); // lower-case text as the core prints it, e.g. "connection refused"
QString endpointText(const QHostAddress &address, quint16 port);
QString peerText(int fd); // "127.0.0.1:54321"

// A buffered nonblocking stream used while a protocol is being spoken (handshakes, HTTP messages).
class Stream : public QObject {
    Q_OBJECT
public:
    explicit Stream(int fd, QObject *parent = nullptr);
    ~Stream() override;

    int fd() const { return m_fd; }
    QByteArray &buffer() { return m_in; }
    bool atEnd() const { return m_eof; }
    // Stops the notifiers and hands the descriptor over (to a relay); nothing may be pending.
    int release();

    void setReading(bool on);
    void write(const QByteArray &data);
    qint64 pendingWrite() const { return m_out.size() - m_outOffset; }
    void shutdownWrite();
    void close();

signals:
    void readyRead();
    void ended(const QString &error); // empty error: orderly end of the peer's data
    void drained();

private:
    void onReadable();
    void flush();

    int m_fd;
    QSocketNotifier *m_read = nullptr;
    QSocketNotifier *m_write = nullptr;
    QByteArray m_in;
    QByteArray m_out;
    qsizetype m_outOffset = 0;
    bool m_eof = false;
    bool m_failed = false;
    bool m_shutdownAfterFlush = false;
};

// Looks `host` up (test overrides first, then the system resolver) and calls `done` with its
// addresses in the order `strategy` asks for (IPv4 first unless it prefers IPv6), or with none
// and the core's error text. Nothing is called once `context` is gone.
void lookup(const QString &host, const QString &strategy, QObject *context,
            std::function<void(QList<QHostAddress>, QString)> done);

// Resolves a host (test overrides first, then the system resolver) and connects to the first
// address that accepts, within the time-out. Emits exactly one of connected/failed.
class Connector : public QObject {
    Q_OBJECT
public:
    Connector(QString host, quint16 port, int timeoutMs, QObject *parent = nullptr);
    ~Connector() override;
    // Addresses found earlier for the host (a `resolve` rule): dialled without a new lookup.
    void setAddresses(QList<QHostAddress> addresses) { m_addresses = std::move(addresses); }
    void start();

signals:
    void connected(int fd);
    void failed(const QString &error);

private:
    void tryNext();
    void onWritable();
    void fail(const QString &error);

    QString m_host;
    quint16 m_port;
    QList<QHostAddress> m_addresses;
    QString m_lastError;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_timer;
    int m_lookupId = -1;
    bool m_done = false;
};

// Copies bytes both ways between two descriptors with large buffers and no parsing; ends when both
// directions have ended or either side fails. Owns and closes both descriptors.
class Relay : public QObject {
    Q_OBJECT
public:
    // `client` is the inbound side (its bytes count as upload), `remote` the outbound side.
    Relay(int client, const QByteArray &clientPending, int remote, const QByteArray &remotePending,
          std::function<void(qint64 up, qint64 down)> count, QObject *parent = nullptr);
    ~Relay() override;
    void closeNow();

signals:
    void finished();

private:
    struct Direction {
        int from = -1;
        int to = -1;
        QByteArray buffer;
        qsizetype length = 0;
        qsizetype offset = 0;
        bool eof = false;
        bool done = false;
        bool upload = false;
        int pipe[2] = {-1, -1}; // splice() path: bytes move kernel to kernel through this pipe
        qsizetype inPipe = 0;
        QSocketNotifier *readNotifier = nullptr;
        QSocketNotifier *writeNotifier = nullptr;
    };
    void pump(Direction &d);
    bool pumpSpliced(Direction &d);
    bool drainPipe(Direction &d);
    void flushPending(Direction &d);
    void finishDirection(Direction &d);
    void end();

    int m_client;
    int m_remote;
    Direction m_up;
    Direction m_down;
    std::function<void(qint64, qint64)> m_count;
    bool m_finished = false;
};

} // namespace net
