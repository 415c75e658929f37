#pragma once
// A worksheet file as a real reader sees it (python3 with xlrd): its cells, and the column widths
// and row heights the file sets.
#include <QJsonArray>
#include <QMap>
#include <QString>
#include <optional>

namespace ravik::test {

struct ReadWorksheet {
    QJsonArray rows;               // one array per row: numbers as numbers, texts as strings
    QMap<int, double> columnWidths; // column (from 0) -> characters
    QMap<int, double> rowHeights;   // row (from 0) -> points
};

// nullopt when the reader is not at hand (the test then skips); a file the reader refuses fails
// the calling test.
std::optional<ReadWorksheet> readWorksheet(const QString& path);

} // namespace ravik::test
