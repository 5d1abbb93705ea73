#pragma once

#include "host/main_app_window.h"

// Runs the host: the application object, the delegate with its termination handlers, the main
// window with the application loaded by `loader`, then the main loop. Returns the exit code.
int runHostApplication(int &argc, char **argv, const MainAppWindow::AppLoader &loader);
