// The simulation's own model of the money: what every bill row should charge after each step,
// worked out here from the tariff, the late-fee rules, the month-end's carry, the fire shares and
// the collection bookkeeping's fee, in whole ten-thousandths, without calling the program's
// charge code. After every step each customer's running charge must equal what is still owed
// plus what was collected, to the cent, and each bill row's money columns must be what the model
// says.
#include "tests/simulation/simulation.h"

#include "collection/collection_store.h"
#include "core/db/counter.h"
#include "core/ui/record_store.h"

#include <QSqlQuery>
#include <cmath>

namespace ravik::sim {

namespace {

using Raw = qint64; // ten-thousandths
constexpr Raw kOne = 10000;

Raw rawOf(const QVariant& v)
{
    return v.isNull() ? 0 : Raw(std::llround(v.toDouble() * 10000.0));
}

// n / d to the nearest whole number, halves away from zero.
qint64 divRound(qint64 n, qint64 d)
{
    const qint64 q = n / d, r = n % d;
    if (2 * std::llabs(r) >= d)
        return n < 0 ? q - 1 : q + 1;
    return q;
}

Raw times(Raw a, Raw b) { return divRound(a * b, kOne); }
Raw toCents(Raw a) { return divRound(a, 100) * 100; }
qint64 centsOfRaw(Raw a) { return divRound(a, 100); }

QString money(qint64 c)
{
    return QString::asprintf("%s%lld.%02lld", c < 0 ? "-" : "", llabs(c) / 100, llabs(c) % 100);
}

QString rawText(Raw r)
{
    return QString::asprintf("%s%lld.%04lld", r < 0 ? "-" : "", llabs(r) / kOne, llabs(r) % kOne);
}

// The money columns the model follows on every bill row.
const char* const kTracked[] = {"ssje", "sssl", "qfsl", "byys", "znj", "znyf", "xfje", "xfqf", "wsf", "wsqf", "wsznj",
                                "aqf", "aqqf", "aqznj", "wsclf", "wscqf", "wscznj", "czf", "fjf"};

bool stateIs(const QVariantMap& row, int state)
{
    const QVariant v = row.value("sfbz");
    return !v.isNull() && v.toInt() == state;
}

int stateOf(const QVariantMap& row)
{
    return row.value("sfbz").isNull() ? -1 : row.value("sfbz").toInt();
}

// Unpaid, out at the bank, in collection: the row itself owes its SSJE.
bool rowOwes(const QVariantMap& row)
{
    const int s = stateOf(row);
    return s == -1 || s == 0 || s == 6 || s == 7;
}

} // namespace

// A bill row as the model sees it: each money column in ten-thousandths (ZNYF as a whole count).
struct ModelRow {
    QHash<QString, Raw> c;
    Raw& operator[](const char* n) { return c[QString::fromLatin1(n)]; }
    Raw get(const char* n) const { return c.value(QString::fromLatin1(n)); }
};

namespace {

ModelRow modelOf(const QVariantMap& row)
{
    ModelRow m;
    for (const char* n : kTracked)
        m[n] = QLatin1String(n) == QLatin1String("znyf") ? row.value("znyf").toLongLong() : rawOf(row.value(QString::fromLatin1(n)));
    return m;
}

Raw param(const QVariantMap& row, const char* n)
{
    return rawOf(row.value(QString::fromLatin1(n)));
}

// The arrears and late fees every charge carries along.
Raw carriedAlong(const ModelRow& m)
{
    return m.get("znj") + m.get("wsqf") + m.get("wsznj") + m.get("aqqf") + m.get("aqznj") + m.get("wscznj") + m.get("wscqf");
}

} // namespace

void Simulation::noteReading(const QString& key, double reading, double oldVolume, ReadingRule rule)
{
    readingNotes_.append({key, Raw(std::llround(reading * 10000.0)), Raw(std::llround(oldVolume * 10000.0)), rule});
}

void Simulation::noteReadBack(const QString& meter, double reading, double start, int route)
{
    // The terminal knows the meter only: the department is found when the step is checked.
    readingNotes_.append({QStringLiteral("?|") + meter, Raw(std::llround(reading * 10000.0)), 0, ReadingRule::ReadBack,
                          Raw(std::llround(start * 10000.0)), route});
}

Findings Simulation::checkModel(const Step& step, const Snapshot& before, const Snapshot& after, bool refused)
{
    Findings f;
    QHash<QString, ModelRow> expected;
    for (auto it = before.rows.begin(); it != before.rows.end(); ++it)
        expected.insert(it.key(), modelOf(it.value()));
    QHash<QString, qint64> delta; // cents the charge of a customer grows by
    // A row whose charge the model works out anew: the charge grows by the new amount less what
    // the row itself owed.
    auto recharge = [&](const QString& key, Raw newSsje) {
        const QVariantMap& row = before.rows[key];
        const Raw old = rowOwes(row) ? param(row, "ssje") : 0;
        expected[key]["ssje"] = newSsje;
        delta[key] += centsOfRaw(newSsje) - centsOfRaw(old);
    };
    const QString name = step.name;
    bool columnsModelled = true;

    // A meter not read this month that is paid at the counter (state 2, by cheque 9) owes nothing more: its
    // arrears and late fees were paid, and its reading will charge the new month alone.
    const bool atTheCounter = name.startsWith(QLatin1String("pay")) || name.startsWith(QLatin1String("basket"))
                              || name == QLatin1String("customer-edit-stale") || name == QLatin1String("collection-paid-meanwhile");
    if (!refused && atTheCounter)
        for (auto it = before.rows.begin(); it != before.rows.end(); ++it) {
            const int was = stateOf(it.value()), now = stateOf(after.rows.value(it.key()));
            const bool paidNow = after.rows.contains(it.key()) && (now == 2 || now == 9);
            if (rowOwes(it.value()) && was != 10 && paidNow && param(it.value(), "byxd") == -kOne) {
                ModelRow& m = expected[it.key()];
                for (const char* c : {"ssje", "qfsl", "wsqf", "wscqf", "aqqf", "czf", "wsznj", "wscznj", "aqznj", "xfqf", "znj", "sssl", "znyf"})
                    m[c] = 0;
            }
        }

    if (refused) {
        // Nothing moves; checked below like any step.
    } else if (!readingNotes_.isEmpty()) {
        // A reading, typed, corrected in the review or read back from the terminal.
        for (ReadingNote n : readingNotes_) {
            if (n.key.startsWith(QLatin1String("?|"))) // the terminal knows the meter only
                for (auto it = before.rows.begin(); it != before.rows.end(); ++it)
                    if (it.key().section('|', 1) == n.key.mid(2))
                        n.key = it.key();
            if (!before.rows.contains(n.key) || !after.rows.contains(n.key))
                continue;
            const QVariantMap& row = before.rows[n.key];
            const QVariantMap& now = after.rows[n.key];
            if (n.rule == ReadingRule::ReadBack) {
                // The read-back takes an unread meter of the file's route whose payment is not out and
                // that still starts from the reading it was dispatched with; it passes over the rest
                // (read meanwhile, or its month carried after a reading by hand).
                const int skfs = row.value("skfs").toInt();
                const bool takes = row.value("cbbz").toInt() == 0 && stateOf(row) != 6 && stateOf(row) != 7
                                   && row.value("xlbh").toInt() == n.route && skfs != 7 && skfs != 11 && skfs != 12
                                   && param(row, "syxd") == n.start;
                const bool applied = rawOf(now.value("byxd")) != rawOf(row.value("byxd"))
                                     || now.value("cbbz").toInt() != row.value("cbbz").toInt();
                if (takes != applied)
                    f << QStringLiteral("%1: the read-back %2 the reading %3 (dispatched from %4, the row starts from %5, 抄表标志 %6)")
                             .arg(n.key, applied ? QStringLiteral("applied") : QStringLiteral("passed over"), rawText(n.reading),
                                  rawText(n.start), rawText(param(row, "syxd")), row.value("cbbz").toString());
                if (!takes || !applied)
                    continue;
            }
            ModelRow& m = expected[n.key];
            if (n.rule == ReadingRule::Cleared) {
                // The modification form's figures for a meter not read: no volume, the arrears
                // volume billed, every amount kept to cents as the form's boxes show it.
                const Raw fjfl = param(row, "fjfl");
                m["wscqf"] = toCents(times(m.get("qfsl"), param(row, "wsclfl")));
                m["byys"] = 0;
                m["wsf"] = 0;
                m["aqf"] = 0;
                m["wsclf"] = 0;
                m["sssl"] = m.get("qfsl");
                m["fjf"] = toCents(times(m.get("sssl"), fjfl));
                if (row.value("xfsb").toString().trimmed().isEmpty())
                    m["xfje"] = 0;
                Raw due = times(param(row, "sfdj") + fjfl, m.get("sssl")) + m.get("wscqf");
                for (const char* c : {"wsqf", "znj", "wsznj", "czf", "aqznj", "wscznj", "aqqf", "xfqf", "xfje"})
                    due += toCents(m.get(c));
                if (rawOf(now.value("byxd")) != -kOne)
                    f << QStringLiteral("%1: the reading was cleared, the row holds %2").arg(n.key, rawText(rawOf(now.value("byxd"))));
                const Raw owedBefore = rowOwes(row) ? param(row, "ssje") : 0;
                m["ssje"] = toCents(due);
                delta[n.key] += centsOfRaw(m.get("ssje")) - centsOfRaw(owedBefore);
                continue;
            }
            // A row already paid starts over with the new reading's charges alone; the review's
            // correction refuses such a row.
            if (n.rule != ReadingRule::Review && stateOf(row) > 0)
                for (const char* c : kTracked)
                    m[c] = 0;
            const Raw last = param(row, "syxd");
            const Raw used = n.reading >= last ? n.reading - last : n.reading + n.oldVolume;
            const Raw volume = n.rule == ReadingRule::Manual ? std::max(used, param(row, "jbds")) : used;
            m["byys"] = volume;
            m["sssl"] = volume + m.get("qfsl");
            m["aqf"] = volume > 0 ? param(row, "aqfl") : 0;
            m["wsf"] = volume > 0 ? param(row, "wsfl") : 0;
            m["fjf"] = times(m.get("sssl"), param(row, "fjfl"));
            m["wsclf"] = times(volume, param(row, "wsclfl"));
            Raw due = times(m.get("sssl"), param(row, "sfdj")) + m.get("aqf") + m.get("wsf") + m.get("wsclf") + carriedAlong(m)
                      + m.get("xfje") + m.get("xfqf");
            if (n.rule != ReadingRule::ReadBack)
                due += m.get("fjf");
            if (n.rule == ReadingRule::Review)
                due += m.get("czf");
            if (rawOf(now.value("byxd")) != n.reading)
                f << QStringLiteral("%1: read %2, the row holds %3").arg(n.key, rawText(n.reading), rawText(rawOf(now.value("byxd"))));
            const Raw owedBefore = rowOwes(row) ? param(row, "ssje") : 0;
            m["ssje"] = due;
            delta[n.key] += centsOfRaw(due) - centsOfRaw(owedBefore);
        }
    } else if (name == QLatin1String("late-fees") || name.startsWith(QLatin1String("late-fees-"))) {
        // Once a day, on the overdue unpaid rows of cash and debit customers: the rate 0.003 of
        // the arrears' water, at least 0.10, the late fee kept to cents.
        const int presses = lateFeePressesToday_;
        if (presses > 0 && !settledDays_.contains(day_)) {
            settledDays_.insert(day_);
            for (auto it = before.rows.begin(); it != before.rows.end(); ++it) {
                const QVariantMap& row = it.value();
                const int skfs = row.value("skfs").toInt();
                if (!(row.value("znyf").toInt() > 0 && (skfs == 1 || skfs == 2) && stateIs(row, 0)))
                    continue;
                ModelRow& m = expected[it.key()];
                Raw fee = divRound(m.get("qfsl") * param(row, "sfdj") * 30, kOne * kOne);
                fee = std::max<Raw>(fee, 1000);
                m["znj"] = toCents(m.get("znj") + fee);
                const Raw due = times(m.get("sssl"), param(row, "sfdj")) + m.get("znj") + m.get("aqf") + m.get("aqqf") + m.get("aqznj")
                                + m.get("wsclf") + m.get("wscqf") + m.get("wscznj") + m.get("wsf") + m.get("wsqf") + m.get("wsznj")
                                + m.get("czf") + m.get("fjf") + m.get("xfje") + m.get("xfqf");
                recharge(it.key(), due);
            }
        }
    } else if (name.startsWith(QLatin1String("month-end"))) {
        if (monthEndPressed_ && !refused)
            carryMonth(before, expected, delta);
    } else if (name == QLatin1String("fire-share") || name == QLatin1String("fire-undo")) {
        shareFireWater(before, expected, delta, name == QLatin1String("fire-undo"));
    } else if (name.startsWith(QLatin1String("bookkeeping"))) {
        if (bookkeepingRan_)
            chargeCollectionLateFees(before, expected, delta);
    } else if (name.startsWith(QLatin1String("cancel")) || name.startsWith(QLatin1String("register"))) {
        // A cancellation puts back the columns the payment found, from the program's own history
        // of the row; a registration makes a row. Their money is held by the charge below.
        columnsModelled = false;
        // A row nothing touched since its payment goes back exactly as the payment found it.
        if (!refused && name.startsWith(QLatin1String("cancel")))
            for (auto it = before.rows.begin(); it != before.rows.end(); ++it) {
                const auto paid = paidRows_.constFind(it.key());
                if (paid == paidRows_.constEnd() || rowOwes(it.value()) || !after.rows.contains(it.key())
                    || !rowOwes(after.rows[it.key()]))
                    continue;
                const QVariantMap& was = paid->first;
                if (stateOf(it.value()) != stateOf(paid->second) || modelOf(it.value()).c != modelOf(paid->second).c)
                    continue; // changed since its payment
                const ModelRow now = modelOf(after.rows[it.key()]), want = modelOf(was);
                QStringList wrong;
                for (const char* c : kTracked)
                    if (now.get(c) != want.get(c))
                        wrong << QStringLiteral("%1 %2 (before the payment %3)").arg(QString::fromLatin1(c).toUpper(), rawText(now.get(c)), rawText(want.get(c)));
                if (stateOf(after.rows[it.key()]) != stateOf(was))
                    wrong << QStringLiteral("SFBZ %1 (before the payment %2)").arg(stateOf(after.rows[it.key()])).arg(stateOf(was));
                if (!wrong.isEmpty())
                    f << QStringLiteral("%1: the cancelled payment did not put the row back: %2").arg(it.key(), wrong.join(QStringLiteral(", ")));
            }
    }
    if (!refused)
        for (auto it = after.rows.begin(); it != after.rows.end(); ++it)
            if (const auto was = before.rows.constFind(it.key());
                was != before.rows.constEnd() && rowOwes(*was) && (stateIs(*it, 2) || stateIs(*it, 9))) {
                // The counter takes no row out at the bank or in collection: one paid in the same
                // step was given back first (a collection item deleted), and was unpaid when paid.
                QVariantMap found = *was;
                if (stateIs(found, 6) || stateIs(found, 7))
                    found.insert(QStringLiteral("sfbz"), 0);
                paidRows_.insert(it.key(), {found, *it});
            }

    if (monthEndPressed_) {
        // The model's own guard: once a month, while something was billed, no row out at a bank.
        Raw billed = 0;
        bool outAtBank = false;
        for (const QVariantMap& row : before.rows) {
            billed += param(row, "bysf");
            outAtBank = outAtBank || stateIs(row, 6);
        }
        const QString month = archiveMonthText(day_);
        const bool carries = billed != 0 && !carriedMonths_.contains(month) && !outAtBank;
        if (carries && refused)
            f << QStringLiteral("the month-end of %1 was refused, the model says it carries").arg(month);
        else if (!carries && !refused)
            f << QStringLiteral("the month-end carried %1, which the model refuses (%2)")
                     .arg(month, carriedMonths_.contains(month) ? QStringLiteral("carried already")
                                 : outAtBank                    ? QStringLiteral("rows out at the bank")
                                                                : QStringLiteral("nothing billed"));
        if (carries && !refused)
            carriedMonths_.insert(month);
    }

    // Every bill row's money columns as the model has them.
    int shown = 0;
    for (auto it = after.rows.begin(); it != after.rows.end(); ++it) {
        if (!expected.contains(it.key()))
            continue; // a new row: its charge starts as the registration wrote it
        if (!columnsModelled)
            continue;
        const ModelRow now = modelOf(it.value());
        const ModelRow& want = expected[it.key()];
        QStringList wrong;
        for (const char* c : kTracked)
            if (now.get(c) != want.get(c))
                wrong << QStringLiteral("%1 %2 (model %3)")
                             .arg(QString::fromLatin1(c).toUpper(),
                                  QLatin1String(c) == QLatin1String("znyf") ? QString::number(now.get(c)) : rawText(now.get(c)),
                                  QLatin1String(c) == QLatin1String("znyf") ? QString::number(want.get(c)) : rawText(want.get(c)));
        if (!wrong.isEmpty() && shown++ < 8)
            f << QStringLiteral("%1 (收费标志 %2→%3): %4")
                     .arg(it.key())
                     .arg(stateOf(before.rows[it.key()]))
                     .arg(stateOf(it.value()))
                     .arg(wrong.join(QStringLiteral(", ")));
    }

    // Each customer's running charge: what is still owed plus what was collected.
    QSet<QString> keys;
    for (auto it = after.money.begin(); it != after.money.end(); ++it)
        keys.insert(it.key());
    for (auto it = charge_.begin(); it != charge_.end(); ++it)
        keys.insert(it.key());
    shown = 0;
    for (const QString& key : keys) {
        if (!charge_.contains(key)) {
            if (!before.money.contains(key) && name.startsWith(QLatin1String("register")))
                charge_.insert(key, after.money.value(key).total());
            else if (!before.money.contains(key))
                f << QStringLiteral("%1 appeared, not by a registration").arg(key);
            else
                charge_.insert(key, before.money.value(key).total());
            if (!charge_.contains(key))
                continue;
            if (!before.money.contains(key))
                continue;
        }
        charge_[key] += delta.value(key);
        const Money4 m = after.money.value(key);
        if (m.total() != charge_[key] && shown++ < 8)
            f << QStringLiteral("%1: the model charges %2, owed %3 + collected %4 = %5 (this step: model %6%7, program %8)")
                     .arg(key, money(charge_[key]), money(m.owed), money(m.collected), money(m.total()))
                     .arg(delta.value(key) >= 0 ? "+" : "")
                     .arg(money(delta.value(key)))
                     .arg(money(m.total() - before.money.value(key).total()));
    }
    if (!f.isEmpty())
        f.prepend(QStringLiteral("the money model and the program differ after %1:").arg(name));
    return f;
}

void Simulation::carryMonth(const Snapshot& before, QHash<QString, ModelRow>& expected, QHash<QString, qint64>& delta)
{
    // The month's settings as the utility keeps them: the rate a percentage, each late fee on
    // when its row says "是".
    auto setting = [this](const char* kind) {
        return db(0).scalar("select MT from base where SM=:s order by rid limit 1", {{":s", QString::fromUtf8(kind)}}).toString().trimmed();
    };
    const Raw rate = Raw(std::llround(setting("滞纳金率").toDouble() * 100.0)); // 5 → 0.05 = 500
    const bool water = setting("水费滞纳金") == QStringLiteral("是");
    const bool sewage = setting("排污费滞纳金") == QStringLiteral("是");
    const bool sanitation = setting("卫生费滞纳金") == QStringLiteral("是");
    const bool security = setting("治安费滞纳金") == QStringLiteral("是");
    for (auto it = before.rows.begin(); it != before.rows.end(); ++it) {
        const QVariantMap& row = it.value();
        ModelRow& m = expected[it.key()];
        const Raw reading = param(row, "byxd") == -kOne ? param(row, "syxd") : param(row, "byxd");
        const bool unpaid = stateIs(row, 0);
        const bool carried = unpaid && m.get("ssje") > 0 && reading != -kOne;
        const bool reset = (!row.value("sfbz").isNull() && !unpaid) || (unpaid && m.get("ssje") == 0);
        if (carried) {
            const Raw price = param(row, "sfdj");
            m["qfsl"] = m.get("qfsl") + m.get("byys");
            if (water && m.get("sssl") > 0) {
                const Raw t = times(times(m.get("sssl"), price), rate);
                m["znj"] = toCents(m.get("znj") + (t < kOne ? kOne : t));
            }
            if (sewage && m.get("sssl") > 0) {
                const Raw t = times(times(m.get("sssl"), param(row, "wsclfl")), rate);
                if (t < kOne && param(row, "wsclfl") > 0)
                    m["wscznj"] = toCents(m.get("wscznj") + kOne);
                else if (t >= kOne)
                    m["wscznj"] = toCents(m.get("wscznj") + t);
            }
            m["znyf"] = m.get("znyf") + 1;
            if (param(row, "wsclfl") > 0) {
                m["wscqf"] = times(m.get("qfsl"), param(row, "wsclfl"));
                m["wsclf"] = 0;
            }
            if (m.get("wsqf") + m.get("wsf") > 0) {
                m["wsqf"] = m.get("wsqf") + m.get("wsf");
                m["wsf"] = 0;
                if (sanitation)
                    m["wsznj"] = m.get("wsznj") + kOne;
            }
            if (m.get("aqqf") + m.get("aqf") > 0) {
                m["aqqf"] = m.get("aqqf") + m.get("aqf");
                m["aqf"] = 0;
                if (security)
                    m["aqznj"] = m.get("aqznj") + kOne;
            }
            const Raw due = times(m.get("sssl"), price) + m.get("znj") + m.get("aqf") + m.get("aqqf") + m.get("aqznj") + m.get("wsclf")
                            + m.get("wscqf") + m.get("wscznj") + m.get("wsf") + m.get("wsqf") + m.get("wsznj") + m.get("czf")
                            + m.get("fjf") + m.get("xfqf") + m.get("xfje");
            delta[it.key()] += centsOfRaw(due) - centsOfRaw(m.get("ssje"));
            m["ssje"] = due;
            // This month's charges start again; the fire water joins its arrears.
            for (const char* c : {"fjf", "wsclf", "aqf", "wsf"})
                m[c] = 0;
            m["byys"] = 0;
            m["xfqf"] = m.get("xfqf") + m.get("xfje");
            m["xfje"] = 0;
        } else if (reset) {
            // Paid (the journal holds it), in collection (its item holds it), shared out (its
            // attached meters hold it), or nothing due: the row starts from nothing.
            for (const char* c : kTracked)
                m[c] = 0;
        }
    }
}

void Simulation::shareFireWater(const Snapshot& before, QHash<QString, ModelRow>& expected, QHash<QString, qint64>& delta, bool undo)
{
    // The run selects every fire meter with water this month.
    for (auto it = before.rows.begin(); it != before.rows.end(); ++it) {
        const QVariantMap& fire = it.value();
        if (fire.value("yhxz").toInt() != 3 || param(fire, "sssl") <= 0)
            continue;
        if (!undo && fire.value("skfs").toInt() == 9)
            continue;
        const int state = stateOf(fire);
        if (state != 0 && state != 10)
            continue; // paid at the counter: left alone
        const QString no = fire.value("sbbh").toString().trimmed();
        const ModelRow& own = expected[it.key()];
        QStringList attached, holders;
        QStringList paidShares;
        for (auto a = before.rows.begin(); a != before.rows.end(); ++a) {
            const QVariantMap& r = a.value();
            if (r.value("xfsb").toString().trimmed() != no)
                continue;
            const bool holds = param(r, "xfje") != 0 || param(r, "xfsl") != 0;
            if (holds)
                holders << a.key();
            if (!undo && stateIs(r, 0) && param(r, "byys") > 0)
                attached << a.key();
            if (undo && stateOf(r) > 0 && holds)
                paidShares << a.key();
            if (undo && stateIs(r, 0) && param(r, "sssl") > 0)
                attached << a.key();
        }
        auto rebuilt = [&](const QString& key, Raw fee) {
            const ModelRow& m = expected[key];
            const Raw due = fee + times(m.get("sssl"), param(before.rows[key], "sfdj")) + m.get("wsclf") + m.get("wscqf") + m.get("wscznj")
                            + m.get("znj") + m.get("wsf") + m.get("wsqf") + m.get("wsznj") + m.get("czf") + m.get("aqf") + m.get("aqqf")
                            + m.get("aqznj") + m.get("xfqf");
            return toCents(due);
        };
        if (undo) {
            if (!paidShares.isEmpty() || attached.isEmpty())
                continue;
            for (const QString& key : attached) {
                expected[key]["xfje"] = 0;
                const Raw due = rebuilt(key, 0);
                delta[key] += centsOfRaw(due) - centsOfRaw(expected[key].get("ssje"));
                expected[key]["ssje"] = due;
            }
            if (state == 10)
                delta[it.key()] += centsOfRaw(own.get("ssje")); // the fire meter owes its water again
            continue;
        }
        Raw ownCharges = 0;
        for (const char* c : {"wsclf", "wscqf", "wscznj", "znj", "wsf", "wsqf", "wsznj", "czf", "aqf", "aqqf", "aqznj", "xfqf"})
            ownCharges += own.get(c);
        if (toCents(ownCharges) > 0 || attached.isEmpty())
            continue;
        int eligibleHolders = 0;
        for (const QString& key : attached)
            eligibleHolders += holders.contains(key) ? 1 : 0;
        if (eligibleHolders != holders.size())
            continue; // a share already paid or out would be charged twice
        const Raw share = toCents(divRound(param(fire, "sssl"), attached.size()));
        const Raw fee = toCents(times(share, param(fire, "sfdj")));
        for (const QString& key : attached) {
            expected[key]["xfje"] = fee;
            const Raw due = rebuilt(key, fee);
            delta[key] += centsOfRaw(due) - centsOfRaw(expected[key].get("ssje"));
            expected[key]["ssje"] = due;
        }
        if (state == 0)
            delta[it.key()] -= centsOfRaw(own.get("ssje")); // its water is now owed by the attached meters
    }
}

void Simulation::chargeCollectionLateFees(const Snapshot& before, QHash<QString, ModelRow>& expected, QHash<QString, qint64>& delta)
{
    // Once a month, on the bill rows of last month's items still out: the item's late fee and
    // 0.45 % of its water, to cents; the amount due rebuilt to cents.
    const CollectionPeriod m = CollectionPeriod::ofDay(day_);
    if (collectionFeeMonths_.contains(m.text()))
        return;
    collectionFeeMonths_.insert(m.text());
    const CollectionPeriod p = m.previous();
    QSqlQuery q = db(0).query(QStringLiteral("select SBBH, ZNJ, SSSL, SFDJ from %1 where HDRQ is null and SFRQ >= :a and SFRQ < :b order by rid")
                                  .arg(p.items()),
                              {{":a", db(0).dateValue(p.start)}, {":b", db(0).dateValue(m.start)}});
    struct Item {
        QString meter;
        Raw znj, sssl, sfdj;
    };
    QList<Item> items;
    while (q.next())
        items.append({q.value(0).toString().trimmed(), rawOf(q.value(1)), rawOf(q.value(2)), rawOf(q.value(3))});
    q.finish();
    for (const Item& item : items) {
        QString key;
        qint64 lowest = 0;
        for (auto it = before.rows.begin(); it != before.rows.end(); ++it) {
            const QVariantMap& r = it.value();
            const int skfs = r.value("skfs").toInt();
            const int state = stateOf(r);
            if (r.value("sbbh").toString().trimmed() != item.meter || (skfs != 3 && skfs != 4) || state == 1 || state == 2)
                continue;
            if (key.isEmpty() || r.value("rid").toLongLong() < lowest) {
                key = it.key();
                lowest = r.value("rid").toLongLong();
            }
        }
        if (key.isEmpty())
            continue;
        const QVariantMap& row = before.rows[key];
        ModelRow& e = expected[key];
        e["znyf"] = e.get("znyf") + 1;
        e["znj"] = toCents(item.znj + divRound(item.sssl * item.sfdj * 45, kOne * kOne));
        const Raw rate = param(row, "wsclfl");
        const Raw due = e.get("aqf") + e.get("aqqf") + e.get("aqznj") + e.get("wsf") + e.get("wsqf") + e.get("wsznj")
                        + times(rate, e.get("byys")) + times(rate, e.get("qfsl")) + e.get("wscznj") + e.get("znj") + e.get("czf")
                        + e.get("xfje") + e.get("xfqf") + times(e.get("sssl"), param(row, "sfdj"));
        const Raw owed = rowOwes(row) ? e.get("ssje") : 0;
        delta[key] += centsOfRaw(toCents(due)) - centsOfRaw(owed);
        e["ssje"] = toCents(due);
    }
}

QString Simulation::archiveMonthText(const QDate& day)
{
    QDate d(day.year(), day.month(), 1);
    if (day.day() < 15)
        d = d.addMonths(-1);
    return d.toString(QStringLiteral("yyyy-MM"));
}

} // namespace ravik::sim
