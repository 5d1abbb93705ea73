#pragma once

// Small helpers shared by the host's tests: a channel call awaited with a bound, and a recorder
// of the calls one side of the lifecycle channel receives.
#include "engine/method_channel.h"

#include <QTest>

#include <memory>
#include <optional>

namespace hosttest {

inline std::optional<quorvane::MethodResult> call(quorvane::MethodChannel &channel,
                                                  const QString &method,
                                                  const QVariant &arguments = {},
                                                  int timeoutMs = 5000) {
    auto out = std::make_shared<std::optional<quorvane::MethodResult>>();
    channel.invokeMethod(method, arguments, [out](const quorvane::MethodResult &r) { *out = r; });
    (void)QTest::qWaitFor([out] { return out->has_value(); }, timeoutMs);
    return *out;
}

// Installs a handler that records every call and answers it with `answer`.
struct CallRecorder {
    QList<quorvane::MethodCall> calls;
    quorvane::MethodResult answer = quorvane::MethodResult::success(true);
    std::function<void(const quorvane::MethodCall &)> onCall;

    void attach(quorvane::MethodChannel &channel) {
        channel.setMethodCallHandler(
            [this](const quorvane::MethodCall &c, quorvane::MethodChannel::ResultReply reply) {
                calls.append(c);
                if (onCall)
                    onCall(c);
                reply(answer);
            });
    }
    QStringList methods() const {
        QStringList out;
        for (const auto &c : calls)
            out.append(c.method);
        return out;
    }
};

} // namespace hosttest
