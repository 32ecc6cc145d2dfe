#include "app/StatusForm.h"

#include "app/Appearance.h"
#include "app/Gauge.h"
#include "app/Guarded.h"
#include "app/Icons.h"
#include "app/MainForm.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

namespace app {

TStatusForm* StatusForm = nullptr;

// No parent: disabling the main window during a run must leave this window and its Stop button enabled.
TStatusForm::TStatusForm()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    StatusForm = this;
    setWindowTitle(QStringLiteral("Выполнение..."));
    setFont(msSansSerifFont());
    setFixedSize(307, 62);

    Gauge1 = new Gauge(this);
    Gauge1->setGeometry(3, 32, 267, 24);

    // The status line's width follows its text; it may use the whole row up to the window's edge.
    Label1 = new QLabel(this);
    Label1->setGeometry(8, 12, width() - 8 - 3, 13);

    btStop = new QPushButton(this);
    btStop->setGeometry(273, 29, 30, 30);
    btStop->setIcon(icons::stop());
    btStop->setIconSize(QSize(20, 20));
    btStop->setToolTip(QStringLiteral("Остановить"));

    connect(btStop, &QPushButton::clicked, this, [this] { guarded([this] { btStopClick(); }); });
}

TStatusForm::~TStatusForm()
{
    if (StatusForm == this)
        StatusForm = nullptr;
}

void TStatusForm::closeEvent(QCloseEvent* event)
{
    if (event->spontaneous())
        event->ignore();
    else
        QWidget::closeEvent(event);
}

void TStatusForm::btStopClick()
{
    if (MainForm)
        MainForm->RequestStop();
}

} // namespace app
