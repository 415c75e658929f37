#pragma once
// The 15 values of ryxo.ini in file order (read and written by ini_file.h).
#include <QString>

namespace ravik {

struct IniValues {
    QString DbServer;         // 1 服务器=
    QString DbUser;           // 2 数据库用户=
    QString DbPassword;       // 3 数据库用户密码= (plain in memory, protected in the file)
    QString IniOperator;      // 4 操作员=
    QString IniDepartment;    // 5 所属部门=
    QString HandheldModel;    // 6 抄表机型号=
    QString ComPort;          // 7 通信口=com
    QString BaudRate;         // 8 通信波特率=
    QString StationName;      // 9 本机号=
    QString AutoShutdown;     // 10 自动关机=
    QString PhoneQuery;       // 11 电话查询=
    QString AutoLateFee;      // 12 自动结算滞纳金=
    QString InvoicePrinterNo; // 13 发票打印机号=
    QString ReceiptPrinterNo; // 14 代收票打印机号=
    QString DbType;           // 15 数据库类型=

    bool operator==(const IniValues&) const = default;
};

} // namespace ravik
