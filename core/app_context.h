#pragma once
// The login state of the main program, held by the main window for the whole run and read by
// every window through appContext().
#include "core/config/ini_values.h"
#include "core/db/connection_settings.h"
#include "core/text/money.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>

namespace ravik {

// One held child window of the main window: the instance and its open flag.
struct MdiChildSlot {
    QPointer<QWidget> instance;
    bool open = false;
};

// The 16 held child windows, by the class each slot holds: AppContext::Slots[SlotTForm31] is
// the counter screen. The main window opens them by these class names.
enum MdiSlotIndex : int {
    SlotTForm11,  // 登记新用户
    SlotTForm2,   // 用户资料修改
    SlotTForm19,  // 资料浏览
    SlotTForm62,  // 抄表线路调整
    SlotTForm31,  // 营业收费
    SlotTForm83,  // 托收回单输入
    SlotTForm84,  // 托收查询
    SlotTForm52,  // 银行划款打印
    SlotTForm53,  // 划款代收票打印
    SlotTForm30,  // 打印催收通知单
    SlotTForm300, // 打印现金催收通知单
    SlotTForm699, // 委邮凭证打印
    SlotTForm25,  // 托收发票打印
    SlotTForm114, // 托收代收票打印
    SlotTForm26,  // 增值代收发票打印
    SlotTForm3,   // 基本资料
    MdiSlotCount
};

struct AppContext {
    // Connection
    ConnectionSettings Connection;     // stands for ConnectionString; each window opens its own Db from it
    ConnectionSettings ConnectionCopy; // stands for ConnectionStringCopy
    QString ServerName;
    QString DatabaseName = QStringLiteral("ryxo");

    IniValues Ini; // IniValues: the 15 values of ryxo.ini

    // Login values
    QString DepartmentCode;
    QString DepartmentName;
    QString OperatorName;
    QString OperatorCode;
    QString RightsString;
    std::array<bool, 15> RightFlags{}; // RightFlags[k-1] is right k
    bool ServiceCentreFlag = false;
    bool IdCardRequired = false;

    // Dates and paths
    QString ProgramFolder;
    QString BusinessDate;
    QString MonthStart;
    QString NextMonthStart;

    // Settings read at start-up
    Money LateFeeRate;
    Money MinLateFee;
    QString ShutdownTime;
    std::array<QString, 4> FeeNames;
    std::uint16_t StreamKey = 0;

    // Hand-over values
    QString HistoryMeterNo;
    QString LogMeterNo;
    QString MunicipalFileMonth;

    // Lists
    QStringList SearchHistory = QStringList(50, QString());
    QStringList ClipboardLines = QStringList(30, QString());

    std::array<MdiChildSlot, 16> Slots;

    // The main window (TFORM1) that owns this state; child windows reach its panels through it.
    QPointer<QWidget> MainWindow;

    bool right(int k) const { return k >= 1 && k <= 15 && RightFlags[k - 1]; }
};

// The one login state of the process. Set by the main window (and by tests); never null after
// start-up: before a main window exists it answers a default state.
AppContext& appContext();
void setAppContext(AppContext* context); // not owned; nullptr restores the default state

} // namespace ravik
