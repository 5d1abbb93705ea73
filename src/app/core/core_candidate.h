#pragma once

#include <QString>

namespace core_candidate {

// Whether a program found at `path` may be run as the proxy core or OpenVPN: neither the file
// nor its folder may be writable by another user (owned by someone other than this user or root,
// or writable by its group or by everyone), else anyone who can write there chooses what runs
// with this user's traffic. The file is judged after its links are followed. The application's own
// folders (next to the executable, ../Resources) are exempt.
bool trustworthy(const QString &path);

} // namespace core_candidate
