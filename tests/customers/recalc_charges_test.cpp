// The modification form's charge recalculation, from box texts to label texts.
#include "accounts/recalc_charges.h"

#include <gtest/gtest.h>
#include <functional>
#include <map>

namespace ravik {
namespace {

ChargeTexts baseTexts()
{
    ChargeTexts t;
    t.syxd = "100", t.byxd = "120", t.hbsl = "0", t.qfsl = "0", t.jbds = "5";
    t.sfdj = "1.50", t.fjfl = "0.00", t.wsclflList = "0.00", t.aqflList = "0.00", t.wsfl = "0.00";
    t.wsqf = t.znj = t.wsznj = t.czf = t.aqznj = t.wscznj = t.aqqf = t.xfqf = "0.00";
    t.storedWsclfl = 0.0;
    t.wscqf = t.byys = t.sssl = t.bysf = t.wsclf = t.aqf = t.wsf = t.fjf = t.ssje = t.xfsl = t.xfje = "old";
    return t;
}

std::map<std::string, QString> results(const ChargeTexts& t)
{
    return {{"wscqf", t.wscqf}, {"byys", t.byys}, {"sssl", t.sssl}, {"bysf", t.bysf}, {"wsclf", t.wsclf},
            {"aqf", t.aqf},     {"wsf", t.wsf},   {"fjf", t.fjf},   {"ssje", t.ssje},  {"xfsl", t.xfsl},
            {"xfje", t.xfje}};
}

struct Case {
    const char* what;
    std::function<void(ChargeTexts&)> edit;
    char volumeCase;
    std::map<std::string, QString> expected; // only the results named
};

// Each volume case, the floor, the unread rule, the flat fees and the fire values, with the
// exact texts the form shows.
TEST(RecalcCharges, VolumeCasesAndTail)
{
    const Case cases[] = {
        {"A: 120 after 100", [](ChargeTexts& t) { t.qfsl = "3"; }, 'A',
         {{"byys", "20"}, {"bysf", "30.00"}, {"sssl", "23"}, {"ssje", "34.50"}, {"wscqf", "0.00"}}},
        {"A: base volume billed", [](ChargeTexts& t) { t.byxd = "103"; }, 'A',
         {{"byys", "5"}, {"bysf", "7.50"}, {"sssl", "5"}}},
        {"B: unchanged reading", [](ChargeTexts& t) { t.byxd = "100"; }, 'B',
         {{"byys", "5"}, {"bysf", "0.00"}, {"sssl", "5"}, {"ssje", "7.50"}}},
        {"D: meter wrapped round", [](ChargeTexts& t) { t.syxd = "9990"; t.byxd = "20"; }, 'D',
         {{"byys", "20"}, {"bysf", "30.00"}, {"sssl", "20.00"}}},
        {"C: meter change", [](ChargeTexts& t) { t.hbsl = "15"; t.syxd = "0"; t.byxd = "30"; }, 'C',
         {{"byys", "45"}, {"bysf", "67.50"}, {"sssl", "45.00"}}},
        {"E: meter change below the old reading", [](ChargeTexts& t) { t.hbsl = "15"; t.syxd = "500"; t.byxd = "30"; }, 'E',
         {{"byys", "45"}, {"sssl", "45.00"}}},
        {"E: floored to the base", [](ChargeTexts& t) { t.hbsl = "1"; t.syxd = "500"; t.byxd = "2"; }, 'E',
         {{"byys", "5"}, {"bysf", "7.50"}, {"sssl", "5.00"}}},
        {"C: meter change, reading unchanged", [](ChargeTexts& t) { t.hbsl = "15"; t.byxd = "100"; }, 'C',
         {{"byys", "15"}, {"bysf", "22.50"}, {"sssl", "15.00"}}},
        {"C: 0.0 is a meter change", [](ChargeTexts& t) { t.hbsl = "0.0"; t.byxd = "130"; }, 'C',
         {{"byys", "30"}, {"sssl", "30.00"}}},
        {"C: floored after an unfloored fee", [](ChargeTexts& t) { t.hbsl = "1"; t.byxd = "101"; }, 'C',
         {{"byys", "5.00"}, {"bysf", "3.00"}, {"sssl", "5.00"}}},
        {"flat fees, sewage on the list, arrears on the stored rate",
         [](ChargeTexts& t) {
             t.qfsl = "10"; t.aqflList = "8.00"; t.wsfl = "5.00"; t.wsclflList = "0.65"; t.storedWsclfl = 0.80;
         },
         'A', {{"sssl", "30"}, {"wscqf", "8.00"}, {"wsclf", "13.00"}, {"aqf", "8.00"}, {"wsf", "5.00"}, {"ssje", "79.00"}}},
        {"no flat fees without a volume", [](ChargeTexts& t) { t.byxd = "100"; t.jbds = "0"; t.aqflList = "8.00"; t.wsfl = "5.00"; }, 'B',
         {{"byys", "0"}, {"aqf", "0.00"}, {"wsf", "0.00"}, {"ssje", "0.00"}}},
        {"unread: arrears volume only",
         [](ChargeTexts& t) { t.byxd = "-1"; t.qfsl = "10"; t.fjfl = "0.1"; t.aqflList = "8.00"; t.wsfl = "5.00"; }, 'D',
         {{"byys", "0"}, {"wsf", "0.00"}, {"aqf", "0.00"}, {"sssl", "10"}, {"bysf", "0.00"}, {"fjf", "1.00"}, {"ssje", "16.00"}}},
        {"fire meter: its fee counts", [](ChargeTexts& t) { t.xfsb = "X1"; t.xfje = "9.00"; t.xfsl = "6.00"; }, 'A',
         {{"xfje", "9.00"}, {"xfsl", "6.00"}, {"ssje", "39.00"}}},
        {"no fire meter: no fire fee", [](ChargeTexts& t) { t.xfje = "9.00"; }, 'A',
         {{"xfje", "0.00"}, {"xfsl", "0.00"}, {"ssje", "30.00"}}},
    };
    for (const Case& c : cases) {
        ChargeTexts in = baseTexts();
        c.edit(in);
        RecalcTrace trace;
        const RecalcOutcome out = RecalcCharges(in, &trace);
        EXPECT_TRUE(out.ok()) << c.what << ": " << out.refusal.toStdString();
        EXPECT_EQ(trace.volumeCase, c.volumeCase) << c.what;
        const auto got = results(out.texts);
        for (const auto& [name, text] : c.expected)
            EXPECT_EQ(got.at(name), text) << c.what << ": " << name;
    }
}

// An empty or one-space box among the eleven stops with the message and changes nothing but the
// fire values; a box that is no number stops where it is read, keeping what was written before.
TEST(RecalcCharges, RefusalsKeepTheLabels)
{
    for (const char* box : {"", " "}) {
        ChargeTexts in = baseTexts();
        in.wscznj = box;
        in.xfje = "9.00";
        const RecalcOutcome out = RecalcCharges(in);
        EXPECT_EQ(out.refusal, QString::fromUtf8(kEmptyBoxMessage));
        EXPECT_EQ(out.texts.byys, "old");
        EXPECT_EQ(out.texts.xfje, "0.00");
    }
    ChargeTexts in = baseTexts();
    in.qfsl = "2";
    in.storedWsclfl = 0.5;
    in.sfdj = "abc";
    const RecalcOutcome out = RecalcCharges(in);
    EXPECT_FALSE(out.ok());
    EXPECT_TRUE(out.refusal.contains("abc"));
    EXPECT_EQ(out.texts.wscqf, "1.00"); // written before the price was read
    EXPECT_EQ(out.texts.byys, "old");
}

} // namespace
} // namespace ravik
