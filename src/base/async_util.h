#pragma once

#include <QCoroTask>

#include <utility>

namespace zalvo_detail {
template <typename T> QCoro::Task<> swallow(QCoro::Task<T> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        // A started-and-forgotten operation reports through state, never through exceptions.
    }
}
} // namespace zalvo_detail

// Starts an operation without waiting for it; an exception it raises is dropped deliberately.
template <typename T> void startDetached(QCoro::Task<T> &&task) {
    zalvo_detail::swallow(std::move(task));
}
