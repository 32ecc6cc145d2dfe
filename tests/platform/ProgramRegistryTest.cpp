/*
 * Checks the registry that maps a program id to a factory for host applications: registering,
 * exact lookup, creating, and turning factory failures into readable errors. The tests share one
 * process-wide registry, so the fixture empties it after each test.
 */
#include "platform/ProgramRegistry.h"

#include "host/Host.h"

#include <gtest/gtest.h>

#include <stdexcept>

using platform::ProgramRegistry;

namespace {

const QString kExcel = QStringLiteral("Excel.Application");

// Clearing in TearDown also drops factories that hold references to a test body's local variables,
// before another test could run them.
class ProgramRegistryTest : public ::testing::Test {
protected:
    void TearDown() override { registry.clear(); }
    ProgramRegistry& registry = ProgramRegistry::instance();
};

// Returns the error text of a failed create(), or "no error". Only runtime_error is caught, so an
// exception of another type leaving create() fails the test.
std::string createFailure(const ProgramRegistry& registry, const QString& id)
{
    try {
        registry.create(id);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST_F(ProgramRegistryTest, EmptyRegistryIsTheUnlinkedState)
{
    registry.clear();
    EXPECT_FALSE(registry.isRegistered(kExcel));
    // The error has to name the id that was asked for.
    EXPECT_NE(createFailure(registry, kExcel).find("Excel.Application"), std::string::npos);
}

TEST_F(ProgramRegistryTest, RegisteredIdCreatesAFreshHostEachTime)
{
    int made = 0;
    registry.registerProgId(kExcel, [&made] {
        ++made;
        return std::make_shared<host::Application>();
    });
    ASSERT_TRUE(registry.isRegistered(kExcel));
    EXPECT_EQ(made, 0) << "asking whether it is registered starts nothing";

    const auto first = registry.create(kExcel);
    const auto second = registry.create(kExcel);
    ASSERT_NE(first, nullptr);
    // Both hosts are still held here, so different pointers mean two separate objects.
    EXPECT_NE(first, second);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(first->Workbooks().Count(), 0);
}

TEST_F(ProgramRegistryTest, LookupIsExact)
{
    registry.registerProgId(kExcel, [] { return std::make_shared<host::Application>(); });
    // Near misses: empty, different case, shortened, trailing space and a version suffix. None may
    // find the registered id.
    const QString others[] = {QString(), QStringLiteral("excel.application"), QStringLiteral("Excel"),
                              QStringLiteral("Excel.Application "), QStringLiteral("Excel.Application.8")};
    for (const QString& id : others) {
        EXPECT_FALSE(registry.isRegistered(id)) << id.toStdString();
        EXPECT_NE(createFailure(registry, id), "no error") << id.toStdString();
    }
}

TEST_F(ProgramRegistryTest, FailingFactoryBecomesARussianErrorNotACrash)
{
    struct Case {
        const char* name;
        ProgramRegistry::Factory factory;
        const char* reasonPart;
    };
    // A standard exception passes its own text on, a thrown int has none and gets a general
    // phrase, and a null result counts as a failure too.
    const Case cases[] = {
        {"throws", []() -> std::shared_ptr<host::Application> { throw std::runtime_error("нет памяти"); },
         "нет памяти"},
        {"throws non-std", []() -> std::shared_ptr<host::Application> { throw 42; }, "неизвестная ошибка"},
        {"returns nothing", [] { return std::shared_ptr<host::Application>(); }, "не создала"},
    };
    for (const Case& c : cases) {
        // Each row replaces the factory of the row before it under the same id.
        registry.registerProgId(kExcel, c.factory);
        const std::string message = createFailure(registry, kExcel);
        EXPECT_NE(message.find("Не удалось запустить программу"), std::string::npos) << c.name << ": " << message;
        EXPECT_NE(message.find(c.reasonPart), std::string::npos) << c.name << ": " << message;
        EXPECT_TRUE(registry.isRegistered(kExcel)) << "a failed start does not unregister";
    }
}

TEST_F(ProgramRegistryTest, RegisteringReplacesAndIgnoresEmptyInput)
{
    int which = 0;
    registry.registerProgId(kExcel, [&which] {
        which = 1;
        return std::make_shared<host::Application>();
    });
    registry.registerProgId(kExcel, [&which] {
        which = 2;
        return std::make_shared<host::Application>();
    });
    // An empty factory neither replaces nor removes the existing one, so the create() below still
    // runs the second factory and sets which to 2.
    registry.registerProgId(kExcel, ProgramRegistry::Factory());
    registry.registerProgId(QString(), [] { return std::make_shared<host::Application>(); });
    registry.create(kExcel);
    EXPECT_EQ(which, 2);
    EXPECT_FALSE(registry.isRegistered(QString()));

    registry.unregisterProgId(kExcel);
    EXPECT_FALSE(registry.isRegistered(kExcel));
}

// create() has to keep the factory alive by itself for the length of the call, since the
// registry's copy may go away meanwhile.
TEST_F(ProgramRegistryTest, FactoryMayChangeTheRegistryWhileItRuns)
{
    registry.registerProgId(kExcel, [this] {
        registry.clear(); // destroys the stored factory while it is running
        return std::make_shared<host::Application>();
    });
    EXPECT_NE(registry.create(kExcel), nullptr);
    // The host was still delivered, but the clear() made inside the factory stays in effect.
    EXPECT_FALSE(registry.isRegistered(kExcel));
}
