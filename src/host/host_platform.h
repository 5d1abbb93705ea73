#pragma once

class QString;
class QWindow;

// The few things the host needs from the operating system beyond Qt. On macOS they call AppKit and
// Foundation; elsewhere they do nothing.
namespace quorvane::host {

// Opaque handle of a process activity; empty where the platform has none.
struct ActivityToken {
    void *handle = nullptr;
};

// Begins the process activity that keeps the system from throttling or napping the process while a
// tunnel may be running. The activity is meant to last for the life of the process.
ActivityToken beginProcessActivity(const QString &reason);

// Brings the application to the front, ignoring other applications.
void activateApplication();

// Window chrome Qt has no portable setting for: transparent title bar, not movable by its
// background, not restorable. Needs the window's native handle, so call it after create().
void applyMainWindowChrome(QWindow *window);

} // namespace quorvane::host
