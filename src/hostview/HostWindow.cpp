#include "hostview/HostWindow.h"

#include "hostview/SheetModel.h"

#include "host/Host.h"
#include "platform/Dialogs.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDir>
#include <QHeaderView>
#include <QHideEvent>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace hostview {

namespace {

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString hostTitle()
{
    return QString::fromUtf8(host::kHostTitle.data(), static_cast<qsizetype>(host::kHostTitle.size()));
}

// The host has no "is anything open" call, and while it announces a workbook just added there is a moment
// with a workbook but none active yet; asking then is an error, which here just means "none".
std::optional<host::Workbook> activeWorkbook(host::Application* app)
{
    if (!app || app->Workbooks().Count() == 0)
        return std::nullopt;
    try {
        return app->ActiveWorkbook();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A padlock before the name, as the tab's only room for a mark.
const QString kProtectedMark = QStringLiteral("\U0001F512 ");

} // namespace

class HostWindow::Observer : public host::Observer {
public:
    explicit Observer(HostWindow& window) : m_window(window) {}

    void workbookOpened(const host::Workbook&) override
    {
        follow([this] { m_window.rebuildWorkbooksMenu(); });
    }
    // The closed workbook may have been the one shown, and the host may be left with none to activate.
    void workbookClosed(const host::Workbook&) override
    {
        follow([this] { m_window.refresh(); });
    }
    // A comparison activates two workbooks for every row it copies while the window is hidden: the caption
    // (which the program looks windows up by) follows at once, the rest when the window is shown again.
    void workbookActivated(const host::Workbook&) override
    {
        follow([this] {
            if (m_window.isVisible()) {
                m_window.refresh();
            } else {
                m_window.updateCaption();
                m_window.m_refreshPending = true;
            }
        });
    }
    void workbookRenamed(const host::Workbook&) override
    {
        follow([this] {
            m_window.updateCaption();
            m_window.rebuildWorkbooksMenu();
        });
    }
    void sheetActivated(const host::Worksheet& sheet) override
    {
        if (deferWhileHidden())
            return;
        follow([&] {
            if (isInActiveWorkbook(sheet)) {
                m_window.updateTabs();
                m_window.updateGrid();
            }
        });
    }
    void sheetRenamed(const host::Worksheet& sheet) override
    {
        follow([&] {
            if (isInActiveWorkbook(sheet))
                m_window.updateTabs();
        });
    }
    void sheetProtected(const host::Worksheet& sheet) override
    {
        follow([&] {
            if (isInActiveWorkbook(sheet))
                m_window.updateTabs();
        });
    }
    // Fired for every row a comparison copies: kept to a comparison and two integers.
    void cellsChanged(const host::Worksheet& sheet, int firstRow, int lastRow) override
    {
        if (deferWhileHidden())
            return;
        if (m_window.m_model->shows(sheet))
            m_window.rowsChanged(firstRow, lastRow);
    }
    void visibilityChanged(bool) override
    {
        follow([this] { m_window.followVisibility(); });
    }
    void activeCellChanged(const host::Range& cell) override
    {
        if (deferWhileHidden())
            return;
        follow([&] {
            if (m_window.m_model->shows(cell.Parent())) {
                m_window.m_activeCellMoved = true;
                m_window.scheduleCatchUp();
            }
        });
    }

private:
    // What only shows inside the window waits while it is hidden; showing it brings everything up to date.
    bool deferWhileHidden()
    {
        if (m_window.isVisible())
            return false;
        m_window.m_refreshPending = true;
        return true;
    }

    // The host calls in the middle of its own work: nothing may be thrown back into it. A state the window
    // cannot read yet is caught up with by the next notice.
    template <typename Step> static void follow(Step&& step)
    {
        try {
            step();
        } catch (const std::exception&) {
        }
    }

    bool isInActiveWorkbook(const host::Worksheet& sheet) const
    {
        const auto active = activeWorkbook(m_window.m_app);
        return active && sheet.Parent() == *active;
    }

    HostWindow& m_window;
};

HostWindow::HostWindow(host::Application& application)
    : QMainWindow(nullptr), m_app(&application), m_observer(std::make_unique<Observer>(*this))
{
    // The program ends when its main window closes, whatever the host's window is doing.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(960, 640);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_model = new SheetModel(this);
    m_grid = new QTableView(central);
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setWordWrap(false);
    // Fixed section sizes keep a 65,536-row sheet instant: nothing is measured per row or column.
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_grid->horizontalHeader()->setDefaultSectionSize(80);
    layout->addWidget(m_grid, 1);

    m_tabs = new QTabBar(central);
    m_tabs->setShape(QTabBar::RoundedSouth);
    m_tabs->setExpanding(false);
    m_tabs->setDocumentMode(true);
    layout->addWidget(m_tabs);
    setCentralWidget(central);

    connect(m_tabs, &QTabBar::currentChanged, this, &HostWindow::onTabChanged);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { onCurrentCellChanged(current); });

    m_catchUpTimer = new QTimer(this);
    m_catchUpTimer->setSingleShot(true);
    m_catchUpTimer->setInterval(kCatchUpMs);
    connect(m_catchUpTimer, &QTimer::timeout, this, &HostWindow::catchUp);

    buildMenus();
    m_app->addObserver(m_observer.get());
    refresh();
    followVisibility();
}

HostWindow::~HostWindow()
{
    if (m_app)
        m_app->removeObserver(m_observer.get());
}

void HostWindow::detach()
{
    if (!m_app)
        return;
    m_app->removeObserver(m_observer.get());
    m_app = nullptr;
    refresh();
    hide();
}

void HostWindow::refresh()
{
    m_refreshPending = false;
    updateCaption();
    updateTabs();
    updateGrid();
    rebuildWorkbooksMenu();
}

void HostWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Файл"));
    m_saveAction = file->addAction(QStringLiteral("&Сохранить"), this, &HostWindow::saveActive);
    m_saveAction->setShortcut(QKeySequence::Save);
    m_saveAsAction = file->addAction(QStringLiteral("Сохранить &как…"), this, &HostWindow::saveActiveAs);
    m_saveAsAction->setShortcut(QKeySequence::SaveAs);
    file->addSeparator();
    m_closeAction = file->addAction(QStringLiteral("&Закрыть книгу"), this, &HostWindow::closeActive);
    m_closeAction->setShortcut(QKeySequence::Close);

    m_workbooksMenu = menuBar()->addMenu(QStringLiteral("&Окно"));
}

void HostWindow::rebuildWorkbooksMenu()
{
    m_workbooksMenu->clear();
    // clear() deletes the actions but not their group, which would pile up with every workbook opened.
    delete m_workbooksGroup;
    m_workbooksGroup = nullptr;
    const auto active = activeWorkbook(m_app);
    m_saveAction->setEnabled(active.has_value());
    m_saveAsAction->setEnabled(active.has_value());
    m_closeAction->setEnabled(active.has_value());
    if (!m_app)
        return;
    m_workbooksGroup = new QActionGroup(m_workbooksMenu);
    const int count = m_app->Workbooks().Count();
    for (int i = 1; i <= count; ++i) {
        const host::Workbook workbook = m_app->Workbooks().Item(i);
        QString label = fromUtf8(workbook.Name());
        label.replace(QLatin1Char('&'), QStringLiteral("&&"));
        if (i <= 9)
            label = QStringLiteral("&%1 %2").arg(i).arg(label);
        QAction* action = m_workbooksMenu->addAction(label);
        action->setCheckable(true);
        action->setChecked(active && *active == workbook);
        action->setActionGroup(m_workbooksGroup);
        const uint32_t id = workbook.id();
        // By id, not by position or name: the list may have changed by the time the user picks.
        connect(action, &QAction::triggered, this, [this, id] {
            if (!m_app)
                return;
            runCommand([this, id] {
                const int n = m_app->Workbooks().Count();
                for (int k = 1; k <= n; ++k) {
                    const host::Workbook candidate = m_app->Workbooks().Item(k);
                    if (candidate.id() == id) {
                        candidate.Activate();
                        return;
                    }
                }
            });
        });
    }
}

void HostWindow::updateCaption()
{
    const auto active = activeWorkbook(m_app);
    setWindowTitle(active ? hostTitle() + QStringLiteral(" - ") + fromUtf8(active->Name()) : hostTitle());
}

void HostWindow::updateTabs()
{
    const bool wasUpdating = std::exchange(m_updating, true);
    const QSignalBlocker blocker(m_tabs);
    const auto active = activeWorkbook(m_app);
    const int count = active ? active->Sheets().Count() : 0;
    while (m_tabs->count() > count)
        m_tabs->removeTab(m_tabs->count() - 1);
    for (int i = 0; i < count; ++i) {
        const host::Worksheet sheet = active->Sheets().Item(i + 1);
        const bool locked = sheet.ProtectContents();
        const QString text = (locked ? kProtectedMark : QString()) + fromUtf8(sheet.Name());
        if (i >= m_tabs->count())
            m_tabs->addTab(text);
        else
            m_tabs->setTabText(i, text);
        m_tabs->setTabToolTip(i, locked ? QStringLiteral("Лист защищён") : QString());
    }
    if (active)
        m_tabs->setCurrentIndex(active->ActiveSheet().Index() - 1);
    m_updating = wasUpdating;
}

void HostWindow::updateGrid()
{
    const bool wasUpdating = std::exchange(m_updating, true);
    const auto active = activeWorkbook(m_app);
    std::optional<host::Worksheet> sheet;
    if (active)
        sheet = active->ActiveSheet();
    if (!sheet || !m_model->shows(*sheet)) {
        m_model->setSheet(sheet);
        m_changedFirst = m_changedLast = 0; // the new sheet is drawn whole
    }
    m_updating = wasUpdating;
    updateActiveCell();
}

void HostWindow::updateActiveCell()
{
    m_activeCellMoved = false;
    if (!m_app || !m_model->sheet())
        return;
    const bool wasUpdating = std::exchange(m_updating, true);
    try {
        const host::Range cell = m_app->ActiveCell();
        const QModelIndex index = m_model->index(cell.Row() - 1, cell.Column() - 1);
        if (index.isValid() && index != m_grid->currentIndex())
            m_grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    } catch (const std::exception&) {
        // No active cell to show: the grid keeps what it had.
    }
    m_updating = wasUpdating;
}

void HostWindow::rowsChanged(int firstRow, int lastRow)
{
    if (m_changedFirst == 0) {
        m_changedFirst = firstRow;
        m_changedLast = lastRow;
    } else {
        m_changedFirst = std::min(m_changedFirst, firstRow);
        m_changedLast = std::max(m_changedLast, lastRow);
    }
    scheduleCatchUp();
}

void HostWindow::scheduleCatchUp()
{
    // Not restarted when already running: under a steady stream of changes the grid still catches up
    // every kCatchUpMs.
    if (!m_catchUpTimer->isActive())
        m_catchUpTimer->start();
}

void HostWindow::catchUp()
{
    if (m_changedFirst != 0) {
        m_model->rowsChanged(m_changedFirst, m_changedLast);
        m_changedFirst = m_changedLast = 0;
    }
    if (m_activeCellMoved)
        updateActiveCell();
}

void HostWindow::followVisibility()
{
    const bool visible = m_app && m_app->Visible();
    if (visible && !isVisible())
        show();
    else if (!visible && isVisible())
        hide();
}

void HostWindow::onTabChanged(int index)
{
    if (m_updating || !m_app || index < 0)
        return;
    runCommand([this, index] { m_app->ActiveWorkbook().Sheets().Item(index + 1).Activate(); });
}

void HostWindow::onCurrentCellChanged(const QModelIndex& current)
{
    if (m_updating || !m_app || !current.isValid() || !m_model->sheet())
        return;
    const host::Worksheet sheet = *m_model->sheet();
    runCommand([&] { sheet.Cells(current.row() + 1, current.column() + 1).Select(); });
}

void HostWindow::saveActive()
{
    const auto active = activeWorkbook(m_app);
    if (!active)
        return;
    bool neverSaved = false;
    runCommand([&] { neverSaved = active->Path().empty(); });
    if (neverSaved) {
        saveActiveAs();
        return;
    }
    runCommand([&] { active->Save(); });
}

void HostWindow::saveActiveAs()
{
    const auto active = activeWorkbook(m_app);
    if (!active)
        return;
    platform::FileDialogSpec spec;
    spec.filter = QStringLiteral("Файл Excel|*.xls");
    spec.defaultSuffix = QStringLiteral("xls");
    spec.overwritePrompt = true;
    spec.title = QStringLiteral("Сохранить как");
    runCommand([&] {
        // A workbook never saved has only a name; it is proposed in the user's documents, not in the
        // program's own folder where the host keeps its scratch files.
        if (active->Path().empty()) {
            const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            spec.fileName = QDir(documents).filePath(fromUtf8(active->Name()) + QStringLiteral(".xls"));
        } else {
            spec.fileName = fromUtf8(active->FullName());
        }
    });
    const std::optional<QString> chosen = platform::dialogs().saveFile(spec);
    if (!chosen || chosen->isEmpty())
        return;
    const host::Workbook workbook = *active;
    runCommand([&] { workbook.SaveAs(QDir::toNativeSeparators(*chosen).toStdString()); });
}

void HostWindow::closeActive()
{
    const auto active = activeWorkbook(m_app);
    if (!active)
        return;
    const host::Workbook workbook = *active;
    runCommand([&] { workbook.Close(); });
}

void HostWindow::closeEvent(QCloseEvent* event)
{
    // The user cannot quit the host from its window; closing it hides it, as the host's Visible says.
    event->ignore();
    hide();
}

// The window may also be shown or hidden directly (the program finds it by caption and shows it maximised);
// the host's Visible then follows, so that both always tell the same. Spontaneous events come from the
// window system (minimising) and change nothing the host knows about.
void HostWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_refreshPending)
        refresh();
    if (!event->spontaneous() && m_app && !m_app->Visible())
        m_app->Visible(true);
}

void HostWindow::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    if (!event->spontaneous() && m_app && m_app->Visible())
        m_app->Visible(false);
}

template <typename Command> void HostWindow::runCommand(Command&& command)
{
    try {
        command();
    } catch (const std::exception& e) {
        platform::dialogs().error(QString::fromUtf8(e.what()));
    }
}

} // namespace hostview
