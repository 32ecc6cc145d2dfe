#pragma once
#include <QWidget>

class QCloseEvent;
class QLabel;
class QPushButton;

namespace app {

class Gauge;

// The progress window of a running action: the status line, the per-cent gauge and the Stop button.
class TStatusForm : public QWidget {
    Q_OBJECT
public:
    TStatusForm();
    ~TStatusForm() override;

    Gauge* Gauge1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* btStop = nullptr;

protected:
    // The window has no title-bar buttons: the user cannot close it, only the action that showed it can.
    void closeEvent(QCloseEvent* event) override;

private slots:
    void btStopClick();
};

extern TStatusForm* StatusForm;

} // namespace app
