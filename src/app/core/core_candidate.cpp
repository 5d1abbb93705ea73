#include "core/core_candidate.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool onlyOwnerWrites(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

namespace core_candidate {

bool trustworthy(const QString &path) {
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty())
        return false;
    return onlyOwnerWrites(real) && onlyOwnerWrites(QFileInfo(real).absolutePath());
}

} // namespace core_candidate
