#pragma once

// What assistive technology reads of a Qt Quick item, with the two states Qt 6.4 leaves out.
namespace quorvane {

// Installs the interface factory for the application's items; call once, after the window
// exists (Qt Quick installs its own factory with the first window, and the one installed last
// is asked first) and before the interface is built.
void installAccessibleItemFactory();

} // namespace quorvane
