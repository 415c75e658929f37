/*
 * Reads a bank's return file, shows its rows and totals, and after the clerk's consent posts the
 * rows to the bills. Both posting buttons take the same path: the file is copied, read whole,
 * parsed, stored through StoreReturnRows, shown, confirmed, posted by PostBankReturn and reported
 * by finish. The normal button goes through read once per format of the chosen bank; the other
 * handles the success file in a single pass. The chosen bank and the day the window was opened are
 * the state that context turns into posting parameters.
 */
#include "collection/windows/bank_return_window.h"

#include "core/app_context.h"
#include "core/db/db.h"
#include "core/operators/form_helpers.h"
#include "core/platform/clock.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/prompter.h"

#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ravik {

namespace {

// The text starts as 0, so the totals read as zero until showRows fills them.
QLabel* makeLabel(const char* name, QWidget* parent)
{
    auto* l = new QLabel(QStringLiteral("0"), parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// The size is checked before reading, so an oversized file is refused without being loaded. A file
// of exactly 268435456 bytes still passes. Failures are thrown as UserError, which both callers
// catch and show.
QByteArray readAll(const QString& path)
{
    // A return file holds one line per account; anything this large is not one.
    constexpr qint64 kLargest = 256LL * 1024 * 1024;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("无法打开文件：") + path);
    if (f.size() > kLargest)
        throw UserError(QStringLiteral("文件太大，不是银行回盘文件：") + path);
    return f.readAll();
}

} // namespace

TForm22::TForm22(QWidget* parent)
    : QDialog(parent)
    , db_(std::make_unique<Db>(appContext().Connection))
    , opened_(Clock::instance().today())
{
    setObjectName(QStringLiteral("TForm22"));
    setWindowTitle(QStringLiteral("磁盘返回"));
    resize(760, 520);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    Label7 = makeLabel("Label7", this);
    Label9 = makeLabel("Label9", this);
    Label8 = makeLabel("Label8", this);
    Label10 = makeLabel("Label10", this);
    DBGrid1 = new QTableWidget(0, 6, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("水表编号"), QStringLiteral("开户名称"), QStringLiteral("银行账号"),
                                        QStringLiteral("线路"), QStringLiteral("金额"), QStringLiteral("标志")});
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    // Meter numbers, names and accounts of up to 30 digits are shown whole.
    for (int column : {0, 1, 2})
        DBGrid1->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    DBGrid1->verticalHeader()->setDefaultSectionSize(22);
    Button1 = forms::button(QStringLiteral("...."), "Button1", this);
    Button2 = forms::button(QStringLiteral("只回成功文件"), "Button2", this);
    TeThemeButton1 = forms::button(QStringLiteral("回盘"), "TeThemeButton1", this);
    TeThemeButton2 = forms::button(QStringLiteral("退出"), "TeThemeButton2", this);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("回盘文件："), this), 0, 0);
    top->addWidget(Edit1, 0, 1);
    top->addWidget(Button1, 0, 2);
    top->addWidget(new QLabel(QStringLiteral("选择银行："), this), 1, 0);
    top->addWidget(ComboBox1, 1, 1);
    auto* totals = new QHBoxLayout;
    // The explicit std::pair in the first entry fixes the element type of the list; the other
    // entries can then be plain braces.
    for (auto [caption, label] : {std::pair{"转账总户数", Label7}, {"转账总额", Label9}, {"成功户数", Label8}, {"成功金额", Label10}}) {
        totals->addWidget(new QLabel(QString::fromUtf8(caption) + QStringLiteral("："), this));
        totals->addWidget(label);
        totals->addSpacing(16);
    }
    totals->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(TeThemeButton1);
    buttons->addWidget(Button2);
    buttons->addWidget(TeThemeButton2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(totals);
    layout->addWidget(DBGrid1);
    layout->addLayout(buttons);

    banks_ = DebitBanks(*db_);
    for (const DebitBank& b : banks_)
        ComboBox1->addItem(b.name);
    // Adding the first item makes it current, so the selection is cleared again. The signals are
    // connected only after this, which keeps chosen_ at -1 until the clerk enters or picks a
    // listed name.
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEditText(QString());

    connect(ComboBox1, &QComboBox::currentTextChanged, this, [this] { ComboBox1Change(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(TeThemeButton1, &QPushButton::clicked, this, [this] { TeThemeButton1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(TeThemeButton2, &QPushButton::clicked, this, &QDialog::close);
}

// Defined here, where Db is a complete type, as unique_ptr requires.
TForm22::~TForm22() = default;

void TForm22::ComboBox1Change()
{
    // The match is exact, and chosen_ is an index into banks_. After the second bank is picked,
    // chosen_ is 1; typing an unlisted name leaves it at 1, which is why TeThemeButton1Click
    // compares the names again.
    for (int i = 0; i < banks_.size(); ++i)
        if (banks_[i].name == ComboBox1->currentText()) {
            chosen_ = i;
            return;
        }
    // a text that names no bank keeps the bank chosen before
}

void TForm22::Button1Click()
{
    const QString path = pickOpenFile(this, QString(), QString(), QStringLiteral("所有文件(*.*)"));
    // A cancelled picker gives an empty path, and the one already entered stays.
    if (!path.isEmpty())
        Edit1->setText(path);
}

// Built anew for each posting. today is the current day, but journalMonth comes from the day the
// window was opened: opened on 31 January and posted after midnight, today is 1 February while
// journalMonth is still 1. Without a chosen bank receivingBank is empty.
PostingContext TForm22::context() const
{
    PostingContext c;
    c.departmentCode = appContext().DepartmentCode;
    c.receivingBank = chosen_ >= 0 ? banks_[chosen_].zryh : QString();
    c.today = Clock::instance().today();
    c.journalMonth = opened_.month();
    // Only the clerk knows which of two files with the same lines the bank answered.
    c.isReturnOfNewer = [this](const QString& postedBefore, const QString& newer) {
        // The two-argument arg fills both markers in one pass, so a percent sign in the first file
        // name is not taken for a marker. The const_cast is needed because context is const while
        // the question wants this window as its parent.
        return confirm(QStringLiteral("本回盘文件与已回填过的%1的回盘内容相同。\n如果这是银行对%2的回盘，选择确认按%2回填，"
                                      "或取消退出（这些户仍在%2中等待银行回盘）！")
                           .arg(postedBefore, newer),
                       const_cast<TForm22*>(this));
    };
    return c;
}

void TForm22::showRows(const QList<ReturnRow>& rows)
{
    const ReturnTotals t = TotalsOf(rows);
    Label7->setText(QString::number(t.count));
    Label9->setText(t.sum.format00());
    Label8->setText(QString::number(t.debited));
    Label10->setText(t.debitedSum.format00());
    // Setting the row count drops surplus rows of a file shown earlier. setItem hands each item to
    // the table, which deletes the one it replaces.
    DBGrid1->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const ReturnRow& r = rows[i];
        // A null xlbh is shown as a blank cell.
        const QStringList cells = {r.sbbh, r.khmc, r.yhzh, r.xlbh.isNull() ? QString() : r.xlbh.toString(),
                                   r.ssje.format00(), r.zzbz};
        for (int c = 0; c < cells.size(); ++c)
            DBGrid1->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
}

// A mismatch gets its own warning first, whatever follows. The short message appears only when all
// four lists of unposted rows are empty; otherwise one warning gives the counts and each non-empty
// list. With paid 95 and refused 3 it reports 98 posted, 95 debited and 3 not debited.
void TForm22::finish(const PostingResult& result)
{
    if (!result.mismatch.isEmpty())
        warn(result.mismatch + QStringLiteral("回填金额与回盘不符！"), this);
    if (result.skipped.isEmpty() && result.inOtherFile.isEmpty() && result.notOurs.isEmpty() && result.unknownMeters.isEmpty()) {
        info(QStringLiteral("数据处理完毕！"), this);
        return;
    }
    // What was posted and what was not, in one message.
    QString text = QStringLiteral("数据处理完毕：回填%1户（扣款成功%2户，未扣款%3户）。")
                       .arg(result.paid + result.refused)
                       .arg(result.paid)
                       .arg(result.refused);
    if (!result.skipped.isEmpty())
        text += QStringLiteral("\n以下%1户已不在送银行划款状态，未回填：\n").arg(result.skipped.size())
                + result.skipped.join(QStringLiteral("、"));
    // The parentheses around the conditional make the list of meters follow either wording. The
    // count fills %1 first, which leaves %2 for the file name.
    if (!result.inOtherFile.isEmpty())
        text += (result.answeredFile.isEmpty()
                     ? QStringLiteral("\n以下%1户已在另一个划款文件中送银行，未回填：\n").arg(result.inOtherFile.size())
                     : QStringLiteral("\n以下%1户已在另一个划款文件中送银行，不在本回盘文件所回的文件 %2中，未回填：\n")
                           .arg(result.inOtherFile.size())
                           .arg(result.answeredFile))
                + result.inOtherFile.join(QStringLiteral("、"));
    if (!result.notOurs.isEmpty())
        text += QStringLiteral("\n以下%1行的水表不是本次回填的银行划款户（其他部门、其他银行或已改收费方式），未回填：\n")
                    .arg(result.notOurs.size())
                + result.notOurs.join(QStringLiteral("、"));
    if (!result.unknownMeters.isEmpty())
        text += QStringLiteral("\n以下%1行的水表编号不存在，未回填：\n").arg(result.unknownMeters.size())
                + result.unknownMeters.join(QStringLiteral("、"));
    warn(text, this);
}

// False means the file could not be read, parsed or stored, and stops the caller's loop. A
// declined question or a failed posting returns true, so the loop goes on to the bank's next
// format.
bool TForm22::read(DebitFormat format)
{
    TeThemeButton1->setCursor(Qt::WaitCursor);
    QList<ReturnRow> rows;
    try {
        const QByteArray content = readAll(CopyReturnFile(Edit1->text(), false));
        // Only parse errors get the prefix saying that nothing of the file was posted; errors from
        // copying or opening pass on as they are. Since storing follows the complete parse, one
        // bad line keeps the whole file out of zhsj.
        try {
            rows = ParseReturnFile(format, content);
        } catch (const UserError& e) {
            throw UserError(QStringLiteral("回盘文件有误，整个文件没有回填：\n") + e.message());
        }
        StoreReturnRows(*db_, rows);
    } catch (const UserError& e) {
        TeThemeButton1->unsetCursor();
        warn(e.message(), this);
        return false;
    }
    // The wait cursor is reset on both paths before any message or question opens.
    TeThemeButton1->unsetCursor();
    showRows(rows);
    // Declining posts nothing, but the rows are already stored and stay on view.
    if (!confirm(QStringLiteral("选择确认进行数据回填或取消退出！"), this))
        return true;
    PostingResult result;
    try {
        // The rows this window read, never the shared zhsj another workstation may have refilled.
        result = PostBankReturn(*db_, rows, format == DebitFormat::Ccb ? PostingKind::Ccb : PostingKind::Standard, context());
    } catch (const UserError& e) {
        warn(e.message(), this);
        return true;
    }
    finish(result);
    return true;
}

void TForm22::TeThemeButton1Click()
{
    // chosen_ alone is not enough, because it keeps the former bank when the text names none.
    if (chosen_ < 0 || banks_[chosen_].name != ComboBox1->currentText()) {
        warn(QStringLiteral("请从列表中选择银行！"), this);
        return;
    }
    // Each format reads Edit1 afresh and asks its own question, so a bank with two formats can
    // bring two confirmations.
    for (DebitFormat format : DebitFormatsOf(ComboBox1->currentText()))
        if (!read(format))
            return;
}

// Follows the steps of read with the success-file parser, the true flag for CopyReturnFile and
// PostingKind::CcbSuccess. There is no further format to try, so every failure or refusal simply
// ends it. A change to the order of steps in read usually belongs here too.
void TForm22::Button2Click()
{
    TeThemeButton1->setCursor(Qt::WaitCursor);
    QList<ReturnRow> rows;
    try {
        const QByteArray content = readAll(CopyReturnFile(Edit1->text(), true));
        try {
            rows = ParseCcbSuccessFile(content);
        } catch (const UserError& e) {
            throw UserError(QStringLiteral("回盘文件有误，整个文件没有回填：\n") + e.message());
        }
        StoreReturnRows(*db_, rows);
    } catch (const UserError& e) {
        TeThemeButton1->unsetCursor();
        warn(e.message(), this);
        return;
    }
    TeThemeButton1->unsetCursor();
    showRows(rows);
    if (!confirm(QStringLiteral("选择确认进行数据回填或取消退出！"), this))
        return;
    PostingResult result;
    try {
        result = PostBankReturn(*db_, rows, PostingKind::CcbSuccess, context());
    } catch (const UserError& e) {
        warn(e.message(), this);
        return;
    }
    finish(result);
}

} // namespace ravik
