/*
 * Keeps a map from ProgID to factory in one registry built on first use, and turns an id into a
 * started application object. An unknown id, a throwing factory and a null result all leave create
 * as a runtime_error worded by startFailure. The map has no lock, so registering and creating from
 * several threads needs outside synchronization.
 */
#include "platform/ProgramRegistry.h"

#include <stdexcept>

namespace platform {

namespace {

std::runtime_error startFailure(const QString& progId, const QString& reason)
{
    QString text = QStringLiteral("Не удалось запустить программу «%1»").arg(progId);
    if (!reason.isEmpty())
        text += QStringLiteral(": ") + reason;
    // toStdString encodes as UTF-8, so whoever shows what() has to decode it as UTF-8.
    return std::runtime_error(text.toStdString());
}

} // namespace

ProgramRegistry& ProgramRegistry::instance()
{
    static ProgramRegistry registry;
    return registry;
}

void ProgramRegistry::registerProgId(const QString& progId, Factory factory)
{
    if (progId.isEmpty() || !factory)
        return;
    m_factories[progId] = std::move(factory);
}

void ProgramRegistry::unregisterProgId(const QString& progId)
{
    m_factories.erase(progId);
}

bool ProgramRegistry::isRegistered(const QString& progId) const
{
    return !progId.isEmpty() && m_factories.count(progId) != 0;
}

std::shared_ptr<host::Application> ProgramRegistry::create(const QString& progId) const
{
    const auto it = m_factories.find(progId);
    if (progId.isEmpty() || it == m_factories.end())
        throw startFailure(progId, QStringLiteral("программа не зарегистрирована"));
    // Copied so that a factory that re-registers ids while it runs cannot pull itself from under the call.
    const Factory factory = it->second;
    std::shared_ptr<host::Application> application;
    try {
        application = factory();
    } catch (const std::exception& e) {
        throw startFailure(progId, QString::fromUtf8(e.what()));
    } catch (...) {
        throw startFailure(progId, QStringLiteral("неизвестная ошибка"));
    }
    // Checked after the try block; thrown inside it, this failure would be caught and wrapped in a
    // second "could not start" text.
    if (!application)
        throw startFailure(progId, QStringLiteral("программа не создала объект"));
    return application;
}

void ProgramRegistry::clear()
{
    m_factories.clear();
}

} // namespace platform
