#pragma once
// The worksheet export: rows of a data set written as a BIFF worksheet file, one cell record
// at a time, without any spreadsheet application.
#include <QHash>
#include <QMap>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace ravik {

// What a cell becomes: integers an RK record, floating values a NUMBER, everything else a
// text LABEL.
enum class FieldKind { Integer, Float, Text };

// The rows to write. The export asks for the fields once, then walks the rows.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual int fieldCount() const = 0;
    virtual QString fieldName(int field) const = 0;
    virtual FieldKind fieldKind(int field) const = 0;
    // Moves to the first row; false when there is none.
    virtual bool first() = 0;
    // Moves to the next row; false after the last.
    virtual bool next() = 0;
    // The current row's value; a null QVariant for NULL.
    virtual QVariant value(int field) const = 0;
    // A text cell's text (dates as "yyyy-MM-dd"; empty for NULL).
    virtual QString text(int field) const;
};

// A RowSource over an executed query. Field kinds come from the column types the driver
// reports for the declared column types; the surrogate key column "rid" is never exported.
class QueryRowSource : public RowSource {
public:
    explicit QueryRowSource(QSqlQuery& query);
    // Heads a column (named as the query names it, letter case aside) with another text: units
    // and blanks that a column alias cannot carry ("本月售水量 (方)").
    void setHeading(const QString& column, const QString& heading);
    // Writes a column as numbers rounded to two decimals half away from zero, as the program
    // rounds money: an amount or a volume carries neither float noise nor a third decimal.
    void roundToCents(const QString& column);
    int fieldCount() const override { return int(columns_.size()); }
    QString fieldName(int field) const override;
    FieldKind fieldKind(int field) const override { return kinds_[field]; }
    bool first() override;
    bool next() override;
    QVariant value(int field) const override;
    QString text(int field) const override;

private:
    bool arrived(bool moved) const; // throws the driver's message when a fetch failed
    QSqlQuery& query_;
    bool postgres_ = false;
    QList<int> columns_;
    QList<FieldKind> kinds_;
    QList<bool> padded_; // char(n) on the server: trailing blanks are padding
    QHash<int, QString> headings_;
    QList<bool> cents_;
    int fieldOf(const QString& column) const; // -1 when the query has no such column
};

// Column widths and row heights of the sheet in a spreadsheet's own units: a width in
// characters of the standard font, a height in points. Columns and rows count from 0.
struct SheetLayout {
    QMap<int, double> columnWidths;
    QMap<int, double> rowHeights;
};

// Writes the file anew (an existing file is replaced): BOF, an optional header row of field
// names, one row of cells per record, EOF. Throws UserError with the file layer's message
// when the file cannot be replaced or written. Integers beyond the RK range are written as
// NUMBER records and texts beyond 65527 bytes are cut on a character boundary; a data set
// with more than 65536 fields or rows (header included) is refused with an error, and an
// incomplete file is removed.
// The layout's widths and heights are written before the first cell.
void ExportDataSetToXls(const QString& fileName, bool header, RowSource& rows, const SheetLayout& layout = {});
void ExportDataSetToXls(const QString& fileName, bool header, QSqlQuery& query);

} // namespace ravik
