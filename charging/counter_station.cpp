#include "charging/counter_station.h"

#include "core/db/db.h"
#include "printing/document_numbers.h"

namespace ravik {

QString CounterStation::invoiceColumn() const
{
    return stationNo == QLatin1String("2") ? QStringLiteral("BMFP1") : QStringLiteral("BMFP");
}

QString CounterStation::receiptColumn() const
{
    return stationNo == QLatin1String("2") ? QStringLiteral("BMXJDSP2") : QStringLiteral("BMXJDSP1");
}

QString CounterStation::basketTable() const
{
    return stationNo == QLatin1String("2") ? QStringLiteral("table2") : QStringLiteral("table1");
}

QString StationNoOf(const QString& name)
{
    if (name == QStringLiteral("一号机"))
        return QStringLiteral("1");
    if (name == QStringLiteral("二号机"))
        return QStringLiteral("2");
    return {};
}

QString StationNameOf(const QString& stationNo)
{
    if (stationNo == QLatin1String("1"))
        return QStringLiteral("一号机");
    if (stationNo == QLatin1String("2"))
        return QStringLiteral("二号机");
    return stationNo + QStringLiteral("号机");
}

QString StationNameWarning()
{
    return QStringLiteral("本机号必须是“一号机”或“二号机”，本机不能收费，请在系统设置中改正！");
}

CounterStation LoadCounterStation(Db& db, const QString& dept, const QString& stationName)
{
    CounterStation s;
    s.stationNo = StationNoOf(stationName);
    QSqlQuery q = db.query(QStringLiteral("select BMDSDH1, BMDSDH2, BMDSDH3, BMDH, BMXJZYYH, BMFP, BMFP1, BMXJDSP1, "
                                          "BMXJDSP2 from BMJL where BMSM=:a and BMDM=:d order by rid limit 1"),
                           {{QStringLiteral(":a"), QStringLiteral("营业")}, {QStringLiteral(":d"), dept}});
    if (!q.next())
        return s;
    auto text = [&](int i) { return q.value(i).isNull() ? QString() : q.value(i).toString().trimmed(); };
    s.collectionPhones = {text(0), text(1), text(2)};
    s.deptPhone = text(3);
    s.cashBankCode = text(4);
    if (s.stationNo == QLatin1String("1")) {
        s.invoiceNo = text(5);
        s.receiptNo = text(7);
    } else if (s.stationNo == QLatin1String("2")) {
        s.invoiceNo = text(6);
        s.receiptNo = text(8);
    }
    return s;
}

QString PayabilityMessage(const ChargeRow& b, bool single)
{
    const int sfbz = b.isNull("SFBZ") ? -1 : b.value("SFBZ").toInt();
    const int skfs = b.isNull("SKFS") ? -1 : b.value("SKFS").toInt();
    const bool cbbz0 = !b.isNull("CBBZ") && b.value("CBBZ").toInt() == 0;
    const bool noAmount = Money::fromDouble(b.number("SSJE"), Rounding::HalfAwayFromZero).isZero();
    if (sfbz == 9 || sfbz == 2)
        return QStringLiteral("该用户已收费！");
    if (cbbz0 && noAmount)
        return QStringLiteral("该用户未抄表！");
    switch (sfbz) {
    case 6:
        return QStringLiteral("该用户已送银行划款！");
    case 7:
        return QStringLiteral("该用户托收未回！");
    case 3:
    case 4:
        return QStringLiteral("该用户托收已回！");
    case 10:
        return QStringLiteral("该用户系消防表已分摊收费！");
    case 5:
        return QStringLiteral("托收已回！");
    case 1:
        return QStringLiteral("银行已划款！");
    default:
        break;
    }
    if (sfbz == 0 && skfs == 7)
        return QStringLiteral("欠费已拆表！");
    if (single && sfbz == 0 && skfs == 11)
        return QStringLiteral("销户拆表！");
    if (single && sfbz == 0 && skfs == 12)
        return QStringLiteral("用户要求拆表！");
    if (noAmount)
        return QStringLiteral("金额为零！");
    if (sfbz == 0 && skfs == 9)
        return QStringLiteral("暂缓收费！");
    return {};
}

QString DuplicatePaymentMessage()
{
    return QStringLiteral("已经有此用户的收费资料，请检查是否注销不成功！");
}

bool PaidToday(Db& db, const ChargeRow& b, int openingMonth, const QDate& today)
{
    return db.scalar(QStringLiteral("select count(*) from %1 where sfyx is null and sfrq>=:a and sfrq<:b and sbbh=:m "
                                    "and bmdm=:d")
                         .arg(monthTable(QStringLiteral("xjk"), openingMonth)),
                     {{QStringLiteral(":a"), db.dateValue(today)}, {QStringLiteral(":b"), db.dateValue(today.addDays(1))},
                      {QStringLiteral(":m"), b.text("SBBH")}, {QStringLiteral(":d"), b.text("BMDM")}})
               .toInt()
        > 0;
}

QString CheckPayable(Db& db, const ChargeRow& b, bool single, int openingMonth, const QDate& today)
{
    QString message = PayabilityMessage(b, single);
    if (message.isEmpty() && PaidToday(db, b, openingMonth, today))
        message = DuplicatePaymentMessage();
    return message;
}

bool AddToBasket(Db& db, const QString& table, const ChargeRow& b, const QString& dept)
{
    const QString checked = table == QLatin1String("table2") ? QStringLiteral("table2") : QStringLiteral("table1");
    if (db.scalar(QStringLiteral("select count(*) from %1 where sbbh=:m and bmdm=:d").arg(checked),
                  {{QStringLiteral(":m"), b.text("SBBH")}, {QStringLiteral(":d"), dept}})
            .toInt()
        > 0)
        return false;
    static const char* const columns[] = {"YHBH", "SBBH", "XLBH", "YHMC", "SYXD", "BYXD", "BYYS", "ZNJ", "ZNYF", "CZF",
                                          "WSCLF", "WSCQF", "AQF", "AQQF", "WSF", "WSQF", "SSJE", "SSSL"};
    QStringList names, params;
    Binds binds;
    for (const char* c : columns) {
        names << QString::fromLatin1(c);
        params << QStringLiteral(":p%1").arg(params.size());
        const QVariant v = b.value(names.last());
        binds.insert(params.last(), v.isNull() ? QVariant()
                                    : names.last() == QLatin1String("XLBH") ? QVariant(v.toString().trimmed())
                                                                            : v);
    }
    names << QStringLiteral("bmdm");
    params << QStringLiteral(":d");
    binds.insert(QStringLiteral(":d"), dept);
    db.exec(QStringLiteral("insert into %1 (%2) values (%3)").arg(checked, names.join(','), params.join(',')), binds);
    return true;
}

void DeleteBasketRow(Db& db, const QString& table, const QVariant& rid)
{
    const QString checked = table == QLatin1String("table2") ? QStringLiteral("table2") : QStringLiteral("table1");
    db.exec(QStringLiteral("delete from %1 where rid=:r").arg(checked), {{QStringLiteral(":r"), rid}});
}

BasketTotals CountBasket(Db& db, const QString& table, const QString& dept)
{
    const QString checked = table == QLatin1String("table2") ? QStringLiteral("table2") : QStringLiteral("table1");
    BasketTotals t;
    QSqlQuery q = db.query(QStringLiteral("select SSJE from %1 where bmdm=:d order by rid").arg(checked),
                           {{QStringLiteral(":d"), dept}});
    while (q.next()) {
        ++t.count;
        t.sum += Money::fromDouble(q.value(0).isNull() ? 0.0 : q.value(0).toDouble(), Rounding::HalfAwayFromZero);
    }
    return t;
}

} // namespace ravik
