#pragma once
#include "app/Appearance.h"
#include "platform/Dialogs.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QLocale;
class QPushButton;
class QTimer;

namespace platform {
class SingleInstance;
}

namespace app {

class RadioGroup;
class SheetList;

inline const QString kProgramTitle = QStringLiteral("Murrelix v.1.0.0");

// Values the windows share. The screen size is read once, when the main window is created.
extern std::int32_t ScreenWidth;
extern std::int32_t ScreenHeight;
extern QString MasterPath;
extern QString SlavePath;
extern std::int32_t MasterRowCount;
extern std::int32_t SlaveRowCount;
extern std::int32_t FoundCount;
extern bool StopRequested;
extern QString PickTarget;

// Puts a window in the topmost band in the centre of the screen as measured at startup, keeping its size.
void placeTopmostCentered(QWidget* window);

// --- Report saving ---
// The name proposed for a saved report: "Report_(" + date [+ " " + time] + ").xls", the time left out at
// exactly midnight (to the second). ':' and '/' become '_': the proposal is a bare file name, and either
// would otherwise be read as a separator (a drive's on some systems, a folder's here).
QString proposedReportName(const QDateTime& now, const QString& dateFormat, const QString& timeFormat,
                           const QLocale& locale);

// The main window: the Master and Slave panels, the choice of action, the option and the command buttons.
// Its controls are public, as the form's fields are, so that the other windows and tests can reach them.
class TMainForm : public QWidget {
    Q_OBJECT
public:
    // The guard is taken over (it must outlive the window's wish to be brought to the front).
    explicit TMainForm(platform::SingleInstance* oneInstance = nullptr);
    ~TMainForm() override;

    platform::FileDialogSpec SelFile;
    RadioGroup* rgDoWork = nullptr;
    QGroupBox* gbMyCat = nullptr;
    QLineEdit* edMyCatPath = nullptr;
    QPushButton* btOpenMyCat = nullptr;
    SheetList* cbMyCatLists = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* edMyArtCol = nullptr;
    QPushButton* btViewMyArtCol = nullptr;
    QLineEdit* edMyAlbCol = nullptr;
    QPushButton* btViewMyAlbCol = nullptr;
    QGroupBox* gbOtherCat = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* edOtherCatPath = nullptr;
    QPushButton* btOpenOtherCat = nullptr;
    SheetList* cbOtherCatLists = nullptr;
    QLineEdit* edOtherArtCol = nullptr;
    QPushButton* btViewOtherArtCol = nullptr;
    QLineEdit* edOtherAlbCol = nullptr;
    QPushButton* btViewOtherAlbCol = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label10 = nullptr;
    QTimer* Timer1 = nullptr;
    platform::FileDialogSpec SaveDialog;
    QFrame* Panel1 = nullptr;
    QPushButton* btClose = nullptr;
    QPushButton* btHelp = nullptr;
    QPushButton* btInfo = nullptr;
    QPushButton* btSave = nullptr;
    QPushButton* btFind = nullptr;
    QCheckBox* chbCleanSymbols = nullptr;
    FlatHint FlatHint1;
    platform::SingleInstance* OneInstance = nullptr;

    // --- Report saving ---
    // The clock the proposed report name is read from; tests set a fixed moment.
    std::function<QDateTime()> reportClock = [] { return QDateTime::currentDateTime(); };

signals:
    // The window was closed: the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void Timer1Timer();
    void btCloseClick();
    void btInfoClick();
    void btFindClick();
    void rgDoWorkChange();
    void btOpenMyCatClick();
    void btOpenOtherCatClick();
    void cbMyCatListsChange();
    void cbOtherCatListsChange();
    void btViewMyArtColClick();
    void btViewMyAlbColClick();
    void btViewOtherArtColClick();
    void btViewOtherAlbColClick();
    void btSaveClick();

private:
    friend class TStatusForm;

    void FormCreate();
    void FormDestroy();

    void MakeWishList();
    void FindSlaveDuplicates();
    void FindMasterDuplicates();
    std::int32_t PercentOf(std::int32_t whole, std::int32_t part);
    QString StripArticle(const QString& text);
    QString StripLeadingArticle(const QString& text);
    QString StripInsignificantChars(const QString& text);
    bool IsAllDigits(const QString& text);
    void ResetMasterPanel();
    void ResetSlavePanel();
    void RequestStop();

    void buildMasterPanel();
    void buildSlavePanel();
    void buildActionAndCommands();
    void connectHandlers();
    void bringToFrontOnRequest();
};

// The one main window of the program; set while it exists.
extern TMainForm* MainForm;

} // namespace app
