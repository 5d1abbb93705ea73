#include "core/core_candidate.h"

#include <QCoreApplication>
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
    // The application's own folders: whoever may write there can replace the application itself,
    // and an administrator's copy in /Applications is owned by that administrator.
    const QString exeDir = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    const QString folder = QFileInfo(real).absolutePath();
    if (!exeDir.isEmpty() &&
        (folder == exeDir ||
         folder == QFileInfo(exeDir + QStringLiteral("/../Resources")).canonicalFilePath()))
        return true;
    return onlyOwnerWrites(real) && onlyOwnerWrites(folder);
}

} // namespace core_candidate
