#pragma once

// Namespaces of AppCore that QML reads. The generated foreign registration covers classes and
// gadgets only, so the enums' namespace is registered here by hand.
#include "models/zalvo_models.h"

#include <QtQml/qqmlregistration.h>

namespace ZalvoForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(Zalvo)
QML_NAMED_ELEMENT(Zalvo)
} // namespace ZalvoForeign
