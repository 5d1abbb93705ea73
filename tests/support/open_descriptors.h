#pragma once

// The number of file descriptors this process has open, for tests that check that nothing
// piles up. Only Linux lists them (in /proc/self/fd); elsewhere the answer is -1.

#include <QDir>

inline int openDescriptorCount() {
#if defined(__linux__)
    // The listing itself holds one descriptor open while it runs; it is the same every time.
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
#else
    return -1;
#endif
}
