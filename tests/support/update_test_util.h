#pragma once

// Runs a task to its end inside a nested event loop and hands back its value or its failure text
// (a task that throws must not reach QCoro::waitFor, which would never return).

#include "models/zalvo_errors.h"

#include <QCoroTask>
#include <QString>

#include <optional>

template <typename T> struct TaskOutcome {
    std::optional<T> value;
    QString error;
    bool failed = false;
};

namespace update_test_detail {
template <typename T> QCoro::Task<TaskOutcome<T>> capture(QCoro::Task<T> task) {
    TaskOutcome<T> out;
    try {
        out.value = co_await std::move(task);
    } catch (const ZalvoError &e) {
        out.failed = true;
        out.error = e.message();
    } catch (const std::exception &e) {
        out.failed = true;
        out.error = QString::fromUtf8(e.what());
    }
    co_return out;
}

inline QCoro::Task<TaskOutcome<bool>> captureVoid(QCoro::Task<> task) {
    TaskOutcome<bool> out;
    try {
        co_await std::move(task);
        out.value = true;
    } catch (const ZalvoError &e) {
        out.failed = true;
        out.error = e.message();
    } catch (const std::exception &e) {
        out.failed = true;
        out.error = QString::fromUtf8(e.what());
    }
    co_return out;
}
} // namespace update_test_detail

template <typename T> TaskOutcome<T> runTask(QCoro::Task<T> task) {
    return QCoro::waitFor(update_test_detail::capture(std::move(task)));
}

inline TaskOutcome<bool> runTask(QCoro::Task<> task) {
    return QCoro::waitFor(update_test_detail::captureVoid(std::move(task)));
}
