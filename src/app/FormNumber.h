#pragma once
#include <QWidget>

class QCloseEvent;
class QLineEdit;
class QPushButton;
class QTimer;

namespace app {

// The column picker: a small always-on-top window whose field follows the column of the host's active cell.
class TFormNumber : public QWidget {
    Q_OBJECT
public:
    TFormNumber();
    ~TFormNumber() override;

    QLineEdit* edMyCatHeaderCol = nullptr;
    QPushButton* btClose = nullptr;
    QTimer* Timer1 = nullptr;

    // Showing the picker centres it on the main window first.
    void setVisible(bool visible) override;

protected:
    // The window has no close box; the Apply button is the only way back to the main window, which stays
    // hidden during a pick, so a close by the window manager (Alt+F4) is refused.
    void closeEvent(QCloseEvent* event) override;

private slots:
    void btCloseClick();
    void Timer1Timer();

private:
    void centreOnMainWindow();
};

extern TFormNumber* FormNumber;

} // namespace app
