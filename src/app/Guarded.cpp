#include "app/Guarded.h"

#include "platform/Dialogs.h"

namespace app {

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

bool guarded(const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (const SilentAbort&) {
    } catch (const std::exception& error) {
        platform::dialogs().error(errorText(error));
    } catch (...) {
        // Nothing may escape into Qt's event loop, which cannot unwind through it.
        platform::dialogs().error(QStringLiteral("Неизвестная ошибка."));
    }
    return false;
}

} // namespace app
