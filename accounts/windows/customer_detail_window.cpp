/*
 * Shows one bill row in a read-only dialog that is laid out and filled once, inside the
 * constructor. Constant tables of DetailRow drive both halves: the constructor turns entries into
 * a caption label and a value label, and fill walks the same tables to replace the initial value
 * texts. The halves meet in values_ and captions_, keyed by the caption as written in the tables,
 * so the labels must exist before fill runs and captions must not repeat across the tables. Codes
 * become names through queries on db_, and the Member value decides which rows are added, skipped
 * or renamed.
 */
#include "accounts/windows/customer_detail_window.h"

#include "core/app_context.h"
#include "core/text/figures.h"
#include "core/text/money.h"
#include "core/text/number_format.h"
#include "core/ui/query_table.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace ravik {

namespace {

// How fill turns a column into text. Text and Plain are rendered alike; Cents and Fixed both go
// through Money and differ only in the format call. Lookup and Computed are settled before the
// common null check because they have null rules of their own.
enum class Form { Text, Plain, Cents, Price, Fixed, Lookup, Computed };

// The initial text stays on screen whenever fill skips the row or finds null, so it doubles as the
// display for missing data. A Lookup entry must set the last three members, as they are built into
// its query.
struct DetailRow {
    const char* caption; // design caption
    const char* column;  // the row's column (or the code column of a lookup)
    Form form;
    const char* initial;
    const char* table = nullptr; // lookups: the code table, its code column and its name column
    const char* code = nullptr;
    const char* name = nullptr;
};

// "基本资料": eight full-width rows, then two columns of six (left column first).
const DetailRow kBasicWide[] = {
    {"用户名称：", "YHMC", Form::Text, ""},
    {"用户地址：", "YHDZ", Form::Text, ""},
    {"水表地址：", "sbdz", Form::Text, ""},
    {"联系电话：", "YHDH", Form::Text, ""},
    {"开户全称：", "KHQC", Form::Text, ""},
    {"开户银行：", "KHYH", Form::Lookup, "", "bankcode", "CODE", "BANKNAME"},
    {"银行账号：", "YHZH", Form::Text, ""},
    {"身份证号：", "sfzh", Form::Text, ""},
};
// Paired by index with kBasicRight: the loops over both run to 6, so each array must keep six
// entries.
const DetailRow kBasicLeft[] = {
    {"用户编号：", "YHBH", Form::Text, ""},
    {"线路编号：", "XLBH", Form::Plain, ""},
    {"收款方式：", "SKFS", Form::Lookup, "", "skfsk", "SKFS", "FSHY"},
    {"收费状况：", "SFBZ", Form::Lookup, "", "sfbzk", "SFBZ", "BZHY"},
    {"收费日期：", "SFRQ", Form::Text, ""},
    {"立户日期：", "LHRQ", Form::Text, ""},
};
const DetailRow kBasicRight[] = {
    {"水表编号：", "SBBH", Form::Text, ""},
    {"用水性质：", "YSXZ", Form::Lookup, "", "ysxzk", "YSXZ", "SZHY"},
    {"用户性质：", "YHXZ", Form::Lookup, "", "yhxzk", "KHXZ", "HZHY"},
    {"水表口径：", "SBKJ", Form::Plain, ""},
    {"发票编号：", "FPBH", Form::Text, ""},
    {"代收票号：", "WSFP", Form::Text, ""},
};
// BYYS serves two rows, once as the volume and once as the base of the computed charge. That works
// because labels are keyed by caption and not by column.
const DetailRow kWater[] = {
    {"违约金额：", "ZNJ", Form::Cents, "0.00"}, // money with its cents, 0 included
    {"违约月数：", "ZNYF", Form::Plain, "0"},
    {"上月行度：", "SYXD", Form::Plain, "0"},
    {"本月行度：", "BYXD", Form::Plain, "0"},
    {"换表水量：", "HBSL", Form::Plain, "0"},
    {"本月用水：", "BYYS", Form::Plain, "0"},
    {"欠费水量：", "QFSL", Form::Cents, "0"},
    {"实收水量：", "SSSL", Form::Fixed, "0"},
    {"消防水量：", "XFSL", Form::Cents, "0"},
    {"用水单价：", "SFDJ", Form::Price, "0.00"}, // the decimals the price has, as the invoice prints it
    {"本月水费：", "BYYS", Form::Computed, "0.00"},
    {"消防水费：", "XFJE", Form::Computed, "0.00"},
    {"拆装费：", "CZF", Form::Cents, "0.00"},
    {"收费金额：", "SSJE", Form::Cents, "0.00"},
};
const DetailRow kFees[] = {
    {"污水处理费：", "WSCLF", Form::Cents, "0.00"},
    {"污水欠费：", "WSCQF", Form::Cents, "0.00"},
    {"治安费：", "AQF", Form::Cents, "0.00"},
    {"治安欠费：", "AQQF", Form::Cents, "0.00"},
    {"卫生费：", "WSF", Form::Cents, "0.00"},
    {"卫生欠费：", "WSQF", Form::Cents, "0.00"},
};
// Kept out of kFees because only TForm201 lays it out. The constructor and fill test the member
// alike; filling it for another member would find no label in values_.
const DetailRow kFireMeter = {"所属消防表：", "XFSB", Form::Plain, ""};

// The journal row of the cash report carries only these of the basic rows.
const QStringList kJournalBasic = {"用户名称：", "用户地址：", "水表编号：", "线路编号：", "用水性质：",
                                   "用户性质：", "水表口径：", "收费日期：", "发票编号：", "代收票号："};

// The tables mix upper and lower case while row keys are lower case, so "YHMC" is looked up as
// "yhmc". A column the row lacks gives an invalid QVariant, which counts as null in the checks
// below.
QVariant col(const QVariantMap& row, const char* column)
{
    return row.value(QString::fromLatin1(column).toLower());
}

// Null becomes a default Money, so a sum or product with one missing operand still yields a
// figure.
Money moneyOf(const QVariant& v)
{
    return v.isNull() ? Money() : Money::fromDouble(v.toDouble(), Rounding::HalfAwayFromZero);
}

// A code as both sides compare it: numbers in their shortest form, texts trimmed.
QString codeKey(const QVariant& v)
{
    // Null and blank text share the empty key, which fill reads as "no code" for every lookup
    // except the charge state.
    if (v.isNull())
        return {};
    // Lets a code held as a double 2 on one side meet the text "2 " on the other; both end up as
    // "2".
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return formatPlain(v.toDouble());
    return v.toString().trimmed();
}

QString plainText(const QVariant& v)
{
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return formatPlain(v.toDouble());
    return displayText(v).trimmed();
}

} // namespace

// The order matters: database, labels, then fill, which needs both. An exception from a lookup
// leaves the constructor, so the caller never holds a half-filled dialog.
CustomerDetailView::CustomerDetailView(Member member, const QVariantMap& row, QWidget* lookSource, QWidget* parent)
    : QDialog(parent)
{
    // Indexed by the Member value, so both arrays must follow the order of the enum: TForm201 is 1
    // and takes the second name and the second title.
    static const char* const names[] = {"TForm89", "TForm201", "TForm889", "TForm999", "TForm90"};
    static const char* const titles[] = {"资料明细", "资料浏览", "明细", "资料浏览", "资料浏览"};
    setObjectName(QString::fromLatin1(names[int(member)]));
    setWindowTitle(QString::fromUtf8(titles[int(member)]));
    // These hints leave a title bar without a close button, which is why the layout brings its own
    // "退出" button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(732, 426);

    db_ = std::make_unique<Db>(appContext().Connection);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    // A child widget does not paint its own background by default; without this the colour copied
    // below would not show.
    panel->setAutoFillBackground(true);
    if (lookSource) {
        // The view takes the colour and the font of its parent's panel.
        QPalette p = panel->palette();
        p.setColor(QPalette::Window, lookSource->palette().color(QPalette::Window));
        p.setColor(QPalette::WindowText, lookSource->palette().color(QPalette::WindowText));
        panel->setPalette(p);
        panel->setFont(lookSource->font());
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);
    auto* boxes = new QHBoxLayout(panel);
    boxes->setContentsMargins(2, 2, 2, 2);
    boxes->setSpacing(3);

    // Uses two grid columns, caption at c and value at c + 1. The labels start without a parent
    // and pass to the group box when its layout takes them.
    const auto addRow = [this](QGridLayout* g, int r, int c, const DetailRow& d) {
        auto* cap = new QLabel(QString::fromUtf8(d.caption));
        auto* val = new QLabel(QString::fromUtf8(d.initial));
        val->setTextInteractionFlags(Qt::TextSelectableByMouse);
        g->addWidget(cap, r, c, Qt::AlignRight);
        g->addWidget(val, r, c + 1);
        captions_.insert(QString::fromUtf8(d.caption), cap);
        values_.insert(QString::fromUtf8(d.caption), val);
    };

    auto* basic = new QGroupBox(QStringLiteral("基本资料"), panel);
    basic->setFixedWidth(376);
    auto* g1 = new QGridLayout(basic);
    g1->setVerticalSpacing(4);
    int r = 0;
    for (const DetailRow& d : kBasicWide) {
        addRow(g1, r, 0, d);
        // addRow has put the value into a single cell. Adding the same label again moves it to a
        // cell spanning columns 1 to 3, the width the paired rows below need for their value,
        // caption and value.
        g1->addWidget(values_.value(QString::fromUtf8(d.caption)), r++, 1, 1, 3);
    }
    // The left and right entries share a grid row, so r advances only after the right one.
    for (int i = 0; i < 6; ++i) {
        addRow(g1, r, 0, kBasicLeft[i]);
        addRow(g1, r++, 2, kBasicRight[i]);
    }
    // r is now one past the last row; stretching that empty row takes up the spare height and
    // keeps the rows packed at the top.
    g1->setRowStretch(r, 1);
    boxes->addWidget(basic);

    auto* water = new QGroupBox(QStringLiteral("水费资料"), panel);
    water->setFixedWidth(152);
    auto* g2 = new QGridLayout(water);
    r = 0;
    for (const DetailRow& d : kWater)
        addRow(g2, r++, 0, d);
    g2->setRowStretch(r, 1);
    boxes->addWidget(water);

    auto* fees = new QGroupBox(QStringLiteral("代收费资料"), panel);
    fees->setFixedWidth(197);
    auto* g3 = new QGridLayout(fees);
    r = 0;
    for (const DetailRow& d : kFees)
        addRow(g3, r++, 0, d);
    if (member == Member::TForm201)
        addRow(g3, r++, 0, kFireMeter);
    // The stretched empty row comes before the button and so pushes it to the bottom of the box.
    g3->setRowStretch(r++, 1);
    auto* close = new QPushButton(QStringLiteral("退出"), fees);
    close->setObjectName(QStringLiteral("BitBtn1"));
    // Buttons in a dialog are auto-default unless told otherwise, and Enter would then close the
    // view.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    g3->addWidget(close, r, 0, 1, 2, Qt::AlignCenter);
    boxes->addWidget(fees);

    fill(member, row);
}

CustomerDetailView::~CustomerDetailView() = default;

QString CustomerDetailView::valueText(const QString& designCaption) const
{
    // An unknown caption finds a null label and gives a null string instead of a crash.
    const QLabel* l = values_.value(designCaption);
    return l ? l->text() : QString();
}

QString CustomerDetailView::captionText(const QString& designCaption) const
{
    const QLabel* l = captions_.value(designCaption);
    return l ? l->text() : QString();
}

void CustomerDetailView::fill(Member member, const QVariantMap& row)
{
    // The five code tables, each read whole once: code -> name.
    QHash<QString, QHash<QString, QString>> tables;
    // The cache lives for this one call. The first code of a table loads the whole table, and
    // later codes of it cost no query. A code without an entry gives an empty name, which clears
    // the label.
    const auto lookup = [&](const DetailRow& d, const QVariant& code) {
        const QString table = QString::fromLatin1(d.table);
        if (!tables.contains(table)) {
            QHash<QString, QString> names;
            // Table and column names cannot be bound as parameters, so they are put into the text;
            // they come from the constant tables above. With rids 9 and 4 under one code, 9 is
            // read first and 4 then overwrites it.
            QSqlQuery q = db_->query(QStringLiteral("select %1, %2 from %3 order by rid desc")
                                         .arg(QLatin1String(d.code), QLatin1String(d.name), table));
            while (q.next()) // by descending rid, so the first row of a code is the one kept
                names.insert(codeKey(q.value(0)), q.value(1).toString().trimmed());
            tables.insert(table, names);
        }
        return tables.value(table).value(codeKey(code));
    };

    const bool journal = member == Member::TForm90;
    QStringList basicCaptions;
    for (const DetailRow& b : kBasicWide)
        basicCaptions << QString::fromUtf8(b.caption);
    for (int i = 0; i < 6; ++i)
        basicCaptions << QString::fromUtf8(kBasicLeft[i].caption) << QString::fromUtf8(kBasicRight[i].caption);
    const auto fillRow = [&](const DetailRow& d) {
        const QString caption = QString::fromUtf8(d.caption);
        // Filters basic rows only: water and fee captions are not in basicCaptions and pass
        // through even for a journal row.
        if (journal && basicCaptions.contains(caption) && !kJournalBasic.contains(caption))
            return;
        if (member == Member::TForm999 && caption == QStringLiteral("身份证号："))
            return;
        QLabel* label = values_.value(caption);
        const QVariant v = col(row, d.column);
        switch (d.form) {
        case Form::Lookup:
            // The charge-state name is looked up whatever the code holds; the others only for a code.
            if (QLatin1String(d.table) == QLatin1String("sfbzk") || !codeKey(v).isEmpty())
                label->setText(lookup(d, v));
            return;
        case Form::Computed:
            // A null BYYS or XFJE keeps the initial "0.00".
            if (v.isNull())
                return;
            // The water charge is volume times price, so 12 at 2.50 shows 30.00. The other
            // computed row adds XFQF to XFJE.
            if (QLatin1String(d.column) == QLatin1String("BYYS"))
                label->setText(moneyOf(v).times(moneyOf(col(row, "SFDJ")), Rounding::HalfAwayFromZero).format00());
            else
                label->setText((moneyOf(v) + moneyOf(col(row, "XFQF"))).format00());
            return;
        default:
            break;
        }
        if (v.isNull())
            return;
        switch (d.form) {
        case Form::Text:
        case Form::Plain:
            label->setText(plainText(v));
            break;
        case Form::Cents:
            label->setText(moneyOf(v).format00());
            break;
        case Form::Price:
            label->setText(figureText(Figure::Price, v.toDouble()));
            break;
        case Form::Fixed:
            label->setText(moneyOf(v).formatPlain());
            break;
        default:
            break;
        }
    };

    // Journal rows carry no bank; only bill-row members look the bank up.
    for (const DetailRow& d : kBasicWide)
        if (!(journal && QLatin1String(d.column) == QLatin1String("KHYH")))
            fillRow(d);
    for (int i = 0; i < 6; ++i) {
        fillRow(kBasicLeft[i]);
        fillRow(kBasicRight[i]);
    }
    for (const DetailRow& d : kWater)
        fillRow(d);
    for (const DetailRow& d : kFees)
        fillRow(d);
    if (member == Member::TForm201)
        fillRow(kFireMeter);

    if (!journal) {
        // Only the shown text changes; the map keys stay the design captions, so valueText and
        // captionText keep working. The layout order differs from the fee numbers: "治安费：" takes
        // the third name and "卫生费：" the second. A journal row keeps the design captions.
        const auto& fee = appContext().FeeNames; // fee k is FeeNames[k-1]
        const QPair<const char*, QString> renames[] = {
            {"污水处理费：", fee[0] + ":"}, {"污水欠费：", fee[0] + "欠费:"}, {"治安费：", fee[2] + ":"},
            {"治安欠费：", fee[2] + "欠费:"}, {"卫生费：", fee[1] + ":"},     {"卫生欠费：", fee[1] + "欠费:"}};
        // Each design caption listed here is in kFees, which is laid out for every member, so the
        // label is found.
        for (const auto& [design, text] : renames)
            captions_.value(QString::fromUtf8(design))->setText(text);
    }
}

} // namespace ravik
