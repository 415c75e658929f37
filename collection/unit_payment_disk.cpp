#include "collection/unit_payment_disk.h"

#include "collection/bank_text_files.h"
#include "core/app_context.h"
#include "core/db/db.h"
#include "core/db/dialect.h"
#include "core/platform/clock.h"
#include "core/text/number_format.h"
#include "core/ui/prompter.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <vector>

namespace ravik {

namespace {

const char* const kToSettle = "Skfs=10 and ssje>0 and sfbz=0";

// Bill-row columns the journal row takes as they are (NULL stays NULL).
const char* const kCopied[] = {
    "XLBH", "YHMC", "YHDZ", "SBBH", "YSXZ", "YHXZ", "SFDJ", "FJFL", "WSCLFL", "SZYFL", "AQFL", "BWHF",
    "ZNJ", "ZNYF", "BYSF", "FJF", "WSCLF", "WSCQF", "WSCZNJ", "CZF", "AQF", "AQQF", "AQZNJ", "SSJE",
    "SYXD", "BYXD", "BYYS", "QFSL", "SBKJ", "HBSL", "SSSL", "WSF", "WSQF", "WSFL", "WSZNJ", "XFSB",
    "XFSL", "XFJE",
};

QString shortForm(const QVariant& v)
{
    if (v.isNull())
        return {};
    return Money::fromDouble(v.toDouble(), Rounding::HalfAwayFromZero).formatPlain();
}

} // namespace

UnitPaymentTotals CountUnitPayments(Db& db)
{
    QSqlQuery q = db.query(QStringLiteral("select sum(sssl) as sssl, sum(ssje) as ssje, count(*) as sl from sf where Skfs=10 and ssje>0"));
    UnitPaymentTotals t;
    if (q.next()) {
        t.hasVolume = !q.value(0).isNull();
        t.volume = q.value(0).toDouble();
        t.amount = q.value(1).toDouble();
        t.count = q.value(2).toInt();
    }
    return t;
}

QString UnitPaymentPreviewText(const UnitPaymentTotals& t)
{
    return QStringLiteral("用水量：") + format0(t.volume) + QStringLiteral(",总金额")
           + Money::fromDouble(t.amount, Rounding::HalfAwayFromZero).formatPlain();
}

QString UnitPaymentFileName(const QDate& day)
{
    return QStringLiteral("JE") + dateNameShortDay(day) + QStringLiteral(".TXT");
}

QString UnitPaymentDiskName(const QDate& day)
{
    return QStringLiteral("YZFP") + dateNameShortDay(day) + QStringLiteral(".TXT");
}

UnitPaymentResult SettleUnitPayments(Db& db, const UnitPaymentRun& run)
{
    QStringList copied;
    for (const char* c : kCopied)
        copied << QString::fromLatin1(c);

    Transaction tx(db);
    if (const QString lock = db.dialect().lockTableStatement(QStringLiteral("sf")); !lock.isEmpty())
        db.exec(lock);

    // The file is opened before anything is settled, so a missing folder settles nothing.
    OutputTextFile out(OutputTextFile::txtPath(UnitPaymentFileName(run.now.date())));

    QStringList holders;
    for (const QString& c : copied)
        holders << QLatin1Char(':') + c;
    const QString insert = QStringLiteral("insert into %1 (%2, FPBH, SKY, ZFFS, ZRYH, SFSJ, SFRQ, BMDM) values (%3, :FPBH, :SKY, 1, :ZRYH, :SFSJ, :SFRQ, :BMDM)")
                               .arg(monthTable(QStringLiteral("xjk"), run.now.date().month()), copied.join(','), holders.join(','));
    const QVariant sfrq = db.dateValue(run.businessDate);
    const QString time = run.now.time().toString(QStringLiteral("H:mm:ss"));

    QSqlQuery rows = db.query(QStringLiteral("select rid, %1 from sf where %2 order by rid").arg(copied.join(','), QString::fromLatin1(kToSettle)));
    std::vector<qint64> rids;
    QList<QVariantList> values;
    while (rows.next()) {
        rids.push_back(rows.value(0).toLongLong());
        QVariantList v;
        for (int i = 0; i < copied.size(); ++i)
            v << rows.value(i + 1);
        values << v;
    }
    rows.finish();

    const int yhmc = int(copied.indexOf(QStringLiteral("YHMC")));
    const int yhdz = int(copied.indexOf(QStringLiteral("YHDZ")));
    const int sssl = int(copied.indexOf(QStringLiteral("SSSL")));
    const int ssje = int(copied.indexOf(QStringLiteral("SSJE")));
    for (size_t r = 0; r < rids.size(); ++r) {
        const QVariantList& v = values[int(r)];
        Binds b;
        for (int i = 0; i < copied.size(); ++i)
            b.insert(holders[i], v[i]);
        b.insert(QStringLiteral(":FPBH"), QStringLiteral("88888888"));
        b.insert(QStringLiteral(":SKY"), run.operatorName);
        b.insert(QStringLiteral(":ZRYH"), QStringLiteral("100"));
        b.insert(QStringLiteral(":SFSJ"), time);
        b.insert(QStringLiteral(":SFRQ"), sfrq);
        b.insert(QStringLiteral(":BMDM"), run.departmentCode);
        db.exec(insert, b);
        db.exec(QStringLiteral("update sf set SFBZ=2 where rid=:r"), {{":r", rids[r]}});
        out.writeLine(v[yhmc].toString() + QLatin1Char(',') + v[yhdz].toString() + QLatin1Char(',') + shortForm(v[sssl])
                      + QLatin1Char(',') + shortForm(v[ssje]));
    }
    out.writeLine(QByteArray("\x10"));
    out.commit();
    tx.commit();
    return {out.path(), int(rids.size())};
}

void MakeUnitPaymentDisk(QWidget* parent)
{
    const AppContext& app = appContext();
    const QDateTime now = Clock::instance().now();
    try {
        Db db(app.Connection);
        const UnitPaymentTotals totals = CountUnitPayments(db);
        if (totals.hasVolume)
            info(UnitPaymentPreviewText(totals), parent);
        if (!confirm(QStringLiteral("选择确认生成磁盘或取消退出！"), parent))
            return;
        QDate business = QDate::fromString(app.BusinessDate, QStringLiteral("yyyy-MM-dd"));
        if (!business.isValid())
            business = now.date();
        const UnitPaymentResult result = SettleUnitPayments(db, {app.DepartmentCode, app.OperatorName, business, now});
        if (confirm(QStringLiteral("请放入软盘，选择确认生成磁盘或取消退出！"), parent))
            reportRemovableCopy(copyToRemovableDisk(result.path, UnitPaymentDiskName(now.date())), parent);
        // The question stays as the clerks know it; which invoices it would print is not settled.
        confirm(QStringLiteral("选择确认打印发票或取消退出！"), parent);
    } catch (const UserError& e) {
        warn(e.message(), parent);
    }
}

} // namespace ravik
