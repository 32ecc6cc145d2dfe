#pragma once
// The comparison run shared by the three actions: it hides the host, writes the report header into the
// active sheet of the result workbook, reads both catalog sheets (the Master only, for the duplicates
// inside the Master) into comparison keys, copies every reported row into the report below the header,
// restores the host and tells the outcome. The GUI and the batch tool drive it through RunHooks.
#include "engine/KeySearch.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace host {
class Application;
}

namespace engine {

struct CatalogInputs {
    std::string workbookName; // the open workbook's Name
    std::string sheetName;
    // Column numbers as the user typed them; the run converts them when it starts and refuses a number
    // that is not a column of a sheet.
    std::string artistColumn = "1";
    std::string albumColumn = "2";
    std::int32_t rowCount = 0; // rows read from row 1, as recorded when the sheet was chosen
    std::string path;          // its file name goes into the report header
};

struct RunInputs {
    Action action = Action::MakeWishList;
    CatalogInputs master;
    CatalogInputs slave; // not read by FindMasterDuplicates
    std::string resultWorkbook = "Temp.xls";
    bool cleanSymbols = true;
    std::string collationLocale; // empty: ICU's default locale
};

// What the run asks of its caller's windows. Calls come from the run's thread, in the order the run
// needs them.
class RunHooks {
public:
    virtual ~RunHooks() = default;

    virtual void showProgress() = 0; // not modal, topmost in the centre of the screen
    virtual void hideProgress() = 0;
    virtual void setMainWindowEnabled(bool enabled) = 0;
    virtual void setStatusText(const std::string& text) = 0;
    virtual void setGauge(std::int32_t value) = 0; // 0..100; a repeated value is not sent again
    // A message point: let pending window messages through. The run calls it at most once per
    // pumpInterval(), however many message points it passes.
    virtual void pump() = 0;
    virtual bool stopRequested() = 0; // tested at every message point, so it must be cheap
    virtual void clearStopRequest() = 0;
    virtual void showOutcome(const std::string& text) = 0; // plain message box; returns when dismissed
    virtual void showStopped(const std::string& text) = 0; // warning box
    // After the outcome of a completed run: bring the host's window showing the result workbook to the
    // front and put the main window on top again.
    virtual void bringResultToFront(const std::string& resultWorkbook) = 0;

    virtual std::chrono::nanoseconds pumpInterval() const { return std::chrono::milliseconds(4); }
};

enum class RunEnd { Completed, Stopped };

// Runs one action to its end. FoundCount is set to 0 at the start and counts the rows copied into the
// report as they are copied, so it is right after any way out. A host failure (host::Error) or a column
// number that is not a column of a sheet (engine::Error) ends the run: the progress window is hidden, the
// main window enabled and the host made visible with its events on and its copy mode off, and the error
// is rethrown.
RunEnd runComparison(host::Application& app, const RunInputs& inputs, RunHooks& hooks, std::int32_t& FoundCount);

// The text of the outcome box after a completed run.
std::string outcomeMessage(std::int32_t FoundCount);

inline constexpr const char* kStoppedMessage = "Отменено пользователем!.";

// A column number as typed: decimal digits (leading zeros allowed) of a value from 1 to the last column of a
// sheet. Throws engine::Error with a message for the user otherwise.
std::int32_t columnNumber(const std::string& text);

// The file name of a path, as workbook names are made from paths.
std::string fileNameOf(const std::string& path);

} // namespace engine
