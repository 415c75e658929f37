#include "collection/collection_vouchers.h"

#include "core/db/db.h"
#include "core/text/chinese_capital.h"
#include "core/text/gbk.h"
#include "core/text/money.h"
#include "core/text/number_format.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace ravik {

QString voucherRunQuery(Db& db, const CollectionPeriod& month, Binds& binds)
{
    binds = {{":a", db.dateValue(month.start)}, {":b", db.dateValue(month.end)}, {":c", QStringLiteral("510")},
             {":d", QStringLiteral("%农村信用%")}};
    return QStringLiteral("select * from %1 where WYRQ >= :a and WYRQ < :b and KPBZ is null and (ZRYH <> :c or (ZRYH = :c "
                          "and KHQC like :d escape '\\')) order by ZRYH nulls first, KHYH nulls first, WYDH nulls first, rid")
        .arg(month.documents());
}

void dropUnnumberedDocuments(Db& db, const CollectionPeriod& month)
{
    db.exec(QStringLiteral("delete from %1 where wydh is null").arg(month.documents()));
}

QVariantMap documentRow(Db& db, const CollectionPeriod& month, qint64 rid)
{
    QVariantMap row;
    QSqlQuery q = db.query(QStringLiteral("select * from %1 where rid = :r").arg(month.documents()), {{":r", rid}});
    if (q.next())
        for (int i = 0; i < q.record().count(); ++i)
            row.insert(q.record().fieldName(i).toUpper(), q.value(i));
    return row;
}

int voucherHolderFontSize(const QString& holder) { return gbkLength(holder) <= 40 ? 11 : 10; }

QHash<QString, QString> voucherVariables(Db& db, const QVariantMap& d, const QDate& created)
{
    QHash<QString, QString> v;
    const double amount = d.value("SSJE").toDouble();
    v.insert(QStringLiteral("年"), QString::number(created.year()));
    v.insert(QStringLiteral("月"), QString::number(created.month()));
    v.insert(QStringLiteral("日"), QString::number(created.day()));
    v.insert(QStringLiteral("委邮单号"), d.value("WYDH").toString());
    v.insert(QStringLiteral("jedx"), amount < 0 ? QString() : AmountToChineseCapital(amount));
    v.insert(QStringLiteral("jexx"), QStringLiteral("￥") + format00(amount));
    v.insert(QStringLiteral("DS"), d.value("DZZS").toString());
    v.insert(QStringLiteral("khmc"), d.value("KHQC").toString());
    v.insert(QStringLiteral("yhzh"), d.value("YHZH").toString());
    const auto bank = [&](const QString& code) -> std::optional<std::pair<QString, QString>> {
        QSqlQuery q = db.query(QStringLiteral("select BANKNAME, ZRZH from BANKCODE where CODE = :c order by rid limit 1"), {{":c", code}});
        if (!q.next())
            return std::nullopt;
        return std::make_pair(q.value(0).toString(), q.value(1).toString());
    };
    const auto payer = bank(d.value("KHYH").toString());
    v.insert(QStringLiteral("KHYH"), payer ? payer->first : QString());
    if (const auto receiving = bank(d.value("ZRYH").toString())) {
        v.insert(QStringLiteral("公司开户银行"), receiving->first);
        v.insert(QStringLiteral("公司账号"), receiving->second);
        v.insert(QStringLiteral("公司全称"),
                 db.scalar(QStringLiteral("select MT from base where SM = :s order by rid limit 1"), {{":s", QStringLiteral("单位名称")}})
                     .toString());
    }
    return v;
}

Report prepareVoucher(Db& db, const QVariantMap& document, const QDate& created)
{
    Report r = Report::load(QStringLiteral("委邮单"));
    if (!r.exists())
        throw UserError(QStringLiteral("找不到报表模板：报表/委邮单.FR3"));
    const QHash<QString, QString> vars = voucherVariables(db, document, created);
    for (auto it = vars.begin(); it != vars.end(); ++it)
        r.setVariable(it.key(), it.value());
    // Names a voucher does not answer stay empty rather than showing the template's own value.
    for (const char* name : {"公司开户银行", "公司全称", "公司账号"})
        if (!vars.contains(QString::fromUtf8(name)))
            r.setVariable(QString::fromUtf8(name), QString());
    if (report::TemplateNode* memo = r.object(QStringLiteral("memo12"))) {
        // Font.Height is the negative pixel height at 96 per inch.
        const int points = voucherHolderFontSize(document.value("KHQC").toString());
        memo->setAttr(QStringLiteral("Font.Height"), QString::number(-qRound(points * 96.0 / 72.0)));
    }
    return r;
}

std::optional<ClaimedVoucher> claimVoucherForPrint(Db& db, const CollectionPeriod& month, qint64 rid, const QDate& created)
{
    Transaction tx(db);
    lockCollectionTables(db, month);
    if (db.exec(QStringLiteral("update %1 set KPBZ = 1 where rid = :r and KPBZ is null").arg(month.documents()), {{":r", rid}}) == 0)
        return std::nullopt;
    const QVariantMap doc = documentRow(db, month, rid);
    ClaimedVoucher claimed{doc.value("WYDH").toString(), prepareVoucher(db, doc, created)};
    tx.commit();
    return claimed;
}

ReprintClaim claimMarkedVoucher(Db& db, const CollectionPeriod& month, qint64 rid, const QDate& created, bool preview,
                                bool shownUnprinted)
{
    Transaction tx(db);
    lockCollectionTables(db, month);
    const QVariantMap doc = documentRow(db, month, rid);
    ReprintClaim claim;
    claim.number = doc.value("WYDH").toString();
    if (doc.value("SELE").toString() != QLatin1String("1"))
        return claim;
    const bool printed = doc.value("KPBZ").toInt() == 1;
    if (shownUnprinted && printed) {
        db.exec(QStringLiteral("update %1 set sele = '0' where rid = :r").arg(month.documents()), {{":r", rid}});
        tx.commit();
        claim.outcome = ReprintClaim::PrintedMeanwhile;
        return claim;
    }
    const QString markPrinted = preview || printed ? QString() : QStringLiteral(", KPBZ = 1");
    db.exec(QStringLiteral("update %1 set sele = '0'%2 where rid = :r").arg(month.documents(), markPrinted), {{":r", rid}});
    claim.voucher = prepareVoucher(db, doc, created);
    tx.commit();
    claim.outcome = ReprintClaim::Claimed;
    return claim;
}

VoucherListTotals voucherListTotals(Db& db, const CollectionPeriod& month, const std::optional<QString>& bankCode)
{
    Binds b{{":a", db.dateValue(month.start)}, {":b", db.dateValue(month.end)}};
    QString sql = QStringLiteral("select count(*), sum(ssje) from %1 where wyrq >= :a and wyrq < :b").arg(month.documents());
    if (bankCode) {
        sql += QStringLiteral(" and coalesce(KHYH, '') = :k");
        b.insert(":k", *bankCode);
    }
    VoucherListTotals t;
    QSqlQuery q = db.query(sql, b);
    if (q.next()) {
        if (!q.value(0).isNull())
            t.count = QString::number(q.value(0).toLongLong());
        if (!q.value(1).isNull())
            t.amount = format00(q.value(1).toDouble());
    }
    return t;
}

QStringList voucherListBankNames(Db& db)
{
    QSqlQuery q = db.query(QStringLiteral("select BANKNAME from BANKCODE order by ZRZH nulls first, rid"));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

std::optional<QString> bankCodeByName(Db& db, const QString& name)
{
    QSqlQuery q = db.query(QStringLiteral("select CODE from BANKCODE where BANKNAME = :n order by rid limit 1"), {{":n", name}});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

Report prepareVoucherList(Db& db, const CollectionPeriod& month, const QString& bankCode, const QString& bankName,
                          const VoucherListTotals& totals)
{
    Report r = Report::load(QStringLiteral("委邮清单"));
    if (!r.exists())
        throw UserError(QStringLiteral("找不到报表模板：报表/委邮清单.FR3"));
    r.setText(QStringLiteral("memo18"), totals.count);
    // The total prints as money, whatever the status label shows.
    const std::optional<Money> amount = Money::parse(totals.amount, Rounding::HalfAwayFromZero);
    r.setText(QStringLiteral("memo28"), amount ? amount->format00() : totals.amount);
    r.setText(QStringLiteral("memo29"), bankName);
    r.setText(QStringLiteral("memo7"), QStringLiteral("委邮清单"));
    QSqlQuery q = db.query(QStringLiteral("select WYDH, KHQC, YHZH, DZZS, SSJE from %1 where wyrq >= :a and wyrq < :b and "
                                          "coalesce(KHYH, '') = :k order by WYDH nulls first, rid")
                               .arg(month.documents()),
                           {{":a", db.dateValue(month.start)}, {":b", db.dateValue(month.end)}, {":k", bankCode}});
    QList<QVariantMap> rows;
    while (q.next())
        rows << QVariantMap{{"WYDH", q.value(0)}, {"KHQC", q.value(1)}, {"YHZH", q.value(2)}, {"DZZS", q.value(3)},
                            {"SSJE", q.value(4).isNull() ? QString() : format00(q.value(4).toDouble())}};
    r.addDataset(QStringLiteral("WYTD"), report::ReportDataset::fromMaps(rows));
    return r;
}

QList<PayerBankGroup> payerBankGroups(Db& db, const CollectionPeriod& month)
{
    QSqlQuery q = db.query(QStringLiteral("select count(*) as sl, khyh from %1 where wyrq>=:a1 and wyrq<:b1 group by khyh "
                                          "order by sl desc, khyh nulls first")
                               .arg(month.documents()),
                           {{":a1", db.dateValue(month.start)}, {":b1", db.dateValue(month.end)}});
    QList<PayerBankGroup> groups;
    while (q.next())
        groups << PayerBankGroup{q.value(1).toString(), QString()};
    q.finish();
    for (PayerBankGroup& g : groups) {
        const QVariant name =
            db.scalar(QStringLiteral("select BANKNAME from BANKCODE where CODE = :c order by rid limit 1"), {{":c", g.code}});
        g.name = name.isValid() && !name.isNull() ? name.toString() : g.code;
    }
    return groups;
}

} // namespace ravik
