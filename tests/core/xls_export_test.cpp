#include "core/export/xls_export.h"
#include "core/text/gbk.h"
#include "core/util/user_error.h"
#include "tests/support/fixtures.h"
#include "tests/support/worksheet_reader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <cstring>

using namespace ravik;

namespace {

// An in-memory data set.
class TableSource : public RowSource {
public:
    TableSource(QStringList names, QList<FieldKind> kinds, QList<QVariantList> rows)
        : names_(std::move(names)), kinds_(std::move(kinds)), rows_(std::move(rows)) {}
    int fieldCount() const override { return int(names_.size()); }
    QString fieldName(int f) const override { return names_[f]; }
    FieldKind fieldKind(int f) const override { return kinds_[f]; }
    bool first() override { return !rows_.isEmpty() && (pos_ = 0, true); }
    bool next() override { return ++pos_ < rows_.size(); }
    QVariant value(int f) const override { return rows_[pos_][f]; }

private:
    QStringList names_;
    QList<FieldKind> kinds_;
    QList<QVariantList> rows_;
    qsizetype pos_ = -1;
};

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

QByteArray readFile(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Cell records built the way the format describes them, for comparing database exports.
QByteArray le16(int v) { return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char((v >> 8) & 0xFF)); }
QByteArray labelRecord(int row, int col, const QByteArray& text)
{
    return hex("0402") + le16(int(text.size()) + 8) + le16(row) + le16(col) + le16(0) + le16(int(text.size())) + text;
}
QByteArray rkRecord(int row, int col, qint32 v)
{
    const quint32 rk = quint32(v) * 4 + 2;
    return hex("7E020A00") + le16(row) + le16(col) + le16(0) + le16(int(rk & 0xFFFF)) + le16(int(rk >> 16));
}
QByteArray numberRecord(int row, int col, double v)
{
    QByteArray b(8, '\0');
    std::memcpy(b.data(), &v, 8); // little-endian host
    return hex("03020E00") + le16(row) + le16(col) + le16(0) + b;
}
// BOF, CODEPAGE 936, FONT "SimSun", XF 0
const QByteArray kBof = hex("090808000000100000000000" "42000200A803" "31000B00C800000006" "53696D53756E" "4300040000000000");
const QByteArray kEof = hex("0A000000");

TableSource sampleSource()
{
    return TableSource({QStringLiteral("编号"), QStringLiteral("金额"), QStringLiteral("名称")},
                       {FieldKind::Integer, FieldKind::Float, FieldKind::Text},
                       {
                           {5, 12.5, QStringLiteral("水表")},
                           {-1, QVariant(), QVariant()},
                           {qlonglong(536870912), -0.5, QStringLiteral("a")},
                       });
}

// The byte layout written out by hand: BOF, CODEPAGE 936, one FONT and XF 0, header labels in GBK, RK for integers (5 -> 22,
// -1 -> -2, 2^29 beyond RK -> NUMBER), NUMBER for floats (NULL -> 0), LABEL for texts
// (NULL -> length 0), EOF.
const char* const kSampleFixture =
    "090808000000100000000000"
    "42000200A803"
    "31000B00C800000006" "53696D53756E"
    "4300040000000000"
    "04020C00" "0000" "0000" "0000" "0400" "B1E0BAC5"
    "04020C00" "0000" "0100" "0000" "0400" "BDF0B6EE"
    "04020C00" "0000" "0200" "0000" "0400" "C3FBB3C6"
    "7E020A00" "0100" "0000" "0000" "16000000"
    "03020E00" "0100" "0100" "0000" "0000000000002940"
    "04020C00" "0100" "0200" "0000" "0400" "CBAEB1ED"
    "7E020A00" "0200" "0000" "0000" "FEFFFFFF"
    "03020E00" "0200" "0100" "0000" "0000000000000000"
    "04020800" "0200" "0200" "0000" "0000"
    "03020E00" "0300" "0000" "0000" "000000000000C041"
    "03020E00" "0300" "0100" "0000" "000000000000E0BF"
    "04020900" "0300" "0200" "0000" "0100" "61"
    "0A000000";

// The reader at hand (python3 with xlrd), or empty.
QString xlrdPython()
{
    for (const QString& python : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess p;
        p.start(python, {"-c", "import xlrd"});
        if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return python;
    }
    return {};
}

} // namespace

// A hand-built file is the oracle of the record layout.
TEST(XlsExport, WritesTheHandBuiltFixture)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.xls");
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray(5000, 'z')); // an existing file is replaced, not overwritten in part
    stale.close();

    TableSource source = sampleSource();
    ExportDataSetToXls(path, true, source);
    EXPECT_EQ(readFile(path).toHex(' ').toUpper(), hex(kSampleFixture).toHex(' ').toUpper());
}

// A real reader must accept the file and see the same cells, reading the texts as GBK from the
// file's own code-page record.
TEST(XlsExport, RealReaderReadsTheFile)
{
    const QString python = xlrdPython();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with xlrd not available";
    QTemporaryDir dir;
    const QString path = dir.filePath("out.xls");
    TableSource source = sampleSource();
    ExportDataSetToXls(path, true, source);

    QProcess p;
    p.start(python, {"-c",
                     "import sys, json, xlrd\n"
                     "b = xlrd.open_workbook(sys.argv[1])\n"
                     "s = b.sheet_by_index(0)\n"
                     "print(json.dumps([[s.cell_value(r, c) for c in range(s.ncols)] for r in range(s.nrows)]))\n",
                     path});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    const QJsonArray expected = QJsonDocument::fromJson(QStringLiteral(R"([
        ["编号", "金额", "名称"],
        [5.0, 12.5, "水表"],
        [-1.0, 0.0, ""],
        [536870912.0, -0.5, "a"]])").toUtf8()).array();
    EXPECT_EQ(rows, expected) << QJsonDocument(rows).toJson().toStdString();
}

// Column widths and row heights go before the first cell: COLWIDTH (1/256 character, columns
// up to 255) and COLINFO for each column, ROW (twips, height set by hand) for each row.
TEST(XlsExport, WritesColumnWidthsAndRowHeights)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("w.xls");
    TableSource source({"A", "B"}, {FieldKind::Text, FieldKind::Integer}, {{"x", 1}});
    SheetLayout layout;
    layout.columnWidths = {{0, 16}, {8, 10.5}};
    layout.rowHeights = {{0, 20}};
    ExportDataSetToXls(path, true, source, layout);
    const QByteArray expected = kBof
        + hex("24000400" "0000" "0010")                              // COLWIDTH column 0: 16 x 256
        + hex("7D000C00" "0000" "0000" "0010" "0000" "0000" "0000")  // COLINFO column 0
        + hex("24000400" "0808" "800A")                              // COLWIDTH column 8: 10.5 x 256
        + hex("7D000C00" "0800" "0800" "800A" "0000" "0000" "0000")  // COLINFO column 8
        + hex("08021000" "0000" "0000" "0200" "9001" "0000" "0000" "40010000") // ROW 0: 400 twips
        + labelRecord(0, 0, "A") + labelRecord(0, 1, "B") + labelRecord(1, 0, "x") + rkRecord(1, 1, 1) + kEof;
    EXPECT_EQ(readFile(path).toHex(' '), expected.toHex(' '));

    // A real reader sees them.
    const auto sheet = test::readWorksheet(path);
    if (!sheet)
        GTEST_SKIP() << "python3 with xlrd not available";
    EXPECT_EQ(sheet->columnWidths, (QMap<int, double>{{0, 16.0}, {8, 10.5}}));
    EXPECT_EQ(sheet->rowHeights, (QMap<int, double>{{0, 20.0}}));
}

TEST(XlsExport, EmptyDataSetGivesHeaderRowOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("e.xls");
    TableSource empty({"A", "B"}, {FieldKind::Text, FieldKind::Integer}, {});
    ExportDataSetToXls(path, true, empty);
    EXPECT_EQ(readFile(path), kBof + labelRecord(0, 0, "A") + labelRecord(0, 1, "B") + kEof);
    ExportDataSetToXls(path, false, empty);
    EXPECT_EQ(readFile(path), kBof + kEof);
}

// Values beyond the format's limits must not damage the file.
TEST(XlsExport, LimitsAreWrittenSafelyOrRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.xls");

    // A text over 65527 bytes is cut on a character boundary (65526 bytes of whole characters).
    TableSource longText({"T"}, {FieldKind::Text}, {{QString(40000, QChar(u'水'))}});
    ExportDataSetToXls(path, false, longText);
    QByteArray cut;
    for (int i = 0; i < 32763; ++i)
        cut += "\xCB\xAE";
    EXPECT_EQ(readFile(path), kBof + labelRecord(0, 0, cut) + kEof);

    // The edges of the RK range.
    TableSource ints({"N"}, {FieldKind::Integer},
                     {{qlonglong(536870911)}, {qlonglong(-536870912)}, {qlonglong(-536870913)}});
    ExportDataSetToXls(path, false, ints);
    EXPECT_EQ(readFile(path), kBof + rkRecord(0, 0, 536870911) + rkRecord(1, 0, -536870912)
                                  + numberRecord(2, 0, -536870913.0) + kEof);

    // 65536 rows fit; one more (here the header) is refused and leaves no half file.
    QList<QVariantList> rows(65536, QVariantList{1});
    TableSource many({"N"}, {FieldKind::Integer}, rows);
    ExportDataSetToXls(path, false, many);
    EXPECT_EQ(readFile(path).size(), kBof.size() + 65536 * 14 + 4);
    TableSource tooMany({"N"}, {FieldKind::Integer}, rows);
    EXPECT_THROW(ExportDataSetToXls(path, true, tooMany), UserError);
    EXPECT_FALSE(QFile::exists(path));
}

// A missing folder is made (a fresh program folder has no txt/); one that cannot be made, here
// because a file stands in its place, fails with the file error.
TEST(XlsExport, MissingFolderIsMadeAndUnwritableFileFailsWithFileError)
{
    QTemporaryDir dir;
    TableSource source = sampleSource();
    ExportDataSetToXls(dir.filePath("txt/x.xls"), true, source);
    EXPECT_TRUE(QFile::exists(dir.filePath("txt/x.xls")));

    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TableSource again = sampleSource();
    EXPECT_THROW(ExportDataSetToXls(dir.filePath("blocker/x.xls"), true, again), UserError);
}

class XlsExportDbTest : public test::DbTest {};

// Field kinds come from the declared column types, so both back ends write the same file.
TEST_P(XlsExportDbTest, QueryExportUsesDeclaredColumnTypes)
{
    const bool sqlite = GetParam() == Backend::Sqlite;
    db().exec(QStringLiteral("create table t_export (n integer, d %1, t varchar(10), ts timestamp, c char(4), rid %2)")
                  .arg(sqlite ? "double" : "double precision",
                       sqlite ? "integer primary key" : "bigint generated by default as identity primary key"));
    db().exec("insert into t_export (n, d, t, ts, c) values (:n, :d, :t, :ts, :c)",
              {{":n", 7}, {":d", 1.25}, {":t", QStringLiteral("水表")},
               {":ts", db().dateTimeValue(QDateTime(QDate(2015, 12, 20), QTime(9, 5, 12)))}, {":c", "ab"}});
    db().exec("insert into t_export (n, d, t, ts, c) values (:n, null, null, :ts, null)",
              {{":n", 8}, {":ts", db().dateValue(QDate(2016, 1, 2))}});

    QTemporaryDir dir;
    const QString path = dir.filePath("q.xls");
    QSqlQuery q = db().query(QStringLiteral("select n as 数量, d, t, ts, c, rid from t_export order by n"));
    ExportDataSetToXls(path, true, q);
    const QByteArray expected = kBof + labelRecord(0, 0, toGbk(QStringLiteral("数量"))) + labelRecord(0, 1, "d")
                                + labelRecord(0, 2, "t") + labelRecord(0, 3, "ts") + labelRecord(0, 4, "c")
                                + rkRecord(1, 0, 7) + numberRecord(1, 1, 1.25) + labelRecord(1, 2, "\xCB\xAE\xB1\xED")
                                + labelRecord(1, 3, "2015-12-20 9:05:12") + labelRecord(1, 4, "ab")
                                + rkRecord(2, 0, 8) + numberRecord(2, 1, 0) + labelRecord(2, 2, "")
                                + labelRecord(2, 3, "2016-01-02") + labelRecord(2, 4, "") + kEof;
    EXPECT_EQ(readFile(path).toHex(' '), expected.toHex(' '));

    // Exporting the same query again starts from its first row, prepared or not.
    ExportDataSetToXls(path, true, q);
    EXPECT_EQ(readFile(path).toHex(' '), expected.toHex(' '));
    QSqlQuery bound = db().query("select n as 数量, d, t, ts, c from t_export where n >= :n order by n", {{":n", 0}});
    ExportDataSetToXls(path, true, bound);
    ExportDataSetToXls(path, true, bound);
    EXPECT_EQ(readFile(path).toHex(' '), expected.toHex(' '));
}

// Guards against the server's lower-case folding reaching the header: schema columns are titled
// as the schema declares them on both back ends.
TEST_P(XlsExportDbTest, HeaderNamesSchemaColumnsAsDeclared)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("h.xls");
    QSqlQuery q = db().query(QStringLiteral("select YHBH, yhmc, SSJE from sf where 1=0"));
    ExportDataSetToXls(path, true, q);
    EXPECT_EQ(readFile(path), kBof + labelRecord(0, 0, "YHBH") + labelRecord(0, 1, "YHMC") + labelRecord(0, 2, "SSJE") + kEof);
}

// Guards against money exported with a third decimal or float noise and units lost from the
// headings: a column can be headed with any text and rounded to cents, on both back ends.
TEST_P(XlsExportDbTest, ColumnsTakeHeadingsAndRoundToCents)
{
    const struct {
        double stored;
        double written;
    } cases[] = {{354.115, 354.12}, {11090.774999999998, 11090.78}, {39.285, 39.29}, {145.5, 145.5},
                 {2500.3 + 5.42, 2505.72}, {-0.125, -0.13}};
    for (const auto& c : cases)
        db().exec("insert into djpb (SSJE, BYYS) values (:v, :v)", {{":v", c.stored}});
    QTemporaryDir dir;
    const QString path = dir.filePath("c.xls");
    QSqlQuery q = db().query("select SSJE, BYYS from djpb order by rid");
    QueryRowSource rows(q);
    rows.setHeading("byys", QStringLiteral("本月售水量 (方)"));
    rows.roundToCents("SSJE");
    ExportDataSetToXls(path, true, rows);
    QByteArray expected = kBof + labelRecord(0, 0, "SSJE") + labelRecord(0, 1, toGbk(QStringLiteral("本月售水量 (方)")));
    int row = 1;
    for (const auto& c : cases) {
        expected += numberRecord(row, 0, c.written) + numberRecord(row, 1, c.stored);
        ++row;
    }
    EXPECT_EQ(readFile(path).toHex(' ').toStdString(), (expected + kEof).toHex(' ').toStdString());
}

RAVIK_DB_TEST_SUITE(XlsExportDbTest);

// A row that fails to arrive or a field that cannot be read must end the export with the
// error, not close the file as a complete worksheet; booleans read as the data-access layer
// shows them.
TEST(XlsExport, ReadErrorsEndTheExportWithoutEof)
{
    const QString connection = QStringLiteral("xls_fetch_error");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        QSqlQuery setup(db);
        ASSERT_TRUE(setup.exec("create table t (n integer)"));
        ASSERT_TRUE(setup.exec("insert into t values (1), (-9223372036854775807 - 1)"));
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("select abs(n) as a from t")); // the second row overflows

        QTemporaryDir dir;
        const QString path = dir.filePath("f.xls");
        EXPECT_THROW(ExportDataSetToXls(path, false, q), UserError);
        const QByteArray written = readFile(path);
        EXPECT_TRUE(written.startsWith(kBof));
        EXPECT_FALSE(written.endsWith(kEof));

        // A byte field is written as an integer; bytes that are no number end the export.
        ASSERT_TRUE(setup.exec("create table b (v blob)"));
        ASSERT_TRUE(setup.exec("insert into b values (null), (x'00ff')"));
        QSqlQuery bytes(db);
        ASSERT_TRUE(bytes.exec("select v from b"));
        EXPECT_THROW(ExportDataSetToXls(path, false, bytes), UserError);
        EXPECT_EQ(readFile(path), kBof + rkRecord(0, 0, 0));
    }
    QSqlDatabase::removeDatabase(connection);

    QTemporaryDir dir;
    const QString path = dir.filePath("b.xls");
    TableSource flags({"B"}, {FieldKind::Text}, {{true}, {false}});
    ExportDataSetToXls(path, false, flags);
    EXPECT_EQ(readFile(path), kBof + labelRecord(0, 0, "True") + labelRecord(1, 0, "False") + kEof);
}
