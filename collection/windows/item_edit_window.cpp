/*
 * Edits one collection item in a grid of boxes keyed by column name. values() gathers the boxes
 * into a map, a pricing or recalculation function changes that map, and showValues() writes it
 * back; pressing Enter, choosing another water-use type and saving all take this round trip. Two
 * snapshots from opening, the database row and the box texts, go to the save together with the new
 * values. A UserError at any of these steps becomes a warning and leaves the dialog open.
 */
#include "collection/windows/item_edit_window.h"

#include "core/app_context.h"
#include "core/db/db.h"
#include "core/ui/dialog_buttons.h"
#include "core/text/money.h"
#include "core/text/number_format.h"
#include "core/ui/enter_chain.h"
#include "core/ui/number_box.h"
#include "core/ui/prompter.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVBoxLayout>

namespace ravik {

namespace {
// How a column's value becomes text. It also picks the editor: Text gets a plain line edit, the
// others a NumberBox.
enum class Shown { Text, Plain, Money, Shortest };
struct Field {
    const char* caption;
    const char* column;
    Shown shown;
};
// The order fixes each field's place in the grid. Column names must be upper case, because box()
// upper-cases the name it looks up and the map's keys are case-sensitive.
const Field kFields[] = {
    {"用户名称：", "YHMC", Shown::Text},   {"用户地址：", "YHDZ", Shown::Text},   {"开户全称：", "KHQC", Shown::Text},
    {"银行账号：", "YHZH", Shown::Text},   {"上月行度：", "SYXD", Shown::Plain},  {"本月行度：", "BYXD", Shown::Plain},
    {"换表水量：", "HBSL", Shown::Plain},  {"欠费水量：", "QFSL", Shown::Plain},  {"实收水量：", "SSSL", Shown::Plain},
    {"委邮单号：", "WYDH", Shown::Text},   {"用水单价：", "SFDJ", Shown::Money},  {"本月用水：", "BYYS", Shown::Shortest},
    {"消防金额：", "XFJE", Shown::Money},  {"消防水量：", "XFSL", Shown::Plain},  {"本月水费：", "BYSF", Shown::Money},
    {"水费滞纳：", "ZNJ", Shown::Money},   {"应收金额：", "SSJE", Shown::Money},  {"污水处理费：", "WSCLF", Shown::Money},
    {"污水欠费：", "WSCQF", Shown::Money}, {"污水滞纳金：", "WSCZNJ", Shown::Money}, {"卫生费：", "WSF", Shown::Money},
    {"卫生欠费：", "WSQF", Shown::Money},  {"卫费滞纳金：", "WSZNJ", Shown::Money}, {"治安费：", "AQF", Shown::Money},
    {"治安欠费：", "AQQF", Shown::Money},  {"治安滞纳金：", "AQZNJ", Shown::Money}, {"拆装费：", "CZF", Shown::Money}};
// Returns the first column of every row, in the order of the query.
QStringList listOf(Db& db, const QString& sql)
{
    QSqlQuery q = db.query(sql);
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}
} // namespace

TForm123::TForm123(const CollectionPeriod& period, qint64 itemRid, QWidget* parent)
    : QDialog(parent)
    , period_(period)
    , rid_(itemRid)
    , db_(std::make_unique<Db>(appContext().ConnectionCopy))
{
    setObjectName(QStringLiteral("TForm123"));
    setWindowTitle(QStringLiteral("修改邮委发票"));
    // The row is kept as a member because save() needs it as it stood at opening, not as it may be
    // by then.
    loadedRow_ = readCollectionRow(*db_, period_.items(), rid_);
    const QVariantMap& item = loadedRow_;

    auto* form = new QGridLayout;
    int i = 0;
    for (const Field& f : kFields) {
        const QVariant v = item.value(QLatin1String(f.column));
        QString text;
        switch (f.shown) {
        case Shown::Text: text = v.toString(); break;
        case Shown::Plain: text = formatPlain(v.toDouble()); break;
        case Shown::Money: text = format00(v.toDouble()); break;
        // The value is first rounded to Money, halves away from zero, and then written in plain
        // form, unlike Plain, which formats the double directly.
        case Shown::Shortest: text = Money::fromDouble(v.toDouble(), Rounding::HalfAwayFromZero).formatPlain(); break;
        }
        QLineEdit* e = nullptr;
        if (f.shown == Shown::Text) {
            e = new QLineEdit(text, this);
        } else {
            auto* n = new NumberBox(text, NumberBox::kAnyDecimals, this);
            n->setNegativeAllowed(true);
            e = n;
        }
        e->setObjectName(QStringLiteral("Edit_") + QLatin1String(f.column));
        // The price cannot be typed, but setText still works on a read-only box, so showValues can
        // put in a new price after a change of type.
        if (QLatin1String(f.column) == QLatin1String("SFDJ"))
            e->setReadOnly(true);
        boxes_.insert(QLatin1String(f.column), e);
        // Fields run down 14 rows and then move to the next pair of columns, caption on the left
        // and box on the right. For i = 15 that is row 1, columns 2 and 3.
        form->addWidget(new QLabel(QString::fromUtf8(f.caption), this), i % 14, (i / 14) * 2);
        form->addWidget(e, i % 14, (i / 14) * 2 + 1);
        ++i;
    }
    // The account bank, customer type and meter size are shown for reference and not stored.
    auto addList = [&](const QString& caption, const QStringList& items, const QString& current, const char* name) {
        // The combo boxes carry on with the same counter. The 27 fields use 0 to 26, so the first
        // combo box lands in row 13 of the second pair and the next one starts the third pair at
        // row 0, column 4.
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->addItems(items);
        c->setCurrentText(current);
        form->addWidget(new QLabel(caption, this), i % 14, (i / 14) * 2);
        form->addWidget(c, i % 14, (i / 14) * 2 + 1);
        ++i;
        return c;
    };
    addList(QStringLiteral("开户银行："), listOf(*db_, "select BANKNAME from BANKCODE where BANKNAME is not null order by CODE nulls first, rid"),
            db_->scalar("select BANKNAME from BANKCODE where CODE = :c order by rid limit 1", {{":c", item.value("KHYH").toString()}}).toString(),
            "ComboBox1");
    // This is the only combo box kept in a member, because its text goes into values() and
    // changing it reprices the item.
    type_ = addList(QStringLiteral("用水性质："), listOf(*db_, "select SZHY from YSXZK where SZHY is not null order by rid"),
                    db_->scalar("select SZHY from YSXZK where YSXZ = :c order by rid limit 1", {{":c", item.value("YSXZ").toString()}}).toString(),
                    "ComboBox2");
    addList(QStringLiteral("用户性质："), listOf(*db_, "select HZHY from YHXZK where HZHY is not null order by rid"),
            db_->scalar("select HZHY from YHXZK where KHXZ = :c order by rid limit 1", {{":c", item.value("YHXZ")}}).toString(), "ComboBox3");
    addList(QStringLiteral("水表口径："), listOf(*db_, "select SBKJ from SBKJK where SBKJ is not null order by rid"),
            item.value("SBKJ").toString(), "ComboBox4");

    QPushButton* ok = dialogButton(QStringLiteral("保存"), "BitBtn1", this);
    QPushButton* quit = dialogButton(QStringLiteral("退出"), "BitBtn2", this);
    QHBoxLayout* buttons = buttonRow({ok, quit});
    auto* all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addLayout(buttons);

    // Enter in one of these boxes recomputes the item. The boxes must already be in the map, since
    // a lookup of a missing name yields a null pointer.
    for (const char* c : {"SSSL", "BYXD", "XFJE", "BYSF", "WSCLF", "WSCQF", "WSCZNJ", "WSF", "WSQF", "WSZNJ", "AQF", "AQQF", "AQZNJ", "CZF"})
        setEnterAction(boxes_.value(QLatin1String(c)), [this] { recalc(); });
    // The snapshot is taken once all boxes and the type list are filled, so it holds the texts as
    // displayed, after rounding and formatting. The type's signal is connected only afterwards, so
    // filling the list does not reprice the item.
    loaded_ = values();
    connect(type_, &QComboBox::currentTextChanged, this, [this](const QString& name) {
        try {
            ItemBoxes b = values();
            // Repricing works on a copy of the boxes. If it throws, showValues is skipped and the
            // screen keeps its old figures, although the newly chosen type stays selected.
            repriceItem(*db_, name, b);
            showValues(b);
        } catch (const UserError& e) {
            warn(e.message(), this);
        }
    });
    connect(ok, &QPushButton::clicked, this, &TForm123::save);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
}

TForm123::~TForm123() = default;

ItemBoxes TForm123::values() const
{
    ItemBoxes b;
    for (auto it = boxes_.begin(); it != boxes_.end(); ++it)
        b.insert(it.key(), it.value()->text());
    // The type's name travels under a key that has no box of its own, so showValues passes over it
    // on the way back.
    b.insert(QStringLiteral("YSXZ_NAME"), type_->currentText());
    return b;
}

// Boxes whose text is unchanged are left alone, because setText would move the cursor and clear
// the undo history.
void TForm123::showValues(const ItemBoxes& b)
{
    for (auto it = b.begin(); it != b.end(); ++it)
        if (QLineEdit* e = boxes_.value(it.key()))
            if (e->text() != it.value())
                e->setText(it.value());
}

void TForm123::recalc()
{
    try {
        ItemBoxes b = values();
        recalcInvoiceLine(b);
        showValues(b);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// The item is recalculated first, so figures typed without pressing Enter still count. The results
// are shown before the write, and if the write is refused the user sees the figures that were
// about to be stored.
void TForm123::save()
{
    try {
        ItemBoxes b = values();
        recalcInvoiceLine(b);
        showValues(b);
        saveCollectionItem(*db_, period_, rid_, loadedRow_, loaded_, b);
    } catch (const UserError& e) {
        warn(e.message(), this);
        return;
    }
    info(QStringLiteral("修改成功！"), this);
    accept();
}

} // namespace ravik
