#pragma once
#include <memory>

namespace host {
class Application;
}

namespace app {

// Registers the embedded host under the spreadsheet's ProgID. Each start makes a host whose current folder
// is the program's own data folder (so a bare "Temp.xls" can never land on a user's file) together with the
// host's window, which lives exactly as long as the last reference to that host.
void registerEmbeddedHost();

// What the registered factory makes; public so that tests can start a host the way the program does.
std::shared_ptr<host::Application> startEmbeddedHost();

} // namespace app
