#include "app/GuiRunHooks.h"

#include "app/Gauge.h"
#include "app/MSExcel.h"
#include "app/MainForm.h"
#include "app/StatusForm.h"
#include "platform/Dialogs.h"
#include "platform/Window.h"

#include <QCoreApplication>
#include <QLabel>

namespace app {

namespace {

std::optional<std::chrono::nanoseconds> g_pumpInterval;

} // namespace

GuiRunHooks::GuiRunHooks(TMainForm* mainForm, TStatusForm* statusForm) : m_mainForm(mainForm), m_statusForm(statusForm)
{
}

void GuiRunHooks::showProgress()
{
    if (!m_statusForm)
        return;
    // The status line of the previous run would otherwise stand there until the first sheet is read.
    m_statusForm->Label1->clear();
    // Topmost before it is first shown: changing the flag of a shown window hides it and makes its native
    // window anew, a flicker and a cost at the start of every first run.
    m_statusForm->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    m_statusForm->show();
    placeTopmostCentered(m_statusForm);
}

void GuiRunHooks::hideProgress()
{
    if (m_statusForm)
        m_statusForm->hide();
}

void GuiRunHooks::setMainWindowEnabled(bool enabled)
{
    if (m_mainForm)
        m_mainForm->setEnabled(enabled);
}

void GuiRunHooks::setStatusText(const std::string& text)
{
    if (m_statusForm)
        m_statusForm->Label1->setText(QString::fromStdString(text));
}

void GuiRunHooks::setGauge(std::int32_t value)
{
    if (m_statusForm)
        m_statusForm->Gauge1->setProgress(value);
}

void GuiRunHooks::pump()
{
    QCoreApplication::processEvents();
}

bool GuiRunHooks::stopRequested()
{
    return StopRequested;
}

void GuiRunHooks::clearStopRequest()
{
    StopRequested = false;
}

void GuiRunHooks::showOutcome(const std::string& text)
{
    platform::dialogs().message(QString::fromStdString(text));
}

void GuiRunHooks::showStopped(const std::string& text)
{
    platform::dialogs().warning(QString::fromStdString(text));
}

void GuiRunHooks::bringResultToFront(const std::string& resultWorkbook)
{
    platform::bringToFront(platform::findWindow(MSExcel::hostWindowCaption(QString::fromStdString(resultWorkbook))));
    placeTopmostCentered(m_mainForm);
}

std::chrono::nanoseconds GuiRunHooks::pumpInterval() const
{
    return g_pumpInterval ? *g_pumpInterval : engine::RunHooks::pumpInterval();
}

void GuiRunHooks::setPumpInterval(std::optional<std::chrono::nanoseconds> interval)
{
    g_pumpInterval = interval;
}

} // namespace app
