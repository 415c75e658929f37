/*
 * Runs the form that registers a new customer, from filling the pick lists to saving the record
 * and printing the meter card. The constructor builds the widgets, wires Enter keys and change
 * handlers, then opens the database and loads the lists. Choosing a type, size or water use
 * fetches limits and rates into labels, and these labels are later read back as input. form()
 * gathers the screen into one RegistrationForm, which both the amount calculation and the save
 * use. Saving prepares the record, may ask for an ID card, writes it and then shows the next meter
 * number.
 */
#include "accounts/windows/registration_window.h"

#include "accounts/customer_prints.h"
#include "accounts/windows/id_card_dialog.h"
#include "accounts/registration.h"
#include "core/app_context.h"
#include "core/main_window/main_window.h"
#include "core/platform/clock.h"
#include "core/text/gbk.h"
#include "core/text/money.h"
#include "core/text/number_format.h"
#include "core/ui/enter_chain.h"
#include "core/ui/number_box.h"
#include "core/ui/prompter.h"
#include "core/ui/record_store.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravik {

namespace {

// Returns the widget it was given, so creating, naming and storing it fit in one expression. The
// names matter beyond display: the constructor finds the fee labels by them.
template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A list that is not editable has index -1 while nothing is chosen, and form() and the limit
// lookups test for that. An editable list can hold typed text that matches no item, so its text is
// read instead of its index.
QComboBox* pickList(QWidget* parent, const char* name, bool editable = false)
{
    auto* c = named(new QComboBox(parent), name);
    c->setEditable(editable);
    c->setMinimumWidth(160);
    return c;
}

// A box with a small button beside it.
QWidget* withButton(QWidget* box, QPushButton* button)
{
    // The container starts without a parent; the form layout adopts it when the row is added. The
    // zero margins keep its box in line with the boxes that have no button.
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(box, 1);
    button->setFixedWidth(34);
    l->addWidget(button);
    return w;
}

// A null value would convert to 0 here, so the callers test for null first and keep the old label
// text.
QString twoDecimals(const QVariant& v) { return format00(v.toDouble()); }

} // namespace

// The two build calls must come first, because the menus, Enter actions and connections below use
// the widgets they create. The lists are filled last, once the handlers are connected, which is
// why fillLists blocks signals. If the database fails, the form still opens, with db_ null or with
// some lists left empty.
TForm11::TForm11(QWidget* parent)
    : QWidget(parent)
    , menus_(this)
{
    setObjectName(QStringLiteral("TForm11"));
    setWindowTitle(QStringLiteral("登记新用户"));

    auto* columns = new QHBoxLayout;
    columns->addWidget(buildLeft());
    columns->addWidget(buildRight());
    TeThemeButton1 = named(new QPushButton(QStringLiteral("确认"), this), "TeThemeButton1");
    TeThemeButton3 = named(new QPushButton(QStringLiteral("打印"), this), "TeThemeButton3");
    TeThemeButton2 = named(new QPushButton(QStringLiteral("退出"), this), "TeThemeButton2");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {TeThemeButton1, TeThemeButton3, TeThemeButton2})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addStretch();
    layout->addLayout(buttons);

    // The boxes are of different classes, and a braced list in a range loop needs one element
    // type, hence the casts to QWidget*.
    for (QWidget* box : {static_cast<QWidget*>(ComboEdit3), static_cast<QWidget*>(Edit3), static_cast<QWidget*>(ComboEdit2),
                         static_cast<QWidget*>(ComboBox3), static_cast<QWidget*>(ComboBox7), static_cast<QWidget*>(Edit5),
                         static_cast<QWidget*>(ComboEdit1)})
        menus_.attach(box);

    // Enter order; boxes not listed do nothing on Enter.
    const auto to = [](QWidget* from, QWidget* next, std::function<void()> also = {}) {
        setEnterAction(from, [next, also] {
            if (also)
                also();
            next->setFocus();
        });
    };
    // There are two chains. From Edit1 Enter runs through name, addresses, phones, payment method,
    // bank and account, and stops at ComboEdit1, whose action is empty. From Edit7 it runs through
    // Edit12 and Edit8 to Edit9 and then to the confirm button.
    to(Edit1, ComboEdit3);
    to(Edit10, ComboEdit3);
    to(ComboEdit3, Edit3);
    // Enter on the address also copies it to the meter address, replacing what was there. Leaving
    // the box by mouse or Tab copies nothing, so a different meter address can be kept that way.
    to(Edit3, ComboEdit2, [this] { ComboEdit2->setText(Edit3->text()); });
    to(ComboEdit2, Edit4);
    to(Edit4, Edit11);
    to(Edit6, Edit11);
    to(Edit11, ComboBox3);
    to(ComboBox3, ComboBox7);
    to(ComboBox7, Edit5);
    to(Edit5, ComboEdit1);
    to(Edit7, Edit12);
    to(Edit12, Edit8);
    setEnterAction(Edit8, [this] { readingEntered(); });
    to(Edit9, TeThemeButton1);
    for (QWidget* w : std::initializer_list<QWidget*>{SpinEdit1, ComboEdit1, ComboBox1, ComboBox4, ComboBox2, ComboBox5,
                                                      DateEdit2, DateEdit1, ComboBox6, ComboBox8})
        setEnterAction(w, [] {});

    connect(ComboBox1, &QComboBox::currentTextChanged, this, &TForm11::customerTypeChanged);
    connect(ComboBox2, &QComboBox::currentTextChanged, this, &TForm11::meterSizeChanged);
    connect(ComboBox4, &QComboBox::currentTextChanged, this, &TForm11::waterUseChanged);
    connect(ComboBox5, &QComboBox::currentTextChanged, this, &TForm11::sanitationTypeChanged);
    connect(ComboBox3, &QComboBox::currentTextChanged, this, &TForm11::paymentMethodChanged);
    // buildLeft sets the starting value 1 before this connection exists, so only later changes of
    // the route move the focus to the customer number.
    connect(SpinEdit1, &NumberBox::valueChanged, this, [this] { Edit1->setFocus(); });
    connect(Edit8, &QLineEdit::textChanged, this, &TForm11::readingChanged);
    connect(TeThemeButton1, &QPushButton::clicked, this, &TForm11::TeThemeButton1Click);
    connect(TeThemeButton3, &QPushButton::clicked, this, &TForm11::TeThemeButton3Click);
    connect(TeThemeButton2, &QPushButton::clicked, this, &QWidget::close);

    const QDate today = Clock::instance().today();
    DateEdit1->setDate(today);
    DateEdit2->setDate(today);
    const AppContext& ctx = appContext();
    // These names must match the ones given in buildRight, since a label that is not found gives a
    // null pointer that the loop would use. The index follows the number in the name, not the row
    // order on screen: FeeNames[1] captions LabelFee2, which is the third fee row.
    const QLabel* feeLabels[] = {findChild<QLabel*>("LabelFee1"), findChild<QLabel*>("LabelFee2"),
                                 findChild<QLabel*>("LabelFee3"), findChild<QLabel*>("LabelFee4")};
    for (int k = 0; k < 4; ++k)
        const_cast<QLabel*>(feeLabels[k])->setText(ctx.FeeNames[size_t(k)] + QStringLiteral("率:"));
    try {
        db_ = std::make_unique<Db>(ctx.Connection);
        fillLists();
        Edit10->setText(currentMeterNumber(*db_, ctx.DepartmentCode));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

TForm11::~TForm11() = default;

QWidget* TForm11::buildLeft()
{
    auto* box = new QGroupBox(this);
    auto* f = new QFormLayout(box);
    Edit10 = named(new QLineEdit(box), "Edit10");
    Edit10->setReadOnly(true);
    SpinEdit1 = named(new NumberBox(0, box), "SpinEdit1");
    // Negative route numbers are accepted, down to -999999; the form starts at route 1.
    SpinEdit1->setRange(-999999, 999999);
    SpinEdit1->setValue(1);
    Edit1 = named(new QLineEdit(box), "Edit1");
    ComboEdit3 = named(new QLineEdit(box), "ComboEdit3");
    Edit3 = named(new QLineEdit(box), "Edit3");
    ComboEdit2 = named(new QLineEdit(box), "ComboEdit2");
    Edit4 = named(new QLineEdit(box), "Edit4");
    Edit11 = named(new QLineEdit(box), "Edit11");
    ComboBox3 = pickList(box, "ComboBox3");
    ComboBox7 = pickList(box, "ComboBox7");
    Edit5 = named(new QLineEdit(box), "Edit5");
    ComboEdit1 = named(new QLineEdit(box), "ComboEdit1");
    Edit7 = named(new QLineEdit(box), "Edit7");
    Edit12 = named(new NumberBox(QStringLiteral("0"), NumberBox::kAnyDecimals, box), "Edit12");
    Edit8 = named(new NumberBox(QStringLiteral("0"), NumberBox::kAnyDecimals, box), "Edit8");
    Edit9 = named(new NumberBox(QStringLiteral("0"), NumberBox::kAnyDecimals, box), "Edit9");
    Edit6 = named(new QLineEdit(box), "Edit6");

    // The drop buttons copy the name or the address in.
    ComboEdit1->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition)
        ->connect(ComboEdit1->actions().last(), &QAction::triggered, this, [this] { ComboEdit1->setText(ComboEdit3->text()); });
    // The call on the left is evaluated before its arguments, so actions().last() is the arrow
    // just added. An action added in between would receive the connection instead.
    ComboEdit2->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition)
        ->connect(ComboEdit2->actions().last(), &QAction::triggered, this, [this] { ComboEdit2->setText(Edit3->text()); });

    auto* clearBank = named(new QPushButton(QStringLiteral("×"), box), "ClearBank");
    auto* clearAccount = named(new QPushButton(QStringLiteral("×"), box), "ClearAccount");
    auto* clearHolder = named(new QPushButton(QStringLiteral("×"), box), "ClearHolder");
    // Index -1 is the unchosen state, which form() turns into a null bank name.
    connect(clearBank, &QPushButton::clicked, this, [this] { ComboBox7->setCurrentIndex(-1); });
    connect(clearAccount, &QPushButton::clicked, this, [this] { Edit5->clear(); });
    connect(clearHolder, &QPushButton::clicked, this, [this] { ComboEdit1->clear(); });
    MobileCount = named(new QPushButton(QStringLiteral("0"), box), "MobileCount");
    AccountCount = named(new QPushButton(QStringLiteral("0"), box), "AccountCount");
    // The counts come from gbkLength, not from QString::length(), and are renewed at each change,
    // including a clear. The buttons only display the number; nothing here connects their clicks.
    connect(Edit11, &QLineEdit::textChanged, this, [this](const QString& t) { MobileCount->setText(QString::number(gbkLength(t))); });
    connect(Edit5, &QLineEdit::textChanged, this, [this](const QString& t) { AccountCount->setText(QString::number(gbkLength(t))); });
    // This row has two buttons beside the box and withButton takes one, so it is laid out by hand.
    auto* account = new QWidget(box);
    auto* accountRow = new QHBoxLayout(account);
    accountRow->setContentsMargins(0, 0, 0, 0);
    accountRow->addWidget(Edit5, 1);
    for (QPushButton* b : {AccountCount, clearAccount}) {
        b->setFixedWidth(34);
        accountRow->addWidget(b);
    }

    f->addRow(QStringLiteral("水表编号："), Edit10);
    f->addRow(QStringLiteral("线路："), numberWithSpin(SpinEdit1, "SpinEdit1Up", box));
    f->addRow(QStringLiteral("用户编号："), Edit1);
    f->addRow(QStringLiteral("用户名称："), ComboEdit3);
    f->addRow(QStringLiteral("用户地址："), Edit3);
    f->addRow(QStringLiteral("水表地址："), ComboEdit2);
    f->addRow(QStringLiteral("联系电话："), Edit4);
    f->addRow(QStringLiteral("手机号码："), withButton(Edit11, MobileCount));
    f->addRow(QStringLiteral("收款方式："), ComboBox3);
    f->addRow(QStringLiteral("开户银行："), withButton(ComboBox7, clearBank));
    f->addRow(QStringLiteral("银行账号："), account);
    f->addRow(QStringLiteral("开户全称："), withButton(ComboEdit1, clearHolder));
    f->addRow(QStringLiteral("拼音简码："), Edit7);
    f->addRow(QStringLiteral("上月行度："), Edit12);
    f->addRow(QStringLiteral("本月行度："), Edit8);
    f->addRow(QStringLiteral("应收金额："), Edit9);
    f->addRow(QStringLiteral("身份证号："), Edit6);
    return box;
}

QWidget* TForm11::buildRight()
{
    auto* box = new QGroupBox(this);
    auto* f = new QFormLayout(box);
    ComboBox1 = pickList(box, "ComboBox1");
    ComboBox4 = pickList(box, "ComboBox4");
    ComboBox2 = pickList(box, "ComboBox2");
    ComboBox5 = pickList(box, "ComboBox5", true);
    DateEdit2 = named(new QDateEdit(box), "DateEdit2");
    DateEdit1 = named(new QDateEdit(box), "DateEdit1");
    for (QDateEdit* d : {DateEdit2, DateEdit1}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    Label27 = named(new QLabel(QStringLiteral("0"), box), "Label27");
    // Adding items to an empty combo box selects the first one, so this rate and the one in
    // ComboBox8 start at 0.00. Both are editable, and form() takes whatever text stands in them.
    ComboBox6 = pickList(box, "ComboBox6", true);
    ComboBox6->addItems({"0.00", "0.65", "0.60", "0.80", "1.00", "1.05", "1.15"});
    ComboBox8 = pickList(box, "ComboBox8", true);
    ComboBox8->addItems({"0.00", "5.00", "8.00"});
    Label32 = named(new QLabel(QStringLiteral("0"), box), "Label32");
    Label30 = named(new QLabel(QStringLiteral("0"), box), "Label30");
    Label31 = named(new QLabel(QStringLiteral("0"), box), "Label31");
    // This label has no row in the form but is not unused: waterUseChanged stores the szyfl rate
    // in it and form() reads it back for the amount.
    Label31->hide();
    Label33 = named(new QLabel(QStringLiteral("0"), box), "Label33");
    Label34 = named(new QLabel(QStringLiteral("0"), box), "Label34");
    ComboBox5->setCurrentIndex(-1);

    f->addRow(QStringLiteral("用户性质："), ComboBox1);
    f->addRow(QStringLiteral("用水性质："), ComboBox4);
    f->addRow(QStringLiteral("水表口径："), ComboBox2);
    f->addRow(QStringLiteral("卫费性质："), ComboBox5);
    f->addRow(QStringLiteral("抄表日期："), DateEdit2);
    f->addRow(QStringLiteral("立户日期："), DateEdit1);
    f->addRow(QStringLiteral("用水单价："), Label27);
    // The rows run 1, 3, 2, 4, which puts the two editable rates above the two that are filled
    // from the database. Each label name must stay with its own value box, or a rate would appear
    // under another fee's name.
    f->addRow(named(new QLabel(box), "LabelFee1"), ComboBox6);
    f->addRow(named(new QLabel(box), "LabelFee3"), ComboBox8);
    f->addRow(named(new QLabel(box), "LabelFee2"), Label32);
    f->addRow(named(new QLabel(box), "LabelFee4"), Label30);
    f->addRow(QStringLiteral("基本底数："), Label33);
    f->addRow(QStringLiteral("最大用水："), Label34);
    return box;
}

// Items are appended without clearing the lists, so a second call would show every entry twice.
void TForm11::fillLists()
{
    const auto fill = [this](QComboBox* c, const QString& sql) {
        // The first addItem selects index 0 and would fire the change handlers, which query the
        // database or open warnings. Signals stay blocked until the index is back at -1, so the
        // form opens quietly with nothing chosen.
        const QSignalBlocker block(c);
        QSqlQuery q = db_->query(sql);
        while (q.next())
            if (!q.value(0).isNull())
                c->addItem(valueText(q.value(0)));
        c->setCurrentIndex(-1);
    };
    fill(ComboBox7, QStringLiteral("select bankname from bankcode order by code nulls first, rid"));
    fill(ComboBox4, QStringLiteral("select szhy from ysxzk order by rid"));
    fill(ComboBox1, QStringLiteral("select hzhy from yhxzk order by rid"));
    fill(ComboBox2, QStringLiteral("select sbkj from sbkjk order by rid"));
    fill(ComboBox3, QStringLiteral("select fshy from skfsk order by rid"));
    fill(ComboBox5, QStringLiteral("select szhy from wfxzk order by rid"));
}

bool TForm11::event(QEvent* e)
{
    const bool r = QWidget::event(e);
    // The MDI frame is looked up on show because the form may not have been placed in one while it
    // was being constructed. frameHooked_ prevents a further connection each time the form is
    // shown again, which would repeat the refresh. The refresh and focus below also serve a form
    // without a frame.
    if (e->type() == QEvent::Show) {
        // Activation is the child frame becoming the active one, not the return from a message box.
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()); frame && !frameHooked_) {
            frameHooked_ = true;
            connect(frame, &QMdiSubWindow::aboutToActivate, this, [this] {
                RefreshClipboardMenus();
                Edit1->setFocus();
            });
        }
        RefreshClipboardMenus();
        Edit1->setFocus();
    }
    return r;
}

void TForm11::closeEvent(QCloseEvent* e)
{
    QWidget::closeEvent(e);
    // The cast gives null if the main window is gone or is of another class, and the panel is then
    // left alone.
    if (auto* main = qobject_cast<TFORM1*>(appContext().MainWindow.data()))
        main->ShowCategoryPanel(3);
}

void TForm11::RefreshClipboardMenus() { menus_.refresh(); }

// Both limits are set to 0 first, so an early return or a failed query cannot leave figures from
// the previous choice. Without a meter size it returns quietly, since the type is normally picked
// first; meterSizeChanged calls it again once the size is known.
void TForm11::customerTypeChanged()
{
    Label33->setText(QStringLiteral("0"));
    Label34->setText(QStringLiteral("0"));
    if (!db_ || ComboBox2->currentIndex() < 0)
        return;
    try {
        const MeterSizeLimits l = meterSizeLimits(*db_, ComboBox2->currentText(), ComboBox1->currentText());
        Label33->setText(l.baseVolume);
        Label34->setText(l.ceiling);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// The limits depend on type and size together, so a size picked before the type gives a warning
// and leaves both at 0. With both chosen, the lookup is left to customerTypeChanged.
void TForm11::meterSizeChanged()
{
    Label33->setText(QStringLiteral("0"));
    Label34->setText(QStringLiteral("0"));
    if (ComboBox1->currentIndex() < 0) {
        warn(QStringLiteral("请选择用户性质!"), this);
        return;
    }
    customerTypeChanged();
}

// Copies price and rates of the chosen water use into the labels. A missing row or a null column
// leaves the old text standing. The amount is not recalculated here; that happens at the next
// change of the reading, on Enter in Edit8 or on save.
void TForm11::waterUseChanged()
{
    if (!db_)
        return;
    try {
        const QList<QVariantMap> rows = readRecords(*db_, QStringLiteral("select sfdj, fjfl, szyfl, wsfl from ysxzk where szhy=:a order by rid limit 1"),
                                                    {{":a", ComboBox4->currentText()}});
        if (rows.isEmpty())
            return;
        const QVariantMap& r = rows.first();
        const std::pair<QLabel*, const char*> shown[] = {{Label27, "sfdj"}, {Label30, "fjfl"}, {Label31, "szyfl"}, {Label32, "wsfl"}};
        for (const auto& [label, column] : shown)
            if (!r.value(column).isNull())
                label->setText(twoDecimals(r.value(column)));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// Label32 is also written by waterUseChanged, so the later of the two choices sets the rate.
// ComboBox5 is editable and this runs while the user types; as long as the text matches no row,
// the rate and sanitationCode_ stay at the last match.
void TForm11::sanitationTypeChanged()
{
    if (!db_)
        return;
    try {
        const QList<QVariantMap> rows = readRecords(*db_, QStringLiteral("select wsfl, wfxz from wfxzk where szhy=:a order by rid limit 1"),
                                                    {{":a", ComboBox5->currentText()}});
        if (rows.isEmpty())
            return;
        if (!rows.first().value("wsfl").isNull())
            Label32->setText(twoDecimals(rows.first().value("wsfl")));
        if (!rows.first().value("wfxz").isNull())
            sanitationCode_ = rows.first().value("wfxz").toString().trimmed();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// For these three methods the customer's name replaces the account holder, even one already typed.
// The comparison is on the exact text, so renaming an entry in skfsk would stop the copying. Other
// methods leave the holder as it is.
void TForm11::paymentMethodChanged()
{
    const QString m = ComboBox3->currentText();
    if (m == QStringLiteral("银行储蓄划款") || m == QStringLiteral("单位托收") || m == QStringLiteral("开增值税票"))
        ComboEdit1->setText(ComboEdit3->text());
}

// Calculates from the current screen values and writes the result to Edit9. On a UserError it
// warns, returns false and leaves the old amount in place.
bool TForm11::applyAmount(const QString& zeroText)
{
    try {
        Edit9->setText(registrationAmount(form().amount, zeroText));
        return true;
    } catch (const UserError& e) {
        warn(e.message(), this);
        return false;
    }
}

// Runs at each change of the current reading. An empty box is ignored, so clearing it to type a
// new number raises no warning. Label27 starts at 0, so a water use with a price must be chosen
// before a reading is entered.
void TForm11::readingChanged()
{
    if (Edit8->text().isEmpty())
        return;
    const std::optional<Money> price = Money::parse(Label27->text(), Rounding::HalfAwayFromZero);
    if (!price || price->isZero()) {
        warn(QStringLiteral("还未选定单价！"), this);
        return;
    }
    applyAmount(QStringLiteral("0.00"));
}

void TForm11::readingEntered()
{
    // The focus moves before the calculation, so the user arrives at the amount box even when the
    // calculation fails.
    Edit9->setFocus();
    applyAmount(QStringLiteral("0"));
}

// Collects the screen without checking it. The amount box Edit9 is not included: it shows a
// result, and a figure typed there does not reach the save.
RegistrationForm TForm11::form() const
{
    RegistrationForm f;
    f.meterNo = Edit10->text();
    f.route = SpinEdit1->value();
    f.customerNo = Edit1->text();
    f.name = ComboEdit3->text();
    f.address = Edit3->text();
    f.meterAddress = ComboEdit2->text();
    f.phone = Edit4->text();
    f.mobile = Edit11->text();
    f.paymentMethod = ComboBox3->currentIndex() < 0 ? QString() : ComboBox3->currentText();
    f.bank = ComboBox7->currentIndex() < 0 ? QString() : ComboBox7->currentText();
    f.account = Edit5->text();
    f.holder = ComboEdit1->text();
    f.taxNo = Edit7->text();
    f.idCardNo = Edit6->text();
    f.customerType = ComboBox1->currentIndex() < 0 ? QString() : ComboBox1->currentText();
    f.waterUse = ComboBox4->currentIndex() < 0 ? QString() : ComboBox4->currentText();
    f.meterSize = ComboBox2->currentIndex() < 0 ? QString() : ComboBox2->currentText();
    // Read without the index test because this list is editable, and typed text counts even if it
    // matches no item.
    f.sanitationType = ComboBox5->currentText();
    f.sanitationCode = sanitationCode_;
    f.readingDate = DateEdit2->date();
    f.openingDate = DateEdit1->date();
    // The values are assigned by position and are all strings, so swapping two of them would still
    // compile but charge one fee at another's rate. Keep this order in step with the members of
    // the amount structure.
    f.amount = {Edit12->text(), Edit8->text(), Label27->text(), ComboBox6->currentText(),
                Label30->text(), Label31->text(), ComboBox8->currentText(), Label32->text()};
    f.baseVolume = Label33->text();
    f.ceiling = Label34->text();
    return f;
}

void TForm11::TeThemeButton1Click()
{
    if (!db_)
        return;
    const AppContext& ctx = appContext();
    try {
        // This step comes before the card dialog, so a UserError in preparing the record stops the
        // save before a card is asked for. It also returns the amount text that is put on screen.
        PreparedRegistration p = prepareRegistration(*db_, form(), ctx.DepartmentCode, ctx.OperatorName, Clock::instance().now());
        Edit9->setText(p.amountText);
        bool write = true;
        if (ctx.IdCardRequired) {
            // The dialog reports through the CardAccepted pointer, and the result of exec() is not
            // used. Closing it without an accepted card leaves the flag false, and nothing is
            // written.
            IdCardDialog dialog(IdCardDialog::Purpose::NewCustomer, AuthorisedCardNumbers(*db_), &CardAccepted, this);
            dialog.exec();
            write = CardAccepted;
        }
        if (write) {
            // The prepared record is moved into the save and must not be used afterwards. An empty
            // return value means there is no new number to show, so Edit10 keeps the current one.
            const QString next = saveRegistration(*db_, std::move(p), ctx.DepartmentCode);
            if (!next.isEmpty())
                Edit10->setText(next);
            info(QStringLiteral("输入成功!"), this);
        } else {
            warn(QStringLiteral("ID卡出错！"), this);
        }
        if (ctx.IdCardRequired)
            Edit1->setFocus();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    // Cleared after a save, a refused card or a caught UserError alike, so that one accepted card
    // cannot cover the next customer.
    CardAccepted = false;
}

// Prints what the boxes hold at this moment, without saving or reading the database, so the card
// can be printed before the customer is registered. It goes straight to print() with no preview.
void TForm11::TeThemeButton3Click()
{
    // The card from the screen: the same objects as the card of a stored row.
    MeterCardFields f;
    f.useTypeName = ComboBox4->currentText();
    f.name = ComboEdit3->text();
    f.address = Edit3->text();
    f.meterAddress = ComboEdit2->text();
    f.phone = Edit4->text();
    f.route = QString::number(SpinEdit1->value());
    f.meterSize = ComboBox2->currentText();
    f.meterNo = Edit10->text();
    f.customerNo = Edit1->text();
    f.account = Edit5->text();
    Report card = Report::load(QStringLiteral("卡册正面"));
    fillMeterCard(card, f, false);
    card.print();
}

} // namespace ravik
