#pragma once
// Shared pieces of the collection tests: files, a login state, bill rows.
#include "core/app_context.h"
#include "core/db/db.h"
#include "core/text/gbk.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompter.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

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

// A program folder with "txt", "dbf/JH.TXT" and the removable-disk folder.
struct FileFolders {
    ScopedProgramFolder folder;
    FileFolders()
    {
        QDir(folder.path()).mkpath("txt");
        QDir(folder.path()).mkpath("dbf");
        QDir(folder.path()).mkpath("removable");
        QFile f(folder.file("dbf/JH.TXT"));
        (void)f.open(QIODevice::WriteOnly);
        // our report templates, as the build puts them beside the program
        QDir(folder.path()).mkpath("报表");
        const QDir templates(qEnvironmentVariable("RAVIK_TEMPLATES"));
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

// Inserts one row: column -> value.
inline void insertRow(Db& db, const QString& table, const QVariantMap& values)
{
    QStringList cols, holders;
    Binds binds;
    int i = 0;
    for (auto it = values.begin(); it != values.end(); ++it, ++i) {
        cols << it.key();
        const QString h = QStringLiteral(":v%1").arg(i);
        holders << h;
        binds.insert(h, it.value());
    }
    db.exec(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, cols.join(','), holders.join(',')), binds);
}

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

} // namespace ravik::test
