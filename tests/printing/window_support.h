#pragma once
// A logged-in counter of department "1" on a test database, for the print windows.
#include "core/app_context.h"
#include "core/db/db.h"
#include "tests/printing/printing_support.h"
#include "tests/support/scripted_prompter.h"

namespace ravik::test {

class PrintWindowTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ctx.Connection = settings();
        ctx.DepartmentCode = "1";
        ctx.OperatorCode = "07";
        ctx.MonthStart = "2026-5-01";
        ctx.NextMonthStart = "2026-6-01";
        setAppContext(&ctx);
        auto p = std::make_unique<ScriptedPrompter>();
        prompter = p.get();
        Prompter::install(std::move(p));
        db().exec("delete from BMJL");
        db().exec("insert into BMJL (BMDM, BMSM, BMDH, BMKKFP, BMWYFP, BMKKDSP, BMWYDSP, BMDSDH1, BMDSDH2, BMDSDH3) "
                  "values ('1', '营业', '5551234', '41', '41', '41', '41', "
                  "'污水电话', '卫生电话', '治安电话')"); // BMDSDH1..3 as the department editor stores them
        db().exec("insert into bankcode (CODE, BANKNAME) values ('110', '建设银行')");
    }
    void TearDown() override
    {
        Prompter::install(nullptr);
        setAppContext(nullptr);
        DbTest::TearDown();
    }

    // A bill row: meter, route, position, payment method, charge state, water charge (price 1 x volume).
    void addBill(const QString& meter, int route, int position, int skfs, int sfbz, double charge,
                 const QString& dept = "1", const QVariant& kpbz = {}, const QVariant& fpbh = {})
    {
        db().exec("insert into sf (SBBH, YHBH, YHMC, YHDZ, XLBH, WJBH, SKFS, SFBZ, SFDJ, SSSL, SSJE, KHYH, BMDM, KPBZ, FPBH) "
                  "values (:m, :y, '张三', '东街1号', :r, :w, :k, :s, 1, :v, :v, '110', :d, :kp, :f)",
                  {{":m", meter}, {":y", "2" + meter}, {":r", route}, {":w", position}, {":k", skfs}, {":s", sfbz},
                   {":v", charge}, {":d", dept}, {":kp", kpbz}, {":f", fpbh}});
    }
    // A collection item of May (tsda5).
    void addItem(const QString& meter, const QString& doc, int skfs, double charge, const QVariant& kpbz = {},
                 double lateFee = 0, const QString& zryh = "100", const QVariant& hdrq = {})
    {
        db().exec("insert into tsda5 (SBBH, WYDH, YHMC, YHDZ, XLBH, SKFS, SFDJ, SSSL, ZNJ, XFJE, XFQF, CZF, SSJE, SFRQ, "
                  "KPBZ, KHYH, YHZH, ZRYH, HDRQ, bmdm) values (:m, :w, '李四', '西街2号', 3, :k, 1, :v, :z, 0, 0, 0, :v, "
                  ":d, :kp, '110', '6222001', :zr, :h, '1')",
                  {{":m", meter}, {":w", doc}, {":k", skfs}, {":v", charge}, {":z", lateFee},
                   {":d", db().dateValue(QDate(2026, 5, 3))}, {":kp", kpbz}, {":zr", zryh},
                   {":h", hdrq.isValid() ? db().dateValue(hdrq.toDate()) : QVariant()}});
    }
    QString value(const QString& sql) { return db().scalar(sql).toString(); }

    AppContext ctx;
    ScopedClock clock{QDateTime(QDate(2026, 5, 6), QTime(10, 0))};
    PrintingSetup printing;
    ScriptedPrompter* prompter = nullptr;
};

} // namespace ravik::test
