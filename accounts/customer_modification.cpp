#include "accounts/customer_modification.h"

#include "accounts/reading_charges.h"
#include "accounts/recalc_charges.h"

#include "core/db/dialect.h"
#include "core/db/schema.h"
#include "core/text/gbk.h"
#include "core/text/money.h"
#include "core/ui/record_store.h"
#include "core/util/user_error.h"

#include <QSet>
#include <QSqlQuery>

namespace ravik {

namespace {

constexpr int kLogWidth = 500;

QVariant lookup(Db& db, const QString& sql, const QString& name)
{
    return db.scalar(sql, {{":n", name}});
}

// Two values of one column are the same stored value: numbers by value, dates by instant, texts
// without the blanks a fixed-width column pads them with; NULL equals only NULL.
bool sameValue(const ColumnDef* c, const QVariant& a, const QVariant& b)
{
    const bool aNull = !a.isValid() || a.isNull(), bNull = !b.isValid() || b.isNull();
    if (aNull || bNull)
        return aNull == bNull;
    if (!c)
        return a == b;
    switch (c->type) {
    case ColumnType::Float:
    case ColumnType::SmallInt:
    case ColumnType::Int:
    case ColumnType::Numeric:
        return a.toDouble() == b.toDouble();
    case ColumnType::DateTime:
        return Db::toDateTime(a) == Db::toDateTime(b);
    default:
        break;
    }
    const auto rtrim = [](QString s) {
        while (s.endsWith(QLatin1Char(' ')))
            s.chop(1);
        return s;
    };
    return rtrim(a.toString()) == rtrim(b.toString());
}

// A guarded value as the refusal names it: amounts "0.00", the charge state as its number.
QString shownValue(const QString& column, const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("空");
    if (column == QLatin1String("SFBZ"))
        return QString::number(v.toInt());
    return Money::fromDouble(v.toDouble(), Rounding::HalfAwayFromZero).format00();
}

} // namespace

QString MobileRefusal(const QString& mobile)
{
    if (mobile.isEmpty())
        return {};
    if (mobile.size() != 11)
        return QStringLiteral("手机位数不对");
    static const QStringList prefixes = [] {
        QStringList p;
        for (int i = 130; i <= 139; ++i)
            p << QString::number(i);
        for (int i : {150, 151, 152, 153, 155, 156, 157, 158, 159, 180, 181, 185, 186, 187, 188, 189})
            p << QString::number(i);
        return p;
    }();
    if (prefixes.contains(mobile.left(3)))
        return {};
    return QStringLiteral("手机号不符，短信平台只支持移动电信联通手机,请查手机号前三位是否相符");
}

QString LateFeeRefusal(const QString& securityRate, const QString& securityLateFee, const QString& sanitationRate,
                       const QString& sanitationLateFee)
{
    const auto value = [](const QString& t) { return Money::parse(t, Rounding::HalfAwayFromZero).value_or(Money()); };
    const bool security = value(securityRate).isZero() && value(securityLateFee) > Money();
    const bool sanitation = value(sanitationRate).isZero() && value(sanitationLateFee) > Money();
    return security || sanitation ? QStringLiteral("不收代收费，但有代收费滞纳金！") : QString();
}

QString HolderNameRefusal(const QString& paymentMethod, const QString& holderName)
{
    if (paymentMethod == QStringLiteral("银行储蓄划款") && gbkLength(holderName) > 88)
        return QStringLiteral("银行储蓄划款用户名不要超过4个字！");
    return {};
}

QString ChangeLogText(const QString& meterNo, const QString& operatorPanel, const QString& time,
                      const QList<LoggedValue>& values)
{
    QString text = QStringLiteral("表号:") + meterNo + QStringLiteral(",；") + operatorPanel + QStringLiteral("；修改时间:") + time;
    text = text.left(kLogWidth);
    for (const LoggedValue& v : values) {
        if (v.atLoad == v.now)
            continue;
        const QString part = v.label + v.atLoad + QLatin1Char('>') + v.now + QLatin1Char(';');
        if (text.size() + part.size() > kLogWidth) {
            text += part.left(kLogWidth - text.size());
            break;
        }
        text += part;
    }
    return text;
}

QVariantMap ModificationColumns(Db& db, const ModificationTexts& t, double loadedReading, const QDate& today)
{
    const QString sf = QStringLiteral("sf");
    QVariantMap c;
    const auto put = [&](const char* column, const char* box, const char* label) {
        c.insert(QString::fromLatin1(column), columnValueFromText(sf, QString::fromLatin1(column), t.value(QString::fromLatin1(box)),
                                                                  QString::fromUtf8(label)));
    };
    const auto money = [&](const char* box, const char* label) {
        const auto m = Money::parse(t.value(QString::fromLatin1(box)), Rounding::HalfAwayFromZero);
        if (!m)
            throw UserError(QStringLiteral("%1：“%2”不是有效的数值").arg(QString::fromUtf8(label), t.value(QString::fromLatin1(box))));
        return *m;
    };

    put("sfzh", "Edit23", "身份证号");
    put("YHBH", "Edit1", "用户编号");
    put("SBBH", "Edit10", "水表编号");
    put("XLBH", "SpinEdit1", "线路编号");
    put("YHMC", "Edit2", "用户名称");
    put("YHDZ", "Edit3", "用户地址");
    put("sbdz", "ComboEdit2", "水表地址");
    put("YHDH", "Edit4", "联系电话");
    put("sjhm", "Edit24", "手机号码");
    put("KHQC", "ComboEdit1", "开户全称");
    put("ZNJ", "Edit13", "违约金");
    c.insert("SZYFL", 0.0);
    c.insert("BWHF", 0.0);
    put("ZNYF", "SpinEdit2", "违约月数");
    const QVariant type = lookup(db, "select KHXZ from YHXZK where HZHY = :n order by rid limit 1", t.value("ComboBox1"));
    if (type.isValid())
        c.insert("YHXZ", type);
    put("JBDS", "Label33", "基本度数");
    put("SYXD", "Edit11", "上月行度");
    if (t.value("ComboBox2").trimmed().isEmpty())
        c.insert("SBKJ", QVariant(QMetaType::fromType<int>())); // no size chosen: none stored
    else
        put("SBKJ", "ComboBox2", "水表口径");
    put("BYXD", "Edit8", "本月行度");
    const QVariant method = lookup(db, "select SKFS from SKFSK where FSHY = :n order by rid limit 1", t.value("ComboBox3"));
    if (method.isValid())
        c.insert("SKFS", method);
    const QVariant bank = lookup(db, "select CODE from BANKCODE where BANKNAME = :n order by rid limit 1", t.value("ComboEdit3"));
    c.insert("KHYH", bank.isValid() ? bank.toString().trimmed() : QString(""));
    put("YHZH", "Edit5", "银行账号");
    put("SWDJH", "Edit7", "拼音简码");
    put("SFDJ", "Label27", "用水单价");
    put("FJFL", "Label25", "附加费率");
    put("WSCLFL", "ComboBox7", "污水处理费率");
    put("AQFL", "ComboBox6", "治安费率");
    put("WSFL", "Edit17", "卫生费率");
    put("WSF", "Label55", "卫生费");
    // Recomputed from the four-decimal values, not taken from their rounded labels.
    c.insert("FJF", money("Label46", "应收水量").times(money("Label25", "附加费率"), Rounding::HalfAwayFromZero).toDouble());
    c.insert("WSCLF", money("Label44", "本月用水").times(money("ComboBox7", "污水处理费率"), Rounding::HalfAwayFromZero).toDouble());
    put("AQF", "Label53", "治安费");
    put("AQQF", "Edit21", "治安欠费");
    put("AQZNJ", "Edit20", "治安违约金");
    put("WSCZNJ", "Edit22", "污水违约金");
    put("BYYS", "Label44", "本月用水");
    put("WSZNJ", "Edit14", "卫生违约金");
    put("WSCQF", "Edit16", "污水欠费");
    put("WSQF", "Edit9", "卫生欠费");
    put("CZF", "Edit12", "拆装费");
    put("QFSL", "Edit15", "欠费水量");
    put("LSGW", "LSGW", "水量上限");
    put("BYSF", "Label34", "本月水费");
    put("SSJE", "Label18", "应收金额");
    put("SSSL", "Label46", "应收水量");
    put("HBSL", "Edit18", "换表水量");
    put("XFSB", "Edit19", "所属消防表");
    put("XFQF", "Edit6", "消防欠费");
    put("XFJE", "Label61", "消防水费");
    put("XFSL", "Label63", "消防水量");
    const double reading = c.value("BYXD").toDouble();
    if (reading == -1) {
        c.insert("CBBZ", 0);
    } else if (loadedReading == -1) {
        // A reading entered here for a meter not read this month.
        c.insert("CBRQ", db.dateValue(today));
        c.insert("CBBZ", 3); // the charge state is the save's to settle, as for every typed reading
    }
    c.insert("WFXZ", columnValueFromText(sf, "WFXZ", t.value("WFXZ"), QStringLiteral("卫费性质")));
    const QVariant use = lookup(db, "select YSXZ from YSXZK where SZHY = :n order by rid limit 1", t.value("ComboBox4"));
    if (use.isValid())
        c.insert("YSXZ", use);
    c.insert("HBBZ", t.value("CheckBox1") == QLatin1String("1") ? 1 : 0);
    return c;
}

const QList<QPair<QString, QString>>& guardedColumns()
{
    static const QList<QPair<QString, QString>> c = {
        {"SFBZ", QStringLiteral("收费标志")}, {"SSJE", QStringLiteral("应收金额")}, {"BYSF", QStringLiteral("本月水费")},
        {"ZNJ", QStringLiteral("违约金")},    {"CZF", QStringLiteral("拆装费")},    {"FJF", QStringLiteral("附加费")},
        {"WSCLF", QStringLiteral("污水费")},  {"WSCQF", QStringLiteral("污水欠费")}, {"WSCZNJ", QStringLiteral("污滞纳")},
        {"WSF", QStringLiteral("卫生费")},    {"WSQF", QStringLiteral("卫生欠费")},  {"WSZNJ", QStringLiteral("卫滞纳")},
        {"AQF", QStringLiteral("治安费")},    {"AQQF", QStringLiteral("治安欠费")},  {"AQZNJ", QStringLiteral("治滞纳")},
        {"XFJE", QStringLiteral("消防水费")}, {"XFQF", QStringLiteral("消防欠费")},
    };
    return c;
}

namespace {

// The name a refusal gives a column the form writes: the caption of its box.
QString columnCaption(const QString& column)
{
    static const QHash<QString, QString> captions = [] {
        QHash<QString, QString> h;
        for (const auto& [c, label] : guardedColumns())
            h.insert(c, label);
        const std::pair<const char*, const char*> more[] = {
            {"SFZH", "身份证号"}, {"YHBH", "用户编号"}, {"SBBH", "水表编号"}, {"XLBH", "线路编号"}, {"YHMC", "用户名称"},
            {"YHDZ", "用户地址"}, {"SBDZ", "水表地址"}, {"YHDH", "联系电话"}, {"SJHM", "手机号码"}, {"KHQC", "开户全称"},
            {"ZNYF", "违约月数"}, {"YHXZ", "用户性质"}, {"JBDS", "基本度数"}, {"SYXD", "上月行度"}, {"SBKJ", "水表口径"},
            {"BYXD", "本月行度"}, {"SKFS", "收款方式"}, {"KHYH", "开户银行"}, {"YHZH", "银行账号"}, {"SWDJH", "拼音简码"},
            {"SFDJ", "用水单价"}, {"FJFL", "附加费率"}, {"WSCLFL", "污水处理费率"}, {"AQFL", "治安费率"}, {"WSFL", "卫生费率"},
            {"BYYS", "本月用水"}, {"QFSL", "欠费水量"}, {"LSGW", "水量上限"}, {"SSSL", "应收水量"}, {"HBSL", "换表水量"},
            {"XFSB", "所属消防表"}, {"XFSL", "消防水量"}, {"CBRQ", "抄表日期"}, {"CBBZ", "抄表标志"}, {"WFXZ", "卫费性质"},
            {"YSXZ", "用水性质"}, {"HBBZ", "换表标志"}, {"SZYFL", "水资源费率"}, {"BWHF", "表维护费"},
        };
        for (const auto& [c, label] : more)
            h.insert(QString::fromLatin1(c), QString::fromUtf8(label));
        return h;
    }();
    return captions.value(column.toUpper(), column);
}

// Any other written value as the refusal names it: numbers in their short form, texts trimmed.
QString shownText(const QVariant& v)
{
    const QString text = valueText(v).trimmed();
    return text.isEmpty() ? QStringLiteral("空") : text;
}

// The form's charges worked out again over the columns as they will be stored, as the form's own
// recalculation has them; the columns it computes are replaced.
void recomputeCharges(QVariantMap& c, const QVariantMap& row)
{
    // A column the form does not write stands as the row holds it.
    const auto text = [&c, &row](const char* column) {
        const QString name = QString::fromLatin1(column);
        return valueText(c.contains(name) ? c.value(name) : row.value(name.toLower()));
    };
    const auto operand = [&text](const char* column) {
        const QString t = text(column);
        return t.isEmpty() ? QStringLiteral("0") : t;
    };
    ChargeTexts t;
    t.syxd = operand("SYXD"), t.byxd = operand("BYXD"), t.hbsl = operand("HBSL"), t.qfsl = operand("QFSL");
    t.jbds = operand("JBDS"), t.sfdj = operand("SFDJ"), t.fjfl = operand("FJFL");
    t.wsclflList = operand("WSCLFL"), t.aqflList = operand("AQFL"), t.wsfl = operand("WSFL");
    t.wsqf = operand("WSQF"), t.znj = operand("ZNJ"), t.wsznj = operand("WSZNJ"), t.czf = operand("CZF");
    t.aqznj = operand("AQZNJ"), t.wscznj = operand("WSCZNJ"), t.aqqf = operand("AQQF"), t.xfqf = operand("XFQF");
    t.xfsb = text("XFSB").trimmed();
    t.storedWsclfl = row.value(QStringLiteral("wsclfl"));
    t.wscqf = operand("WSCQF"), t.byys = operand("BYYS"), t.sssl = operand("SSSL"), t.bysf = operand("BYSF");
    t.wsclf = operand("WSCLF"), t.aqf = operand("AQF"), t.wsf = operand("WSF"), t.fjf = operand("FJF");
    t.ssje = operand("SSJE"), t.xfsl = operand("XFSL"), t.xfje = operand("XFJE");
    const RecalcOutcome out = RecalcCharges(t);
    if (!out.ok())
        throw UserError(out.refusal);
    const QString sf = QStringLiteral("sf");
    const auto put = [&](const char* column, const QString& value) {
        c.insert(QString::fromLatin1(column), columnValueFromText(sf, QString::fromLatin1(column), value, columnCaption(QString::fromLatin1(column))));
    };
    put("WSCQF", out.texts.wscqf);
    put("BYYS", out.texts.byys);
    put("SSSL", out.texts.sssl);
    put("BYSF", out.texts.bysf);
    put("AQF", out.texts.aqf);
    put("WSF", out.texts.wsf);
    put("SSJE", out.texts.ssje);
    put("XFSL", out.texts.xfsl);
    put("XFJE", out.texts.xfje);
    const auto money = [](const QString& v) { return Money::parse(v, Rounding::HalfAwayFromZero).value_or(Money()); };
    // As the save has them: from the four-decimal values, not from rounded labels.
    c.insert(QStringLiteral("FJF"), money(out.texts.sssl).times(money(text("FJFL")), Rounding::HalfAwayFromZero).toDouble());
    c.insert(QStringLiteral("WSCLF"), money(out.texts.byys).times(money(text("WSCLFL")), Rounding::HalfAwayFromZero).toDouble());
}

} // namespace

void SaveCustomerChanges(Db& db, qint64 rid, const QVariantMap& loaded, const QVariantMap& columnsTyped, const QDate& today,
                         const QString& logText)
{
    checkColumnValue(QStringLiteral("rizhi"), QStringLiteral("bz"), logText, QStringLiteral("日志"));
    const TableDef* sf = findTable(QStringLiteral("sf"));
    QVariantMap columns = columnsTyped;

    Transaction t(db);
    const QList<QVariantMap> rows =
        readRecords(db, QStringLiteral("select * from sf where rid=:r") + db.dialect().rowLockSuffix(), {{":r", rid}});
    if (rows.isEmpty())
        throw UserError(QStringLiteral("记录不存在！"));
    QVariantMap now = rows.first();
    const auto differs = [sf](const QString& column, const QVariant& a, const QVariant& b) {
        return !sameValue(sf->column(column), a, b);
    };
    // What another workstation changed since the form loaded the row: its money or charge state
    // always refuses; any other column only when this clerk writes it too, unless both wrote the
    // same value. Columns the clerk did not change are never written, so the other change stays.
    QStringList moved;
    QSet<QString> guarded;
    for (const auto& [column, label] : guardedColumns()) {
        guarded.insert(column);
        const QVariant atLoad = loaded.value(column.toLower()), current = now.value(column.toLower());
        if (differs(column, atLoad, current))
            moved << label + QLatin1Char(' ') + shownValue(column, atLoad) + QLatin1Char('>') + shownValue(column, current);
    }
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        const QString key = it.key().toLower();
        if (guarded.contains(it.key().toUpper()) || !now.contains(key))
            continue;
        const QVariant atLoad = loaded.value(key), current = now.value(key);
        if (differs(it.key(), atLoad, it.value()) && differs(it.key(), atLoad, current) && differs(it.key(), current, it.value()))
            moved << columnCaption(it.key()) + QLatin1Char(' ') + shownText(atLoad) + QLatin1Char('>') + shownText(current);
    }
    if (!moved.isEmpty())
        throw RowChangedError(QStringLiteral("该户资料已被他人修改（%1），本次修改未保存，请退出后重新打开再修改！").arg(moved.join(QStringLiteral("；"))));

    // A payment out at the bank or in collection is answered by way of paying: the bank's return
    // and the collection's receipt find the row by it, so it stays until the answer came.
    const auto method = columns.constFind(QStringLiteral("SKFS"));
    if (method != columns.cend() && differs(QStringLiteral("SKFS"), now.value(QStringLiteral("skfs")), *method)) {
        const QString out = readingRefusedWhilePaymentOut(now);
        if (!out.isEmpty())
            throw UserError(QStringLiteral("水表%1%2，收款方式不能修改，本次修改未保存！").arg(now.value(QStringLiteral("sbbh")).toString().trimmed(), out));
    }

    // A reading typed here for a meter not read this month goes the way of every typed reading:
    // refused while the payment is out, and a paid row starts over owing the new water alone.
    const QVariant loadedReading = loaded.value(QStringLiteral("byxd"));
    const auto typed = columns.constFind(QStringLiteral("BYXD"));
    if (!loadedReading.isNull() && loadedReading.toDouble() == -1 && typed != columns.cend() && !typed->isNull()
        && typed->toDouble() != -1) {
        const QVariantMap startOver = startTypedReading(now);
        if (!startOver.isEmpty()) {
            columns.insert(startOver);
            recomputeCharges(columns, now);
        }
    }

    QVariantMap changed;
    for (auto it = columns.cbegin(); it != columns.cend(); ++it)
        if (differs(it.key(), loaded.value(it.key().toLower()), it.value()))
            changed.insert(it.key(), it.value());
    if (!changed.isEmpty())
        updateRecord(db, QStringLiteral("sf"), rid, changed);
    insertRecord(db, QStringLiteral("rizhi"), {{"d_ate", db.dateValue(today)}, {"bz", logText}});
    t.commit();
}

QString ChangeLogTime(const QTime& time) { return time.toString(QStringLiteral("H:mm:ss")); }

} // namespace ravik
