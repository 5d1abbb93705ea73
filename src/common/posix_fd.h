#pragma once

// Descriptor set-up in portable POSIX form. Linux has flags that do these in one call
// (SOCK_CLOEXEC, SOCK_NONBLOCK, pipe2); macOS has none of them, so everything that must build there
// goes through these instead. (MSG_NOSIGNAL exists on macOS only from 11 on; SO_NOSIGPIPE below
// covers every version.)

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace posixfd {

inline bool setCloseOnExec(int fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    return flags >= 0 && ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
}

inline bool setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Sending on a socket whose peer has gone must fail with EPIPE, not raise SIGPIPE. Linux says so
// per call (sendFlags); macOS and the BSDs per socket (SO_NOSIGPIPE).
#if defined(__linux__)
constexpr int sendFlags = MSG_NOSIGNAL;
#else
constexpr int sendFlags = 0;
#endif

inline void suppressSigpipe(int fd) {
#if defined(SO_NOSIGPIPE)
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#else
    (void)fd;
#endif
}

// socket(2) whose descriptor closes on exec (and is non-blocking when asked), or -1 with errno.
// A fork on another thread between the two calls would inherit the descriptor; callers make
// their descriptors on the thread that starts child processes, so none can fall in between.
inline int streamSocket(int family, bool nonBlocking) {
    const int fd = ::socket(family, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    if (!setCloseOnExec(fd) || (nonBlocking && !setNonBlocking(fd))) {
        ::close(fd);
        return -1;
    }
    suppressSigpipe(fd);
    return fd;
}

// socketpair(2) with both ends closing on exec; 0 on success, -1 with errno.
inline int socketPair(int fds[2]) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return -1;
    for (int i = 0; i < 2; ++i) {
        if (!setCloseOnExec(fds[i])) {
            ::close(fds[0]);
            ::close(fds[1]);
            fds[0] = fds[1] = -1;
            return -1;
        }
        suppressSigpipe(fds[i]);
    }
    return 0;
}

} // namespace posixfd
