#pragma once
// TFORM1: the main window, an MDI frame holding the login state (AppContext), the navigation
// panels, the held child windows and the clock and late-fee timers.
#include "core/app_context.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>

class QFrame;
class QLabel;
class QMdiArea;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;

namespace ravik {

class Db;
struct FunctionButton;

class TFORM1 : public QMainWindow {
    Q_OBJECT
public:
    // splash: the start-up window, hidden once the main window takes over.
    explicit TFORM1(QWidget* splash = nullptr);
    ~TFORM1() override;

    // Runs the login window. False when it ended with anything but confirmation: the program
    // ends without showing this window.
    bool login();
    // The creation handler: fills the rest of the login state after a confirmed login.
    void FormCreate();

    AppContext& context() { return ctx_; }
    Db* database() { return db_.get(); } // the main window's own connection (null before FormCreate)

    // Shows category panel 3..8 and hides the others.
    void ShowCategoryPanel(int panel);
    // The panel now visible (3..8), or 0 while none is.
    int visibleCategoryPanel() const;
    QString statusText(int panel) const;
    int lateFeeCheckTicks() const { return LateFeeCheckTicks; }

    // Timer ticks, also driven directly by tests.
    void Timer1Timer();
    void Timer3Timer();
    // Looks for today's znjjl row; without one the late-fee timer is started.
    void SettlementDueCheck();

    static constexpr std::uint16_t kStreamKey = 23100;

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildPanel1();
    void buildMenu();
    void buildStatusBar();
    QWidget* buildCategoryPanel(int panel);
    QPushButton* functionButton(const FunctionButton& f, QWidget* parent);
    void openFunction(const FunctionButton& f);
    void openChild(const FunctionButton& f);
    void openModal(const QString& className);
    void switchDepartment(const QString& name);
    void logOff();
    void openHelp();
    void startSettlementIfDue(); // throws DbError
    void FormDestroy();

    AppContext ctx_;
    std::unique_ptr<Db> db_;
    QPointer<QWidget> splash_;

    QMdiArea* mdiArea_ = nullptr;
    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    std::vector<QWidget*> panels_; // Panel3 .. Panel8
    QLabel* RxLabel2 = nullptr;
    QLabel* RxLabel4 = nullptr;
    QLabel* RxLabel5 = nullptr;
    QLabel* RxLabel6 = nullptr;
    QFrame* Shape1 = nullptr;
    QFrame* Shape2 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    std::vector<QAction*> departmentItems_; // N32 .. N40
    QStringList departmentCodes_, departmentNames_;
    std::vector<QLabel*> statusPanels_;
    QProgressBar* Gauge1 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer3 = nullptr;
    int LateFeeCheckTicks = 0;
    bool logOff_ = false;
    bool destroyed_ = false;
};

} // namespace ravik
