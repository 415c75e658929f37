#include "accounts/windows/sms_windows.h"

#include "core/ui/bill_row_grid.h"
#include "accounts/customer_search.h"
#include "accounts/sms_staging.h"
#include "core/app_context.h"
#include "core/filter/filter_window.h"
#include "core/platform/clock.h"
#include "core/ui/enter_chain.h"
#include "core/ui/prompter.h"
#include "core/ui/query_table.h"
#include "core/ui/record_store.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ravik {

namespace {

QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QHBoxLayout* row(std::initializer_list<QWidget*> widgets)
{
    auto* l = new QHBoxLayout;
    for (QWidget* w : widgets)
        l->addWidget(w);
    l->addStretch();
    return l;
}

// A read-only list of messages, the texts as stored; its view is DBGrid1.
BillRowGrid* smsList(QWidget* parent, std::initializer_list<std::pair<const char*, const char*>> columns)
{
    QList<BillRowColumn> shown;
    for (const auto& [column, caption] : columns)
        shown << BillRowColumn::asStored(QString::fromLatin1(column), QString::fromUtf8(caption));
    auto* grid = new BillRowGrid(shown, parent);
    grid->view()->setObjectName(QStringLiteral("DBGrid1"));
    grid->view()->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return grid;
}

QString keyFolder() { return appContext().ProgramFolder; }

SmsSettings settingsOf(Db& db) { return readSmsSettings(db, keyFolder()); }

} // namespace

TFormMESS::TFormMESS(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormMESS"));
    setWindowTitle(QStringLiteral("移动短信平台"));
    // Lower than its 714 so its buttons stay above the taskbar of a 1366×768 screen.
    resize(983, 680);

    DBGrid1 = new BillRowGrid({{"sjhm", "手机号码"}, {"sbbh", "水表编号"}, {"xlbh", "线"}, {"yhmc", "用户名称"},
                            {"yhdz", "用户地址"}, {"yhbh", "用户编号"}, {"sbkj", "水表口径"}},
                           this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid2 = new BillRowGrid({{"id", "序号"}, {"mobile", "手机号码"}, {"content", "短信内容"}}, this);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setMinimumWidth(180);
    QPushButton* find = button(this, "SearchButton", QStringLiteral("搜索"));
    QPushButton* all = button(this, "TeThemeButton1", QStringLiteral("全部用户添加"));
    QPushButton* queried = button(this, "TeThemeButton2", QStringLiteral("将查询户添加"));
    QPushButton* exit = button(this, "TeThemeButton3", QStringLiteral("退出"));
    QPushButton* failed = button(this, "TeThemeButton4", QStringLiteral("发送失败明细"));
    QPushButton* sent = button(this, "TeThemeButton5", QStringLiteral("短信发送报表"));
    QPushButton* wrong = button(this, "TeThemeButton6", QStringLiteral("有错手机查询"));
    QPushButton* office = button(this, "TeThemeButton7", QStringLiteral("按部门添加"));
    QPushButton* group = button(this, "TeThemeButton8", QStringLiteral("必发用户组"));
    QPushButton* filterButton = button(this, "TeThemeButton9", QStringLiteral("条件查询"));
    QPushButton* clear = button(this, "TeThemeButton10", QStringLiteral("清除所有用户"));
    QPushButton* go = button(this, "TeThemeButton11", QStringLiteral("确认启动发短信"));
    QPushButton* buffer = button(this, "TeThemeButton12", QStringLiteral("待发送缓冲表"));
    QPushButton* files = button(this, "TeThemeButton13", QStringLiteral("制短信文件"));
    files->setToolTip(QStringLiteral("如果二次平台发不了，可以制成文件上网站发"));

    GroupBox2 = new QGroupBox(smsContentCaption(QString()), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    Memo1 = new QPlainTextEdit(GroupBox2);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    (new QVBoxLayout(GroupBox2))->addWidget(Memo1);
    CustomerCount = new QLabel(QStringLiteral("总户数：0"), this);
    CustomerCount->setObjectName(QStringLiteral("CustomerCount"));
    StagedCount = new QLabel(QStringLiteral("0"), this);
    StagedCount->setObjectName(QStringLiteral("StagedCount"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->hide();
    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    status->addWidget(new QLabel(QStringLiteral("当天成功发送短信数："), status));
    status->addWidget(new QLabel(QStringLiteral("0"), status));
    status->addWidget(new QLabel(QStringLiteral("当天失败发送短信数："), status));
    status->addWidget(new QLabel(QStringLiteral("0"), status), 1);

    auto* upper = row({new QLabel(QStringLiteral("查询："), this), ComboBox1, find, all, queried, exit, failed, sent, wrong, office, group, filterButton});
    auto* lower = row({clear, go, buffer, files});
    auto* staging = new QVBoxLayout;
    staging->addWidget(GroupBox2, 1);
    staging->addWidget(DBGrid2, 2);
    staging->addWidget(StagedCount);
    auto* middle = new QHBoxLayout;
    auto* customers = new QVBoxLayout;
    customers->addWidget(DBGrid1, 1);
    customers->addWidget(CustomerCount);
    middle->addLayout(customers, 3);
    middle->addLayout(staging, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(upper);
    layout->addLayout(middle, 1);
    layout->addLayout(lower);
    layout->addWidget(status);
    layout->addWidget(ProgressBar1);

    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("删除此记录"), this, &TFormMESS::deleteCurrentStaged);
    DBGrid2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid2, &QWidget::customContextMenuRequested, menu, [menu](const QPoint&) { menu->popup(QCursor::pos()); });
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] { GroupBox2->setTitle(smsContentCaption(message())); });
    setEnterAction(ComboBox1->lineEdit(), [this] { search(); });
    connect(find, &QPushButton::clicked, this, &TFormMESS::search);
    connect(all, &QPushButton::clicked, this, &TFormMESS::stageAll);
    connect(queried, &QPushButton::clicked, this, &TFormMESS::stageQueried);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(wrong, &QPushButton::clicked, this, &TFormMESS::showWrongMobiles);
    connect(filterButton, &QPushButton::clicked, this, &TFormMESS::filter);
    connect(clear, &QPushButton::clicked, this, &TFormMESS::clearAll);
    connect(go, &QPushButton::clicked, this, &TFormMESS::start);
    connect(files, &QPushButton::clicked, this, &TFormMESS::writeFiles);
    const auto open = [this](auto make) {
        if (!db_)
            return;
        try {
            auto d = make();
            d->exec();
        } catch (const UserError& e) {
            warn(e.message(), this);
        }
    };
    connect(failed, &QPushButton::clicked, this, [this, open] { open([this] { return std::make_unique<TFormmess1>(*db_, this); }); });
    connect(sent, &QPushButton::clicked, this, [this, open] { open([this] { return std::make_unique<TFormmess2>(*db_, this); }); });
    connect(office, &QPushButton::clicked, this, [this, open] { open([this] { return std::make_unique<TFormmess3>(*db_, this); }); });
    connect(group, &QPushButton::clicked, this, [this, open] { open([this] { return std::make_unique<TFormmess4>(*db_, this); }); });
    connect(buffer, &QPushButton::clicked, this, [this, open] { open([this] { return std::make_unique<TFormmess5>(*db_, this); }); });

    try {
        db_ = std::make_unique<Db>(appContext().Connection);
        showCustomers(smsFirstList(*db_, appContext().DepartmentCode));
        reloadStaging();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

TFormMESS::~TFormMESS() = default;

QString TFormMESS::message() const { return Memo1->toPlainText(); }

void TFormMESS::showCustomers(const QList<QVariantMap>& rows)
{
    DBGrid1->setRows(rows);
    CustomerCount->setText(QStringLiteral("总户数：%1").arg(rows.size()));
}

void TFormMESS::reloadStaging()
{
    if (!db_)
        return;
    DBGrid2->setRows(stagedRows(*db_));
    StagedCount->setText(QString::number(DBGrid2->model()->rowCount()));
}

void TFormMESS::search()
{
    const QString text = ComboBox1->currentText();
    if (text.isEmpty() || !db_)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    pushSearchHistory(appContext().SearchHistory, text);
    {
        const QSignalBlocker block(ComboBox1);
        fillSearchHistoryList(ComboBox1, appContext().SearchHistory);
    }
    try {
        if (const auto rows = smsSearch(*db_, appContext().DepartmentCode, text))
            showCustomers(*rows);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    QApplication::restoreOverrideCursor();
}

bool TFormMESS::ready(const QString& question)
{
    if (!confirm(question, this))
        return false;
    if (message().isEmpty()) {
        warn(QStringLiteral("请先输入短信内容再进行添加操作！"), this);
        return false;
    }
    return db_ != nullptr;
}

void TFormMESS::stageAll()
{
    if (!ready(QStringLiteral("确认添加全部用户或取消退出！")))
        return;
    try {
        StageAllRecipients(*db_, message(), settingsOf(*db_), Clock::instance().today());
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    reloadStaging();
}

void TFormMESS::stageQueried()
{
    if (!ready(QStringLiteral("确认添加查询到的用户或取消退出！")))
        return;
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    try {
        StageQueriedRecipients(*db_, DBGrid1->model()->rows(), message(), settingsOf(*db_), Clock::instance().today(),
                               [this](int done, int total) { ProgressBar1->setValue(total ? done * 100 / total : 100); });
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    reloadStaging();
    ProgressBar1->hide();
}

void TFormMESS::stageOffice(const QString& officeCode)
{
    if (!ready(QStringLiteral("确认添加全部用户或取消退出！")))
        return;
    try {
        StageOfficeRecipients(*db_, officeCode, message(), settingsOf(*db_), Clock::instance().today());
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    reloadStaging();
}

void TFormMESS::clearAll()
{
    if (!db_ || !confirm(QStringLiteral("确认清空或取消退出！"), this))
        return;
    try {
        clearStaging(*db_);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    reloadStaging();
}

void TFormMESS::start()
{
    if (!db_)
        return;
    try {
        const StartResult r = StartSmsSending(*db_, [this] { return confirm(QStringLiteral("确认启动或取消退出！"), this); });
        if (r == StartResult::NothingStaged) {
            warn(QStringLiteral("记录为空请重新添加"), this);
            reloadStaging();
        } else if (r == StartResult::Started) {
            warn(QStringLiteral("启动完毕！你可以查看缓冲表，只有缓冲表有记录了。才算启动成功，如果无。可以重新启动一次。稍后你可以在报表查询到成功失败记录。"), this);
        }
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TFormMESS::writeFiles()
{
    if (!db_)
        return;
    try {
        const FallbackResult r = WriteSmsFallbackFiles(*db_, appContext().ProgramFolder, message(),
                                                       settingsOf(*db_).adminMobile, Clock::instance().today());
        info(QStringLiteral("制文件完成！"), this);
        warn(QStringLiteral("生成文件位置:\n") + r.files.first(), this);
        if (r.left > 0)
            warn(QStringLiteral("还有%1个号码超出五个文件的容量，没有写入文件！").arg(r.left), this);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TFormMESS::showWrongMobiles()
{
    if (!db_)
        return;
    try {
        showCustomers(wrongMobiles(*db_));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TFormMESS::filter()
{
    if (!db_)
        return;
    const QList<FilterField> fields = {
        {"用户名称", "YHMC", "字符"}, {"用户地址", "YHDZ", "字符"}, {"用水性质", "YSXZ", "字符"}, {"开户银行", "KHYH", "字符"},
        {"线路编号", "XLBH", "数值"}, {"本月行至", "BYXD", "数值"}, {"上月行至", "SYXD", "数值"}, {"本月用水", "BYYS", "数值"},
        {"换表水量", "HBSL", "数值"}, {"实收水量", "SSSL", "数值"}, {"实收金额", "ssje", "数值"}, {"用户编号", "YHBH", "字符"},
        {"水表口径", "SBKJ", "数值"}, {"部门代码", "bmdm", "字符"}, {"开户名称", "KHQC", "字符"}, {"收费日期", "SFRQ", "日期"},
        {"立户日期", "LHRQ", "日期"}, {"银行账号", "YHZH", "字符"}, {"滞纳月数", "ZNYF", "数值"}, {"收款方式", "SKFS", "数值"},
        {"收费状态", "SFBZ", "数值"}, {"卫生费率", "WSFL", "数值"}, {"污水费率", "WSCLFL", "数值"}};
    TiForm f(this);
    f.setFields(fields);
    f.exec();
    if (!f.ConditionsAccepted)
        return;
    const QList<QueryCondition> conditions = f.conditions();
    try {
        QString sql = QStringLiteral("select * from sf");
        Binds binds;
        if (!conditions.isEmpty()) {
            const BuiltQuery q = buildCondition(conditions, *db_);
            sql += QStringLiteral(" where (") + q.condition + QStringLiteral(") and length(rtrim(sjhm))=11");
            binds = q.binds;
        }
        showCustomers(readRecords(*db_, sql + QStringLiteral(" order by xlbh nulls first, wjbh nulls first, rid"), binds));
    } catch (const UserError& e) {
        warnWithCaption(QStringLiteral("出错提示"), QStringLiteral("数据库访问失败！请参照以下出错提示进行修正。\n\n") + e.message(), this);
    }
}

void TFormMESS::deleteCurrentStaged()
{
    if (!db_ || DBGrid2->currentRow() < 0)
        return;
    try {
        deleteStagedRow(*db_, DBGrid2->currentRid());
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    reloadStaging();
}

TFormmess1::TFormmess1(Db& db, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormmess1"));
    setWindowTitle(QStringLiteral("失败短信明细表"));
    resize(760, 420);
    auto* date = new QDateEdit(Clock::instance().today(), this);
    date->setObjectName(QStringLiteral("DateTimePicker1"));
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date->setCalendarPopup(true);
    auto* grid = smsList(this, {{"mobile", "手机号码"}, {"deadtime", "日期"}, {"content", "短信内容"}, {"userport1", "标记"}});
    QPushButton* clear = button(this, "TeThemeButton1", QStringLiteral("清除"));
    QPushButton* exit = button(this, "TeThemeButton2", QStringLiteral("退出"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row({date, clear, exit}));
    layout->addWidget(grid, 1);
    // Every distinct message at opening; a day's messages once a day is picked.
    const auto all = [grid, &db] { grid->model()->runByPages(db, distinctFailedMessages()); };
    all();
    connect(date, &QDateEdit::dateChanged, this, [this, grid, &db](const QDate& d) {
        try {
            grid->model()->runByPages(db, failedMessagesOfDay(db, d));
        } catch (const UserError& e) {
            warn(e.message(), this);
        }
    });
    connect(clear, &QPushButton::clicked, this, [this, all, &db] {
        try {
            db.exec(QStringLiteral("delete from dfsdl3"));
            all();
        } catch (const UserError& e) {
            warn(e.message(), this);
        }
    });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

TFormmess2::TFormmess2(Db& db, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormmess2"));
    setWindowTitle(QStringLiteral("已发短信明细表"));
    resize(760, 460);
    auto* date = new QDateEdit(Clock::instance().today(), this);
    date->setObjectName(QStringLiteral("DateTimePicker1"));
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    auto* grid = smsList(this, {{"deadtime", "日期"}, {"content", "短信内容"}, {"sl", "已发总数"}});
    // The time of day shows whole beside the date, the text takes the rest of the width.
    const QFontMetrics text = grid->fontMetrics();
    grid->view()->setColumnWidth(0, text.horizontalAdvance(QStringLiteral("2026-12-31 23:59:59")) + 16);
    grid->view()->setColumnWidth(1, 400);
    auto* memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("Memo1"));
    memo->setReadOnly(true);
    QPushButton* exit = button(this, "TeThemeButton1", QStringLiteral("退出"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row({date, exit}));
    layout->addWidget(grid, 2);
    layout->addWidget(memo, 1);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(grid, &BillRowGrid::currentRowChanged, this,
            [grid, memo](int r) { memo->setPlainText(r >= 0 ? grid->currentValues().value(QStringLiteral("content")).toString() : QString()); });
    // A gateway's months of messages: read a page at a time as the list is scrolled.
    try {
        grid->model()->runByPages(db, sentMessageCounts());
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

TFormmess3::TFormmess3(Db& db, TFormMESS* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("TFormmess3"));
    setWindowTitle(QStringLiteral("选择部门添加"));
    auto* offices = new QComboBox(this);
    offices->setObjectName(QStringLiteral("ComboBox1"));
    const QList<QVariantMap> rows = readRecords(db, QStringLiteral("select bmdm, bmmc from BMJL where bmsm=:a ORDER BY bmdm"), {{":a", QStringLiteral("营业")}});
    for (const QVariantMap& r : rows)
        offices->addItem(r.value("bmmc").toString(), r.value("bmdm").toString());
    offices->setCurrentIndex(-1);
    QPushButton* add = button(this, "TeThemeButton1", QStringLiteral("确认添加"));
    QPushButton* exit = button(this, "TeThemeButton2", QStringLiteral("退出"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(offices);
    layout->addLayout(row({add, exit}));
    connect(add, &QPushButton::clicked, this, [owner, offices] { owner->stageOffice(offices->currentData().toString()); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

TFormmess4::TFormmess4(Db& db, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormmess4"));
    setWindowTitle(QStringLiteral("必发用户组"));
    resize(480, 400);
    auto* grid = new QTableWidget(this);
    grid->setObjectName(QStringLiteral("DBGrid1"));
    grid->setColumnCount(2);
    grid->setHorizontalHeaderLabels({"手机号码", "备注"});
    QPushButton* add = button(this, "TeThemeButton1", QStringLiteral("增加"));
    QPushButton* remove = button(this, "TeThemeButton2", QStringLiteral("删除"));
    QPushButton* exit = button(this, "TeThemeButton3", QStringLiteral("退出"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row({add, remove, exit}));
    layout->addWidget(grid, 1);
    auto load = std::make_shared<std::function<void()>>();
    *load = [grid, &db] {
        const QSignalBlocker block(grid);
        const QList<QVariantMap> rows = readRecords(db, QStringLiteral("select rid, sjhm, bz from messgroup order by rid"));
        grid->setRowCount(int(rows.size()));
        for (int i = 0; i < rows.size(); ++i) {
            auto* mobile = new QTableWidgetItem(rows[i].value("sjhm").toString());
            mobile->setData(Qt::UserRole, rows[i].value("rid"));
            grid->setItem(i, 0, mobile);
            grid->setItem(i, 1, new QTableWidgetItem(rows[i].value("bz").toString()));
        }
    };
    (*load)();
    // A typed cell is saved when it is left.
    connect(grid, &QTableWidget::itemChanged, this, [this, grid, &db](QTableWidgetItem* item) {
        QTableWidgetItem* key = grid->item(item->row(), 0);
        const qint64 rid = key ? key->data(Qt::UserRole).toLongLong() : 0;
        const QString column = item->column() == 0 ? QStringLiteral("sjhm") : QStringLiteral("bz");
        try {
            updateRecord(db, QStringLiteral("messgroup"), rid, {{column, item->text()}});
        } catch (const UserError& e) {
            warn(e.message(), this);
        }
    });
    connect(add, &QPushButton::clicked, this, [this, grid, &db, load] {
        try {
            insertRecord(db, QStringLiteral("messgroup"), {{"sjhm", QString()}, {"bz", QString()}});
            (*load)();
            grid->setCurrentCell(grid->rowCount() - 1, 0);
            grid->editItem(grid->item(grid->rowCount() - 1, 0));
        } catch (const UserError& e) {
            warn(e.message(), this);
        }
    });
    connect(remove, &QPushButton::clicked, this, [this, grid, &db, load] {
        QTableWidgetItem* key = grid->currentRow() >= 0 ? grid->item(grid->currentRow(), 0) : nullptr;
        if (!key)
            return;
        try {
            deleteRecord(db, QStringLiteral("messgroup"), key->data(Qt::UserRole).toLongLong());
            (*load)();
            info(QStringLiteral("删除成功"), this);
        } catch (const UserError& e) {
            warn(e.message(), this);
        }
    });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

TFormmess5::TFormmess5(Db& db, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormmess5"));
    setWindowTitle(QStringLiteral("发送缓冲表"));
    resize(640, 420);
    auto* grid = smsList(this, {{"id", "序号"}, {"mobile", "手机号码"}, {"content", "短信内容"}});
    QPushButton* clear = button(this, "TeThemeButton1", QStringLiteral("清空缓冲表"));
    QPushButton* exit = button(this, "TeThemeButton2", QStringLiteral("退出"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row({clear, exit}));
    layout->addWidget(grid, 1);
    // The gateway's password is in these rows; the grid never shows it.
    const auto load = [grid, &db] {
        grid->model()->runByPages(db, pagedList(QStringLiteral("id, mobile, content"), QStringLiteral("dfsdl"), QStringLiteral("1=1"), {},
                                                QStringLiteral("id")));
    };
    load();
    connect(clear, &QPushButton::clicked, this, [this, load, &db] {
        try {
            db.exec(QStringLiteral("delete from dfsdl"));
            load();
        } catch (const UserError& e) {
            warn(e.message(), this);
        }
    });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace ravik
