/*
 * Lets the clerk pick a bank, writes its waiting rows to debit files, takes sent rows back, and
 * looks up account numbers of unexpected length or first character. Choosing a bank sets
 * currentBank_ and, through reread, selection_; the writing step works on selection_, the two
 * lookups on currentBank_. TeThemeButton5Click checks that the typed name and both of these agree,
 * then calls writeOne for each format of the bank. refreshCounts recounts around questions and
 * steps, so the labels follow what other stations do. On opening, the window first settles files
 * that are missing from their place.
 */
#include "collection/windows/debit_file_window.h"

#include "collection/bank_text_files.h"
#include "collection/sent_files.h"
#include "core/app_context.h"
#include "core/db/db.h"
#include "core/operators/form_helpers.h"
#include "core/platform/clock.h"
#include "core/ui/busy_work.h"
#include "core/ui/enter_chain.h"
#include "core/ui/number_box.h"
#include "core/ui/prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ravik {

namespace {

QLineEdit* makeEdit(const char* name, QWidget* parent, const QString& text = {})
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// A box for a number of customers.
QLineEdit* makeCount(const char* name, QWidget* parent, const QString& text)
{
    auto* e = new NumberBox(text, 0, parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// Folders offered for the U-disk copy: the removable-disk folder, then mounted media.
QStringList driveFolders()
{
    QStringList out{QDir::toNativeSeparators(removableDiskFolder())};
    const QString user = qEnvironmentVariable("USER");
    // Folders are looked up once, while the window is built. For user "clerk" a stick named DATA
    // is offered as "/media/clerk/DATA/"; a base folder that does not exist yields no entries. A
    // stick mounted later has to be typed, which the editable box allows.
    for (const QString& base : {QStringLiteral("/media/") + user, QStringLiteral("/run/media/") + user})
        for (const QFileInfo& fi : QDir(base).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            out << fi.absoluteFilePath() + QLatin1Char('/');
    return out;
}

} // namespace

TForm20::TForm20(QWidget* parent)
    : QDialog(parent)
    , db_(std::make_unique<Db>(appContext().Connection))
{
    setObjectName(QStringLiteral("TForm20"));
    setWindowTitle(QStringLiteral("生成银行划款文件"));
    resize(720, 520);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    Label3 = new QLabel(QStringLiteral("0"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label5 = new QLabel(QStringLiteral("0"), this);
    Label5->setObjectName(QStringLiteral("Label5"));
    Edit1 = makeCount("Edit1", this, QStringLiteral("0"));
    DriveComboBox1 = new QComboBox(this);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DriveComboBox1->setEditable(true);
    DriveComboBox1->addItems(driveFolders());
    CheckBox1 = new QCheckBox(QStringLiteral("限制户数"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setEnabled(false); // shows whether the bank's file is split
    Edit5 = makeCount("Edit5", this, QStringLiteral("10000"));
    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    // The range matches the percentages that writeOne passes on through req.progress.
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->hide();
    Edit2 = makeEdit("Edit2", this);
    Edit3 = makeEdit("Edit3", this);
    Edit4 = makeEdit("Edit4", this);
    Edit6 = makeEdit("Edit6", this);
    Edit7 = makeEdit("Edit7", this);
    Edit8 = makeEdit("Edit8", this);
    Edit9 = makeEdit("Edit9", this);
    DBGrid1 = new QTableWidget(0, 2, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("账号"), QStringLiteral("表号")});
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->verticalHeader()->setDefaultSectionSize(22);
    TeThemeButton5 = forms::button(QStringLiteral("确认生成文件"), "TeThemeButton5", this);
    TeThemeButton3 = forms::button(QStringLiteral("数据全部返回"), "TeThemeButton3", this);
    TeThemeButton1 = forms::button(QStringLiteral("查询"), "TeThemeButton1", this);
    TeThemeButton4 = forms::button(QStringLiteral("查询"), "TeThemeButton4", this);
    TeThemeButton2 = forms::button(QStringLiteral("退出"), "TeThemeButton2", this);

    auto* send = new QGridLayout;
    int row = 0;
    send->addWidget(new QLabel(QStringLiteral("选择扣款银行："), this), row, 0);
    send->addWidget(ComboBox1, row++, 1);
    send->addWidget(new QLabel(QStringLiteral("等待发送用户数："), this), row, 0);
    send->addWidget(Label3, row++, 1);
    send->addWidget(new QLabel(QStringLiteral("送银行划款金额："), this), row, 0);
    send->addWidget(Label5, row++, 1);
    send->addWidget(new QLabel(QStringLiteral("输入发送用户数："), this), row, 0);
    send->addWidget(Edit1, row++, 1);
    send->addWidget(new QLabel(QStringLiteral("文件发送U盘盘符："), this), row, 0);
    send->addWidget(DriveComboBox1, row++, 1);
    auto* split = new QGroupBox(QStringLiteral("是否限制户数(会自动生成几个文件)"), this);
    auto* splitRow = new QHBoxLayout(split);
    splitRow->addWidget(CheckBox1);
    splitRow->addWidget(new QLabel(QStringLiteral("不超过"), this));
    splitRow->addWidget(Edit5);
    send->addWidget(split, row++, 0, 1, 2);
    send->addWidget(Gauge1, row++, 0, 1, 2);
    auto* sendButtons = new QHBoxLayout;
    sendButtons->addWidget(TeThemeButton5);
    sendButtons->addWidget(TeThemeButton3);
    sendButtons->addWidget(TeThemeButton2);
    send->addLayout(sendButtons, row++, 0, 1, 2);
    // Five label-and-box rows, the split box, the gauge and the buttons took rows 0 to 7, so row
    // is 8 here and that empty row absorbs the spare height.
    send->setRowStretch(row, 1);

    auto* check = new QGroupBox(QStringLiteral("账号位数不符查询"), this);
    auto* checkLayout = new QGridLayout(check);
    checkLayout->addWidget(new QLabel(QStringLiteral("账号位数(只能输入数字)不等于"), this), 0, 0, 1, 4);
    checkLayout->addWidget(Edit2, 1, 0);
    checkLayout->addWidget(new QLabel(QStringLiteral("且不等于"), this), 1, 1);
    checkLayout->addWidget(Edit3, 1, 2);
    checkLayout->addWidget(new QLabel(QStringLiteral("且不等于"), this), 1, 3);
    checkLayout->addWidget(Edit4, 1, 4);
    checkLayout->addWidget(TeThemeButton1, 1, 5);
    checkLayout->addWidget(new QLabel(QStringLiteral("输入2个相同的位数就查询一个位数"), this), 2, 0, 1, 6);
    checkLayout->addWidget(new QLabel(QStringLiteral("账号第一位不等于"), this), 3, 0, 1, 4);
    auto* firsts = new QHBoxLayout;
    firsts->addWidget(Edit6);
    firsts->addWidget(new QLabel(QStringLiteral("且不等于"), this));
    firsts->addWidget(Edit7);
    firsts->addWidget(new QLabel(QStringLiteral("且不等于"), this));
    firsts->addWidget(Edit8);
    firsts->addWidget(new QLabel(QStringLiteral("且不等于"), this));
    firsts->addWidget(Edit9);
    firsts->addWidget(TeThemeButton4);
    checkLayout->addLayout(firsts, 4, 0, 1, 6);
    checkLayout->addWidget(DBGrid1, 5, 0, 1, 6);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(send, 2);
    layout->addWidget(check, 3);

    setEnterChain({Edit2, Edit3, Edit4, TeThemeButton1});
    setEnterChain({Edit6, Edit7, Edit8, Edit9, TeThemeButton4});

    banks_ = DebitBanks(*db_);
    for (const DebitBank& b : banks_)
        ComboBox1->addItem(b.name);
    // Adding the first item to an empty combo box selects it, so the choice is cleared again. This
    // happens before the signals are connected; otherwise ComboBox1Change would already count a
    // bank nobody chose.
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEditText(QString());
    currentBank_ = int(banks_.size()) - 1; // before any choice the list stands on its last bank

    connect(ComboBox1, &QComboBox::currentTextChanged, this, [this] { ComboBox1Change(); });
    connect(TeThemeButton5, &QPushButton::clicked, this, [this] { TeThemeButton5Click(); });
    connect(TeThemeButton3, &QPushButton::clicked, this, [this] { TeThemeButton3Click(); });
    connect(TeThemeButton1, &QPushButton::clicked, this, [this] { TeThemeButton1Click(); });
    connect(TeThemeButton4, &QPushButton::clicked, this, [this] { TeThemeButton4Click(); });
    connect(TeThemeButton2, &QPushButton::clicked, this, &QDialog::close);

    // A file whose run ended between its commit and its rename is put in place at once; a file
    // that was put in place and has gone since is the clerk's to say.
    try {
        if (const QList<RestoredFile> restored = RestoreMissingDebitFiles(*db_); !restored.isEmpty())
            info(RestoredFilesText(restored), this);
        askAboutGoneFiles();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// Asks about one missing file after another. A yes to the first question marks the file delivered;
// a no leads to the offer to make it again, and declining that too leaves the record as it is.
void TForm20::askAboutGoneFiles()
{
    for (const SentFile& f : GoneDebitFiles(*db_)) {
        if (ask(GoneFileQuestion(f), this)) {
            MarkSentFileDelivered(*db_, f.id, Clock::instance().now());
            continue;
        }
        if (!confirm(QStringLiteral("选择确认重新生成文件 %1 或取消退出！").arg(f.name), this))
            continue;
        // Caught inside the loop, so a file that cannot be reissued does not keep the clerk from
        // being asked about the next. An error from the other calls goes to the constructor and
        // ends the round.
        try {
            info(ReissuedFileText(ReissueDebitFile(*db_, f.id)), this);
        } catch (const UserError& e) {
            warn(e.message(), this);
        }
    }
}

TForm20::~TForm20() = default;

// Edit1 follows the waiting count, so a caller that wants to keep a typed number must put it back
// afterwards. When the totals carry no sum, Label5 shows 0 after a reset and otherwise keeps its
// earlier amount.
void TForm20::showTotals(const WaitingTotals& totals, bool resetFirst)
{
    if (resetFirst) {
        Label3->setText(QStringLiteral("0"));
        Label5->setText(QStringLiteral("0"));
    }
    Label3->setText(QString::number(totals.count));
    Edit1->setText(QString::number(totals.count));
    if (totals.hasSum)
        Label5->setText(totals.sum.format00());
}

// Makes the given selection the one in force and shows its totals. A UserError is left to the
// callers, which all catch it.
void TForm20::reread(const DebitSelection& selection, bool resetLabels)
{
    // Stored before the count, so the new selection stays in force even when counting fails.
    selection_ = selection;
    WaitingTotals totals;
    {
        // The count reads every bill row of the bank: the window keeps its picture meanwhile.
        const BusyWork busy(this);
        totals = CountWaitingRows(*db_, selection_);
    }
    showTotals(totals, resetLabels);
}

// The listed bank's counts read again before a question and after a step: another station may
// have sent or returned rows since they were shown, and the clerk answers by them. A send count
// the clerk typed stays.
void TForm20::refreshCounts()
{
    // No bank has been listed yet, so there is nothing to count.
    if (selection_.bankCode.isEmpty())
        return;
    // A send count that differs from the waiting count is taken as typed. With Label3 at 120 and
    // Edit1 at 50, a recount of 118 puts 118 into both, and then 50 goes back into Edit1. With
    // both at 120 the two move to 118.
    const bool typed = Edit1->text() != Label3->text();
    const QString sendCount = Edit1->text();
    try {
        WaitingTotals totals;
        {
            const BusyWork busy(this);
            totals = CountWaitingRows(*db_, selection_);
        }
        showTotals(totals, true);
    } catch (const UserError& e) {
        warn(e.message(), this);
        return;
    }
    if (typed)
        Edit1->setText(sendCount);
}

// Runs on edited text as well as on a choice from the list, so half-typed names pass through here
// and leave the labels at 0.
void TForm20::ComboBox1Change()
{
    Label3->setText(QStringLiteral("0"));
    Label5->setText(QStringLiteral("0"));
    const QString text = ComboBox1->currentText();
    int found = -1;
    // The match is on the exact name, and the first bank wins if two share one.
    for (int i = 0; i < banks_.size(); ++i)
        if (banks_[i].name == text) {
            found = i;
            break;
        }
    if (found < 0)
        return; // a typed text that names no bank: the earlier list stays (and cannot be written)
    currentBank_ = found;
    try {
        reread({appContext().DepartmentCode, banks_[found].code, false}, true);
    } catch (const UserError& e) {
        warn(e.message(), this);
        return;
    }
    // The box is disabled, so this is how its mark gets set. The mark is for display: writeOne
    // does not read it, and hands over the limit from Edit5 whether or not it is set.
    CheckBox1->setChecked(text.contains(QStringLiteral("建行")) || text.contains(QStringLiteral("建设")));
}

// Gives the bank for the two account lookups, which therefore work before any choice, on the last
// bank of the list. With no banks at all currentBank_ is -1 and the code is empty.
QString TForm20::currentBankCode() const
{
    return currentBank_ >= 0 && currentBank_ < banks_.size() ? banks_[currentBank_].code : QString();
}

void TForm20::TeThemeButton5Click()
{
    refreshCounts();
    if (!confirm(QStringLiteral("选择确认制盘或取消退出！"), this))
        return;
    // After a bank is listed and its name then edited, currentBank_ still points to that bank but
    // the text differs, so the run is refused. Right after opening, the empty bank code in
    // selection_ refuses it too.
    const QString name = ComboBox1->currentText();
    // A typed name must be one of the listed banks, and the one whose rows are listed.
    if (currentBank_ < 0 || currentBank_ >= banks_.size() || banks_[currentBank_].name != name
        || selection_.bankCode.isEmpty()) {
        warn(QStringLiteral("请从列表中选择扣款银行！"), this);
        return;
    }
    Gauge1->show();
    // Formats are written one after another, and the first failure ends the run; files made for an
    // earlier format stay.
    for (DebitFormat format : DebitFormatsOf(name))
        if (!writeOne(format))
            return;
}

namespace {

// The closing message of a run in which a step after the file failed: where each file is, what
// its rows now are, and what went wrong.
QString unfinishedRunText(const QList<WrittenDebitFile>& files, const QStringList& problems, bool copyFailed)
{
    QString text = QStringLiteral("制盘未全部完成！\n");
    for (const WrittenDebitFile& f : files)
        text += QStringLiteral("文件 %1 已生成（%2户，金额%3），这些户已标记为送银行划款。\n")
                    .arg(QDir::toNativeSeparators(f.path))
                    .arg(f.count)
                    .arg(f.sum.format00());
    // The advice to copy the files by hand is added for a failed copy alone; a sheet that did not
    // print or a delivery mark that failed does not bring it up.
    text += problems.join(QLatin1Char('\n'));
    if (copyFailed)
        text += QStringLiteral("\n请把文件复制到磁盘后送银行，或用“数据全部返回”取回。");
    return text;
}

} // namespace

// Makes the files of one format and leads the clerk through copying and printing. It returns false
// when no file could be made; anything that fails later is collected in problems and still returns
// true, so the caller goes on to the next format.
bool TForm20::writeOne(DebitFormat format)
{
    const QDate today = Clock::instance().today();
    const QString name = ComboBox1->currentText();

    DebitFileRequest req;
    req.format = format;
    req.selection = selection_;
    req.bankName = name;
    // The numbers go over as typed text; nothing in this window checks them, and a UserError
    // raised over them lands in the handler below.
    req.sendCount = Edit1->text();
    req.perFile = Edit5->text();
    req.today = today;
    req.progress = [this](int percent) { Gauge1->setValue(percent); };
    req.saving = [this] { announceOnGauge(Gauge1); };
    QList<WrittenDebitFile> files;
    TeThemeButton1->setCursor(Qt::WaitCursor);
    // BusyWork is created inside the try block, so it has ended before the handler recounts and
    // shows its message. The settings are read in the same block, so a failure there ends the run
    // the same way.
    try {
        // The window keeps its picture and the gauge moves while the file is made; a timer's job
        // or a second press waits for the end.
        const BusyWork busy(this);
        req.icbc = LoadIcbcSettings(*db_);
        files = WriteDebitFile(*db_, req);
    } catch (const UserError& e) {
        TeThemeButton1->unsetCursor();
        refreshCounts();
        warn(e.message(), this);
        return false;
    }
    TeThemeButton1->unsetCursor();
    // Writing marks rows as sent, so the waiting count shown before is out of date.
    refreshCounts();

    // What failed after the files were made, for the closing message.
    QStringList problems;
    bool copyFailed = false;
    // Collects a print error instead of passing it on, so with several files the remaining sheets
    // are still printed.
    const auto printSheet = [&](const QString& fileName, int count, Money sum, bool preview) {
        try {
            PrintDebitFileNameSheet(fileName, today, QString::number(count), sum.format00(), preview, this);
        } catch (const UserError& e) {
            problems << QStringLiteral("文件名单打印失败：") + e.message();
        }
    };
    // Problems are reported whatever sayDone says. Without problems, a format that is neither Ccb
    // nor Coop closes without a message.
    const auto close = [&](bool sayDone) {
        if (!problems.isEmpty())
            warn(unfinishedRunText(files, problems, copyFailed), this);
        else if (sayDone)
            info(QStringLiteral("制盘完成！"), this);
    };

    // This format may yield several files, so their places are listed and a sheet is offered for
    // each, with preview on. It offers no copy to a disk and returns before the single-file steps
    // below.
    if (format == DebitFormat::Ccb) {
        QString where = QStringLiteral("生成网上扣费文件位置\n");
        for (const WrittenDebitFile& f : files)
            where += QDir::toNativeSeparators(f.path) + QLatin1Char('\n');
        info(where, this);
        refreshCounts();
        if (confirm(QStringLiteral("选择确认打印或取消退出！"), this))
            for (const WrittenDebitFile& f : files)
                printSheet(QFileInfo(f.path).fileName(), f.count, f.sum, true);
        try {
            reread({appContext().DepartmentCode, QStringLiteral("110"), false}, true);
        } catch (const UserError& e) {
            warn(e.message(), this);
        }
        close(true);
        Gauge1->hide();
        return true;
    }

    // From here on the run deals with the first file alone, so the list must not be empty. The
    // reference points into files, which must stay unchanged until the end.
    const WrittenDebitFile& f = files.first();
    const QString copyName = QFileInfo(f.path).fileName();
    // One flag picks both the wording of the question and the target, so the clerk is asked for
    // the kind of disk the copy will go to.
    const bool chosenDrive = DebitCopyGoesToChosenDrive(format);
    const QString question = chosenDrive ? QStringLiteral("请放入U盘，选择确认生成磁盘或取消退出！")
                                         : QStringLiteral("请放入软盘，选择确认生成磁盘或取消退出！");
    refreshCounts();
    if (confirm(question, this)) {
        const RemovableCopy copy = copyToRemovableDisk(f.path, copyName, chosenDrive ? DriveComboBox1->currentText() : QString());
        // An empty text means the copy succeeded, and only then is the file marked delivered,
        // together with the place it was copied to.
        const QString problem = removableCopyProblem(copy);
        if (!problem.isEmpty()) {
            problems << problem;
            copyFailed = true;
        } else {
            // The program's own copy for the bank: the file counts as delivered.
            try {
                MarkSentFileDelivered(*db_, f.fileId, Clock::instance().now(), copy.target);
            } catch (const UserError& e) {
                // copyFailed stays false here: the copy exists and just the mark is missing, so
                // the closing message must not ask for another copy.
                problems << e.message();
            }
        }
    }
    refreshCounts();
    if (confirm(QStringLiteral("选择确认打印或取消退出！"), this))
        printSheet(copyName, f.count, f.sum, false);
    refreshCounts();

    if (format == DebitFormat::Coop) {
        // The rest of the cooperative's rows whose reading is done wait for the next press.
        try {
            reread({appContext().DepartmentCode, QStringLiteral("999"), true}, false);
        } catch (const UserError& e) {
            warn(e.message(), this);
        }
    }
    close(format == DebitFormat::Coop);
    return true;
}

// Takes back sent rows for the whole department: the bank chosen in ComboBox1 does not narrow it.
// If there are no files to name, the plain question is asked and the undo still runs on a yes.
void TForm20::TeThemeButton3Click()
{
    refreshCounts();
    // The clerk sees whose files the undo takes back, another station's included.
    QString question = QStringLiteral("选择确认返回或取消退出！");
    try {
        // The list is read before the question, and failing to read it stops the undo, so the
        // clerk never confirms without having been told which files are affected.
        const QList<SentFile> files = FilesToWithdraw(*db_, appContext().DepartmentCode);
        if (!files.isEmpty()) {
            QString list = QStringLiteral("以下文件中等待银行返回的户将全部返回，文件将改名作废：");
            for (const SentFile& f : files)
                list += QStringLiteral("\n%1，%2户，金额%3").arg(DescribeSentFile(f)).arg(f.held).arg(f.heldAmount.format00());
            question = list + QLatin1Char('\n') + question;
        }
    } catch (const UserError& e) {
        warn(e.message(), this);
        return;
    }
    if (!confirm(question, this))
        return;
    WithdrawResult result;
    try {
        result = WithdrawSentRows(*db_, appContext().DepartmentCode);
    } catch (const UserError& e) {
        // Recounted after a failure too, so that the labels show the present state before the
        // message appears.
        refreshCounts();
        warn(e.message(), this);
        return;
    }
    refreshCounts();
    info(WithdrawResultText(result), this);
}

// Shared by both lookups, so a new result replaces the other's. Setting the row count drops
// surplus rows, as when 2 rows follow 5, and the table owns the items and deletes those it
// replaces.
void TForm20::fillCheck(const QList<AccountCheckRow>& rows)
{
    DBGrid1->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        DBGrid1->setItem(i, 0, new QTableWidgetItem(rows[i].yhzh));
        DBGrid1->setItem(i, 1, new QTableWidgetItem(rows[i].sbbh));
    }
}

// Passes three account lengths to the lookup. All three boxes must be filled, so a clerk with two
// lengths to exclude repeats one, as in 16, 19, 19.
void TForm20::TeThemeButton1Click()
{
    for (QLineEdit* e : {Edit3, Edit2, Edit4})
        if (e->text().isEmpty()) {
            warn(QStringLiteral("必须三个位数都要输入齐"), this);
            return;
        }
    QList<int> lengths;
    for (QLineEdit* e : {Edit2, Edit3, Edit4}) {
        bool ok = false;
        // Spaces around the number are accepted, so " 19 " reads as 19, while "19a" or a box
        // holding nothing but spaces is refused and gets the focus. The earlier result stays in
        // the grid.
        const int n = e->text().trimmed().toInt(&ok);
        if (!ok) {
            warn(QStringLiteral("账号位数只能输入数字"), this);
            e->setFocus();
            return;
        }
        lengths << n;
    }
    try {
        fillCheck(AccountsOfOtherLength(*db_, currentBankCode(), lengths));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// Works like the length lookup, but the four entries go over as typed, neither trimmed nor checked
// to be digits, because they are compared as characters and not as numbers.
void TForm20::TeThemeButton4Click()
{
    QStringList firsts;
    for (QLineEdit* e : {Edit6, Edit7, Edit8, Edit9}) {
        if (e->text().isEmpty()) {
            warn(QStringLiteral("必须四个查询数都要输入齐"), this);
            return;
        }
        firsts << e->text();
    }
    try {
        fillCheck(AccountsOfOtherFirstCharacter(*db_, currentBankCode(), firsts));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

} // namespace ravik
