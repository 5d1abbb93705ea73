#include "base/terminal_text.h"

#include <QRegularExpression>

namespace qv {

QString stripTerminalCodes(const QString &text) {
    // CSI (colours, cursor), OSC (titles, ended by BEL or ST), then any other two-byte escape.
    static const QRegularExpression escapes(QStringLiteral(
        "\\x1B\\[[0-?]*[ -/]*[@-~]|\\x1B\\][^\\x07\\x1B]*(?:\\x07|\\x1B\\\\)?|\\x1B[@-_]?"));
    static const QRegularExpression controls(QStringLiteral("[\\x00-\\x08\\x0B-\\x1F\\x7F]"));
    QString out = text;
    out.remove(escapes);
    out.remove(controls);
    return out;
}

} // namespace qv
