#pragma once

#include <QString>

namespace qv {

// Removes terminal escape sequences (colours, cursor movement, titles) and the remaining control
// characters except tab, so that a line of the core's output can be shown as plain text.
QString stripTerminalCodes(const QString &text);

} // namespace qv
