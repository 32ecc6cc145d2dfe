/*
 * Implements the application, workbook and sheet-list side of the host on top of one shared state.
 * A workbook's id is its index in byId; closing empties the slot but keeps it, so ids are not
 * reused and a stale handle is detected instead of reaching another workbook. Two id lists go with
 * it: order keeps the open workbooks as they were opened, and recent keeps them by activation,
 * with the active one last. Handle calls reach the data through book(), and opening, renaming,
 * saving and closing are reported through notify once the state is updated. A new workbook must be
 * in byId and order before activate runs, because observers then receive a handle to it.
 */
#include "host/HostData.h"

#include "xls/Error.h"
#include "xls/Reader.h"
#include "xls/Writer.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace host {

namespace fs = std::filesystem;

std::string inQuotes(std::string_view text)
{
    std::string s = "«";
    s.append(text);
    s.append("»");
    return s;
}

void Clipboard::clear()
{
    full = false;
    wholeRows = false;
    rowCount = 0;
    colCount = 0;
    styles.reset();
    rows.clear();
    cells.clear();
    // String i lies between offsets i and i + 1, so even an empty clipboard needs the first 0;
    // Copy relies on it when it numbers the strings.
    strOffsets.assign(1, 0);
    strData.clear();
    strSourceIds.clear();
}

// --- Impl -------------------------------------------------------------------------------------------------

WorkbookData& Application::Impl::book(uint32_t id)
{
    // Ids beyond the table and slots emptied by close are refused alike. Every handle call that
    // needs the workbook's data comes through this check.
    if (id >= byId.size() || !byId[id])
        throw Error("Книга уже закрыта: с ней больше нельзя работать.");
    return *byId[id];
}

WorkbookData& Application::Impl::activeBook()
{
    if (recent.empty())
        throw Error("Нет открытых книг.");
    // No check for an empty slot is needed: close takes the id out of recent together with freeing
    // the workbook.
    return *byId[recent.back()];
}

xls::Sheet& Application::Impl::sheet(WorkbookData& wb, uint32_t index)
{
    if (index >= wb.model.sheets.size())
        throw Error("Лист книги " + inQuotes(wb.name) + " больше не существует.");
    return wb.model.sheets[index];
}

const xls::CellTextRenderer& Application::Impl::renderer(WorkbookData& wb)
{
    // Built on first use and kept. It is made with the current locale, which is why
    // setNumberLocale drops the renderers of all open workbooks.
    if (!wb.renderer)
        wb.renderer = std::make_unique<xls::CellTextRenderer>(wb.model, locale);
    return *wb.renderer;
}

std::shared_ptr<const StyleSnapshot> Application::Impl::snapshot(WorkbookData& wb)
{
    // The style tables are copied once and then shared, so copying many rows one by one does not
    // copy them each time. The clipboard holds its own reference, which keeps the snapshot alive
    // after the workbook is closed.
    if (!wb.snapshot) {
        auto s = std::make_shared<StyleSnapshot>();
        s->id = nextSnapshotId++;
        s->workbookId = wb.id;
        s->styles.biff = wb.model.biff;
        s->styles.date1904 = wb.model.date1904;
        s->styles.fonts = wb.model.fonts;
        s->styles.formats = wb.model.formats;
        s->styles.xfs = wb.model.xfs;
        s->styles.palette = wb.model.palette;
        wb.snapshot = std::move(s);
    }
    return wb.snapshot;
}

std::string Application::Impl::resolve(std::string_view fileName) const
{
    if (fileName.empty())
        throw Error("Не задано имя файла книги.");
    fs::path p{std::string(fileName)};
    if (p.is_relative())
        p = fs::path(currentFolder) / p;
    // Full names are compared as plain strings, so "." and ".." must be folded first: with the
    // current folder /d, both "a.xls" and "sub/../a.xls" become "/d/a.xls" and find the same open
    // workbook.
    p = p.lexically_normal();
    // Checked after normalising, because only then does a path such as "/d/sub/.." show that it
    // names a folder: it becomes "/d/".
    if (!p.has_filename())
        throw Error("В пути " + inQuotes(fileName) + " нет имени файла.");
    return p.string();
}

WorkbookData* Application::Impl::findByName(std::string_view name)
{
    // Only open workbooks are in order, so the slot can be used without a check. The earliest
    // opened match wins.
    for (uint32_t id : order) {
        if (byId[id]->name == name)
            return byId[id].get();
    }
    return nullptr;
}

WorkbookData* Application::Impl::findByFullName(std::string_view fullName)
{
    for (uint32_t id : order) {
        if (byId[id]->fullName == fullName)
            return byId[id].get();
    }
    return nullptr;
}

void Application::Impl::activate(WorkbookData& wb)
{
    // Activating the active workbook again does nothing, so observers hear only of real changes.
    if (!recent.empty() && recent.back() == wb.id)
        return;
    // The old entry goes before the new one is added, which keeps each id in recent once:
    // activating 1 in [1, 2, 3] gives [2, 3, 1].
    std::erase(recent, wb.id);
    recent.push_back(wb.id);
    const Workbook h = handle(wb);
    notify([&](Observer& o) { o.workbookActivated(h); });
}

void Application::Impl::close(uint32_t id)
{
    // Called for its check only: closing a workbook twice throws before either list is touched.
    book(id);
    // Must be read before the id leaves recent; afterwards nothing tells whether this workbook was
    // the active one.
    const bool wasActive = !recent.empty() && recent.back() == id;
    std::erase(order, id);
    std::erase(recent, id);
    // The slot stays in place, empty, so the ids of later workbooks remain valid. Observers told
    // of the closing get a handle that still compares by id, but its isOpen() is false.
    byId[id].reset();
    const Workbook closed(self, id);
    notify([&](Observer& o) { o.workbookClosed(closed); });
    // The workbook now last in recent is already the active one, so activate would return without
    // telling anybody; the notification is sent directly. Closing an inactive workbook, or the
    // last one, sends none.
    if (wasActive && !recent.empty()) {
        const Workbook h(self, recent.back());
        notify([&](Observer& o) { o.workbookActivated(h); });
    }
}

void Application::Impl::saveTo(WorkbookData& wb, const std::string& path)
{
    // Writing over the file of another open workbook would leave two open workbooks with one full
    // name. Saving a workbook over its own file is allowed.
    if (WorkbookData* other = findByFullName(path); other && other != &wb)
        throw Error("Нельзя сохранить книгу " + inQuotes(wb.name) + " в файл " + inQuotes(path) +
                    ": этот файл открыт как другая книга.");
    // The file records which sheet was active, as the window showed it.
    for (size_t i = 0; i < wb.model.sheets.size(); ++i)
        wb.model.sheets[i].selected = i == wb.model.activeSheet;
    // Failures leave here as host::Error: an xls::Error keeps its own text, while the text of
    // other standard exceptions gets the file path in front.
    try {
        xls::saveWorkbook(wb.model, path);
    } catch (const xls::Error& e) {
        throw Error(e.what());
    } catch (const std::exception& e) {
        throw Error("Не удалось сохранить книгу в файл " + inQuotes(path) + ": " + e.what());
    }
}

// --- Application ------------------------------------------------------------------------------------------

Application::Application() : m_impl(std::make_unique<Impl>())
{
    m_impl->self = this;
    m_impl->clipboard.clear();
    // With an error code, an unreadable current folder gives an empty path instead of an exception
    // from the constructor.
    std::error_code ec;
    m_impl->currentFolder = fs::current_path(ec).string();
}

Application::~Application() = default;

bool Application::Visible() const
{
    return m_impl->visible;
}

void Application::Visible(bool visible)
{
    if (m_impl->visible == visible)
        return;
    m_impl->visible = visible;
    m_impl->notify([&](Observer& o) { o.visibilityChanged(visible); });
}

bool Application::DisplayAlerts() const
{
    return m_impl->displayAlerts;
}
void Application::DisplayAlerts(bool on)
{
    m_impl->displayAlerts = on;
}
bool Application::EnableEvents() const
{
    return m_impl->enableEvents;
}
void Application::EnableEvents(bool on)
{
    m_impl->enableEvents = on;
}
bool Application::CutCopyMode() const
{
    return m_impl->clipboard.full;
}

void Application::CutCopyMode(bool mode)
{
    if (!mode)
        m_impl->clipboard.clear();
}

host::Workbooks Application::Workbooks()
{
    return host::Workbooks(this);
}

Workbook Application::ActiveWorkbook()
{
    return m_impl->handle(m_impl->activeBook());
}

Worksheet Application::ActiveSheet()
{
    WorkbookData& wb = m_impl->activeBook();
    return m_impl->handle(wb, wb.model.activeSheet);
}

Range Application::ActiveCell()
{
    WorkbookData& wb = m_impl->activeBook();
    // The host's per-sheet state runs parallel to model.sheets, so one index serves both. Add and
    // Open size it to match.
    const SheetState& s = wb.sheets[wb.model.activeSheet];
    return m_impl->cell(wb, wb.model.activeSheet, s.activeRow, s.activeCol);
}

Range Application::Selection()
{
    WorkbookData& wb = m_impl->activeBook();
    const SheetState& s = wb.sheets[wb.model.activeSheet];
    return Range(this, wb.id, wb.model.activeSheet, s.selRow1, s.selCol1, s.selRow2, s.selCol2, s.selRows);
}

void Application::Quit()
{
    // Each close removes its id from order, so the last entry is read afresh every time. Closing
    // the active workbook activates another, so observers may see activations until none is left.
    while (!m_impl->order.empty())
        m_impl->close(m_impl->order.back());
    m_impl->clipboard.clear();
    Visible(false);
}

const std::string& Application::currentFolder() const
{
    return m_impl->currentFolder;
}

void Application::setCurrentFolder(std::string folder)
{
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(folder), ec);
    // If the path cannot be made absolute, the folder is kept as given and only normalised.
    m_impl->currentFolder = (ec ? fs::path(folder) : p).lexically_normal().string();
}

const xls::NumberLocale& Application::numberLocale() const
{
    return m_impl->locale;
}

void Application::setNumberLocale(xls::NumberLocale locale)
{
    m_impl->locale = std::move(locale);
    // Slots of closed workbooks are empty and must be skipped. The dropped renderers are rebuilt
    // with the new locale when next needed.
    for (auto& wb : m_impl->byId) {
        if (wb)
            wb->renderer.reset();
    }
}

void Application::addObserver(Observer* observer)
{
    // Null and repeated observers are ignored, so one observer is not called twice for one event.
    if (observer && std::find(m_impl->observers.begin(), m_impl->observers.end(), observer) == m_impl->observers.end())
        m_impl->observers.push_back(observer);
}

void Application::removeObserver(Observer* observer)
{
    auto it = std::find(m_impl->observers.begin(), m_impl->observers.end(), observer);
    if (it == m_impl->observers.end())
        return;
    // During a notification the entry is only blanked, so the observers behind it keep their
    // positions in the list.
    if (m_impl->notifying > 0)
        *it = nullptr; // compacted when the notification ends
    else
        m_impl->observers.erase(it);
}

// --- Workbooks --------------------------------------------------------------------------------------------

int Workbooks::Count() const
{
    return static_cast<int>(m_app->m_impl->order.size());
}

Workbook Workbooks::Item(int index) const
{
    auto& impl = *m_app->m_impl;
    if (index < 1 || index > static_cast<int>(impl.order.size()))
        throw Error("Нет открытой книги с номером " + std::to_string(index) + ": открыто книг — " +
                    std::to_string(impl.order.size()) + ".");
    // The number is a position among the open workbooks, not an id: with order [0, 2], number 2
    // gives the workbook with id 2. Closing an earlier workbook shifts the numbers.
    return Workbook(m_app, impl.order[static_cast<size_t>(index - 1)]);
}

Workbook Workbooks::Item(std::string_view name) const
{
    WorkbookData* wb = m_app->m_impl->findByName(name);
    if (!wb)
        throw Error("Книга " + inQuotes(name) + " не открыта.");
    return Workbook(m_app, wb->id);
}

Workbook Workbooks::Add() const
{
    auto& impl = *m_app->m_impl;
    auto wb = std::make_unique<WorkbookData>();
    // The id must equal the slot that push_back fills below, so nothing may be added to byId in
    // between.
    wb->id = static_cast<uint32_t>(impl.byId.size());
    wb->model = xls::Workbook::makeDefault("Лист1");
    wb->name = "Книга" + std::to_string(impl.nextBookNumber++);
    wb->fullName = wb->name;
    wb->sheets.resize(wb->model.sheets.size());
    WorkbookData& ref = *wb;
    impl.byId.push_back(std::move(wb));
    impl.order.push_back(ref.id);
    const Workbook h(m_app, ref.id);
    impl.notify([&](Observer& o) { o.workbookOpened(h); });
    impl.activate(ref);
    return h;
}

Workbook Workbooks::Open(std::string_view fileName) const
{
    auto& impl = *m_app->m_impl;
    const std::string path = impl.resolve(fileName);
    // This test comes before the one by name; otherwise reopening an open file would be refused
    // because of its own name.
    if (WorkbookData* open = impl.findByFullName(path)) {
        impl.activate(*open);
        return Workbook(m_app, open->id);
    }
    const std::string name = fs::path(path).filename().string();
    if (impl.findByName(name))
        throw Error("Книга с именем " + inQuotes(name) +
                    " уже открыта. Две книги с одинаковыми именами нельзя открыть одновременно, даже если "
                    "они лежат в разных папках.");
    // The workbook is read into a local object and registered only after the checks below, so a
    // failed open leaves the lists and the active workbook as they were.
    auto wb = std::make_unique<WorkbookData>();
    try {
        wb->model = xls::readWorkbook(path);
    } catch (const xls::Error& e) {
        throw Error(e.what());
    } catch (const std::bad_alloc&) {
        throw Error("Не хватает памяти, чтобы открыть книгу " + inQuotes(path) + ".");
    } catch (const std::exception& e) {
        throw Error("Не удалось открыть книгу " + inQuotes(path) + ": " + e.what());
    }
    if (wb->model.sheets.empty())
        throw Error("В книге " + inQuotes(path) + " нет ни одного листа.");
    // Other code indexes the sheets with activeSheet unchecked, so a value out of range falls back
    // to the first sheet.
    if (wb->model.activeSheet >= wb->model.sheets.size())
        wb->model.activeSheet = 0;
    // Missing XF or font tables are filled from a default workbook, so that both have entries.
    if (wb->model.xfs.empty())
        wb->model.xfs = xls::Workbook::makeDefault().xfs;
    if (wb->model.fonts.empty())
        wb->model.fonts = xls::Workbook::makeDefault().fonts;
    wb->id = static_cast<uint32_t>(impl.byId.size());
    wb->name = name;
    wb->fullName = path;
    wb->folder = fs::path(path).parent_path().string();
    wb->sheets.resize(wb->model.sheets.size());
    WorkbookData& ref = *wb;
    impl.byId.push_back(std::move(wb));
    impl.order.push_back(ref.id);
    const Workbook h(m_app, ref.id);
    impl.notify([&](Observer& o) { o.workbookOpened(h); });
    impl.activate(ref);
    return h;
}

// --- Workbook ---------------------------------------------------------------------------------------------

std::string Workbook::Name() const
{
    return m_app->m_impl->book(m_id).name;
}
std::string Workbook::FullName() const
{
    return m_app->m_impl->book(m_id).fullName;
}
std::string Workbook::Path() const
{
    return m_app->m_impl->book(m_id).folder;
}

host::Sheets Workbook::Sheets() const
{
    // The result is not used; the call makes a closed workbook fail here and not at the first use
    // of the sheet list.
    m_app->m_impl->book(m_id);
    return host::Sheets(m_app, m_id);
}

Worksheet Workbook::ActiveSheet() const
{
    return Worksheet(m_app, m_id, m_app->m_impl->book(m_id).model.activeSheet);
}

void Workbook::Activate() const
{
    m_app->m_impl->activate(m_app->m_impl->book(m_id));
}

void Workbook::SaveCopyAs(std::string_view fileName) const
{
    auto& impl = *m_app->m_impl;
    WorkbookData& wb = impl.book(m_id);
    impl.saveTo(wb, impl.resolve(fileName));
}

void Workbook::SaveAs(std::string_view fileName) const
{
    auto& impl = *m_app->m_impl;
    WorkbookData& wb = impl.book(m_id);
    const std::string path = impl.resolve(fileName);
    const std::string name = fs::path(path).filename().string();
    // Refused before anything is written, so the target file stays untouched. The workbook's own
    // name is no conflict, which allows saving it under the same name in another folder.
    if (WorkbookData* other = impl.findByName(name); other && other != &wb)
        throw Error("Нельзя сохранить книгу под именем " + inQuotes(name) +
                    ": книга с таким именем уже открыта. Закройте её или выберите другое имя.");
    impl.saveTo(wb, path);
    // Compared before fullName is overwritten. The names change only after saveTo has succeeded,
    // so a failed save leaves the workbook under its old name.
    const bool renamed = wb.fullName != path;
    wb.name = name;
    wb.fullName = path;
    wb.folder = fs::path(path).parent_path().string();
    if (renamed)
        impl.notify([&](Observer& o) { o.workbookRenamed(*this); });
    impl.notify([&](Observer& o) { o.workbookSaved(*this); });
}

void Workbook::Save() const
{
    auto& impl = *m_app->m_impl;
    WorkbookData& wb = impl.book(m_id);
    // An empty folder marks a workbook from Add that has no file yet; Open and SaveAs fill it in.
    if (wb.folder.empty())
        throw Error("Книга " + inQuotes(wb.name) + " ещё ни разу не сохранялась: выберите для неё имя файла.");
    impl.saveTo(wb, wb.fullName);
    impl.notify([&](Observer& o) { o.workbookSaved(*this); });
}

void Workbook::Close() const
{
    m_app->m_impl->close(m_id);
}

void Workbook::Close(std::string_view) const
{
    m_app->m_impl->close(m_id);
}

bool Workbook::isOpen() const
{
    // Makes the same test as book() but answers false instead of throwing, so it can be asked of
    // any handle.
    return m_id < m_app->m_impl->byId.size() && m_app->m_impl->byId[m_id];
}

const xls::Workbook& Workbook::model() const
{
    return m_app->m_impl->book(m_id).model;
}

// --- Sheets -----------------------------------------------------------------------------------------------

int Sheets::Count() const
{
    return static_cast<int>(m_app->m_impl->book(m_workbook).model.sheets.size());
}

Worksheet Sheets::Item(int index) const
{
    WorkbookData& wb = m_app->m_impl->book(m_workbook);
    if (index < 1 || index > static_cast<int>(wb.model.sheets.size()))
        throw Error("В книге " + inQuotes(wb.name) + " нет листа с номером " + std::to_string(index) + ": листов — " +
                    std::to_string(wb.model.sheets.size()) + ".");
    return Worksheet(m_app, m_workbook, static_cast<uint32_t>(index - 1));
}

Worksheet Sheets::Item(std::string_view name) const
{
    WorkbookData& wb = m_app->m_impl->book(m_workbook);
    const auto& sheets = wb.model.sheets;
    // Exact names first: the program passes names it read from the host, so the slower folding compare
    // is rarely reached.
    for (size_t i = 0; i < sheets.size(); ++i) {
        if (sheets[i].name == name)
            return Worksheet(m_app, m_workbook, static_cast<uint32_t>(i));
    }
    for (size_t i = 0; i < sheets.size(); ++i) {
        if (sameSheetName(sheets[i].name, name))
            return Worksheet(m_app, m_workbook, static_cast<uint32_t>(i));
    }
    throw Error("В книге " + inQuotes(wb.name) + " нет листа " + inQuotes(name) + ".");
}

} // namespace host
