#pragma once
#include <QMainWindow>

#include <memory>

class QActionGroup;
class QCloseEvent;
class QHideEvent;
class QShowEvent;
class QMenu;
class QTabBar;
class QTableView;
class QTimer;

namespace host {
class Application;
}

namespace hostview {

class SheetModel;

// The embedded host's own window: caption "<host title> - <active workbook name>" (the host title alone
// while no workbook is open), the active workbook's sheets as tabs and a read-only grid of the active sheet.
// It follows the host through the host's observer interface and is shown or hidden by the host's Visible.
// It lives as long as the host runs: its close button only hides it (and sets Visible false), because the
// user cannot quit the host on its own.
class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    // The window has no parent (it is a top-level window of its own). The host must outlive the window, or
    // the window must be told with detach() before the host goes.
    explicit HostWindow(host::Application& application);
    ~HostWindow() override;

    // Stops following the host (the host is ending); the window stays, empty and hidden.
    void detach();

    QTabBar* sheetTabs() const { return m_tabs; }
    QTableView* grid() const { return m_grid; }
    SheetModel* sheetModel() const { return m_model; }
    QMenu* workbooksMenu() const { return m_workbooksMenu; }

    // Rebuilds caption, tabs, grid and menus from the host.
    void refresh();

    // The menu commands, public so that tests and the program's own shortcuts can run them.
    void saveActive();
    void saveActiveAs();
    void closeActive();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Observer;
    friend class Observer;

    void buildMenus();
    void rebuildWorkbooksMenu();
    void updateCaption();
    void updateTabs();
    void updateGrid();
    void updateActiveCell();
    void followVisibility();
    void rowsChanged(int firstRow, int lastRow);
    void scheduleCatchUp();
    void catchUp();
    void onTabChanged(int index);
    void onCurrentCellChanged(const QModelIndex& current);
    // Runs a command on the host; a refusal is reported as the host's error text.
    template <typename Command> void runCommand(Command&& command);

    host::Application* m_app = nullptr;
    std::unique_ptr<Observer> m_observer;
    QTabBar* m_tabs = nullptr;
    QTableView* m_grid = nullptr;
    SheetModel* m_model = nullptr;
    QMenu* m_workbooksMenu = nullptr;
    QActionGroup* m_workbooksGroup = nullptr;
    QAction* m_saveAction = nullptr;
    QAction* m_saveAsAction = nullptr;
    QAction* m_closeAction = nullptr;
    // A comparison lets events through after every row it copies and selects. Repainting and scrolling a
    // shown grid each time would cost milliseconds per row, so the window gathers the host's changes and
    // catches up a few times a second instead.
    static constexpr int kCatchUpMs = 50;
    QTimer* m_catchUpTimer = nullptr;
    int m_changedFirst = 0; // rows changed since the last catch-up, 1-based; 0: none
    int m_changedLast = 0;
    bool m_activeCellMoved = false;
    // Set while the window copies the host's state into its widgets, so that the widgets' own change signals
    // are not sent back to the host (which must not be changed from inside its notifications).
    bool m_updating = false;
    bool m_refreshPending = false; // tabs, grid and menu wait for the window to be shown
};

} // namespace hostview
