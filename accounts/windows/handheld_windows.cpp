/*
 * Runs both directions of the handheld terminal exchange: a route's unread accounts are written to
 * a file and sent out, and a file fetched from the terminal is applied to the database. The
 * windows share the settings in appContext().Ini: the model list and the link dialog change them
 * in memory, a transfer reads them as it starts, and the destructors of the two transfer windows
 * write them to disk. The chosen model gives the family, which decides the exchange file and the
 * library function called. A database that fails to open leaves the window up, but dispatch and
 * read-back then return at once.
 */
#include "accounts/windows/handheld_windows.h"

#include "core/ui/bill_row_grid.h"
#include "core/ui/busy_work.h"
#include "accounts/handheld_api.h"
#include "accounts/handheld_exchange.h"
#include "accounts/windows/route_tree.h"
#include "core/app_context.h"
#include "core/config/ini_file.h"
#include "core/platform/clock.h"
#include "core/ui/enter_chain.h"
#include "core/ui/number_box.h"
#include "core/ui/prompter.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ravik {

namespace {

QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// The list and the setting stay in step through currentTextChanged, so dispatch and readBack take
// the model from the settings and not from the box.
QComboBox* modelList(QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QStringLiteral("ComboBox1"));
    for (const char* m : kHandheldModels)
        c->addItem(QString::fromUtf8(m));
    // A stored model that is not in the list gives findText -1, which leaves the box blank and the
    // setting as it was until the user picks one.
    c->setCurrentIndex(c->findText(appContext().Ini.HandheldModel));
    // Connected only after the box is filled: the first addItem selects row 0, and with the
    // connection already made that would overwrite the stored model.
    QObject::connect(c, &QComboBox::currentTextChanged, c, [](const QString& t) { appContext().Ini.HandheldModel = t; });
    return c;
}

// The link values as whole numbers; a text that is none stops the transfer with a clear message.
struct Link {
    int port = 0;
    int baud = 0;
};
// Surrounding blanks are dropped, so " 3 " gives 3, while "COM3" is refused. The port is tested
// before the baud rate, so with both wrong only the port is reported.
Link linkValues()
{
    // toInt returns 0 for a text it cannot read, so only these flags tell a bad entry from a real
    // 0.
    bool portOk = false, baudOk = false;
    Link l;
    l.port = appContext().Ini.ComPort.trimmed().toInt(&portOk);
    l.baud = appContext().Ini.BaudRate.trimmed().toInt(&baudOk);
    if (!portOk)
        throw UserError(QStringLiteral("通信口“%1”不是有效的数字！").arg(appContext().Ini.ComPort));
    if (!baudOk)
        throw UserError(QStringLiteral("波特率“%1”不是有效的数字！").arg(appContext().Ini.BaudRate));
    return l;
}

// Called from destructors, where an escaping exception would end the program, so a UserError has
// to stop here.
void saveIni()
{
    try {
        SaveIniValues(appContext().Ini, appContext().ProgramFolder);
    } catch (const UserError&) {
        // No ryxo.ini beside the program (a test folder): the values stay in memory.
    }
}

// With no folder set the current directory stands in; currentPath carries no closing slash, so one
// is added.
QString programFolder()
{
    const QString f = appContext().ProgramFolder;
    return f.isEmpty() ? QDir::currentPath() + QLatin1Char('/') : f;
}

} // namespace

// The opener supplies the object name because two windows open this dialog and each gives it a
// different one.
TCBJCS::TCBJCS(const QString& objectName, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(QStringLiteral("设置通信参数"));
    auto* group = new QGroupBox(this);
    auto* form = new QFormLayout(group);
    ComboBox1 = new QComboBox(group);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // Both boxes are editable so that a value outside the list can be typed, and so that
    // setCurrentText below can show a stored one; on a fixed list Qt ignores a text it does not
    // find.
    ComboBox1->setEditable(true);
    ComboBox1->addItems({"1", "2", "3", "4", "5", "6"});
    ComboBox2 = new QComboBox(group);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setEditable(true);
    ComboBox2->addItems({"4800", "9600", "19200", "38400", "57600", "115200"});
    ComboBox1->setCurrentText(appContext().Ini.ComPort);
    ComboBox2->setCurrentText(appContext().Ini.BaudRate);
    form->addRow(QStringLiteral("通信口："), ComboBox1);
    form->addRow(QStringLiteral("波特率："), ComboBox2);
    QPushButton* save = button(this, "TeThemeButton1", QStringLiteral("保存"));
    QPushButton* exit = button(this, "TeThemeButton2", QStringLiteral("退出"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save);
    buttons->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &TCBJCS::save);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

// The texts are stored as typed; linkValues checks them when a transfer starts. Nothing reaches
// the disk here, that happens when the window that opened the dialog is destroyed.
void TCBJCS::save()
{
    appContext().Ini.ComPort = ComboBox1->currentText();
    appContext().Ini.BaudRate = ComboBox2->currentText();
    accept();
}

TForm88088::TForm88088(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm88088"));
    setWindowTitle(QStringLiteral("新抄表机派工"));
    resize(1000, 560);
    QGroupBox* routes = makeRouteGroup(this, &TreeView1);
    ComboBox1 = modelList(this);
    Edit1 = new NumberBox(QStringLiteral("1"), 0, this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new NumberBox(QStringLiteral("1"), 0, this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    // Positions are kept in a smallint column: a box takes no number the column cannot hold.
    for (NumberBox* box : {Edit1, Edit2})
        box->setRange(-32768, 32767);
    Label4 = new QLabel(QStringLiteral("0"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    TeThemeButton1 = button(this, "TeThemeButton1", QStringLiteral("开始派工"));
    DBGrid1 = new BillRowGrid({{"yhbh", "用户编号"}, {"wjbh", "机号"}, {"yhmc", "用户名称"}, {"yhdz", "用户地址"},
                            {"sbbh", "水表编号"}, {"xlbh", "线"}, {"syxd", "上月行度 "}, {"byxd", "本月行度"},
                            {"byys", "本月用水"}, {"sbkj", "表径"}, {"sssl", "实收水量"}},
                           this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    QPushButton* test = button(this, "RxSpeedButton1", QStringLiteral("测试"));
    QPushButton* exit = button(this, "RxSpeedButton2", QStringLiteral("退出"));
    QPushButton* program = button(this, "RxSpeedButton3", QStringLiteral("发送程序"));
    QPushButton* link = button(this, "RxSpeedButton4", QStringLiteral("通信设置"));

    auto* bar = new QHBoxLayout;
    for (QPushButton* b : {test, exit, program, link})
        bar->addWidget(b);
    bar->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("抄表机型号："), this));
    top->addWidget(ComboBox1);
    top->addWidget(new QLabel(QStringLiteral("编号从："), this));
    top->addWidget(Edit1);
    top->addWidget(new QLabel(QStringLiteral("至："), this));
    top->addWidget(Edit2);
    top->addWidget(new QLabel(QStringLiteral("户数:"), this));
    top->addWidget(Label4);
    top->addWidget(TeThemeButton1);
    top->addStretch();
    auto* right = new QVBoxLayout;
    right->addLayout(bar);
    right->addLayout(top);
    right->addWidget(DBGrid1, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(routes);
    layout->addLayout(right, 1);

    // The menu copies the current row's wjbh into the start or end box, so a range can be picked
    // from the list instead of typed. With no current row the boxes stay as they are.
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("开始编号"), this, [this] {
        if (DBGrid1->currentRow() >= 0)
            Edit1->setText(DBGrid1->currentValues().value("wjbh").toString());
    });
    menu->addAction(QStringLiteral("结束编号"), this, [this] {
        if (DBGrid1->currentRow() >= 0)
            Edit2->setText(DBGrid1->currentValues().value("wjbh").toString());
    });
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal's point is relative to the grid, while popup wants screen coordinates, so the
    // cursor position is used instead.
    connect(DBGrid1, &QWidget::customContextMenuRequested, menu, [menu](const QPoint&) { menu->popup(QCursor::pos()); });
    // Edit2 leads the chain because choosing a route already fills it and showEvent puts the focus
    // there; Enter then goes on to the start number and the dispatch button.
    setEnterChain({Edit2, Edit1, TeThemeButton1});
    connect(TeThemeButton1, &QPushButton::clicked, this, &TForm88088::dispatch);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(program, &QPushButton::clicked, this, &TForm88088::sendProgram);
    connect(link, &QPushButton::clicked, this, [this] {
        TCBJCS d(QStringLiteral("TCBJCS"), this);
        d.exec();
    });
    onRouteChosen(TreeView1, [this](int route) { chooseRoute(route); });

    // A legacy exchange file left from an earlier dispatch goes.
    QFile::remove(exchangeFile(HandheldFamily::Legacy, programFolder()).path);
    // Opened last, with all widgets in place, so an error still leaves a complete window. A failed
    // connection leaves db_ null, which chooseRoute and dispatch test; a failed tree fill leaves
    // it open.
    try {
        db_ = std::make_unique<Db>(appContext().Connection);
        FillRouteTree(TreeView1, *db_, RouteSource::AllAreas, appContext().DepartmentCode);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// Stores the model and link values changed while the window was open, however it was closed.
TForm88088::~TForm88088() { saveIni(); }

void TForm88088::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    Edit2->setFocus();
}

// The route is remembered even without a database, and dispatch later uses route_ and not the
// tree's selection.
void TForm88088::chooseRoute(int route)
{
    route_ = route;
    if (!db_)
        return;
    try {
        // Reset first, so a route without any position does not keep the end number of the route
        // before it. With a last position of 240 the box goes to 1 and then to 240; the start box
        // is not touched.
        Edit2->setText(QStringLiteral("1"));
        if (const std::optional<int> last = lastPosition(*db_, route))
            Edit2->setText(QString::number(*last));
        DBGrid1->setRows(unreadAccounts(*db_, route));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// The order matters: entries and link values are checked first, then the accounts are counted and
// the file is written, and only then is the user asked to connect the terminal. Cancelling at that
// point skips the transfer but leaves the written file on disk.
void TForm88088::dispatch()
{
    const HandheldFamily family = familyOfModel(appContext().Ini.HandheldModel);
    if (family == HandheldFamily::None || !db_)
        return;
    try {
        // An empty result means the box holds no usable whole number; refusal then words the
        // message with the name of the box.
        const std::optional<qint64> from = Edit1->whole();
        if (!from)
            throw UserError(Edit1->refusal(QStringLiteral("起始编号")));
        const std::optional<qint64> to = Edit2->whole();
        if (!to)
            throw UserError(Edit2->refusal(QStringLiteral("结束编号")));
        const Link link = linkValues();
        // Cleared before the queries, so an error in them cannot leave the count of an earlier
        // dispatch on show.
        Label4->setText(QStringLiteral("0"));
        const bool customerNo = identifierIsCustomerNo(*db_, appContext().DepartmentCode);
        // The narrowing to int loses nothing, as both boxes are limited to -32768 to 32767. The
        // same bounds go to the count and to the file.
        Label4->setText(QString::number(unreadAccountCount(*db_, route_, int(*from), int(*to))));
        writeDispatchFile(*db_, family, programFolder(), route_, int(*from), int(*to), customerNo);
        if (!confirm(QStringLiteral("请连接好抄表机后，选择确认派工或取消退出！"), this))
            return;
        const ExchangeFile file = exchangeFile(family, programFolder());
        HandheldApi& api = handheldApi();
        bool sent = false;
        {
            // The terminal library's progress window keeps the windows painted meanwhile; a
            // timer's job, a click or a close waits until the transfer is over.
            const BusyWork busy(this);
            // The legacy call takes the port less one, so a setting of 3 is passed as 2, and
            // reports success with 0 or more. The other call takes 3 as it stands, needs no baud
            // rate and succeeds only with 1. A library function that is not available counts as a
            // failed transfer.
            if (family == HandheldFamily::Legacy)
                sent = api.exFPut && api.exFPut(file.path, file.deviceName, std::int16_t(link.port - 1), link.baud, 0) >= 0;
            else
                sent = api.downfile && api.downfile(link.port, file.path) == 1;
        }
        // Shown after the block has ended, since BusyWork holds clicks back and the message has to
        // be answered.
        warn(sent ? QStringLiteral("派工成功！") : QStringLiteral("派工失败！"), this);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// Needs neither a database nor a route, and uses the legacy send function whatever model is
// chosen.
void TForm88088::sendProgram()
{
    if (!confirm(QStringLiteral("请连接好抄表机后，先确认W.HEX文件在C:\\RYXO\\dbf\\后选择确认发送或取消退出！"), this))
        return;
    try {
        const Link link = linkValues();
        HandheldApi& api = handheldApi();
        const QString path = QDir(programFolder()).filePath(QStringLiteral("dbf/W.HEX"));
        bool sent = false;
        {
            // The block limits BusyWork to the transfer itself, so the result message below can be
            // clicked.
            const BusyWork busy(this);
            sent = api.exFPut && api.exFPut(path, QStringLiteral("W.HEX"), std::int16_t(link.port - 1), link.baud, 0) >= 0;
        }
        warn(sent ? QStringLiteral("发送成功！") : QStringLiteral("发送失败！"), this);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

TForm9303::TForm9303(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm9303"));
    setWindowTitle(QStringLiteral("新抄表机回填"));
    QPushButton* test = button(this, "RxSpeedButton1", QStringLiteral("测试"));
    QPushButton* link = button(this, "RxSpeedButton2", QStringLiteral("通信设置"));
    QPushButton* exit = button(this, "RxSpeedButton3", QStringLiteral("退出"));
    ComboBox1 = modelList(this);
    QPushButton* back = button(this, "TeThemeButton1", QStringLiteral("回填"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setValue(0);
    auto* bar = new QHBoxLayout;
    for (QPushButton* b : {test, link, exit})
        bar->addWidget(b);
    bar->addStretch();
    auto* model = new QHBoxLayout;
    model->addWidget(new QLabel(QStringLiteral("抄表机型号："), this));
    model->addWidget(ComboBox1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addLayout(model);
    layout->addWidget(back);
    layout->addWidget(ProgressBar1);
    setFixedSize(420, 200);
    connect(back, &QPushButton::clicked, this, &TForm9303::readBack);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(link, &QPushButton::clicked, this, [this] {
        // Works on the same settings as the dispatch window's dialog; only the object name
        // differs.
        TCBJCS d(QStringLiteral("TCBJCS1"), this);
        d.exec();
    });
    try {
        db_ = std::make_unique<Db>(appContext().Connection);
        // Asked once on opening and kept for every read-back of this window, whereas dispatch asks
        // again each time.
        customerNo_ = identifierIsCustomerNo(*db_, appContext().DepartmentCode);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

TForm9303::~TForm9303() { saveIni(); }

// Two separate steps: the file is fetched from the terminal, then its content is applied to the
// database. A failure in the first leaves the database untouched.
void TForm9303::readBack()
{
    const HandheldFamily family = familyOfModel(appContext().Ini.HandheldModel);
    if (family == HandheldFamily::None || !db_)
        return;
    try {
        const Link link = linkValues();
        const ExchangeFile file = exchangeFile(family, programFolder());
        HandheldApi& api = handheldApi();
        bool fetched = false;
        {
            const BusyWork busy(this);
            // The port and result rules are those of dispatch: port less one and 0 or more for the
            // legacy family, the port as set and exactly 1 for the other.
            if (family == HandheldFamily::Legacy)
                fetched = api.exFGet && api.exFGet(file.path, file.deviceName, std::int16_t(link.port - 1), link.baud, 0) >= 0;
            else
                fetched = api.upload && api.upload(link.port, file.path, 0, 0, 4096, 0, 1) == 1;
        }
        // Returning here keeps whatever file lies at that path from being applied after a failed
        // transfer.
        if (!fetched) {
            warn(QStringLiteral("回填失败！"), this);
            return;
        }
        info(QStringLiteral("回填成功，按确认进行数据处理！"), this);
        // The bar knows two states only: it stays at 0 if applying the file throws and jumps to
        // 100 once that is done.
        ProgressBar1->setValue(0);
        const ReadBackOutcome outcome = applyReturnedFile(*db_, family, file.path, customerNo_, Clock::instance().today());
        ProgressBar1->setValue(100);
        warn(ReadBackMessage(outcome), this);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

} // namespace ravik
