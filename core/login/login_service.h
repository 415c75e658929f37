#pragma once
// The login without its window: reads ryxo.ini, connects, lists departments and operators,
// offers the server's clock, and checks a confirmation (the three-strikes rule, the ini rewrite,
// the initial-password notice, the operator row's login stamp, the login values of AppContext).
#include "core/app_context.h"
#include "core/config/ini_values.h"
#include "core/util/user_error.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace ravik {

class Db;

// The server answered but the database holds none of the system's tables: not a network fault;
// the set-up form's 创建数据库 fills it.
class EmptyDatabaseError : public UserError {
public:
    using UserError::UserError;
};

class LoginService {
public:
    explicit LoginService(const QString& programFolder);
    ~LoginService();

    // ryxo.ini into the service's copy; throws UserError with the file error when it is missing.
    void loadIni();
    bool iniLoaded() const { return iniLoaded_; }
    const IniValues& ini() const { return ini_; }

    // Opens the connection named by the ini values and reads the title and the departments.
    // Throws (DbError or UserError) on any failure: the login then offers the set-up form;
    // EmptyDatabaseError when the connection opened on a database without the system's tables.
    void connect();
    bool connected() const { return db_ != nullptr; }

    // The company name + "MIS系统", or "MIS管理系统" without the settings row.
    QString title() const { return title_; }
    const QStringList& departments() const { return departmentNames_; }
    // The named operators of a department, most logins first.
    QStringList operatorNames(const QString& department);

    // On the server back end, the server's time when its date differs from the computer's.
    std::optional<QDateTime> serverClockToOffer();

    struct Outcome {
        enum Kind { Stay, Cancel, Accept } kind = Stay;
        QStringList messages; // shown in order, caption "警告"
    };
    // The confirm button. Rewrites ryxo.ini first (throws UserError when that fails); on Accept
    // the login values of ctx are filled.
    Outcome confirm(const QString& operatorText, const QString& departmentText, const QString& password, AppContext& ctx);
    int wrongPasswords() const { return wrongPasswords_; }

private:
    QString folder_;
    IniValues ini_;
    bool iniLoaded_ = false;
    QString iniError_; // the file error of a missing ryxo.ini, repeated by every confirmation
    std::unique_ptr<Db> db_;
    QString title_ = QStringLiteral("MIS管理系统");
    QStringList departmentNames_;
    QStringList departmentCodes_;
    int wrongPasswords_ = 0;
};

} // namespace ravik
