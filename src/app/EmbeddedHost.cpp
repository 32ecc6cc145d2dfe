#include "app/EmbeddedHost.h"

#include "app/MSExcel.h"
#include "host/Host.h"
#include "hostview/HostWindow.h"
#include "platform/ProgramData.h"
#include "platform/ProgramRegistry.h"

#include <QDir>

namespace app {

namespace {

// The host and its window as one unit: the window refers to the host, so it has to go first.
struct RunningHost {
    std::unique_ptr<host::Application> application;
    std::unique_ptr<hostview::HostWindow> window;

    ~RunningHost()
    {
        if (window)
            window->detach();
        window.reset();
        application.reset();
    }
};

} // namespace

std::shared_ptr<host::Application> startEmbeddedHost()
{
    auto running = std::make_shared<RunningHost>();
    running->application = std::make_unique<host::Application>();
    running->application->setCurrentFolder(QDir::toNativeSeparators(platform::programDataFolder()).toStdString());
    // Cells show numbers and dates the way the user's regional settings write them.
    running->application->setNumberLocale(xls::NumberLocale::system());
    running->window = std::make_unique<hostview::HostWindow>(*running->application);
    // Shares ownership of the whole unit while pointing at the host, so whoever drops the last reference
    // also closes the window.
    return std::shared_ptr<host::Application>(running, running->application.get());
}

void registerEmbeddedHost()
{
    platform::ProgramRegistry::instance().registerProgId(MSExcel::kProgId, &startEmbeddedHost);
}

} // namespace app
