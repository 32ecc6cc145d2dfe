#pragma once
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace host {
class Application;
}

namespace platform {

// Stands in for the system's class registry: a ProgID names a factory that starts the automation server.
// The program registers the embedded host under "Excel.Application"; an empty registry is the state of a
// machine without the spreadsheet application, which is how tests reach the unlinked state.
class ProgramRegistry {
public:
    using Factory = std::function<std::shared_ptr<host::Application>()>;

    // The one program-wide registry.
    static ProgramRegistry& instance();

    // Replaces an earlier factory of the same id. An empty id or an empty factory is ignored.
    void registerProgId(const QString& progId, Factory factory);
    void unregisterProgId(const QString& progId);
    // Exact, case-sensitive id; empty text and unknown ids give false.
    bool isRegistered(const QString& progId) const;
    // Throws std::runtime_error with a Russian message when the id is unknown, the factory throws or it
    // returns no object.
    std::shared_ptr<host::Application> create(const QString& progId) const;
    void clear();

private:
    std::map<QString, Factory> m_factories;
};

} // namespace platform
