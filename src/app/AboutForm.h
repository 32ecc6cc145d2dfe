#pragma once
#include <QDialog>
#include <QUrl>

#include <functional>

class QLabel;
class QPushButton;

namespace app {

class LinkLabel;

// The About window: product, purpose, credit and the maker's links; shown modally.
class TAboutForm : public QDialog {
    Q_OBJECT
public:
    TAboutForm();
    ~TAboutForm() override;

    QPushButton* btClose = nullptr;
    QLabel* Label1 = nullptr;
    LinkLabel* Label2 = nullptr;
    LinkLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;

    // Hands a link to the system (the default browser or mail program); its outcome is of no interest, as
    // nothing is shown when no program takes the link. Tests replace it.
    std::function<void(const QUrl&)> urlOpener;

private slots:
    void btCloseClick();
    void Label2Click();
    void Label3Click();
};

extern TAboutForm* AboutForm;

} // namespace app
