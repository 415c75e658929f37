#include "accounts/handheld_exchange.h"

#include "core/platform/program_folder.h"
#include "core/text/gbk.h"
#include "core/text/money.h"
#include "core/ui/record_store.h"
#include "handheld/dbase/dbf_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace ravik {

const char* const kHandheldModels[3] = {"璞川抄表机", "栎舟抄表机", "翕岭抄表机"};

namespace {

constexpr Rounding kRound = Rounding::HalfAwayFromZero;

const char* const kUnread = "select yhbh,ysxz,syys,wjbh,yhmc,yhdz,sbbh,xlbh,syxd,byxd,byys,sbkj,cbbz,sssl,rid from sf"
                            " where xlbh=:a and cbbz=0 and skfs<>7 and skfs<>11 and skfs<>12";

std::string gbk(const QVariant& v) { return toGbk(v.toString().trimmed()).toStdString(); }

Money col(const QVariantMap& row, const char* name)
{
    const QVariant v = row.value(QString::fromLatin1(name));
    return v.isNull() ? Money() : Money::fromDouble(v.toDouble(), kRound);
}

} // namespace

HandheldFamily familyOfModel(const QString& model)
{
    if (model == QString::fromUtf8(kHandheldModels[0]))
        return HandheldFamily::Legacy;
    if (model == QString::fromUtf8(kHandheldModels[1]))
        return HandheldFamily::Qm5100;
    return HandheldFamily::None;
}

QString ExchangeFile::identifierField(bool customerNo) const
{
    if (deviceName == QStringLiteral("data.dbf"))
        return QStringLiteral("tzh");
    return customerNo ? QStringLiteral("yhbh") : QStringLiteral("sbbh");
}

ExchangeFile exchangeFile(HandheldFamily family, const QString& programFolder)
{
    const QDir dir(programFolder);
    if (family == HandheldFamily::Qm5100)
        return {dir.filePath(QStringLiteral("data.dbf")), dir.filePath(QStringLiteral("dbf/data.dbf")), QStringLiteral("data.dbf")};
    return {dir.filePath(QStringLiteral("dbf/fs.dbf")), dir.filePath(QStringLiteral("dbf/dmdbf/fs.dbf")), QStringLiteral("fs.dbf")};
}

bool identifierIsCustomerNo(Db& db, const QString& departmentCode)
{
    const QVariant v = db.scalar(QStringLiteral("select mt from base where sm=:s and bmdm=:b order by rid limit 1"),
                                 {{":s", QStringLiteral("派工表号")}, {":b", departmentCode}});
    return v.toString().trimmed() == QStringLiteral("用户编号");
}

QList<QVariantMap> unreadAccounts(Db& db, int route)
{
    return readRecords(db, QString::fromLatin1(kUnread) + QStringLiteral(" order by wjbh nulls first, rid"), {{":a", route}});
}

QList<QVariantMap> unreadAccounts(Db& db, int route, int from, int to)
{
    return readRecords(db, QString::fromLatin1(kUnread) + QStringLiteral(" and wjbh>=:b and wjbh<=:c order by wjbh, rid"),
                       {{":a", route}, {":b", from}, {":c", to}});
}

int unreadAccountCount(Db& db, int route, int from, int to)
{
    return db.scalar(QStringLiteral("select count(*) as sl from sf where xlbh=:a and wjbh>=:b and wjbh<=:c and cbbz=0 and skfs<>7"
                                    " and skfs<>11 and skfs<>12"),
                     {{":a", route}, {":b", from}, {":c", to}})
        .toInt();
}

std::optional<int> lastPosition(Db& db, int route)
{
    const QVariant v = db.scalar(QStringLiteral("select max(wjbh) from sf where xlbh=:a"), {{":a", route}});
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toInt();
}

int writeDispatchFile(Db& db, HandheldFamily family, const QString& programFolder, int route, int from, int to, bool customerNo)
{
    const ExchangeFile f = exchangeFile(family, programFolder);
    if (!QFileInfo::exists(f.templatePath))
        throw UserError(QStringLiteral("找不到派工模板文件%1！").arg(f.templatePath));
    QHash<QString, QString> useNames;
    for (const QVariantMap& t : readRecords(db, QStringLiteral("select ysxz, szhy from ysxzk order by rid")))
        if (!useNames.contains(t.value("ysxz").toString().trimmed()))
            useNames.insert(t.value("ysxz").toString().trimmed(), t.value("szhy").toString());
    const QList<QVariantMap> rows = unreadAccounts(db, route, from, to);

    writableFolder(QFileInfo(f.path).absolutePath());
    const QString temp = f.path + QStringLiteral(".part");
    QFile::remove(temp);
    const bool legacy = family == HandheldFamily::Legacy;
    try {
        dbase::DbfTable table = dbase::DbfTable::createFromTemplate(QFile::encodeName(f.templatePath).toStdString(),
                                                                    QFile::encodeName(temp).toStdString());
        const std::string id = f.identifierField(customerNo).toStdString();
        for (const QVariantMap& r : rows) {
            dbase::DbfTable::Record rec = table.newRecord();
            rec.setNumber("xlbh", r.value("xlbh").toDouble());
            rec.set(id, gbk(customerNo ? r.value("yhbh") : r.value("sbbh")));
            rec.set(legacy ? "yhmc" : "hm", gbk(r.value("yhmc")));
            rec.set(legacy ? "yhdz" : "dz", gbk(r.value("yhdz")));
            rec.setNumber("syys", r.value("syys").toDouble());
            rec.setNumber("hbsl", 0);
            rec.setNumber("syxd", r.value("syxd").toDouble());
            rec.setNumber("byxd", r.value("byxd").toDouble());
            rec.setNumber("cbbz", r.value("cbbz").toDouble());
            rec.set("szhy", toGbk(useNames.value(r.value("ysxz").toString().trimmed())).toStdString());
            table.append(rec);
        }
        table.close();
    } catch (const dbase::DbfError& e) {
        QFile::remove(temp);
        throw UserError(QStringLiteral("派工文件写入失败：%1").arg(QString::fromLocal8Bit(e.what())));
    }
    QFile::remove(f.path);
    if (!QFile::rename(temp, f.path)) {
        QFile::remove(temp);
        throw UserError(QStringLiteral("派工文件%1写入失败！").arg(f.path));
    }
    return int(rows.size());
}

QVariantMap ApplyReading(const QVariantMap& row, double byxdValue, double syxdValue, double hbslValue, const QDate& today, const Db& db)
{
    const Money byxd = Money::fromDouble(byxdValue, kRound);
    const Money syxd = Money::fromDouble(syxdValue, kRound);
    const Money hbsl = Money::fromDouble(hbslValue, kRound);
    QVariantMap out;
    QVariantMap s = row;
    // A row already charged this month starts over: only the new month's charges remain.
    if (col(row, "sfbz") > Money()) {
        for (const char* c : {"sfbz", "wsf", "wsqf", "wsznj", "znj", "ssje", "sssl", "qfsl", "wsclf", "wscqf", "wscznj", "czf",
                              "aqf", "aqqf", "aqznj", "xfsl", "xfje", "xfqf", "znyf"}) {
            s.insert(QString::fromLatin1(c), 0);
            out.insert(QString::fromLatin1(c).toUpper(), 0);
        }
    }
    Money byys;
    if (byxd >= syxd) {
        byys = byxd - col(s, "syxd");
    } else {
        byys = byxd + hbsl;
        out.insert("HBSL", hbsl.toDouble());
    }
    const Money sssl = byys + col(s, "qfsl");
    const Money sfdj = col(s, "sfdj");
    const bool used = byys > Money();
    const Money wsf = used ? col(s, "wsfl") : Money();
    const Money aqf = used ? col(s, "aqfl") : Money();
    const Money wsclf = col(s, "wsclfl").times(byys, kRound);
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
    out.insert("CBBZ", 3);
    // A changed meter is read today as much as a plain reading is.
    out.insert("CBRQ", db.dateValue(today));
    return out;
}

int applyReturnedFile(Db& db, HandheldFamily family, const QString& path, bool customerNo, const QDate& today)
{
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
            if (!route)
                route = int(table.number(i, "xlbh").value_or(0));
            readings.push_back({fromGbk(QByteArray::fromStdString(table.value(i, idField))).trimmed(), table.number(i, "byxd"),
                                table.number(i, "syxd"), table.number(i, "hbsl")});
        }
    } catch (const dbase::DbfError& e) {
        throw UserError(QStringLiteral("回填文件读取失败：%1").arg(QString::fromLocal8Bit(e.what())));
    }
    if (!route)
        return 0; // an empty file: nothing to apply

    Transaction tx(db);
    const QList<QVariantMap> rows = readRecords(
        db, QStringLiteral("select * from sf where xlbh=:a and cbbz=0 and skfs<>7 and skfs<>11 and skfs<>12 order by rid"), {{":a", *route}});
    const QString idColumn = customerNo ? QStringLiteral("yhbh") : QStringLiteral("sbbh");
    int applied = 0;
    for (const Reading& r : readings) {
        const double byxd = r.byxd.value_or(-1);
        if (byxd == -1)
            continue;
        for (const QVariantMap& row : rows)
            if (row.value(idColumn).toString().trimmed() == r.id) {
                updateRecord(db, QStringLiteral("sf"), row.value("rid").toLongLong(),
                             ApplyReading(row, byxd, r.syxd.value_or(0), r.hbsl.value_or(0), today, db));
                ++applied;
                break;
            }
    }
    tx.commit();
    return applied;
}

} // namespace ravik
