/*
 * Turns the texts of a registration form into a bill row and stores it with a log line and the
 * next meter number. prepareRegistration checks and converts everything but writes nothing;
 * saveRegistration takes its result and does the writing in one transaction. Other workstations
 * can register between the two, so the save repeats the duplicate check under the lock and only
 * there picks the position on the route. The number shown by currentMeterNumber and the one moved
 * on by the save live in the same bmjl row, found through counterRow.
 */
#include "accounts/registration.h"

#include "accounts/customer_modification.h"
#include "accounts/pinyin.h"
#include "accounts/route_adjustment.h"
#include "core/db/counter.h"
#include "core/db/dialect.h"
#include "core/text/money.h"
#include "core/ui/record_store.h"

namespace ravik {

namespace {

// The bmsm text that, with the department code, selects the counter row. It must match the stored
// text, or no number is shown and none is moved on.
const char* const kOffice = "营业";

// The label goes into the message so that the user can tell which box to correct.
Money number(const QString& text, const QString& label)
{
    const std::optional<Money> m = Money::parse(text, Rounding::HalfAwayFromZero);
    if (!m)
        throw UserError(QStringLiteral("%1“%2”不是有效的数字！").arg(label, text));
    return *m;
}

// d is the reading minus the last reading and keeps its sign, so users of the struct test it
// against zero before charging fixed fees.
struct Amounts {
    Money d, price, sewage, additional, resource, security, sanitation;
};

// Converts in a fixed order and stops at the first text that is no number. Every operand is
// needed, even when d turns out to be zero.
Amounts amounts(const AmountOperands& a)
{
    Amounts r;
    r.d = number(a.reading, QStringLiteral("本月行度")) - number(a.lastReading, QStringLiteral("上月行度"));
    r.price = number(a.price, QStringLiteral("用水单价"));
    r.sewage = number(a.sewageRate, QStringLiteral("排污费率"));
    r.additional = number(a.additionalRate, QStringLiteral("附加费率"));
    r.resource = number(a.resourceRate, QStringLiteral("水资源费率"));
    r.security = number(a.securityFee, QStringLiteral("安全费"));
    r.sanitation = number(a.sanitationFee, QStringLiteral("卫生费"));
    return r;
}

// An empty choice asks the database nothing and gives an invalid QVariant. The SQL passed in must
// name its parameter :a.
QVariant lookup(Db& db, const QString& sql, const QString& value)
{
    if (value.isEmpty())
        return {};
    return db.scalar(sql, {{":a", value}});
}

// The lowest rid wins when a department has several such rows, so display and save agree on the
// same one.
QVariant counterRow(Db& db, const QString& departmentCode)
{
    return db.scalar(QStringLiteral("select rid from bmjl where bmsm=:a and bmdm=:b order by rid limit 1"),
                     {{":a", QString::fromUtf8(kOffice)}, {":b", departmentCode}});
}

} // namespace

QString registrationAmount(const AmountOperands& a, const QString& zeroText)
{
    const Amounts r = amounts(a);
    if (r.d <= Money())
        return zeroText;
    // The rates are added first, so the product is rounded once. With d = 10 and rates 2.00, 0.80,
    // 0.10 and 0.10 the sum is 3.00 and the product 30; fees of 1 and 5 make it 36.
    const Money rate = r.price + r.sewage + r.additional + r.resource;
    return (rate.times(r.d, Rounding::HalfAwayFromZero) + r.security + r.sanitation).formatPlain();
}

QString currentMeterNumber(Db& db, const QString& departmentCode)
{
    const QVariant rid = counterRow(db, departmentCode);
    if (!rid.isValid())
        return {};
    const QString n = db.scalar(QStringLiteral("select bmsbh from bmjl where rid=:r"), {{":r", rid}}).toString().trimmed();
    // Padding only lengthens: "123" becomes "000123", and a number longer than six characters
    // stays whole.
    return n.rightJustified(6, QLatin1Char('0'));
}

MeterSizeLimits meterSizeLimits(Db& db, const QString& meterSize, const QString& customerType)
{
    MeterSizeLimits limits;
    if (meterSize.isEmpty())
        return limits;
    const QList<QVariantMap> rows = readRecords(db, QStringLiteral("select * from sbkjk order by rid"));
    for (const QVariantMap& r : rows) {
        // Sizes are compared as valueText writes them, so the caller's text must have that same
        // form. The first matching row by rid decides, and later ones are not looked at.
        if (valueText(r.value("sbkj")) != meterSize)
            continue;
        const QString column = customerType == QStringLiteral("单位")   ? QStringLiteral("jbds1")
                               : customerType == QStringLiteral("个人") ? QStringLiteral("jbds2")
                               : customerType == QStringLiteral("消防") ? QStringLiteral("jbds3")
                                                                       : QString();
        // An unknown customer type leaves both limits at "0", the ceiling included, although the
        // ceiling does not depend on the type.
        if (column.isEmpty())
            break;
        // A null in the table keeps the default "0" rather than giving an empty text.
        if (!r.value(column).isNull())
            limits.baseVolume = valueText(r.value(column));
        if (!r.value("zdys").isNull())
            limits.ceiling = valueText(r.value("zdys"));
        break;
    }
    return limits;
}

PreparedRegistration prepareRegistration(Db& db, const RegistrationForm& f, const QString& departmentCode,
                                         const QString& operatorName, const QDateTime& now)
{
    if (f.paymentMethod.isEmpty())
        throw UserError(QStringLiteral("请选择交费方式!"));
    if (f.meterNo.trimmed().isEmpty())
        throw UserError(QStringLiteral("水表编号为空，请先在部门资料中设置水表编号！"));
    // An early answer without a lock. Numbers are unique within a department only, so the same
    // number in another department is no duplicate.
    const QVariant dup = db.scalar(QStringLiteral("select count(*) from sf where sbbh=:a and bmdm=:b"),
                                   {{":a", f.meterNo}, {":b", departmentCode}});
    if (dup.toInt() > 0)
        throw UserError(QStringLiteral("已经有此水表编号，请另外输入其它水表编号！"));
    if (f.amount.reading.isEmpty())
        throw UserError(QStringLiteral("本月行度不能为空！"));

    PreparedRegistration p;
    p.logDay = now.date();
    // This text is parsed again for SSJE below, so the stored amount is the one the amount box
    // shows.
    p.amountText = registrationAmount(f.amount);
    const Amounts a = amounts(f.amount);
    const Money zero;

    bool ok = false;
    // The save needs a number, not a text, because it adds 1 to it: "000123" becomes 123 here and
    // moves the counter to 124.
    p.meterNumber = f.meterNo.trimmed().toLongLong(&ok);
    if (!ok || p.meterNumber < 0)
        throw UserError(QStringLiteral("水表编号“%1”不是有效的编号！").arg(f.meterNo));
    // Once 999999 is used the counter stands at 1000000, seven characters, and registration stops
    // here.
    if (f.meterNo.size() > 6)
        throw UserError(QStringLiteral("水表编号%1已超过六位，不能再登记新水表，请检查部门资料中的水表编号！").arg(f.meterNo));

    const QString t = QStringLiteral("sf");
    QVariantMap& r = p.billRow;
    // The label names the box if the value does not fit its column. Map keys are case-sensitive,
    // and saveRegistration reads "SBBH" and "XLBH" back, so those spellings must stay.
    const auto text = [&](const char* column, const QString& value, const QString& label) {
        r.insert(QString::fromLatin1(column), columnValueFromText(t, QString::fromLatin1(column), value, label));
    };
    const auto money = [&](const char* column, Money value) { r.insert(QString::fromLatin1(column), value.toDouble()); };

    r.insert("BMDM", departmentCode);
    r.insert("SELE", 0);
    text("YHBH", f.customerNo, QStringLiteral("用户编号"));
    text("SBBH", f.meterNo, QStringLiteral("水表编号"));
    text("sfzh", f.idCardNo, QStringLiteral("身份证号"));
    text("sbdz", f.meterAddress, QStringLiteral("水表地址"));
    r.insert("XLBH", f.route);
    // The route is already an int and skips the text conversion, so its column check is made
    // separately.
    checkColumnValue(t, "XLBH", f.route, QStringLiteral("线路"));
    text("YHMC", f.name, QStringLiteral("用户名称"));
    text("YHDZ", f.address, QStringLiteral("用户地址"));
    text("YHDH", f.phone, QStringLiteral("联系电话"));
    text("sjhm", f.mobile, QStringLiteral("手机号码"));
    text("KHQC", f.holder, QStringLiteral("开户全称"));
    r.insert("SWDJH", PinyinCode(f.name));
    for (const char* c : {"ZNJ", "SZYFL", "BWHF", "ZNYF"})
        r.insert(QString::fromLatin1(c), 0);

    // The code table has the first word; the fixed codes 1 to 3 apply only when it has no row or a
    // null code. Another type without a code is stored without one.
    QVariant type = lookup(db, QStringLiteral("select khxz from yhxzk where hzhy=:a order by rid limit 1"), f.customerType);
    if (!type.isValid() || type.isNull()) {
        if (f.customerType == QStringLiteral("单位"))
            type = 1;
        else if (f.customerType == QStringLiteral("个人"))
            type = 2;
        else if (f.customerType == QStringLiteral("消防"))
            type = 3;
        else
            type = QVariant();
    }
    r.insert("YHXZ", type);
    text("JBDS", f.baseVolume, QStringLiteral("基本底数"));
    text("SYXD", f.amount.lastReading, QStringLiteral("上月行度"));
    r.insert("SBKJ", f.meterSize.isEmpty() ? QVariant() : columnValueFromText(t, "SBKJ", f.meterSize, QStringLiteral("水表口径")));
    text("BYXD", f.amount.reading, QStringLiteral("本月行度"));
    // The boxes hold names while the row holds codes. With a name listed twice, the lowest rid
    // gives the code.
    r.insert("SKFS", lookup(db, QStringLiteral("select skfs from skfsk where fshy=:a order by rid limit 1"), f.paymentMethod));
    r.insert("KHYH", lookup(db, QStringLiteral("select code from bankcode where bankname=:a order by rid limit 1"), f.bank));
    r.insert("YSXZ", lookup(db, QStringLiteral("select ysxz from ysxzk where szhy=:a order by rid limit 1"), f.waterUse));
    text("YHZH", f.account, QStringLiteral("银行账号"));
    money("SFDJ", a.price);
    money("FJFL", a.additional);
    money("WSCLFL", a.sewage);
    money("AQFL", a.security);
    money("WSFL", a.sanitation);
    money("FJF", a.additional.times(a.d, Rounding::HalfAwayFromZero));
    money("WSCLF", a.sewage.times(a.d, Rounding::HalfAwayFromZero));
    // The fixed fees follow the same test as registrationAmount: without a volume above zero
    // neither is charged.
    money("AQF", a.d > zero ? a.security : zero);
    money("WSF", a.d > zero ? a.sanitation : zero);
    text("WFXZ", f.sanitationCode.isEmpty() ? QStringLiteral("0") : f.sanitationCode, QStringLiteral("卫费性质"));
    text("LSGW", f.ceiling, QStringLiteral("最大用水"));
    // These are zeros, not nulls, because other code compares them: the meter-change lists ask for
    // hbsl=0, which a null would never meet.
    for (const char* c : {"SYYS", "HBSL", "QFSL", "WSQF", "WSZNJ", "WSCQF", "WSCZNJ", "AQQF", "AQZNJ", "XFJE", "XFQF", "XFSL", "SFBZ", "CZF"})
        r.insert(QString::fromLatin1(c), 0);
    money("BYSF", a.price.times(a.d, Rounding::HalfAwayFromZero));
    r.insert("CBBZ", 5);
    r.insert("LHRQ", f.openingDate.isValid() ? db.dateValue(f.openingDate) : QVariant());
    r.insert("CBRQ", f.readingDate.isValid() ? db.dateValue(f.readingDate) : QVariant());
    money("SSJE", number(p.amountText, QStringLiteral("应收金额")));
    // Month's volume and billed volume are equal because a new meter starts with no arrears volume
    // (QFSL is 0).
    money("BYYS", a.d);
    money("SSSL", a.d);

    // The change log names every box that holds something, ASCII separators inside.
    const std::pair<const char*, QString> logged[] = {
        {"编号:", f.customerNo},         {"表号:", f.meterNo},          {"名称:", f.name},
        {"地址:", f.address},            {"表址:", f.meterAddress},     {"电话:", f.phone},
        {"收款方式:", f.paymentMethod},  {"开户行:", f.bank},           {"账号:", f.account},
        {"户名:", f.holder},             {"税号:", f.taxNo},            {"上月:", f.amount.lastReading},
        {"本月:", f.amount.reading},     {"线号:", QString::number(f.route)}, {"用户性质:", f.customerType},
        {"用水性质:", f.waterUse},       {"表径:", f.meterSize},        {"卫性质:", f.sanitationType},
    };
    QString fields;
    for (const auto& [label, value] : logged)
        if (!value.isEmpty())
            fields += QString::fromUtf8(label) + value + QLatin1Char(';');
    p.logText = QStringLiteral("新增水表:操作员：") + operatorName + QStringLiteral("；修改时间:") +
                ChangeLogTime(now.time()) + fields;
    // The log grows with each filled box, so its width is checked now, before the save has begun
    // to write.
    checkColumnValue(QStringLiteral("rizhi"), QStringLiteral("bz"), p.logText, QStringLiteral("日志"));
    return p;
}

// Takes the prepared row by value, since the route position is added to it here.
QString saveRegistration(Db& db, PreparedRegistration p, const QString& departmentCode)
{
    Transaction tx(db);
    // Registrations and route changes queue here, so the duplicate check and the route's last
    // position below hold; payments pass.
    lockMetersAndRoutes(db);
    const QString meter = p.billRow.value("SBBH").toString();
    if (db.scalar(QStringLiteral("select count(*) from sf where sbbh=:a and bmdm=:b"), {{":a", meter}, {":b", departmentCode}}).toInt() > 0)
        throw UserError(QStringLiteral("已经有此水表编号，请另外输入其它水表编号！"));

    insertRecord(db, QStringLiteral("rizhi"), {{"d_ate", db.dateValue(p.logDay)}, {"bz", p.logText}});
    // max is null for a route without positions in this department, which gives position 1; a
    // highest position of 17 gives 18. Without the lock two registrations could both get 18.
    const QVariant last = db.scalar(QStringLiteral("select max(wjbh) from sf where xlbh=:a and bmdm=:b"),
                                    {{":a", p.billRow.value("XLBH")}, {":b", departmentCode}});
    const int position = last.isNull() ? 1 : last.toInt() + 1;
    // The position was not known during preparation, hence a check this late. A throw here skips
    // the commit, so the log row written above does not stay.
    checkColumnValue(QStringLiteral("sf"), QStringLiteral("WJBH"), position, QStringLiteral("机号"));
    p.billRow.insert("WJBH", position);
    insertRecord(db, QStringLiteral("sf"), p.billRow);

    QString next;
    const QVariant rid = counterRow(db, departmentCode);
    // Without a counter row the registration is still saved, and the caller gets an empty next
    // number.
    if (rid.isValid()) {
        // The read serves to lock the counter row, and its value is not used: the next number
        // follows from the meter just registered.
        db.query(QStringLiteral("select bmsbh from bmjl where rid=:r") + db.dialect().rowLockSuffix(), {{":r", rid}});
        // Stored without padding, as "124"; the zeros are added for display only.
        db.exec(QStringLiteral("update bmjl set bmsbh=:n where rid=:r"), {{":n", QString::number(p.meterNumber + 1)}, {":r", rid}});
        next = QString::number(p.meterNumber + 1).rightJustified(6, QLatin1Char('0'));
    }
    tx.commit();
    return next;
}

} // namespace ravik
