/*
 * Gathers the recipients of a text message in dfsdl1, copies them into the send buffer dfsdl or
 * into text files, and builds the lists of sent and failed messages. Each staging function checks
 * the message before it opens its transaction. StartSmsSending and WriteSmsFallbackFiles then read
 * the staged rows in the same order, by id with nulls first. The gateway settings are written into
 * every staged row, so a later change of the settings does not reach rows already staged until
 * fillAndNumber overwrites them.
 */
#include "accounts/sms_staging.h"

#include "accounts/customer_search.h"

#include "core/config/secret_box.h"
#include "core/platform/program_folder.h"
#include "core/text/gbk.h"
#include "core/ui/record_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

namespace ravik {

namespace {

const char* const kAccountKind = "短信账号";
const char* const kPasswordKind = "短信密码";
const char* const kAdminKind = "短信管理员手机";
constexpr int kContentWidth = 200;
constexpr int kMeterListWidth = 400;
constexpr int kRowsPerFile = 10000;

// The column name is spliced into the statement because a bind carries only values; callers pass
// the literals mt and bz. Of several rows of one kind the lowest rid counts, and a missing row
// reads as an empty string.
QString setting(Db& db, const char* kind, const char* column)
{
    return db.scalar(QStringLiteral("select %1 from base where sm=:s order by rid limit 1").arg(QLatin1String(column)),
                     {{":s", QString::fromUtf8(kind)}})
        .toString()
        .trimmed();
}

// Counts QString units, not GBK bytes: 200 pass and 201 are refused. A message of 90 Chinese
// characters counts 90 here but 180 in smsContentCaption.
void checkMessage(const QString& message)
{
    if (message.isEmpty())
        throw UserError(QStringLiteral("请先输入短信内容再进行添加操作！"));
    if (message.size() > kContentWidth)
        throw UserError(QStringLiteral("短信内容不能超过%1个字！").arg(kContentWidth));
}

QSet<QString> stagedMobiles(Db& db)
{
    QSet<QString> m;
    QSqlQuery q = db.query(QStringLiteral("select mobile from dfsdl1"));
    while (q.next())
        m.insert(q.value(0).toString().trimmed());
    return m;
}

// One staging row with the gateway's fields; id may be null.
void stage(Db& db, const QVariant& id, const QString& mobile, const QString& message, const QVariant& meters, const SmsSettings& s,
           const QDate& today)
{
    db.exec(QStringLiteral("insert into dfsdl1 (id, mobile, content, deadtime, status, eid, userid, password, userport1)"
                           " values (:id, :m, :c, :d, 0, :e, :u, :p, :u1)"),
            {{":id", id}, {":m", mobile}, {":c", message}, {":d", db.dateValue(today)}, {":e", s.accountId},
             {":u", QStringLiteral("admin")}, {":p", s.password}, {":u1", meters}});
}

// Every staged row takes the message and the gateway fields, numbered 1, 2, 3 ... in staging order.
void fillAndNumber(Db& db, const QString& message, const SmsSettings& s, const QDate& today)
{
    // Covers the whole table: rows left from an earlier staging also get the new message, settings
    // and number, while their userport1 stays. Runs inside the caller's transaction, so
    // half-numbered rows are not committed.
    db.exec(QStringLiteral("update dfsdl1 set content=:a"), {{":a", message}});
    const QList<QVariantMap> rows = readRecords(db, QStringLiteral("select rid from dfsdl1 order by rid"));
    qint64 n = 0;
    for (const QVariantMap& r : rows)
        db.exec(QStringLiteral("update dfsdl1 set eid=:a, deadtime=:b, userid=:c, status=0, password=:d, id=:i where rid=:r"),
                {{":a", s.accountId}, {":b", db.dateValue(today)}, {":c", QStringLiteral("admin")}, {":d", s.password},
                 {":i", ++n}, {":r", r.value("rid")}});
}

QList<QVariantMap> mustSend(Db& db) { return readRecords(db, QStringLiteral("select sjhm, bz from messgroup order by rid")); }

} // namespace

SmsSettings readSmsSettings(Db& db, const QString& keyFolder)
{
    SmsSettings s;
    s.accountId = setting(db, kAccountKind, "mt");
    s.adminMobile = setting(db, kAdminKind, "mt");
    const QString stored = setting(db, kPasswordKind, "bz");
    s.password = stored.isEmpty() ? QString() : unprotectSecret(stored, keyFolder);
    return s;
}

void saveSmsSettings(Db& db, const SmsSettings& s, const QString& keyFolder)
{
    Transaction tx(db);
    // Deleting and reinserting leaves one row per kind for setting() to find. The password goes
    // into BZ and the others into MT, the columns readSmsSettings asks for. protectSecret runs
    // while this array is built, before the first delete.
    const std::pair<const char*, QVariantMap> rows[] = {
        {kAccountKind, {{"SM", QString::fromUtf8(kAccountKind)}, {"MT", s.accountId}}},
        {kAdminKind, {{"SM", QString::fromUtf8(kAdminKind)}, {"MT", s.adminMobile}}},
        {kPasswordKind, {{"SM", QString::fromUtf8(kPasswordKind)}, {"BZ", protectSecret(s.password, keyFolder)}}},
    };
    for (const auto& [kind, values] : rows) {
        db.exec(QStringLiteral("delete from base where sm=:s"), {{":s", QString::fromUtf8(kind)}});
        insertRecord(db, QStringLiteral("base"), values);
    }
    tx.commit();
}

QString smsContentCaption(const QString& text)
{
    return QStringLiteral("短信内容(内容最多是280字)(字数:%1)").arg(gbkLength(text));
}

QList<QVariantMap> smsFirstList(Db& db, const QString& departmentCode)
{
    // The lowest route counts: with mobiles on routes 3, 5 and 8 the list shows route 3. With
    // none, route 1 is asked for. The list can still be empty, since only the second query limits
    // wjbh.
    const QVariant first = db.scalar(QStringLiteral("select xlbh from sf where length(rtrim(sjhm))>3 and bmdm=:a and xlbh is not null"
                                                    " group by xlbh order by xlbh"),
                                     {{":a", departmentCode}});
    const int route = first.isValid() && !first.isNull() ? first.toInt() : 1;
    return readRecords(db, QStringLiteral("select * from sf where length(rtrim(sjhm))>3 and xlbh=:a and bmdm=:b and wjbh<500"
                                          " order by wjbh nulls first, rid"),
                       {{":a", route}, {":b", departmentCode}});
}

std::optional<QList<QVariantMap>> smsSearch(Db& db, const QString& dept, const QString& text)
{
    const std::optional<ListQuery> q = customerSearchQuery(db, SearchVariant::TextMessages, text, dept);
    if (!q)
        return std::nullopt;
    return readRecords(db, q->sql, q->binds);
}

QList<QVariantMap> wrongMobiles(Db& db)
{
    return readRecords(db, QStringLiteral("select * from sf where length(rtrim(sjhm))>3 and length(rtrim(sjhm))<>11"
                                          " order by xlbh nulls first, wjbh nulls first, rid"));
}

QList<QVariantMap> stagedRows(Db& db) { return readRecords(db, QStringLiteral("select * from dfsdl1 order by id nulls first, rid")); }

void deleteStagedRow(Db& db, qint64 rid) { db.exec(QStringLiteral("delete from dfsdl1 where rid=:r"), {{":r", rid}}); }

void clearStaging(Db& db) { db.exec(QStringLiteral("delete from dfsdl1")); }

// The must-send group goes in first, then the customers. Ids continue from the row count: with 3
// rows staged the next id is 4. New customer mobiles are inserted only after the loop, because a
// later customer may still add a meter to one of them.
void StageQueriedRecipients(Db& db, const QList<QVariantMap>& customers, const QString& message, const SmsSettings& s,
                            const QDate& today, const std::function<void(int, int)>& progress)
{
    checkMessage(message);
    Transaction tx(db);
    QSet<QString> staged = stagedMobiles(db);
    qint64 n = db.scalar(QStringLiteral("select count(*) from dfsdl1")).toLongLong() + 1;
    for (const QVariantMap& g : mustSend(db)) {
        const QString mobile = g.value("sjhm").toString().trimmed();
        if (staged.contains(mobile))
            continue;
        stage(db, n++, mobile, message, QVariant(), s, today);
        staged.insert(mobile);
    }
    n = db.scalar(QStringLiteral("select count(*) from dfsdl1")).toLongLong() + 1;
    if (!customers.isEmpty() && customers.first().value("sjhm").toString().trimmed().size() == 11) {
        // Meters sharing a mobile go into one row's meter list.
        QHash<QString, QString> added; // mobile -> meter list of rows staged here
        // QHash keeps no insertion order; this list lets the ids follow the customers' order.
        QList<QString> order;
        int done = 0;
        for (const QVariantMap& c : customers) {
            const QString mobile = c.value("sjhm").toString().trimmed();
            const QString meter = c.value("sbbh").toString().trimmed();
            // Must be asked before staged, which also holds the mobiles added here: their rows are
            // not in the table yet, so the update below would find nothing and lose the meter.
            // Meters A1 and A2 of one new mobile become 表号:A1;A2.
            if (added.contains(mobile)) {
                added[mobile] += QLatin1Char(';') + meter;
            } else if (staged.contains(mobile)) {
                // A must-send row has a null userport1, and appending to null would give null,
                // hence the coalesce.
                db.exec(QStringLiteral("update dfsdl1 set userport1=coalesce(userport1,'') || :m where rtrim(mobile)=:a"),
                        {{":m", QLatin1Char(';') + meter}, {":a", mobile}});
            } else {
                added.insert(mobile, QStringLiteral("表号:") + meter);
                order << mobile;
                staged.insert(mobile);
            }
            if (progress)
                progress(++done, int(customers.size()));
        }
        for (const QString& mobile : order) {
            // The prefix takes 3 characters, each further meter its number and a semicolon. With
            // 8-character numbers, 44 meters give 3 + 352 + 43 = 398 and pass; 45 give 407 and
            // stop the staging.
            if (added.value(mobile).size() > kMeterListWidth)
                throw UserError(QStringLiteral("手机%1的表号清单超过%2个字符！").arg(mobile).arg(kMeterListWidth));
            stage(db, n++, mobile, message, added.value(mobile), s, today);
        }
        // Catches lists lengthened by the update above in rows already in the table, which the
        // loop over order does not see. The throw comes before the commit.
        if (db.scalar(QStringLiteral("select count(*) from dfsdl1 where length(userport1)>:w"), {{":w", kMeterListWidth}}).toInt() > 0)
            throw UserError(QStringLiteral("表号清单超过%1个字符！").arg(kMeterListWidth));
    }
    tx.commit();
}

// The customer rows are inserted with a mobile alone; fillAndNumber supplies the rest. It numbers
// in rid order, so the must-send group, inserted first, gets lower ids than the customers. The
// group by stages a number shared by several customers once.
void StageAllRecipients(Db& db, const QString& message, const SmsSettings& s, const QDate& today)
{
    checkMessage(message);
    Transaction tx(db);
    for (const QVariantMap& g : mustSend(db))
        stage(db, QVariant(), g.value("sjhm").toString().trimmed(), message, message, s, today);
    db.exec(QStringLiteral("insert into dfsdl1 (mobile) select sjhm from sf where length(rtrim(sjhm))=11 group by sjhm order by sjhm"));
    fillAndNumber(db, message, s, today);
    tx.commit();
}

// The must-send group follows fillAndNumber here, so its rows keep a null id and sort ahead of the
// numbered ones: two customers get 1 and 2, and a must-send row without an id is listed and sent
// to the buffer before them.
void StageOfficeRecipients(Db& db, const QString& officeCode, const QString& message, const SmsSettings& s, const QDate& today)
{
    checkMessage(message);
    Transaction tx(db);
    db.exec(QStringLiteral("insert into dfsdl1 (mobile) select sjhm from sf where length(rtrim(sjhm))=11 and bmdm=:a group by sjhm order by sjhm"),
            {{":a", officeCode}});
    fillAndNumber(db, message, s, today);
    const QSet<QString> staged = stagedMobiles(db);
    for (const QVariantMap& g : mustSend(db)) {
        const QString mobile = g.value("sjhm").toString().trimmed();
        if (!staged.contains(mobile))
            stage(db, QVariant(), mobile, message, QVariant(), s, today);
    }
    tx.commit();
}

// The buffer is emptied before anything is asked, so it is empty after NothingStaged and Cancelled
// too. go runs before the transaction opens, so this function holds none while waiting for the
// answer. The staged rows stay in dfsdl1 after the copy.
StartResult StartSmsSending(Db& db, const std::function<bool()>& go)
{
    db.exec(QStringLiteral("delete from dfsdl"));
    if (db.scalar(QStringLiteral("select count(*)as sl from dfsdl1")).toInt() == 0)
        return StartResult::NothingStaged;
    if (!go())
        return StartResult::Cancelled;
    Transaction tx(db);
    const QString columns = QStringLiteral("id, mobile, content, deadtime, status, eid, userid, password, userport, userport1");
    db.exec(QStringLiteral("insert into dfsdl (%1) select %1 from dfsdl1 order by id nulls first, rid").arg(columns));
    tx.commit();
    return StartResult::Started;
}

// The month is padded to two digits, the day is not: for yyMM 2403, day 5 gives 24035 and day 15
// gives 240315.
QStringList smsFallbackFileNames(const QDate& today)
{
    QStringList names;
    const QString date = today.toString(QStringLiteral("yyMM")) + QString::number(today.day());
    for (int k = 1; k <= 5; ++k)
        names << QStringLiteral("SYdy0%1%2.TXT").arg(k).arg(date);
    return names;
}

// All contents are built in memory before the first file is opened, so a failing query leaves the
// files as they were. Index f means the same file in content and result.files: content[0] belongs
// to the name numbered 1.
FallbackResult WriteSmsFallbackFiles(Db& db, const QString& programFolder, const QString& message, const QString& adminMobile,
                                     const QDate& today)
{
    const QDir folder(programFolder);
    const QString txt = writableFolder(folder.filePath(QStringLiteral("txt")));
    const QString templatePath = folder.filePath(QStringLiteral("dbf/JH.TXT"));
    FallbackResult result;
    for (const QString& name : smsFallbackFileNames(today))
        result.files << QDir(txt).filePath(name);
    // Checked before anything is written: a new file starts from the template.
    for (const QString& f : result.files)
        if (!QFileInfo::exists(f) && !QFileInfo::exists(templatePath))
            throw UserError(QStringLiteral("找不到短信文件模板%1！").arg(templatePath));

    std::array<QByteArray, 5> content;
    const auto line = [](const QString& a, const QString& b) { return toGbk(a + QLatin1Char('\t') + b) + "\r\n"; };
    content[0] = toGbk(QStringLiteral("发送文件")) + "\r\n" + line(adminMobile, QStringLiteral("开始发送所有用户短信")) + line(adminMobile, message);
    QSqlQuery q = db.query(QStringLiteral("select mobile from dfsdl1 order by id nulls first, rid"));
    int k = 0;
    // Stays 0 when nothing is staged, so the closing line then goes into the first file.
    int last = 0;
    while (q.next()) {
        ++k;
        // Row k goes into file k / 10000 + 1: 9,999 rows in the first file, 10,000 in the others.
        const int file = k / kRowsPerFile;
        // The files hold 9,999 + 4 * 10,000 = 49,999 rows. Row 50,000 gives index 5, past the end
        // of content, and is only counted in left.
        if (file >= 5) {
            ++result.left;
            continue;
        }
        content[size_t(file)] += line(q.value(0).toString().trimmed(), message);
        last = file;
        ++result.written;
    }
    // The closing line ends the last file that took rows.
    content[size_t(last)] += line(adminMobile, QStringLiteral("结束发送所有用户短信"));
    // Files without rows are written too and become empty, so no rows of an earlier run under the
    // same name remain. QSaveFile replaces its target only on commit, reached after a complete
    // write; when one file fails, those before it are already replaced.
    for (int f = 0; f < 5; ++f) {
        QSaveFile out(result.files[f]);
        if (!out.open(QIODevice::WriteOnly) || out.write(content[size_t(f)]) != content[size_t(f)].size() || !out.commit())
            throw UserError(QStringLiteral("短信文件%1写入失败！").arg(result.files[f]));
    }
    return result;
}

// Each row is looked up among the rows of its mobile and time (the index dfsdl3_mobile), so
// that no page waits for the whole table to be grouped.
PagedListQuery distinctFailedMessages()
{
    // In SQL a comparison with null is not true, so each column also accepts a pair of nulls. Of
    // equal rows with rid 4, 7 and 9 only 4 is listed, as no smaller rid matches it.
    return pagedList(QStringLiteral("mobile,deadtime,content,userport1"), QStringLiteral("dfsdl3"),
                     QStringLiteral("not exists (select 1 from dfsdl3 e where e.rid < dfsdl3.rid"
                                    " and (e.mobile = dfsdl3.mobile or e.mobile is null and dfsdl3.mobile is null)"
                                    " and (e.deadtime = dfsdl3.deadtime or e.deadtime is null and dfsdl3.deadtime is null)"
                                    " and (e.content = dfsdl3.content or e.content is null and dfsdl3.content is null)"
                                    " and (e.userport1 = dfsdl3.userport1 or e.userport1 is null and dfsdl3.userport1 is null))"),
                     {});
}

PagedListQuery sentMessageCounts()
{
    // Rows e of the listed row's text and time, nulls alike as a grouping takes them: by plain
    // equality (the index yfsdl_message), and apart for a row without a time or without a text,
    // each asked only for such a row, so that no plan scans the table for them.
    const QString equal = QStringLiteral("e.SENDtime = yfsdl.SENDtime and e.content = yfsdl.content");
    const QString noTime = QStringLiteral("e.SENDtime is null and (e.content = yfsdl.content or e.content is null and yfsdl.content is null)");
    const QString noText = QStringLiteral("e.SENDtime = yfsdl.SENDtime and e.content is null");
    // At most one of the three counts is above zero. With time and text present the guards switch
    // off the last two; without a time the first finds no match. Three rows with the same text and
    // no time give 0 + 3 + 0. A row lacking both is counted by the second alone, since the third
    // requires a time.
    const QString count = QStringLiteral("(select count(*) from yfsdl e where %1)"
                                         " + (select count(*) from yfsdl e where yfsdl.SENDtime is null and %2)"
                                         " + (select count(*) from yfsdl e where yfsdl.SENDtime is not null and yfsdl.content is null and %3)")
                              .arg(equal, noTime, noText);
    // The first row of its text and time: none before it. Each case of nulls stands behind an
    // "or", so that it is looked at only for the rows it concerns.
    const QString first = QStringLiteral("not exists (select 1 from yfsdl e where e.rid < yfsdl.rid and %1)"
                                         " and (yfsdl.SENDtime is not null or not exists (select 1 from yfsdl e where e.rid < yfsdl.rid and %2))"
                                         " and (yfsdl.SENDtime is null or yfsdl.content is not null"
                                         " or not exists (select 1 from yfsdl e where e.rid < yfsdl.rid and %3))")
                              .arg(equal, noTime, noText);
    // The subqueries refer to the outer row by the table name yfsdl, so the table must stand in
    // the query under that name.
    return pagedList(QStringLiteral("SENDtime as deadtime, content, %1 as sl").arg(count), QStringLiteral("yfsdl"), first, {},
                     QStringLiteral("SENDtime"));
}

PagedListQuery failedMessagesOfDay(const Db& db, const QDate& day)
{
    return pagedList(QStringLiteral("mobile,deadtime,content,userport1"), QStringLiteral("dfsdl3"), QStringLiteral("deadtime=:a"),
                     {{":a", db.dateValue(day)}}, QStringLiteral("id"));
}

} // namespace ravik
