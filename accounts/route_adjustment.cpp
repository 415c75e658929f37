/*
 * Keeps the order of the meters on a route, held as wjbh in the bill rows, and moves rows between
 * routes by cut and paste. A cut takes the rows marked sele=1 and sets their xlbh and wjbh to
 * null; they wait like that under their department until a paste gives them a route. Marks are set
 * by single statements. Cut, paste and renumber each open a transaction and call
 * lockMetersAndRoutes before reading, because the positions they write are computed from the rows
 * they read.
 */
#include "accounts/route_adjustment.h"

#include "core/db/dialect.h"
#include "core/ui/record_store.h"

namespace ravik {

namespace {

// A null xlbh is the only sign that a row is waiting, so any row of the department without a route
// counts.
int waitingRows(Db& db, const QString& departmentCode)
{
    return db.scalar(QStringLiteral("select count(*) as sl from SF WHERE XLBH IS NULL and bmdm=:a"), {{":a", departmentCode}}).toInt();
}

} // namespace

void lockMetersAndRoutes(Db& db)
{
    // Waits first for a run holding the bill rows whole (a month-end), as every row writer does.
    db.lockRowWrites(QStringLiteral("sf"));
    // One lock name serves all routes and departments, so such changes run one at a time. A
    // dialect that gives no statement goes without this lock.
    if (const QString lock = db.dialect().namedLockStatement(); !lock.isEmpty())
        db.scalar(lock, {{QStringLiteral(":name"), QStringLiteral("meters and routes")}});
}

void clearAllMarks(Db& db) { db.exec(QStringLiteral("update sf set sele=0 where sele=1")); }

QList<QVariantMap> routeRows(Db& db, int route)
{
    return readRecords(db, QStringLiteral("select * from sf where xlbh=:a order by wjbh nulls first, rid"), {{":a", route}});
}

void unmarkRoute(Db& db, int route) { db.exec(QStringLiteral("update sf set sele=0 where xlbh=:a and sele=1"), {{":a", route}}); }

void toggleMark(Db& db, qint64 rid)
{
    db.exec(QStringLiteral("update sf set sele=case when sele=1 then 0 else 1 end where rid=:r"), {{":r", rid}});
}

void markRange(Db& db, int route, int from, int to)
{
    // Both ends are included and earlier marks stay. Rows without a position never match, and from
    // above to marks nothing.
    db.exec(QStringLiteral("update sf set sele=1 where xlbh=:a and wjbh>=:b1 and wjbh<=:b2"), {{":a", route}, {":b1", from}, {":b2", to}});
}

void setPosition(Db& db, qint64 rid, int position)
{
    checkColumnValue(QStringLiteral("sf"), QStringLiteral("WJBH"), position, QStringLiteral("机号"));
    db.exec(QStringLiteral("update sf set wjbh=:p where rid=:r"), {{":p", position}, {":r", rid}});
}

std::optional<int> cutMarkedRows(Db& db, int route, const QString& departmentCode)
{
    Transaction tx(db);
    lockMetersAndRoutes(db);
    // A paste puts all waiting rows of the department on one route, so a second cut before it
    // would mix two groups.
    if (waitingRows(db, departmentCode) > 0)
        throw UserError(QStringLiteral("有水表资料未粘贴出来，请进行粘贴操作，否则会掉失资料！"));
    const QList<QVariantMap> rows = routeRows(db, route);
    QList<int> cut;
    // Only marked rows with a position count, since only they leave a gap. If there are none, the
    // method returns nullopt and changes nothing.
    for (const QVariantMap& r : rows)
        if (r.value("sele").toInt() == 1 && !r.value("wjbh").isNull())
            cut << r.value("wjbh").toInt();
    if (cut.isEmpty())
        return std::nullopt;
    const int last = *std::max_element(cut.begin(), cut.end());
    db.exec(QStringLiteral("UPDATE SF SET XLBH=NULL,WJBH=NULL where SELE=1 and xlbh=:b"), {{":b", route}});
    // Each row left behind moves up by the number of cut rows before it, so no position is held twice.
    for (const QVariantMap& r : rows) {
        if (r.value("sele").toInt() == 1 || r.value("wjbh").isNull())
            continue;
        const int p = r.value("wjbh").toInt();
        // Positions 1 to 5 with 2 and 4 cut: row 3 has one cut row before it and becomes 2, row 5
        // has two and becomes 3.
        const auto before = std::count_if(cut.begin(), cut.end(), [p](int c) { return c < p; });
        if (before > 0)
            db.exec(QStringLiteral("update sf set wjbh=:p where rid=:r"), {{":p", p - int(before)}, {":r", r.value("rid")}});
    }
    tx.commit();
    return last;
}

void pasteWaitingRows(Db& db, int route, int after, const QString& departmentCode)
{
    Transaction tx(db);
    lockMetersAndRoutes(db);
    const QList<QVariantMap> waiting = readRecords(db, QStringLiteral("select rid from SF WHERE XLBH IS NULL and bmdm=:a order by yhbh nulls first, rid"),
                                                   {{":a", departmentCode}});
    if (!waiting.isEmpty()) {
        const int n = int(waiting.size());
        // Opens the gap before filling it. With after = 3 and two waiting rows, 4 and 5 move to 6
        // and 7, and the pasted rows take 4 and 5.
        db.exec(QStringLiteral("update sf set wjbh=wjbh+:n where xlbh=:a and wjbh>:p"), {{":n", n}, {":a", route}, {":p", after}});
        int k = 0;
        for (const QVariantMap& w : waiting) {
            ++k;
            checkColumnValue(QStringLiteral("sf"), QStringLiteral("WJBH"), after + k, QStringLiteral("机号"));
            // Clearing sele matters because cut rows keep their mark while waiting; left set, the
            // next cut on this route would take them again.
            db.exec(QStringLiteral("update sf set xlbh=:a, wjbh=:p, sele=0 where rid=:r"), {{":a", route}, {":p", after + k}, {":r", w.value("rid")}});
        }
    }
    tx.commit();
}

void renumberRoute(Db& db, int route, bool byCustomerNo)
{
    Transaction tx(db);
    lockMetersAndRoutes(db);
    // The old positions serve only for sorting, with rid breaking ties, so gaps and duplicates
    // disappear: 2, 2, 7 become 1, 2, 3. Rows without a position come first and get one too.
    const QList<QVariantMap> rows = readRecords(
        db, byCustomerNo ? QStringLiteral("select rid from sf where xlbh=:a order by yhbh nulls first, rid")
                         : QStringLiteral("select rid from sf where xlbh=:a order by wjbh nulls first, rid"),
        {{":a", route}});
    int p = 0;
    for (const QVariantMap& r : rows)
        db.exec(QStringLiteral("update sf set wjbh=:p where rid=:r"), {{":p", ++p}, {":r", r.value("rid")}});
    tx.commit();
}

} // namespace ravik
