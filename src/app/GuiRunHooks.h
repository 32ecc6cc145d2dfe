#pragma once
#include "engine/ComparisonRun.h"

#include <chrono>
#include <optional>

namespace app {

class TMainForm;
class TStatusForm;

// The windows' side of a comparison run: the progress window with its status line, gauge and Stop button,
// the main window disabled for the run's length, the outcome boxes, and the host's window brought forward at
// the end. A message point lets every pending window message through, which is how the Stop click, the
// repaints and the main window's timer reach the program while the run holds the one thread.
class GuiRunHooks : public engine::RunHooks {
public:
    GuiRunHooks(TMainForm* mainForm, TStatusForm* statusForm);

    void showProgress() override;
    void hideProgress() override;
    void setMainWindowEnabled(bool enabled) override;
    void setStatusText(const std::string& text) override;
    void setGauge(std::int32_t value) override;
    void pump() override;
    bool stopRequested() override;
    void clearStopRequest() override;
    void showOutcome(const std::string& text) override;
    void showStopped(const std::string& text) override;
    void bringResultToFront(const std::string& resultWorkbook) override;
    std::chrono::nanoseconds pumpInterval() const override;

    // How seldom a run may let messages through; nullopt is the engine's own choice. Tests set zero, so that
    // every message point of a run lets messages through and can be watched one by one.
    static void setPumpInterval(std::optional<std::chrono::nanoseconds> interval);

private:
    TMainForm* m_mainForm;
    TStatusForm* m_statusForm;
};

} // namespace app
