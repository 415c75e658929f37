/*
 * Fills the monthly income sheet, whose figures are texts kept under form field names, and saves
 * it as one sppb row per office and month. The tables at the top map slots, indicators and arrears
 * to field names, so the code can work by index. IncomeReportCompute sets the month's figures,
 * then has the year-to-date figures carried forward and the totals added up, in that order,
 * because the totals read the year's fields. IncomeReportStore writes under the year and month key
 * that the following month's run looks up, which makes each saved report the base of the next.
 */
#include "reports/income_report.h"

#include "core/db/dialect.h"
#include "core/db/grouped_sums.h"
#include "core/text/money.h"
#include "core/text/number_format.h"
#include "reports/report_frame.h"

#include <QSqlQuery>

namespace ravik {

namespace income {
// Slot i shows the i-th type in report order and is saved in the columns numbered i+1. The year's
// volume of the last slot is the one exception.
const std::array<SlotFields, 18> kSlots = {{
    {"Edit65", "CurrencyEdit14", "Edit1", "Edit14", "CurrencyEdit1", "CurrencyEdit25"},
    {"Edit66", "CurrencyEdit15", "Edit2", "Edit15", "CurrencyEdit2", "CurrencyEdit26"},
    {"Edit67", "CurrencyEdit16", "Edit3", "Edit16", "CurrencyEdit3", "CurrencyEdit27"},
    {"Edit68", "CurrencyEdit17", "Edit4", "Edit17", "CurrencyEdit4", "CurrencyEdit28"},
    {"Edit69", "CurrencyEdit18", "Edit5", "Edit18", "CurrencyEdit5", "CurrencyEdit29"},
    {"Edit70", "CurrencyEdit19", "Edit6", "Edit19", "CurrencyEdit6", "CurrencyEdit30"},
    {"Edit71", "CurrencyEdit20", "Edit7", "Edit20", "CurrencyEdit7", "CurrencyEdit31"},
    {"Edit72", "CurrencyEdit21", "Edit8", "Edit21", "CurrencyEdit8", "CurrencyEdit32"},
    {"Edit73", "CurrencyEdit22", "Edit9", "Edit22", "CurrencyEdit9", "CurrencyEdit33"},
    {"Edit74", "CurrencyEdit23", "Edit10", "Edit23", "CurrencyEdit10", "CurrencyEdit34"},
    {"Edit75", "CurrencyEdit24", "Edit11", "Edit24", "CurrencyEdit11", "CurrencyEdit35"},
    {"Edit76", "CurrencyEdit44", "Edit78", "Edit80", "CurrencyEdit46", "CurrencyEdit48"},
    {"Edit77", "CurrencyEdit45", "Edit79", "Edit81", "CurrencyEdit47", "CurrencyEdit49"},
    {"Edit13", "CurrencyEdit50", "Edit82", "Edit84", "CurrencyEdit52", "CurrencyEdit54"},
    {"Edit26", "CurrencyEdit51", "Edit83", "Edit85", "CurrencyEdit53", "CurrencyEdit55"},
    {"Edit86", "CurrencyEdit56", "Edit87", "Edit88", "CurrencyEdit57", "CurrencyEdit58"},
    {"Edit89", "CurrencyEdit13", "Edit90", "Edit91", "CurrencyEdit37", "CurrencyEdit59"},
    {"Edit97", "CurrencyEdit67", "Edit98", "Edit99", "CurrencyEdit68", "CurrencyEdit69"},
}};
// The fire-water row is kept apart from the slots: it belongs to no water-use type, and its volume
// is worked out from its amount.
const SlotFields kFire = {"Edit94", "CurrencyEdit66", "Edit95", "Edit96", "CurrencyEdit60", "CurrencyEdit61"};
const char *const kTotalMonthVolume = "Edit12", *const kTotalMonthAmount = "CurrencyEdit12", *const kTotalYtdVolume = "Edit25",
                  *const kTotalYtdAmount = "CurrencyEdit36";
const char *const kLateFee = "CurrencyEdit63", *const kLateFeeYtd = "CurrencyEdit65", *const kInstallation = "CurrencyEdit62",
                  *const kInstallationYtd = "CurrencyEdit64";
// Indexed by Indicator. The first field of a pair takes the month's figure, the second the year's.
const std::array<std::pair<const char*, const char*>, 10> kIndicators = {{{"Edit27", "Edit32"},
                                                                          {"Edit28", "Edit33"},
                                                                          {"Edit29", "Edit34"},
                                                                          {"Edit30", "Edit35"},
                                                                          {"Edit31", "Edit36"},
                                                                          {"Edit37", "Edit42"},
                                                                          {"Edit38", "Edit43"},
                                                                          {"Edit39", "Edit44"},
                                                                          {"Edit40", "Edit45"},
                                                                          {"Edit41", "Edit46"}}};
// Row 0 is the total, which IncomeReportCompute fills from the unpaid bill rows; it does not touch
// rows 1 to 5.
const std::array<ArrearsFields, 6> kArrears = {{{"Edit47", "Edit50", "Edit53", "CurrencyEdit38"},
                                                {"Edit48", "Edit51", "Edit54", "CurrencyEdit39"},
                                                {"Edit49", "Edit52", "Edit55", "CurrencyEdit40"},
                                                {"Edit56", "Edit59", "Edit62", "CurrencyEdit41"},
                                                {"Edit57", "Edit60", "Edit63", "CurrencyEdit42"},
                                                {"Edit58", "Edit61", "Edit64", "CurrencyEdit43"}}};

// Lists the fields that start as zero. The name fields are left out because they hold text.
QStringList numericFields()
{
    QStringList f;
    for (const SlotFields& s : kSlots)
        f << s.price << s.monthVolume << s.ytdVolume << s.monthAmount << s.ytdAmount;
    f << kFire.price << kFire.monthVolume << kFire.ytdVolume << kFire.monthAmount << kFire.ytdAmount;
    f << kTotalMonthVolume << kTotalMonthAmount << kTotalYtdVolume << kTotalYtdAmount << kLateFee << kLateFeeYtd << kInstallation
      << kInstallationYtd;
    for (const auto& [m, y] : kIndicators)
        f << m << y;
    for (const ArrearsFields& a : kArrears)
        f << a.months << a.volume << a.amount;
    return f;
}
} // namespace income

using namespace income;

const char* const kCompanyOffice = "供水有限公司办公室";
const char* const kPreviousMonthNotSaved = "上月报表未保存，本年累计数未更新！";

namespace {

const QStringList kFootnote2{"1、本表于5号前报公司经理、财务", "   总监、客户中心正副主任各一份。", "2、水费回收率=售水量/抄表总数", "   X100%"};

QString plain(Money m) { return m.formatPlain(); }
QString amount(Money m) { return m.format00(); }
Money money(const QVariant& v) { return moneyOf(v); }

// The prefix of the field name decides whether a new sheet shows "0.00" or "0".
bool isAmountField(const QString& f) { return f.startsWith(QLatin1String("CurrencyEdit")); }

} // namespace

// A blank field counts as 0. Other text that is no number throws, so a typing error stops the
// totals or the save and does not pass as zero.
double IncomeSheet::number(const char* field) const
{
    const QString t = text(field).trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        throw UserError(QStringLiteral("“%1”不是有效的数字").arg(t));
    return v;
}

// Gives every field a starting text, so that a sheet can be added up and saved without having been
// computed first.
IncomeSheet NewIncomeSheet()
{
    IncomeSheet s;
    for (const QString& f : numericFields())
        s.fields.insert(f, isAmountField(f) ? QStringLiteral("0.00") : QStringLiteral("0"));
    for (const SlotFields& slot : kSlots)
        s.set(slot.name, QString());
    s.set(kFire.name, QStringLiteral("消防分摊水费"));
    // Has to follow the loop above: this price is one of the numeric fields, and the loop would
    // set it back to zero.
    s.set(kFire.price, QStringLiteral("1.38"));
    s.set("Edit93", QStringLiteral("违约金"));
    s.set("Edit92", QStringLiteral("拆装费"));
    s.set(kArrears[0].name, QStringLiteral("欠费合计"));
    for (int i = 1; i < 6; ++i)
        s.set(kArrears[i].name, QString());
    s.footnote = kFootnote2;
    return s;
}

// The place in the list gives both numbers: the company office is "1" and 1, the last office "8"
// and 8. An unknown name returns false and leaves the three outputs as they were.
bool SelectIncomeOffice(const QString& officeName, QString& officeCode, int& documentNumber, QStringList& footnote)
{
    // The order is part of the data, as the code is the position plus one; a name put in the
    // middle would shift all the offices behind it.
    static const QStringList names{QString::fromUtf8(kCompanyOffice), "客户服务中心", "青禾收费所", "松岚收费所",
                                   "柳塘收费所", "晴川收费所", "梅垅收费所", "杏坡收费所"};
    const int i = int(names.indexOf(officeName));
    if (i < 0)
        return false;
    officeCode = QString::number(i + 1);
    documentNumber = i + 1;
    if (i == 0)
        footnote = {"1、本表于5号前报公司经理、财务", "   总监、水厂厂长、客户中心正副", "   主任各一份，供水总公司二份。",
                    "2、水费回收率=售水量/抄表总数", "   X100%"};
    else if (i == 1)
        footnote = kFootnote2;
    else
        footnote = {"1、本表于1号前报公司经理、财务", "   总监、客服中心正副主任各一", "   份。", "2、水费回收率=售水量/抄表总数",
                    "   X100%"};
    return true;
}

// Works on the sheet in place. Fields it does not set, such as the month's Removed figure, keep
// what they held.
IncomeComputeResult IncomeReportCompute(Db& db, IncomeSheet& sheet, const QString& office, int year, int month, const QDate& today)
{
    // Rejects a month such as 13 before it is used to form table names and date bounds.
    const QDate day(year, month, 1);
    if (!day.isValid())
        throw UserError(QStringLiteral("统计年月不正确"));
    const MonthRange range = MonthOf(day);
    // Code "1" is the company office and covers all departments. Both the condition and the :o
    // bind are then left out.
    const bool all = office == QLatin1String("1");
    const QString byOffice = all ? QString() : QStringLiteral(" and BMDM=:o");
    auto binds = [&](Binds b) {
        if (!all)
            b.insert(QStringLiteral(":o"), office);
        return b;
    };
    const Binds bounds = binds({{":lo", db.dateValue(range.lower)}, {":hi", db.dateValue(range.upper)}});
    // Each entry pairs a journal with the condition for its rows, and all three are added together
    // below. The debit journal has no ZZBZ test here, so unconfirmed debits are included.
    const QString journals[3][2] = {{monthTable("yhht", month), "SFRQ>=:lo and SFRQ<:hi"},
                                    {monthTable("xjk", month), "SFRQ>=:lo and SFRQ<:hi and SFYX is null"},
                                    {monthTable("tsda", month), "HDRQ>=:lo and HDRQ<:hi and HDBZ is not null"}};

    // Price slots: the water-use types with a report order.
    struct Type {
        QString code, name;
        double price;
    };
    QList<Type> types;
    {
        // Rid breaks ties in sh, so types with the same order number keep their slots from run to
        // run.
        QSqlQuery q = db.query(QStringLiteral("select YSXZ, SM, SFDJ from ysxzk where sh>0 order by sh asc, rid"));
        while (q.next())
            types.append({q.value(0).toString().trimmed(), q.value(1).toString().trimmed(), q.value(2).toDouble()});
    }
    std::array<Money, 18> slotVolume{}, slotAmount{};
    // Types beyond the eighteenth get no slot. Their payments still reach the totals, which are
    // summed without regard to type.
    for (int i = 0; i < types.size() && i < 18; ++i) {
        sheet.set(kSlots[i].name, types[i].name);
        sheet.set(kSlots[i].price, format00(types[i].price));
    }
    // Each journal's sums per type in one pass: the database's own comparison decides which type a
    // row has, as YSXZ=:c would.
    QStringList cases, distinct;
    // Starts from the month and office binds, since the same query needs those as well as the type
    // codes.
    Binds typeBinds = bounds;
    for (int i = 0; i < types.size() && i < 18; ++i) {
        // A code shared by two slots gets one branch only; the loop over the slots below then
        // gives both of them the full sum.
        if (distinct.contains(types[i].code))
            continue;
        const QString code = QStringLiteral(":c%1").arg(distinct.size());
        cases << QStringLiteral("when %1 then %2").arg(code).arg(distinct.size());
        typeBinds.insert(code, types[i].code);
        distinct << types[i].code;
    }
    // Without types the case would be empty and the SQL invalid.
    if (!distinct.isEmpty()) {
        const QStringList key{QStringLiteral("case YSXZ %1 end").arg(cases.join(QLatin1Char(' ')))};
        const QList<GroupedSum> sums{{QStringLiteral("SSSL")}, {QStringLiteral("SSSL*SFDJ"), true}};
        for (const auto& j : journals) {
            for (const SummedGroup& g : SumGroups(db, key, sums, j[0], j[1] + byOffice, typeBinds)) {
                // Payments of types that have no slot arrive under a Null key.
                if (g.keys.value(0).isNull())
                    continue;
                const QString code = distinct.value(g.keys.value(0).toInt());
                for (int i = 0; i < types.size() && i < 18; ++i)
                    if (types[i].code == code) {
                        // Adds and does not assign, as a type can have payments in all three
                        // journals.
                        slotVolume[i] += money(g.sums.value(0));
                        slotAmount[i] += money(g.sums.value(1));
                    }
            }
        }
    }
    // Covers all eighteen slots, so that unused ones go back to zero when a sheet is computed
    // again.
    for (int k = 0; k < 18; ++k) {
        sheet.set(kSlots[k].monthVolume, plain(slotVolume[k]));
        sheet.set(kSlots[k].monthAmount, amount(slotAmount[k]));
    }

    // Totals over every type.
    Money volume, total, lateFee, installation, fire;
    // The total includes the fire-water amount, which no slot contains. It is rounded once per
    // journal and then added up.
    for (const auto& j : journals) {
        const QVariantList s = aggregateRow(
            db, QStringLiteral("select sum(SSSL), round(sum(SSSL*SFDJ)+sum(XFQF+XFJE),2), sum(ZNJ), sum(CZF), sum(XFQF+XFJE) from %1 where %2%3")
                    .arg(j[0], j[1], byOffice),
            bounds);
        volume += money(s.value(0));
        total += money(s.value(1));
        lateFee += money(s.value(2));
        installation += money(s.value(3));
        fire += money(s.value(4));
    }
    sheet.set(kTotalMonthAmount, amount(total));
    sheet.set(kLateFee, amount(lateFee));
    sheet.set(kInstallation, amount(installation));
    sheet.set(kFire.monthAmount, amount(fire));
    // Cleared first because the year-to-date step leaves this field alone when it finds nothing
    // saved; an older figure would remain otherwise.
    sheet.set(kFire.ytdAmount, amount(Money()));

    // Meter indicators from the bill rows of the month.
    const bool current = year == today.year() && month == today.month();
    // The running month is read from sf without a date test. For another month its own dak table
    // is used, with CBRQ inside the month.
    const QString source = current ? QStringLiteral("sf") : monthTable("dak", month);
    const QString ofMonth = current ? QStringLiteral("1=1") : QStringLiteral("CBRQ>=:lo and CBRQ<:hi");
    const QString inUse = QStringLiteral("SKFS not in (11,12,7)");
    // Every figure of the bill rows in one pass: each counts or sums the rows its own condition
    // picks, as a select with that condition would.
    const QString monthInUse = ofMonth + QStringLiteral(" and ") + inUse;
    // The results come in the order of the text: meters, new meters, residential, unpaid volume,
    // unpaid amount, volume read, changed. New meters are picked by LHRQ and not by ofMonth, so
    // :lo and :hi are needed even for the running month.
    const QVariantList f = aggregateRow(
        db,
        QStringLiteral("select count(case when %2 then 1 end), count(case when %3 and LHRQ>=:lo and LHRQ<:hi then 1 end),"
                       " count(case when %2 and SFDJ in (1.17,0.92) then 1 end), sum(case when %4 and SFBZ=0 then SSSL end),"
                       " sum(case when %4 and SFBZ=0 then SSJE end), sum(case when %4 then BYYS end),"
                       " count(case when %2 and BYXD<SYXD and BYXD<>-1 then 1 end) from %1 where 1=1%5")
            .arg(source, monthInUse, inUse, ofMonth, byOffice),
        bounds);
    const Money meters = money(f.value(0));
    const Money fresh = money(f.value(1));
    const Money residential = money(f.value(2));
    const QVariantList arrears{f.value(3), f.value(4)};
    const Money read = money(f.value(5));
    sheet.set(kIndicators[InUse].first, plain(meters));
    sheet.set(kIndicators[NewMeters].first, plain(fresh));
    sheet.set(kIndicators[Residential].first, plain(residential));
    // Public meters are not counted by themselves: they are the meters in use that have neither of
    // the two residential prices.
    sheet.set(kIndicators[Public].first, plain(meters - residential));
    sheet.set(kIndicators[VolumeRead].first, plain(read));
    sheet.set(kArrears[0].volume, plain(money(arrears.value(0))));
    sheet.set(kArrears[0].amount, amount(money(arrears.value(1))));
    // Only the company office's report takes this count; for a single office the field keeps what
    // is in it.
    if (all)
        sheet.set(kIndicators[Changed].first,
                  plain(money(f.value(6))));

    // The fire-water amount counted as volume at 1.38 per cubic metre. Volumes read with the
    // decimals they have (to two), so the total reads like the rows above it ("291", not "291.00").
    const QString fireVolume = formatVolume(fire.toDouble() / 1.38);
    // A fire-water amount of 27.60 gives a volume of 20. The year's field gets the month's volume
    // as well: January leaves it so, and in later months the year-to-date step adds the saved
    // volume to it. That step must therefore run only once after this line.
    sheet.set(kFire.monthVolume, fireVolume);
    sheet.set(kFire.ytdVolume, fireVolume);
    // Adds the fire volume as shown, already rounded, so that the total agrees with the rows above
    // it.
    sheet.set(kTotalMonthVolume, formatVolume(volume.toDouble() + fireVolume.toDouble()));

    // Must come before the totals, which add up the year's fields it writes.
    const IncomeComputeResult r = IncomeReportYearToDate(db, sheet, office, year, month);
    IncomeReportTotals(sheet);
    return r;
}

// Works out the year's figures from the month's fields and the report saved for the month before.
// In January there is nothing to add to, so the month's figures are copied.
IncomeComputeResult IncomeReportYearToDate(Db& db, IncomeSheet& sheet, const QString& office, int year, int month)
{
    IncomeComputeResult result;
    auto m = [&](const char* f) { return Money::fromDouble(sheet.number(f), Rounding::HalfAwayFromZero); };
    const QList<std::pair<const char*, const char*>> sameAsMonth = {
        {kLateFee, kLateFeeYtd}, {kInstallation, kInstallationYtd}, {kFire.monthAmount, kFire.ytdAmount}};
    if (month == 1) {
        // A new year starts from the month's own figures, whether or not December was saved.
        for (const SlotFields& s : kSlots) {
            sheet.set(s.ytdVolume, sheet.text(s.monthVolume));
            sheet.set(s.ytdAmount, sheet.text(s.monthAmount));
        }
        // The fire-water volume is not in this list because its year field already holds the
        // month's volume.
        for (const auto& [from, to] : sameAsMonth)
            sheet.set(to, sheet.text(from));
        for (Indicator k : {NewMeters, Changed, Removed, InUse, Public, Residential, VolumeRead})
            sheet.set(kIndicators[k].second, sheet.text(kIndicators[k].first));
        // The remarks go only when last year's December report was saved.
        if (db.query(QStringLiteral("select rid from sppb where bmdm=:a and D_ATE=:d order by rid limit 1"),
                     {{":a", office}, {":d", QString::number(year - 1) + QStringLiteral("12")}})
                .next())
            sheet.remarks.clear();
        return result;
    }
    // The month is at least 2 here, so month - 1 cannot reach 0. It is padded to two digits: March
    // 2024 looks for "202402".
    const QString key = QStringLiteral("%1%2").arg(year).arg(month - 1, 2, 10, QLatin1Char('0'));
    QSqlQuery q = db.query(QStringLiteral("select * from sppb where bmdm=:a and D_ATE=:d order by rid limit 1"), {{":a", office}, {":d", key}});
    if (!q.next()) {
        // Not an error: the flag tells the caller, the year's fields stay as they are, and
        // IncomeReportCompute still adds up the totals.
        result.previousMonthMissing = true;
        return result;
    }
    auto saved = [&](const QString& column) { return q.value(column); };
    // A Null column leaves the year's field alone, whereas a saved 0 sets it to the month's
    // figure. With 120.50 saved and 30 this month an amount field shows "150.50".
    auto add = [&](const char* ytd, const QString& column, Money month, bool isAmount) {
        const QVariant v = saved(column);
        if (v.isNull())
            return;
        const Money sum = money(v) + month;
        sheet.set(ytd, isAmount ? amount(sum) : plain(sum));
    };
    for (int i = 0; i < 18; ++i) {
        // BNYSL18 is taken by the fire-water volume, so the last slot's volume is in bnysl19. The
        // amounts have no such gap and run from BNSFJE1 to BNSFJE18.
        add(kSlots[i].ytdVolume, i < 17 ? QStringLiteral("BNYSL%1").arg(i + 1) : QStringLiteral("bnysl19"), m(kSlots[i].monthVolume), false);
        add(kSlots[i].ytdAmount, QStringLiteral("BNSFJE%1").arg(i + 1), m(kSlots[i].monthAmount), true);
    }
    // Reads the year's field and not the month's, because IncomeReportCompute has put this month's
    // volume there.
    add(kFire.ytdVolume, QStringLiteral("BNYSL18"), m(kFire.ytdVolume), false);
    add(kLateFeeYtd, QStringLiteral("ZNJ1"), m(kLateFee), true);
    add(kInstallationYtd, QStringLiteral("ZNJ2"), m(kInstallation), true);
    add(kFire.ytdAmount, QStringLiteral("ZNJ3"), m(kFire.monthAmount), true);
    add(kIndicators[NewMeters].second, QStringLiteral("QTBN3"), m(kIndicators[NewMeters].first), false);
    // Nothing is added up for these five: the year's field takes the month's figure, and the saved
    // column only decides, by not being Null, whether it does.
    const std::pair<Indicator, const char*> kept[] = {{Changed, "QTBN6"}, {Removed, "QTBN7"}, {InUse, "QTBN8"}, {Public, "QTBN9"}, {Residential, "QTBN10"}};
    for (const auto& [k, column] : kept)
        if (!saved(QString::fromLatin1(column)).isNull())
            sheet.set(kIndicators[k].second, sheet.text(kIndicators[k].first));
    // The volume read does add up over the year. QTBN1 holds the figure so far, and HJSL2 is only
    // tested for Null.
    if (!saved(QStringLiteral("HJSL2")).isNull())
        sheet.set(kIndicators[VolumeRead].second, plain(money(saved(QStringLiteral("QTBN1"))) + m(kIndicators[VolumeRead].first)));
    sheet.remarks.clear();
    return result;
}

// Uses nothing but the sheet's own fields, so it can be called again after they change. A field
// that is not a number makes it throw.
void IncomeReportTotals(IncomeSheet& sheet)
{
    auto m = [&](const char* f) { return Money::fromDouble(sheet.number(f), Rounding::HalfAwayFromZero); };
    // Starts with the fire-water row, which the loop over the slots does not reach.
    Money volume = m(kFire.ytdVolume), total = m(kFire.ytdAmount);
    for (const SlotFields& s : kSlots) {
        volume += m(s.ytdVolume);
        total += m(s.ytdAmount);
    }
    sheet.set(kTotalYtdVolume, plain(volume));
    sheet.set(kTotalYtdAmount, amount(total));
    // The rate is the volume sold as a percentage of the volume read: 900 of 1000 gives "90.00".
    // With nothing read the field is left as it is, which avoids dividing by zero.
    const double ytdRead = sheet.number(kIndicators[VolumeRead].second);
    if (ytdRead != 0)
        sheet.set(kIndicators[RecoveryRate].second, format00(volume.toDouble() / ytdRead * 100));
    const double monthRead = sheet.number(kIndicators[VolumeRead].first);
    if (monthRead != 0)
        sheet.set(kIndicators[RecoveryRate].first, format00(sheet.number(kTotalMonthVolume) / monthRead * 100));
}

// Collects all columns of the report in `v`, then updates the row saved for this office and month
// or inserts a new one. A bad number or an overlong text throws while `v` is being built, before
// the database is touched.
void IncomeReportStore(Db& db, const IncomeSheet& sheet, const QString& office, const QString& officeName, int documentNumber,
                       int year, int month)
{
    // Every field is checked before anything is written.
    QList<QPair<QString, QVariant>> v;
    auto num = [&](const QString& column, const char* field) { v.append({column, sheet.number(field)}); };
    // The width limits characters, not bytes. A longer text is refused and not cut off.
    auto text = [&](const QString& column, const QString& value, int width) {
        if (value.size() > width)
            throw UserError(QStringLiteral("“%1”超过%2个字，无法保存").arg(value).arg(width));
        v.append({column, value});
    };
    v.append({QStringLiteral("BMDM"), office});
    text(QStringLiteral("TPBM"), officeName, 40);
    v.append({QStringLiteral("ZH"), QString::number(documentNumber)});
    const QString key = QStringLiteral("%1%2").arg(year).arg(month, 2, 10, QLatin1Char('0'));
    v.append({QStringLiteral("D_ATE"), key});
    for (int i = 0; i < 18; ++i) {
        const QString n = QString::number(i + 1);
        text(QStringLiteral("SM") + n, sheet.text(kSlots[i].name), 50);
        num(QStringLiteral("DJ") + n, kSlots[i].price);
        num(QStringLiteral("YSL") + n, kSlots[i].monthVolume);
        num(QStringLiteral("SFJE") + n, kSlots[i].monthAmount);
        // The same exception as when reading back: the last slot goes to bnysl19, since BNYSL18 is
        // written from the fire-water row below.
        num(i < 17 ? QStringLiteral("BNYSL") + n : QStringLiteral("bnysl19"), kSlots[i].ytdVolume);
        num(QStringLiteral("BNSFJE") + n, kSlots[i].ytdAmount);
    }
    num(QStringLiteral("BNYSL18"), kFire.ytdVolume);
    num(QStringLiteral("HJSL1"), kTotalMonthVolume);
    num(QStringLiteral("HJSL2"), kTotalYtdVolume);
    // The year's volume read is saved twice, here and in QTBN1; the next month's run continues
    // from QTBN1.
    num(QStringLiteral("HJSL3"), kIndicators[VolumeRead].second);
    num(QStringLiteral("HJJE1"), kTotalMonthAmount);
    num(QStringLiteral("HJJE2"), kTotalYtdAmount);
    num(QStringLiteral("ZNJ1"), kLateFeeYtd);
    num(QStringLiteral("ZNJ2"), kInstallationYtd);
    num(QStringLiteral("ZNJ3"), kFire.ytdAmount);
    // The order fixes the columns QTBN1 to QTBN7. IncomeReportYearToDate reads QTBN1, QTBN3, QTBN6
    // and QTBN7 by name, so a change of order has to be made there too.
    const Indicator ytd[7] = {VolumeRead, RecoveryRate, NewMeters, Reused, Relocated, Changed, Removed};
    for (int i = 0; i < 7; ++i)
        num(QStringLiteral("QTBN%1").arg(i + 1), kIndicators[ytd[i]].second);
    // Written as 0 and not left Null, because next month's run takes over InUse, Public and
    // Residential only where these columns are not Null.
    for (int i = 8; i <= 10; ++i)
        v.append({QStringLiteral("QTBN%1").arg(i), 0.0});
    if (sheet.remarks.size() > 5)
        throw UserError(QStringLiteral("备注最多五行"));
    // Missing remark lines are written as empty text, so saving again also clears lines that were
    // removed from the sheet.
    for (int i = 0; i < 5; ++i)
        text(QStringLiteral("ME%1").arg(i + 1), sheet.remarks.value(i, QStringLiteral("")), 50);

    // The lock comes before the lookup: otherwise two saves of the same report could both find no
    // row and both insert one. A dialect without such a statement returns an empty text and the
    // step is skipped.
    Transaction t(db);
    if (const QString lock = db.dialect().lockTableStatement(QStringLiteral("SPPB")); !lock.isEmpty())
        db.exec(lock);
    // Picks the row by lowest rid, as IncomeReportYearToDate does, so both work on the same one
    // should there be several.
    const QVariant rid = db.scalar(QStringLiteral("select rid from sppb where bmdm=:a and D_ATE=:d order by rid limit 1"),
                                   {{":a", office}, {":d", key}});
    if (rid.isValid() && !rid.isNull()) {
        // Values are bound as :v0, :v1 and so on by their place in `v`; only the column names go
        // into the SQL text.
        QStringList sets;
        Binds b{{":rid", rid}};
        for (int i = 0; i < v.size(); ++i) {
            sets << QStringLiteral("%1=:v%2").arg(v[i].first).arg(i);
            b.insert(QStringLiteral(":v%1").arg(i), v[i].second);
        }
        db.exec(QStringLiteral("update SPPB set %1 where rid=:rid").arg(sets.join(QLatin1Char(','))), b);
    } else {
        InsertResultRow(db, QStringLiteral("SPPB"), v);
    }
    t.commit();
}

// Writes the year digit by digit and the month as a number word: 2024 and 11 give "二0二四年十一月份". A
// month outside 1 to 12 adds no number before the ending.
QString ChinesePeriod(int year, int month)
{
    // The character at position n stands for digit n; zero stays "0".
    static const QString digits = QStringLiteral("0一二三四五六七八九");
    QString text;
    for (const QChar c : QString::number(year))
        text += c.isDigit() ? digits.at(c.digitValue()) : c;
    text += QStringLiteral("年");
    if (month >= 1 && month <= 9)
        text += digits.at(month);
    else if (month == 10)
        text += QStringLiteral("十");
    else if (month == 11)
        text += QStringLiteral("十一");
    else if (month == 12)
        text += QStringLiteral("十二");
    return text + QStringLiteral("月份");
}

} // namespace ravik
