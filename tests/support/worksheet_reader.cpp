#include "tests/support/worksheet_reader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace ravik::test {

namespace {

// The interpreter that has xlrd (the system's, when another python3 comes first on the path).
QString xlrdPython()
{
    for (const QString& python : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess p;
        p.start(python, {QStringLiteral("-c"), QStringLiteral("import xlrd")});
        if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return python;
    }
    return {};
}

const char* const kRead = R"(import sys, json, xlrd
s = xlrd.open_workbook(sys.argv[1], formatting_info=True).sheet_by_index(0)
print(json.dumps({
    'rows': [[s.cell_value(r, c) for c in range(s.ncols)] for r in range(s.nrows)],
    'widths': {str(c): i.width / 256 for c, i in s.colinfo_map.items()},
    'heights': {str(r): i.height / 20 for r, i in s.rowinfo_map.items() if not i.has_default_height},
}))
)";

} // namespace

std::optional<ReadWorksheet> readWorksheet(const QString& path)
{
    static const QString python = xlrdPython();
    if (python.isEmpty())
        return std::nullopt;
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromUtf8(kRead), path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << "xlrd refused " << path.toStdString() << ": " << p.readAllStandardError().toStdString();
        return ReadWorksheet{};
    }
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    ReadWorksheet sheet;
    sheet.rows = o.value(QStringLiteral("rows")).toArray();
    const QJsonObject widths = o.value(QStringLiteral("widths")).toObject();
    for (auto it = widths.begin(); it != widths.end(); ++it)
        sheet.columnWidths.insert(it.key().toInt(), it.value().toDouble());
    const QJsonObject heights = o.value(QStringLiteral("heights")).toObject();
    for (auto it = heights.begin(); it != heights.end(); ++it)
        sheet.rowHeights.insert(it.key().toInt(), it.value().toDouble());
    return sheet;
}

} // namespace ravik::test
