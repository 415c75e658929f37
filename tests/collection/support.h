#pragma once
// Shared pieces of the collection tests: files, a login state, bill rows, documents and items.
#include "collection/collection_store.h"
#include "core/app_context.h"
#include "core/db/db.h"
#include "core/text/gbk.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompter.h"

#include <QDir>
#include <QFile>
#include <QApplication>
#include <QDialog>
#include <QSqlQuery>
#include <QTimer>
#include <functional>
#include <QSqlRecord>
#include <QStringList>
#include <QVariantMap>

namespace ravik::test {

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing ") + path.toUtf8() + ">";
    return f.readAll();
}

// GBK lines, each ended by CR LF.
inline QByteArray gbkLines(const QStringList& lines)
{
    QByteArray out;
    for (const QString& l : lines)
        out += toGbk(l) + "\r\n";
    return out;
}

// A program folder as the build lays it out: the report templates and "dbf/JH.TXT", none of the
// folders the program writes into ("txt", "fk", the removable disk): it makes them itself.
struct FileFolders {
    ScopedProgramFolder folder;
    FileFolders()
    {
        const QDir templates(qEnvironmentVariable("RAVIK_TEMPLATES"));
        QDir(folder.path()).mkpath("dbf");
        QFile::copy(templates.filePath("dbf/JH.TXT"), folder.file("dbf/JH.TXT"));
        QDir(folder.path()).mkpath("报表");
        for (const QString& name : templates.entryList({"*.FR3"}, QDir::Files))
            QFile::copy(templates.filePath(name), folder.file("报表/" + name));
    }
    QString file(const QString& relative) const { return folder.file(relative); }
};

// A login state for windows and jobs run in a test.
struct ScopedAppContext {
    AppContext ctx;
    explicit ScopedAppContext(const ConnectionSettings& connection, const QString& department = QStringLiteral("2"))
    {
        ctx.Connection = connection;
        ctx.ConnectionCopy = connection;
        ctx.DepartmentCode = department;
        ctx.OperatorName = QStringLiteral("张会计");
        ctx.OperatorCode = QStringLiteral("07");
        ctx.RightFlags.fill(true);
        setAppContext(&ctx);
    }
    ~ScopedAppContext() { setAppContext(nullptr); }
};

// One column of every row of a query, as texts joined by "|".
inline QStringList column(Db& db, const QString& sql, const Binds& binds = {})
{
    QStringList out;
    QSqlQuery q = db.query(sql, binds);
    while (q.next()) {
        QStringList parts;
        for (int c = 0; c < q.record().count(); ++c)
            parts << (q.value(c).isNull() ? QStringLiteral("NULL") : q.value(c).toString().trimmed());
        out << parts.join('|');
    }
    return out;
}

// A login state for windows opened in a test; the default state comes back when it goes.
struct CollectionContext {
    AppContext ctx;
    explicit CollectionContext(const ConnectionSettings& connection)
    {
        ctx.Connection = connection;
        ctx.ConnectionCopy = connection;
        ctx.DepartmentCode = QStringLiteral("2");
        ctx.OperatorName = QStringLiteral("张三");
        ctx.FeeNames = {"污水处理费", "卫生费", "治安费", "水资源费"};
        setAppContext(&ctx);
    }
    ~CollectionContext() { setAppContext(nullptr); }
};

// Inserts one row; values by column name. Answers its rid.
inline qint64 insertRow(Db& db, const QString& table, const QVariantMap& values)
{
    QStringList cols, holders;
    Binds b;
    int i = 0;
    for (auto it = values.begin(); it != values.end(); ++it, ++i) {
        cols << it.key();
        const QString h = QStringLiteral(":v%1").arg(i);
        holders << h;
        QVariant v = it.value();
        if (v.typeId() == QMetaType::QDate)
            v = db.dateValue(v.toDate());
        b.insert(h, v);
    }
    db.exec(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, cols.join(','), holders.join(',')), b);
    return db.scalar(QStringLiteral("select max(rid) from %1").arg(table)).toLongLong();
}

// A collection bill row: meter, account, bank, payment method, amount due, charge state.
inline qint64 billRow(Db& db, const QString& meter, const QVariant& account, const QVariant& bank, int skfs, double ssje,
                      int sfbz = 0, const QVariantMap& more = {})
{
    QVariantMap v{{"SBBH", meter}, {"YHBH", "0000" + meter.right(5)}, {"YHMC", "用户" + meter}, {"YHZH", account},
                  {"KHYH", bank},  {"KHQC", "单位" + meter},             {"SKFS", skfs},              {"SSJE", ssje},
                  {"SFBZ", sfbz},  {"BMDM", "2"},                         {"XLBH", 3},                 {"LSGW", 100}};
    for (auto it = more.begin(); it != more.end(); ++it)
        v.insert(it.key(), it.value());
    return insertRow(db, "sf", v);
}

inline void setDocumentCounter(Db& db, const QVariant& value)
{
    db.exec(QStringLiteral("update BMJL set BMWYP = :v where BMDM = '2'"), {{":v", value}});
}
inline QString documentCounter(Db& db)
{
    return db.scalar(QStringLiteral("select BMWYP from BMJL where BMDM = '2'")).toString();
}

// Rows of a table as "col=value|col=value" texts in rid order (floats through 0.00 would hide
// drift, so they are shown plainly).
inline QStringList rows(Db& db, const QString& sql, const Binds& binds = {})
{
    QSqlQuery q = db.query(sql, binds);
    QStringList out;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i) {
            const QVariant v = q.value(i);
            QString t;
            if (v.isNull())
                t = "null";
            else if (v.typeId() == QMetaType::Double)
                t = QString::number(v.toDouble(), 'f', 2);
            else
                t = v.toString().trimmed();
            cells << t;
        }
        out << cells.join('|');
    }
    return out;
}

} // namespace ravik::test
