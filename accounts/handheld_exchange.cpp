/*
 * Carries a reading route to a handheld terminal and back through dBASE files. writeDispatchFile
 * puts the unread accounts of a route and position range into a file built on a template;
 * applyReturnedFile reads a returned file, matches its records to locked rows of sf and stores the
 * charges that ApplyReading works out. Both directions must be given the same family and the same
 * customerNo, because these choose the identifier field and the number it holds. A figure that
 * does not fit stops a whole dispatch, but on the way back it costs only its own record.
 */
#include "accounts/handheld_exchange.h"

#include "accounts/reading_charges.h"
#include "core/db/dialect.h"
#include "core/platform/program_folder.h"
#include "core/text/gbk.h"
#include "core/text/money.h"
#include "core/text/number_format.h"
#include "core/ui/record_store.h"
#include "handheld/dbase/dbf_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace ravik {

// The order matters: familyOfModel takes index 0 as Legacy and index 1 as Qm5100, and the third
// name falls through to None.
const char* const kHandheldModels[3] = {"璞川抄表机", "栎舟抄表机", "翕岭抄表机"};

namespace {

constexpr Rounding kRound = Rounding::HalfAwayFromZero;

// Ends inside the where clause so that callers can append a range and their own order.
// unreadAccountCount repeats the conditions by hand; change both together, or the count and the
// rows differ.
const char* const kUnread = "select yhbh,ysxz,syys,wjbh,yhmc,yhdz,sbbh,xlbh,syxd,byxd,byys,sbkj,cbbz,sssl,rid from sf"
                            " where xlbh=:a and cbbz=0 and skfs<>7 and skfs<>11 and skfs<>12";

std::string gbk(const QVariant& v) { return toGbk(v.toString().trimmed()).toStdString(); }

// A null column counts as zero, so sums over optional charges need no test of their own.
Money col(const QVariantMap& row, const char* name)
{
    const QVariant v = row.value(QString::fromLatin1(name));
    return v.isNull() ? Money() : Money::fromDouble(v.toDouble(), kRound);
}

// Fills one exchange record. A value its field cannot hold is refused, naming the meter and the
// field: dBASE would write asterisks (or cut an identifier), and the terminal would read no value,
// or another meter's, back.
struct FieldWriter {
    // Held by reference: the table must outlive the writer. The record reaches the file only when
    // the caller appends it.
    const dbase::DbfTable& table;
    dbase::DbfTable::Record rec;
    QString meter;

    const dbase::DbfField* field(const std::string& name) const
    {
        // A field the template lacks gives null, and the width checks below are then skipped for
        // it.
        const int i = table.fieldIndex(name);
        return i < 0 ? nullptr : &table.fields()[std::size_t(i)];
    }
    [[noreturn]] void refuse(const std::string& name, const QString& value) const
    {
        static const QHash<QString, QString> captions = {
            {"xlbh", QStringLiteral("线路")},     {"yhbh", QStringLiteral("用户编号")}, {"sbbh", QStringLiteral("水表编号")},
            {"tzh", QStringLiteral("编号")},      {"syys", QStringLiteral("上月用水")}, {"hbsl", QStringLiteral("换表水量")},
            {"syxd", QStringLiteral("上月行度")}, {"byxd", QStringLiteral("本月行度")}, {"cbbz", QStringLiteral("抄表标志")}};
        const QString field = QString::fromStdString(name);
        throw UserError(QStringLiteral("派工失败：水表%1的%2“%3”超出派工文件字段%4的宽度，未发送！")
                            .arg(meter, captions.value(field, field), value, field));
    }
    void number(const std::string& name, const QVariant& value)
    {
        const double v = value.isNull() ? 0.0 : value.toDouble();
        if (const dbase::DbfField* f = field(name)) {
            // A trial formatting with the field's own width and decimals decides: asterisks in the
            // result mean the number does not fit.
            if (!std::isfinite(v) || dbase::DbfTable::formatNumber(*f, v).find('*') != std::string::npos)
                refuse(name, formatPlain(v));
        }
        rec.setNumber(name, v);
    }
    void identifier(const std::string& name, const std::string& text)
    {
        // Both lengths are bytes, not characters: the text is already GBK, where a Chinese
        // character takes two. Hence the conversion back for the message.
        if (const dbase::DbfField* f = field(name); f && text.size() > f->length)
            refuse(name, fromGbk(QByteArray::fromStdString(text)));
        rec.set(name, text);
    }
};

// A route and a range of positions as their columns hold them: a figure beyond them is refused by
// the box's name on both back ends, where PostgreSQL would answer a bare out-of-range error.
void checkRange(int route, int from, int to)
{
    const QString sf = QStringLiteral("sf");
    checkColumnValue(sf, QStringLiteral("XLBH"), route, QStringLiteral("线路编号"));
    checkColumnValue(sf, QStringLiteral("WJBH"), from, QStringLiteral("起始编号"));
    checkColumnValue(sf, QStringLiteral("WJBH"), to, QStringLiteral("结束编号"));
}

} // namespace

HandheldFamily familyOfModel(const QString& model)
{
    // The names are compared exactly; an unknown or empty model gives None.
    if (model == QString::fromUtf8(kHandheldModels[0]))
        return HandheldFamily::Legacy;
    if (model == QString::fromUtf8(kHandheldModels[1]))
        return HandheldFamily::Qm5100;
    return HandheldFamily::None;
}

QString ExchangeFile::identifierField(bool customerNo) const
{
    // data.dbf has one identifier field for either kind of number, so customerNo changes only what
    // is stored in it. In the other file the field name itself follows customerNo.
    if (deviceName == QStringLiteral("data.dbf"))
        return QStringLiteral("tzh");
    return customerNo ? QStringLiteral("yhbh") : QStringLiteral("sbbh");
}

ExchangeFile exchangeFile(HandheldFamily family, const QString& programFolder)
{
    const QDir dir(programFolder);
    // The three parts are the working file, its template and the name on the device. Any family
    // other than Qm5100, None included, gets the fs.dbf set.
    if (family == HandheldFamily::Qm5100)
        return {dir.filePath(QStringLiteral("data.dbf")), dir.filePath(QStringLiteral("dbf/data.dbf")), QStringLiteral("data.dbf")};
    return {dir.filePath(QStringLiteral("dbf/fs.dbf")), dir.filePath(QStringLiteral("dbf/dmdbf/fs.dbf")), QStringLiteral("fs.dbf")};
}

bool identifierIsCustomerNo(Db& db, const QString& departmentCode)
{
    const QVariant v = db.scalar(QStringLiteral("select mt from base where sm=:s and bmdm=:b order by rid limit 1"),
                                 {{":s", QStringLiteral("派工表号")}, {":b", departmentCode}});
    // Only this exact text selects the customer number; any other setting, or an empty one, means
    // the meter number.
    return v.toString().trimmed() == QStringLiteral("用户编号");
}

QList<QVariantMap> unreadAccounts(Db& db, int route)
{
    // Rows without a position are listed first here. The overload with a range drops them, since a
    // comparison with null is not true, so the whole route can hold more rows than its widest
    // range.
    return readRecords(db, QString::fromLatin1(kUnread) + QStringLiteral(" order by wjbh nulls first, rid"), {{":a", route}});
}

QList<QVariantMap> unreadAccounts(Db& db, int route, int from, int to)
{
    checkRange(route, from, to);
    return readRecords(db, QString::fromLatin1(kUnread) + QStringLiteral(" and wjbh>=:b and wjbh<=:c order by wjbh, rid"),
                       {{":a", route}, {":b", from}, {":c", to}});
}

int unreadAccountCount(Db& db, int route, int from, int to)
{
    checkRange(route, from, to);
    return db.scalar(QStringLiteral("select count(*) as sl from sf where xlbh=:a and wjbh>=:b and wjbh<=:c and cbbz=0 and skfs<>7"
                                    " and skfs<>11 and skfs<>12"),
                     {{":a", route}, {":b", from}, {":c", to}})
        .toInt();
}

std::optional<int> lastPosition(Db& db, int route)
{
    // Looks at every meter of the route, also those already read or excluded from dispatch. A
    // route without rows, or without a single position, gives no value.
    const QVariant v = db.scalar(QStringLiteral("select max(wjbh) from sf where xlbh=:a"), {{":a", route}});
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toInt();
}

// Builds the file under a temporary name and gives it the final name once complete, so a refused
// value leaves the previous dispatch file in place. Returns the number of accounts written; an
// empty range still replaces the file and returns 0.
int writeDispatchFile(Db& db, HandheldFamily family, const QString& programFolder, int route, int from, int to, bool customerNo)
{
    checkRange(route, from, to);
    const ExchangeFile f = exchangeFile(family, programFolder);
    if (!QFileInfo::exists(f.templatePath))
        throw UserError(QStringLiteral("找不到派工模板文件%1！").arg(f.templatePath));
    // Maps each use code to its name. When a code occurs twice, the row with the lowest rid wins;
    // a code not found later yields an empty name.
    QHash<QString, QString> useNames;
    for (const QVariantMap& t : readRecords(db, QStringLiteral("select ysxz, szhy from ysxzk order by rid")))
        if (!useNames.contains(t.value("ysxz").toString().trimmed()))
            useNames.insert(t.value("ysxz").toString().trimmed(), t.value("szhy").toString());
    // Read before the temporary file is created, so a database error here leaves nothing behind to
    // remove.
    const QList<QVariantMap> rows = unreadAccounts(db, route, from, to);

    writableFolder(QFileInfo(f.path).absolutePath());
    const QString temp = f.path + QStringLiteral(".part");
    // Clears what an interrupted run may have left under this name.
    QFile::remove(temp);
    const bool legacy = family == HandheldFamily::Legacy;
    try {
        dbase::DbfTable table = dbase::DbfTable::createFromTemplate(QFile::encodeName(f.templatePath).toStdString(),
                                                                    QFile::encodeName(temp).toStdString());
        const std::string id = f.identifierField(customerNo).toStdString();
        for (const QVariantMap& r : rows) {
            FieldWriter put{table, table.newRecord(), r.value("sbbh").toString().trimmed()};
            put.number("xlbh", r.value("xlbh"));
            put.identifier(id, gbk(customerNo ? r.value("yhbh") : r.value("sbbh")));
            // Name and address skip the width check that the identifier gets: they play no part in
            // matching the record on its return.
            put.rec.set(legacy ? "yhmc" : "hm", gbk(r.value("yhmc")));
            put.rec.set(legacy ? "yhdz" : "dz", gbk(r.value("yhdz")));
            put.number("syys", r.value("syys"));
            put.number("hbsl", 0);
            put.number("syxd", r.value("syxd"));
            put.number("byxd", r.value("byxd"));
            put.number("cbbz", r.value("cbbz"));
            put.rec.set("szhy", toGbk(useNames.value(r.value("ysxz").toString().trimmed())).toStdString());
            table.append(put.rec);
        }
        // Closed inside the try, so that an error raised here also removes the temporary file, and
        // before the rename below needs the finished file.
        table.close();
    } catch (const dbase::DbfError& e) {
        QFile::remove(temp);
        throw UserError(QStringLiteral("派工文件写入失败：%1").arg(QString::fromLocal8Bit(e.what())));
    } catch (const UserError&) {
        QFile::remove(temp);
        throw;
    }
    // QFile::rename does not replace an existing file, so the old one has to go first.
    QFile::remove(f.path);
    if (!QFile::rename(temp, f.path)) {
        QFile::remove(temp);
        throw UserError(QStringLiteral("派工文件%1写入失败！").arg(f.path));
    }
    return int(rows.size());
}

// Works out the charges of one reading and returns only the columns to store; nothing is written
// here. The terminal's previous reading merely selects the branch below, while the consumption is
// taken from the row's own, so the caller must first check that the two agree.
QVariantMap ApplyReading(const QVariantMap& row, double byxdValue, double syxdValue, double hbslValue, const QDate& today, const Db& db)
{
    const Money byxd = Money::fromDouble(byxdValue, kRound);
    const Money syxd = Money::fromDouble(syxdValue, kRound);
    const Money hbsl = Money::fromDouble(hbslValue, kRound);
    QVariantMap s = row;
    // A row already charged this month starts over: only the new month's charges remain.
    QVariantMap out = startOverPaidRow(s);
    Money byys;
    // Plain reading: from 120 to 150 gives 30. A reading below the previous one is taken as a
    // changed meter: 8 on the new meter plus a changeover volume of 12 gives 20.
    if (byxd >= syxd) {
        byys = byxd - col(s, "syxd");
    } else {
        byys = byxd + hbsl;
        out.insert("HBSL", hbsl.toDouble());
    }
    // Adds the volume still owed to this month's. With 30 used, 5 owed and a price of 2, BYSF
    // becomes 60, while the water part of SSJE is 35 times 2, or 70.
    const Money sssl = byys + col(s, "qfsl");
    const Money sfdj = col(s, "sfdj");
    // The two flat fees depend on this month's use alone; a volume owed from before does not bring
    // them in.
    const bool used = byys > Money();
    const Money wsf = used ? col(s, "wsfl") : Money();
    const Money aqf = used ? col(s, "aqfl") : Money();
    const Money wsclf = col(s, "wsclfl").times(byys, kRound);
    // FJF is worked out below from the same volume but is not part of this sum.
    Money ssje = sfdj.times(sssl, kRound) + wsf + wsclf + aqf;
    for (const char* c : {"wscqf", "wscznj", "aqqf", "aqznj", "znj", "wsznj", "czf", "wsqf", "xfje", "xfqf"})
        ssje += col(s, c);
    out.insert("BYXD", byxd.toDouble());
    out.insert("BYYS", byys.toDouble());
    out.insert("SSSL", sssl.toDouble());
    out.insert("BYSF", byys.times(sfdj, kRound).toDouble());
    out.insert("FJF", col(s, "fjfl").times(sssl, kRound).toDouble());
    out.insert("WSCLF", wsclf.toDouble());
    out.insert("WSF", wsf.toDouble());
    out.insert("AQF", aqf.toDouble());
    out.insert("SSJE", ssje.toDouble());
    // Takes the account out of the unread selection, which asks for 0.
    out.insert("CBBZ", 3);
    // A changed meter is read today as much as a plain reading is.
    out.insert("CBRQ", db.dateValue(today));
    return out;
}

// Parses the whole file before opening the transaction, so a damaged file fails without any lock
// taken. Within the transaction an unusable record is passed over with its reason and the rest go
// on; an exception that leaves the loop skips the commit for all of them.
ReadBackOutcome applyReturnedFile(Db& db, HandheldFamily family, const QString& path, bool customerNo, const QDate& today)
{
    // Only the device name is used here, to choose the identifier field, so the folder can stay
    // empty.
    const ExchangeFile f = exchangeFile(family, QString());
    const std::string idField = f.identifierField(customerNo).toStdString();
    dbase::DbfTable table;
    try {
        table = dbase::DbfTable::open(QFile::encodeName(path).toStdString());
    } catch (const dbase::DbfError& e) {
        throw UserError(QStringLiteral("回填文件读取失败：%1").arg(QString::fromLocal8Bit(e.what())));
    }
    struct Reading {
        QString id;
        std::optional<double> byxd, syxd, hbsl;
    };
    std::vector<Reading> readings;
    std::optional<int> route;
    try {
        for (std::uint32_t i = 0; i < table.recordCount(); ++i) {
            if (table.isDeleted(i))
                continue;
            if (!route) {
                // The first record not deleted names the route for the whole file. If it says 12,
                // a record of a meter on route 13 finds no row below and is skipped without a
                // message.
                const double r = table.number(i, "xlbh").value_or(0);
                // Converting a double outside the range of int is undefined, so the value is
                // limited first and NaN or infinity becomes 0.
                route = std::isfinite(r) ? int(std::clamp(r, -1.0e9, 1.0e9)) : 0;
            }
            readings.push_back({fromGbk(QByteArray::fromStdString(table.value(i, idField))).trimmed(), table.number(i, "byxd"),
                                table.number(i, "syxd"), table.number(i, "hbsl")});
        }
    } catch (const dbase::DbfError& e) {
        throw UserError(QStringLiteral("回填文件读取失败：%1").arg(QString::fromLocal8Bit(e.what())));
    }
    ReadBackOutcome out;
    if (!route)
        return out; // an empty file: nothing to apply

    // The terminal keeps readings and volumes in the fields of the dispatch template: a figure
    // wider than its field there never came from a terminal (a damaged file declares wider ones).
    std::vector<dbase::DbfField> terminalFields = table.fields();
    try {
        terminalFields = dbase::DbfTable::open(QFile::encodeName(exchangeFile(family, programFolder()).templatePath).toStdString()).fields();
    } catch (const dbase::DbfError&) {
        // no template beside the program: the returned file's own fields are the terminal's
    }
    // Answers the reason for refusal, or an empty string when the figure fits or the terminal has
    // no such field. Names are compared without regard to case.
    const auto tooWide = [&terminalFields](const char* name, double v) -> QString {
        for (const dbase::DbfField& f : terminalFields) {
            if (QString::fromStdString(f.name).compare(QLatin1String(name), Qt::CaseInsensitive) != 0)
                continue;
            if (std::isfinite(v) && dbase::DbfTable::formatNumber(f, v).find('*') == std::string::npos)
                return {};
            static const QHash<QString, QString> captions = {{"byxd", QStringLiteral("本月行度")},
                                                             {"syxd", QStringLiteral("上月行度")},
                                                             {"hbsl", QStringLiteral("换表水量")}};
            return QStringLiteral("%1%2超出抄表机字段%3的宽度").arg(captions.value(QLatin1String(name)), formatPlain(v), QLatin1String(name));
        }
        return {};
    };

    Transaction tx(db);
    // The route's rows under their locks: a row read or paid elsewhere meanwhile is seen as it
    // now stands, and no payment can slip in between this reading and the write.
    QList<QVariantMap> rows = readRecords(
        db, QStringLiteral("select * from sf where xlbh=:a and skfs<>7 and skfs<>11 and skfs<>12 order by rid") + db.dialect().rowLockSuffix(),
        {{":a", *route}});
    // The field tzh does not tell which number it holds, so a wrong customerNo would compare
    // against the wrong column.
    const QString idColumn = customerNo ? QStringLiteral("yhbh") : QStringLiteral("sbbh");
    const auto unread = [](const QVariantMap& row) { return row.value("cbbz").toInt() == 0; };
    for (const Reading& r : readings) {
        // A missing figure is treated like a stored -1: both mean no reading and are skipped
        // silently, while any other negative value is reported further down.
        const double byxd = r.byxd.value_or(-1);
        if (byxd == -1)
            continue; // not read on the tour
        // The first row with the number is taken unless a later one is still unread. Say customer
        // 77 has meter A, already read, and meter B, unread: the first record goes to B. B then
        // counts as read, so a second record falls back to A and is reported as already read.
        QVariantMap* match = nullptr;
        for (QVariantMap& row : rows)
            if (row.value(idColumn).toString().trimmed() == r.id && (!match || (unread(row) && !unread(*match))))
                match = &row;
        if (!match)
            continue; // not a meter of this route
        const QString meter = match->value("sbbh").toString().trimmed();
        const auto passOver = [&](const QString& reason) { out.passedOver << meter + QStringLiteral("：") + reason; };
        if (!unread(*match)) {
            passOver(QStringLiteral("本月已抄表"));
            continue;
        }
        // A non-empty answer is the reason itself. The row was read under its lock, so the payment
        // state tested here still holds at the write.
        if (const QString pending = readingRefusedWhilePaymentOut(*match); !pending.isEmpty()) {
            passOver(pending);
            continue;
        }
        if (byxd < 0) {
            passOver(QStringLiteral("本月行度%1无效").arg(formatPlain(byxd)));
            continue;
        }
        // A missing previous reading becomes 0 and so passes the comparison below only for a meter
        // that itself starts from 0.
        const double syxd = r.syxd.value_or(0), hbsl = r.hbsl.value_or(0);
        // The changeover volume enters the calculation only when the reading is below the previous
        // one; otherwise a negative figure has no effect on the charges.
        if (byxd < syxd && hbsl < 0) {
            passOver(QStringLiteral("换表水量%1无效").arg(formatPlain(hbsl)));
            continue;
        }
        // The first figure too wide supplies the message. The other two are tested only if the
        // file held them, not when the default 0 stands in.
        QString wide = tooWide("byxd", byxd);
        if (wide.isEmpty() && r.syxd)
            wide = tooWide("syxd", syxd);
        if (wide.isEmpty() && r.hbsl)
            wide = tooWide("hbsl", hbsl);
        if (!wide.isEmpty()) {
            passOver(wide);
            continue;
        }
        // The terminal read the meter on from the reading it was sent with. A row that now starts
        // from another one (its month carried since the dispatch after a reading by hand, or its
        // reading changed) would be charged from the wrong reading: the meter is dispatched again.
        if (const double start = match->value("syxd").toDouble(); std::abs(start - syxd) >= 0.00005) {
            // The tolerance absorbs the noise of floating-point storage: 120 against 120.00004
            // passes, 120 against 120.0001 does not.
            passOver(QStringLiteral("派工时上月行度%1，现为%2（派工后已结转或修改），请重新派工").arg(formatPlain(syxd), formatPlain(start)));
            continue;
        }
        QVariantMap values;
        try {
            values = ApplyReading(*match, byxd, syxd, hbsl, today, db);
        } catch (const UserError& e) {
            passOver(e.message()); // a figure out of range: this row only
            continue;
        }
        updateRecord(db, QStringLiteral("sf"), match->value("rid").toLongLong(), values);
        match->insert(QStringLiteral("cbbz"), 3); // a second record of the same meter finds it read
        ++out.applied;
    }
    // All accepted readings become permanent together, and the outcome is returned only
    // afterwards, so its count covers stored rows.
    tx.commit();
    return out;
}

// Lists only records passed over with a reason. Those without a reading or not on the route are
// left out, so the plain message can also appear when nothing was applied.
QString ReadBackMessage(const ReadBackOutcome& outcome)
{
    if (outcome.passedOver.isEmpty())
        return QStringLiteral("数据处理完毕！");
    return QStringLiteral("数据处理完毕！\n以下记录未回填：\n") + outcome.passedOver.join(QLatin1Char('\n'));
}

} // namespace ravik
