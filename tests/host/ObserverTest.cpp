// The notifications that let the host's window follow the host without polling.
#include "HostTestSupport.h"

#include "host/Host.h"

#include <gtest/gtest.h>

#include <functional>

using namespace hosttest;

namespace {

// Turns each callback into one line of text in arrival order, so a test can compare the whole
// sequence at once and catches extra, missing and reordered events alike.
class Recorder : public host::Observer {
public:
    std::vector<std::string> events;

    void workbookOpened(const host::Workbook& wb) override { events.push_back("opened " + wb.Name()); }
    void workbookClosed(const host::Workbook& wb) override
    {
        // Asks isOpen() inside the callback, so "closed gone" shows that the workbook is already
        // closed when observers hear of it. Name() would throw on such a handle, which is why no
        // name is recorded here.
        events.push_back(std::string("closed ") + (wb.isOpen() ? "still open" : "gone"));
    }
    void workbookActivated(const host::Workbook& wb) override { events.push_back("activated " + wb.Name()); }
    void workbookRenamed(const host::Workbook& wb) override { events.push_back("renamed " + wb.Name()); }
    void workbookSaved(const host::Workbook& wb) override { events.push_back("saved " + wb.Name()); }
    void sheetActivated(const host::Worksheet& s) override { events.push_back("sheet " + s.Name()); }
    void sheetRenamed(const host::Worksheet& s) override { events.push_back("sheet renamed " + s.Name()); }
    void sheetProtected(const host::Worksheet& s) override { events.push_back("protected " + s.Name()); }
    // first and last are row numbers counted from 1, both inclusive: a write to Cells(3, 2) gives
    // 3-3, and clearing the sheet gives 1-65536.
    void cellsChanged(const host::Worksheet& s, int first, int last) override
    {
        events.push_back("cells " + s.Name() + " " + std::to_string(first) + "-" + std::to_string(last));
    }
    void visibilityChanged(bool visible) override { events.push_back(visible ? "shown" : "hidden"); }
    void activeCellChanged(const host::Range& cell) override
    {
        events.push_back("active R" + std::to_string(cell.Row()) + "C" + std::to_string(cell.Column()));
    }
};

// One case: what also becomes the test's name, action runs on a host with two new workbooks, and
// events is the exact sequence expected, where an empty list demands silence.
struct Step {
    const char* what;
    std::function<void(host::Application&, const TempDir&)> action;
    std::vector<std::string> events;
};

class ObserverTest : public ::testing::TestWithParam<Step> {};

} // namespace

TEST_P(ObserverTest, ActionFiresItsEvents)
{
    TempDir dir;
    host::Application app;
    app.setCurrentFolder(dir.path().string());
    // Both workbooks are added before the recorder is registered, so their own events stay out of
    // the list. Книга2 ends up active, with Книга1 to fall back on when it closes.
    app.Workbooks().Add();
    app.Workbooks().Add();
    Recorder recorder;
    app.addObserver(&recorder);
    GetParam().action(app, dir);
    EXPECT_EQ(recorder.events, GetParam().events);
    // recorder is declared after app and is destroyed first, so it is taken off before the host is
    // left with a pointer to a dead object.
    app.removeObserver(&recorder);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ObserverTest,
    ::testing::Values(
        Step{"add",
             [](host::Application& a, const TempDir&) { a.Workbooks().Add(); },
             {"opened Книга3", "activated Книга3"}},
        Step{"activate",
             [](host::Application& a, const TempDir&) { a.Workbooks().Item(1).Activate(); },
             {"activated Книга1"}},
        Step{"activate the active one",
             [](host::Application& a, const TempDir&) { a.Workbooks().Item(2).Activate(); },
             {}},
        Step{"close active",
             [](host::Application& a, const TempDir&) { a.ActiveWorkbook().Close(); },
             {"closed gone", "activated Книга1"}},
        Step{"close other",
             [](host::Application& a, const TempDir&) { a.Workbooks().Item(1).Close(); },
             {"closed gone"}},
        Step{"save as",
             [](host::Application& a, const TempDir&) { a.ActiveWorkbook().SaveAs("r.xls"); },
             {"renamed r.xls", "saved r.xls"}},
        Step{"save copy", [](host::Application& a, const TempDir&) { a.ActiveWorkbook().SaveCopyAs("c.xls"); }, {}},
        Step{"rename sheet",
             [](host::Application& a, const TempDir&) { a.ActiveSheet().Name("Out"); },
             {"sheet renamed Out"}},
        Step{"protect", [](host::Application& a, const TempDir&) { a.ActiveSheet().Protect(); }, {"protected Лист1"}},
        Step{"value",
             [](host::Application& a, const TempDir&) { a.ActiveSheet().Cells(3, 2).Value("x"); },
             {"cells Лист1 3-3"}},
        Step{"clear",
             [](host::Application& a, const TempDir&) { a.ActiveSheet().Cells().Clear(); },
             {"cells Лист1 1-65536"}},
        Step{"paste",
             [](host::Application& a, const TempDir&) {
                 // The copy itself reports nothing. Selecting row 7 moves the active cell to its
                 // first column, and the paste then reports row 7, even though the copied row is
                 // empty.
                 a.ActiveSheet().Rows(1).Copy();
                 a.ActiveSheet().Rows().Item(7).Select();
                 a.ActiveSheet().Paste();
             },
             {"active R7C1", "cells Лист1 7-7"}},
        Step{"select the active cell again",
             [](host::Application& a, const TempDir&) { a.ActiveSheet().Cells(1, 1).Select(); },
             {}},
        Step{"visible",
             [](host::Application& a, const TempDir&) {
                 // Three calls but two events: the second Visible(true) changes nothing and must
                 // stay silent.
                 a.Visible(true);
                 a.Visible(true);
                 a.Visible(false);
             },
             {"shown", "hidden"}},
        Step{"quit",
             [](host::Application& a, const TempDir&) {
                 // The host is shown first so that quitting has a visible state to end. Книга2
                 // closes, which activates Книга1; closing that one leaves nothing to activate,
                 // and the hiding comes last.
                 a.Visible(true);
                 a.Quit();
             },
             {"shown", "closed gone", "activated Книга1", "closed gone", "hidden"}}),
    [](const auto& param) {
        // GoogleTest allows letters, digits and underscores in these names, so "close active"
        // becomes close_active. The results must stay unique across the steps.
        std::string name = param.param.what;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

TEST(ObserverRegistration, RemovingDuringANotificationIsSafe)
{
    host::Application app;
    struct SelfRemoving : host::Observer {
        host::Application* app = nullptr;
        int calls = 0;
        void visibilityChanged(bool) override
        {
            ++calls;
            // Removes itself while the host is still in the middle of notifying its observers.
            app->removeObserver(this);
        }
    };
    SelfRemoving first, second;
    first.app = second.app = &app;
    Recorder recorder;
    app.addObserver(&first);
    // Registered right behind another self-removing observer: if a removal shifted the list under
    // the host's loop, this one would be skipped and its count would stay 0.
    app.addObserver(&second);
    app.addObserver(&recorder);
    app.addObserver(&recorder); // once only
    app.Visible(true);
    app.Visible(false);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    // Two entries prove two things: the removals cost the recorder no event, and registering it
    // twice did not double them to four.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"shown", "hidden"}));
}
