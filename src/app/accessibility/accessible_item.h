#pragma once

// What assistive technology reads of a Qt Quick item, with the two states Qt 6.4 leaves out.
namespace quorvane {

// Installs the interface factory for the application's items; call once, after the window
// exists (Qt asks the factory installed last first, and Qt Quick's own is in place by then) and
// before the interface is built (an item's interface, once made, is kept for its life).
void installAccessibleItemFactory();

} // namespace quorvane
