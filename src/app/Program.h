#pragma once

class QApplication;

namespace platform {
class SingleInstance;
}

namespace app {

// Creates the four windows in their order (main window, column picker, progress window, About window), each
// hidden and once; the main window's creation links the program to the host. The guard is handed to the
// main window.
void createForms(platform::SingleInstance* oneInstance);
// Destroys them in the reverse order; the main window's end quits the host. Afterwards the link to the host is
// let go even if quitting failed, so nothing of the host outlives the windows.
void destroyForms();

// The whole program: title, single-instance guard, the embedded host's registration, the windows and the
// message loop. Gives the exit status.
int runProgram(QApplication& application);

} // namespace app
