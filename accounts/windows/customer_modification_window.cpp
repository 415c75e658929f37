/*
 * Edits one bill row of the maintenance list, recalculating its charges while the operator types.
 * The constructor builds the controls, takes row and rid from the owning TForm2 and loads them;
 * from then on the values live in the controls and are read and written by object name through
 * boxText and setBoxText. Choices in the code tables and certain keys lead to recalc, which passes
 * the texts to RecalcCharges and shows the result. The OK button runs confirm, which checks the
 * entries, recalculates once more and may ask for an ID card before success saves the row with its
 * change log. The flag loading_ keeps the change handlers quiet while load fills the form.
 */
#include "accounts/windows/customer_modification_window.h"

#include "accounts/customer_modification.h"
#include "accounts/windows/id_card_dialog.h"
#include "accounts/pinyin.h"
#include "accounts/windows/customer_maintenance_window.h"
#include "core/app_context.h"
#include "core/banks/bank_picker_window.h"
#include "core/platform/clock.h"
#include "core/text/gbk.h"
#include "core/text/number_format.h"
#include "core/ui/number_box.h"
#include "core/ui/prompter.h"
#include "core/ui/query_table.h"
#include "core/util/user_error.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QTimer>
#include <climits>

namespace ravik {

namespace {

QVariant col(const QVariantMap& row, const char* c)
{
    // The row maps are keyed in lower case, so column names can be written here in either case. A
    // missing column gives an invalid QVariant, which tests as null and leads to the initial value
    // in the helpers below.
    return row.value(QString::fromLatin1(c).toLower());
}

QString cents(const QVariant& v, const QString& initial = QStringLiteral("0.00"))
{
    return v.isNull() ? initial : Money::fromDouble(v.toDouble(), Rounding::HalfAwayFromZero).format00();
}

QString plain(const QVariant& v, const QString& initial = QStringLiteral("0"))
{
    if (v.isNull())
        return initial;
    // Floating-point values go through formatPlain because QVariant::toString can switch to
    // exponent form. Null gives 0 unless the caller passes another initial text, as the meter size
    // does to stay blank.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return formatPlain(v.toDouble());
    return v.toString().trimmed();
}

QString text(const QVariant& v)
{
    return v.isNull() ? QString() : displayText(v).trimmed();
}

QString name(QWidget* w)
{
    return w->objectName();
}

// The 32 compared entries of the change log: label and control ("XLBH"/"ZNYF" for the two spins).
const QList<QPair<const char*, const char*>> kLogged = {
    {"编号:", "Edit1"},       {"表号:", "Edit10"},     {"名称:", "Edit2"},       {"地址:", "Edit3"},
    {"表址:", "ComboEdit2"},  {"电话:", "Edit4"},      {"收款方式:", "ComboBox3"}, {"开户行:", "ComboEdit3"},
    {"账号:", "Edit5"},       {"户名:", "ComboEdit1"}, {"税号:", "Edit7"},       {"上月:", "Edit11"},
    {"本月:", "Edit8"},       {"换表:", "Edit18"},     {"欠水量:", "Edit15"},    {"线号:", "SpinEdit1"},
    {"用户性质:", "ComboBox1"}, {"用水性质:", "ComboBox4"}, {"表径:", "ComboBox2"}, {"卫性质:", "ComboBox5"},
    {"治安欠费:", "Edit21"},   {"卫生欠费:", "Edit9"},   {"污水欠费:", "Edit16"},   {"拆装费:", "Edit12"},
    {"违约金:", "Edit13"},     {"卫滞纳:", "Edit14"},    {"治滞纳:", "Edit20"},     {"污滞纳:", "Edit22"},
    {"违约月数:", "SpinEdit2"}, {"消防表:", "Edit19"},    {"消防欠费:", "Edit6"},    {"卫费率:", "Edit17"}};

} // namespace

TForm24::TForm24(TForm2* owner, QWidget* parent) : QDialog(parent), owner_(owner), clipboard_(this)
{
    setObjectName(QStringLiteral("TForm24"));
    setWindowTitle(QStringLiteral("用户修改"));
    // CustomizeWindowHint with only the title hint leaves the title bar without a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    db_ = std::make_unique<Db>(appContext().Connection);
    // The order matters: load finds its controls through boxes_, which build fills, and the fixed
    // size is taken last, when the texts have settled the layout.
    build();
    if (owner_) {
        row_ = owner_->currentRow();
        rid_ = owner_->currentRid();
    }
    if (!row_.isEmpty())
        load(row_);
    setFixedSize(sizeHint());
}

TForm24::~TForm24() = default;

QWidget* openModification(QWidget* parent)
{
    // The owner is the parent if that is a TForm2, otherwise the instance registered in the
    // application's window slots. With neither, the form is built without an owner and loads no
    // row.
    auto* owner = qobject_cast<TForm2*>(parent);
    if (!owner)
        owner = qobject_cast<TForm2*>(appContext().Slots[SlotTForm2].instance.data());
    try {
        return new TForm24(owner, parent);
    } catch (const UserError& e) {
        warn(e.message(), parent);
        // The constructor already queries the code tables, so a database error can end the opening
        // here; the caller has to expect a null result.
        return nullptr;
    }
}

// Reads a control by object name, whatever its kind. A check box reads as 1 or 0; an unknown name
// or a push button matches no branch and gives an empty text.
QString TForm24::boxText(const QString& n) const
{
    QWidget* w = boxes_.value(n);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<QCheckBox*>(w))
        return b->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    return {};
}

// Counterpart of boxText for number boxes, line edits, combo boxes and labels. A check box has no
// branch here, so load sets CheckBox1 itself.
void TForm24::setBoxText(const QString& n, const QString& t)
{
    QWidget* w = boxes_.value(n);
    // Only number boxes without decimals are set by value; the others go on to the text branch and
    // keep their decimals as given. toInt turns an empty or unreadable text into 0.
    if (auto* s = qobject_cast<NumberBox*>(w); s && s->decimals() == 0)
        s->setValue(t.toInt()); // the two counts show 0 for an empty column
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(t);
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
        const int i = c->findText(t);
        // An editable box accepts a text that is not in its list. A fixed list selects the
        // matching item, or index -1 when there is none, and then shows nothing.
        if (c->isEditable())
            c->setEditText(t);
        else
            c->setCurrentIndex(i);
    } else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(t);
}

void TForm24::build()
{
    const auto& fee = appContext().FeeNames; // fee k is FeeNames[k-1]
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(3);
    int rowLeft = 0, rowRight = 0, rowThird = 0;
    // Puts a caption and a control into one of three side-by-side columns, each with its own row
    // counter. A column spans two grid columns, so column 2 uses grid columns 4 and 5. The object
    // name must be set beforehand: it is the key in boxes_ and, after Caption_, the name by which
    // the caption of Edit7 is found later.
    const auto place = [&](int column, const QString& caption, QWidget* w, QWidget* extra = nullptr) {
        int& r = column == 0 ? rowLeft : column == 1 ? rowRight : rowThird;
        auto* cap = new QLabel(caption, this);
        cap->setObjectName(QStringLiteral("Caption_") + w->objectName());
        grid->addWidget(cap, r, column * 2, Qt::AlignRight);
        if (extra) {
            auto* h = new QHBoxLayout;
            h->setSpacing(2);
            h->addWidget(w, 1);
            h->addWidget(extra);
            grid->addLayout(h, r, column * 2 + 1);
        } else {
            grid->addWidget(w, r, column * 2 + 1);
        }
        ++r;
        boxes_.insert(w->objectName(), w);
    };
    const auto edit = [&](const char* n) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(n));
        // Without the filter Enter would not move on to the next box; the edit, number and combo
        // helpers all install it.
        e->installEventFilter(this);
        return e;
    };
    // Readings, volumes, money and rates: letters are refused, decimals kept as typed.
    const auto number = [&](const char* n, int decimals = NumberBox::kAnyDecimals) {
        auto* e = new NumberBox(decimals, this);
        e->setObjectName(QString::fromLatin1(n));
        // A reading of -1 stands for a month not read yet, so the box has to hold negative values.
        e->setNegativeAllowed(true);
        e->setRange(INT_MIN, INT_MAX);
        e->installEventFilter(this);
        return e;
    };
    const auto combo = [&](const char* n, bool editable) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(n));
        c->setEditable(editable);
        if (editable)
            c->setInsertPolicy(QComboBox::NoInsert);
        c->installEventFilter(this);
        return c;
    };
    const auto label = [&](const char* n, const QString& initial) {
        auto* l = new QLabel(initial, this);
        l->setObjectName(QString::fromLatin1(n));
        l->setMinimumWidth(70);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        return l;
    };
    const auto small = [&](const QString& caption, const char* n) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(n));
        // Push buttons in a QDialog are autoDefault from the start, and Enter in an entry box
        // could then press one instead of moving the focus.
        b->setAutoDefault(false);
        b->setFixedWidth(34);
        return b;
    };
    // The button's caption follows the GBK length of the box as it changes. While load blocks the
    // box's signals this does not run, which is why load sets these captions itself.
    const auto lengthButton = [&](QLineEdit* e, const char* n) {
        QPushButton* b = small(QStringLiteral("0"), n);
        connect(e, &QLineEdit::textChanged, b, [b](const QString& t) { b->setText(QString::number(gbkLength(t))); });
        return b;
    };
    const auto pair = [&](QWidget* a, QWidget* b) {
        auto* w = new QWidget(this);
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(2);
        h->addWidget(a);
        h->addWidget(b);
        return w;
    };

    // Left column: identity, contact and bank.
    QLineEdit* Edit1 = edit("Edit1");
    QPushButton* lengthOfNumber = lengthButton(Edit1, "SpeedButton1");
    place(0, QStringLiteral("用户编号："), Edit1, lengthOfNumber);
    place(0, QStringLiteral("水表编号："), edit("Edit10"));
    QLineEdit* Edit2 = edit("Edit2");
    place(0, QStringLiteral("用户名称："), Edit2);
    QLineEdit* Edit3 = edit("Edit3");
    place(0, QStringLiteral("用户地址："), Edit3);
    QLineEdit* ComboEdit2 = edit("ComboEdit2");
    QPushButton* copyAddress = small(QStringLiteral("▼"), "ComboEdit2Button");
    connect(copyAddress, &QPushButton::clicked, this, [=] { ComboEdit2->setText(Edit3->text()); });
    place(0, QStringLiteral("水表地址："), ComboEdit2, copyAddress);
    QLineEdit* Edit4 = edit("Edit4");
    place(0, QStringLiteral("联系电话："), Edit4, lengthButton(Edit4, "SpeedButton2"));
    QLineEdit* Edit24 = edit("Edit24");
    QPushButton* copyPhone = small(QStringLiteral("复"), "SpeedButton7");
    QPushButton* clearMobile = small(QStringLiteral("清"), "SpeedButton8");
    connect(copyPhone, &QPushButton::clicked, this, [=] { Edit24->setText(Edit4->text()); });
    connect(clearMobile, &QPushButton::clicked, Edit24, &QLineEdit::clear);
    place(0, QStringLiteral("手机号码："), Edit24, pair(lengthButton(Edit24, "SpeedButton3"), pair(copyPhone, clearMobile)));
    QComboBox* ComboBox3 = combo("ComboBox3", true); // a list with free entry, so its snippet menu can insert
    place(0, QStringLiteral("收款方式："), ComboBox3);
    QLineEdit* ComboEdit3 = edit("ComboEdit3");
    QPushButton* pickBank = small(QStringLiteral("▼"), "ComboEdit3Button");
    QPushButton* clearBank = small(QStringLiteral("清"), "SpeedButton9");
    connect(pickBank, &QPushButton::clicked, this, [this, ComboEdit3] { TForm311::pickInto(ComboEdit3, this); });
    connect(clearBank, &QPushButton::clicked, ComboEdit3, &QLineEdit::clear);
    place(0, QStringLiteral("开户银行："), ComboEdit3, pair(pickBank, clearBank));
    QLineEdit* Edit5 = edit("Edit5");
    QPushButton* prefix = lengthButton(Edit5, "SpeedButton4");
    QPushButton* clearAccount = small(QStringLiteral("清"), "SpeedButton10");
    connect(clearAccount, &QPushButton::clicked, Edit5, &QLineEdit::clear);
    place(0, QStringLiteral("银行账号："), Edit5, pair(prefix, clearAccount));
    QLineEdit* ComboEdit1 = edit("ComboEdit1");
    QPushButton* copyName = small(QStringLiteral("▼"), "ComboEdit1Button");
    QPushButton* clearHolder = small(QStringLiteral("清"), "SpeedButton11");
    connect(copyName, &QPushButton::clicked, this, [=] { ComboEdit1->setText(Edit2->text()); });
    connect(clearHolder, &QPushButton::clicked, ComboEdit1, &QLineEdit::clear);
    place(0, QStringLiteral("开户全称："), ComboEdit1, pair(copyName, clearHolder));
    place(0, QStringLiteral("拼音简码："), edit("Edit7"));
    place(0, QStringLiteral("身份证号："), edit("Edit23"));
    NumberBox* SpinEdit1 = number("SpinEdit1", 0);
    SpinEdit1->setValue(0); // as a spin box starts
    place(0, QStringLiteral("线路编号："), SpinEdit1, spinButtons(SpinEdit1, "SpinEdit1Up", this));
    auto* CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    place(0, QStringLiteral("邮递发票："), CheckBox1);

    // Middle column: readings, codes and rates.
    place(1, QStringLiteral("上月行度："), number("Edit11"));
    place(1, QStringLiteral("本月行度："), number("Edit8"));
    place(1, QStringLiteral("换表水量："), number("Edit18"));
    place(1, QStringLiteral("欠费水量："), number("Edit15"));
    QComboBox* ComboBox1 = combo("ComboBox1", false);
    place(1, QStringLiteral("用户性质："), ComboBox1);
    QComboBox* ComboBox4 = combo("ComboBox4", false);
    place(1, QStringLiteral("用水性质："), ComboBox4);
    QComboBox* ComboBox2 = combo("ComboBox2", true);
    place(1, QStringLiteral("水表口径："), ComboBox2);
    QComboBox* ComboBox5 = combo("ComboBox5", false);
    place(1, QStringLiteral("卫费性质："), ComboBox5);
    QComboBox* ComboBox7 = combo("ComboBox7", true);
    ComboBox7->addItems({"0.00", "0.65", "0.60", "0.80", "1.00", "1.05", "1.15"});
    place(1, fee[0] + QStringLiteral("率:"), ComboBox7);
    QComboBox* ComboBox6 = combo("ComboBox6", true);
    ComboBox6->addItems({"0.00", "5.00", "8.00"});
    place(1, fee[2] + QStringLiteral("率:"), ComboBox6);
    place(1, fee[1] + QStringLiteral("率:"), number("Edit17"));
    place(1, fee[2] + QStringLiteral("欠费:"), number("Edit21"));
    place(1, fee[1] + QStringLiteral("欠费:"), number("Edit9"));
    place(1, fee[0] + QStringLiteral("欠费:"), number("Edit16"));
    place(1, QStringLiteral("拆装费："), number("Edit12"));
    place(1, QStringLiteral("违约金："), number("Edit13"));

    // Right column: late fees, fire meter and the computed figures.
    place(2, fee[1] + QStringLiteral("违约金:"), number("Edit14"));
    place(2, fee[2] + QStringLiteral("违约金:"), number("Edit20"));
    place(2, fee[0] + QStringLiteral("违约金:"), number("Edit22"));
    NumberBox* SpinEdit2 = number("SpinEdit2", 0);
    SpinEdit2->setValue(0); // as a spin box starts
    place(2, QStringLiteral("违约月数："), SpinEdit2, spinButtons(SpinEdit2, "SpinEdit2Up", this));
    place(2, QStringLiteral("所属消防表："), edit("Edit19"));
    place(2, QStringLiteral("消防欠费："), number("Edit6"));
    place(2, QStringLiteral("基本度数："), label("Label33", "0"));
    place(2, QStringLiteral("用水单价："), label("Label27", "0.00"));
    place(2, fee[3] + QStringLiteral("率:"), label("Label25", "0.00"));
    place(2, QStringLiteral("本月用水："), label("Label44", "0"));
    place(2, QStringLiteral("应收水量："), label("Label46", "0"));
    place(2, QStringLiteral("本月水费："), label("Label34", "0.00"));
    place(2, fee[0] + QStringLiteral(":"), label("Label49", "0.00"));
    place(2, fee[1] + QStringLiteral(":"), label("Label55", "0.00"));
    place(2, fee[2] + QStringLiteral(":"), label("Label53", "0.00"));
    place(2, fee[3] + QStringLiteral(":"), label("Label31", "0.00"));
    place(2, QStringLiteral("消防水量："), label("Label63", "0.00"));
    place(2, QStringLiteral("消防水费："), label("Label61", "0.00"));
    place(2, QStringLiteral("应收金额："), label("Label18", "0.00"));
    place(2, QStringLiteral("收费日期："), label("Label56", ""));

    // The columns come to 15, 16 and 20 rows, so last is 20 and the buttons stand in the first
    // free row below the tallest column, spanning all six grid columns.
    const int last = std::max({rowLeft, rowRight, rowThird});
    auto* buttons = new QHBoxLayout;
    auto* card = new QPushButton(QStringLiteral("发卡"), this); // laid out without an action
    card->setObjectName(QStringLiteral("TeThemeButton3"));
    card->setAutoDefault(false);
    auto* ok = new QPushButton(QStringLiteral("确认"), this);
    ok->setObjectName(QStringLiteral("TeThemeButton1"));
    ok->setAutoDefault(false);
    auto* quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("TeThemeButton2"));
    quit->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(card);
    buttons->addWidget(ok);
    buttons->addWidget(quit);
    grid->addLayout(buttons, last, 0, 1, 6);
    // The button is not laid out through place, so it is entered here by hand; the Enter order
    // below looks it up in boxes_ as its last stop.
    boxes_.insert(QStringLiteral("TeThemeButton1"), ok);
    connect(ok, &QPushButton::clicked, this, &TForm24::confirm);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    // Lists from their tables, in table order.
    const auto fill = [this](QComboBox* c, const QString& sql) {
        QSqlQuery q = db_->query(sql);
        // Null names are skipped. Index -1 at the end leaves the box without a choice, since
        // adding the first item to a combo box selects it.
        while (q.next())
            if (!q.value(0).isNull())
                c->addItem(plain(q.value(0), QString()));
        c->setCurrentIndex(-1);
    };
    fill(ComboBox4, QStringLiteral("select SZHY from YSXZK order by rid"));
    fill(ComboBox1, QStringLiteral("select HZHY from YHXZK order by rid"));
    fill(ComboBox2, QStringLiteral("select SBKJ from SBKJK order by rid"));
    fill(ComboBox5, QStringLiteral("select SZHY from WFXZK order by rid"));
    fill(ComboBox3, QStringLiteral("select FSHY from SKFSK order by rid"));
    ComboBox7->setEditText(QStringLiteral("0.00"));
    ComboBox6->setEditText(QStringLiteral("0.00"));

    // Reactions to the code-table choices.
    connect(ComboBox1, &QComboBox::currentTextChanged, this, [this] { typeOrSizeChanged(true); });
    connect(ComboBox2, &QComboBox::currentTextChanged, this, [this] { typeOrSizeChanged(false); });
    connect(ComboBox4, &QComboBox::currentTextChanged, this, &TForm24::useTypeChanged);
    connect(ComboBox5, &QComboBox::currentTextChanged, this, &TForm24::sanitationTypeChanged);
    connect(ComboBox3, &QComboBox::currentTextChanged, this, &TForm24::methodChanged);
    connect(ComboBox6, &QComboBox::currentTextChanged, this, [this] { if (!loading_) recalc(); });
    connect(ComboBox7, &QComboBox::currentTextChanged, this, [this] { if (!loading_) recalc(); });
    connect(ComboEdit3, &QLineEdit::textChanged, this, &TForm24::bankChanged);
    connect(prefix, &QPushButton::clicked, this, [this, Edit5, ComboEdit3] {
        // Several banks can share a name; ordering by CODE settles which iin is taken. The click
        // replaces whatever Edit5 holds, while bankChanged fills it only when it is empty.
        const QVariant iin = db_->scalar(QStringLiteral("select iin from BANKCODE where BANKNAME = :n order by CODE limit 1"),
                                         {{":n", ComboEdit3->text()}});
        if (iin.isValid() && !iin.isNull())
            Edit5->setText(iin.toString().trimmed());
    });
    const auto toNumber = [Edit1] { Edit1->setFocus(); };
    // A changed count passes the focus to Edit1. The loading_ test keeps this from happening while
    // the form is being filled.
    connect(SpinEdit1, &NumberBox::valueChanged, this, [this, toNumber] { if (!loading_) toNumber(); });
    connect(SpinEdit2, &NumberBox::valueChanged, this, [this, toNumber] { if (!loading_) toNumber(); });

    // Enter order and the boxes that recalculate.
    for (const char* n : {"Edit1", "Edit10", "Edit2", "Edit3", "ComboEdit2", "Edit4", "Edit24", "ComboBox3", "ComboEdit3",
                          "Edit5", "ComboEdit1", "Edit7", "Edit11", "Edit8", "Edit18", "Edit15", "Edit23", "Edit21",
                          "Edit9", "Edit16", "Edit12", "Edit13", "Edit14", "Edit20", "Edit22", "SpinEdit2", "Edit19",
                          "TeThemeButton1"})
        enterOrder_ << boxes_.value(QString::fromLatin1(n));
    // These boxes recalculate when Enter is pressed in them, the next group on each key. The two
    // lists share no box, so one key press causes at most one recalculation.
    for (const char* n : {"Edit11", "Edit8", "Edit18", "Edit15", "Edit23", "Edit21", "Edit9", "Edit17", "Edit12", "Edit13"})
        recalcOnEnter_ << boxes_.value(QString::fromLatin1(n));
    for (const char* n : {"Edit14", "Edit20", "Edit22", "Edit19", "Edit6"})
        recalcOnKey_ << boxes_.value(QString::fromLatin1(n));

    for (const char* n : {"Edit2", "Edit3", "ComboEdit2", "ComboBox3", "ComboEdit3", "Edit5", "ComboEdit1"})
        clipboard_.attach(boxes_.value(QString::fromLatin1(n)));
}

void TForm24::load(const QVariantMap& row)
{
    // Two guards work together: loading_ makes the change handlers return at once, and the
    // blockers stop the boxes from emitting signals. Without them each assignment could start
    // lookups and overwrite stored charges with recalculated ones.
    loading_ = true;
    std::vector<std::unique_ptr<QSignalBlocker>> blocks;
    for (QWidget* w : boxes_)
        blocks.push_back(std::make_unique<QSignalBlocker>(w));
    // Turns a stored code into the name shown in the box. A null code and one missing from its
    // table both give an empty text.
    const auto nameOf = [this](const char* sql, const QVariant& code) {
        if (code.isNull())
            return QString();
        const QVariant n = db_->scalar(QString::fromLatin1(sql), {{":c", code}});
        return n.isValid() ? n.toString().trimmed() : QString();
    };
    setBoxText("Edit1", text(col(row, "YHBH")));
    setBoxText("Edit23", text(col(row, "sfzh")));
    setBoxText("Edit10", text(col(row, "SBBH")));
    setBoxText("Edit2", text(col(row, "YHMC")));
    setBoxText("Edit3", text(col(row, "YHDZ")));
    setBoxText("Edit4", text(col(row, "YHDH")));
    setBoxText("Edit24", text(col(row, "sjhm")));
    setBoxText("ComboEdit1", text(col(row, "KHQC")));
    setBoxText("ComboBox1", nameOf("select HZHY from YHXZK where KHXZ = :c order by rid limit 1", col(row, "YHXZ")));
    setBoxText("ComboBox2", plain(col(row, "SBKJ"), QString()));
    setBoxText("Edit8", plain(col(row, "BYXD")));
    const QString method = nameOf("select FSHY from SKFSK where SKFS = :c order by rid limit 1", col(row, "SKFS"));
    setBoxText("ComboBox3", method);
    // methodChanged does not run during loading, so the caption of Edit7 is adjusted here for a
    // row already on this method.
    if (method == QStringLiteral("开增值税票"))
        findChild<QLabel*>("Caption_Edit7")->setText(QStringLiteral("增值税号:"));
    if (!col(row, "KHYH").isNull())
        setBoxText("ComboEdit3",
                   nameOf("select BANKNAME from BANKCODE where CODE = :c order by rid limit 1", text(col(row, "KHYH"))));
    setBoxText("ComboBox5", nameOf("select SZHY from WFXZK where WFXZ = :c order by rid limit 1", text(col(row, "WFXZ"))));
    // The code is kept beside the name because the save writes the code. A row whose code has no
    // name in WFXZK therefore keeps it unless another type is chosen.
    wfxzCode_ = text(col(row, "WFXZ"));
    if (!col(row, "YSXZ").isNull())
        setBoxText("ComboBox4", nameOf("select SZHY from YSXZK where YSXZ = :c order by rid limit 1", text(col(row, "YSXZ"))));
    setBoxText("Edit5", text(col(row, "YHZH")));
    setBoxText("Edit7", text(col(row, "SWDJH")));
    setBoxText("Label27", cents(col(row, "SFDJ")));
    setBoxText("Label25", cents(col(row, "FJFL")));
    setBoxText("ComboBox7", cents(col(row, "WSCLFL")));
    setBoxText("ComboBox6", cents(col(row, "AQFL")));
    setBoxText("Edit17", cents(col(row, "WSFL")));
    setBoxText("Label49", cents(col(row, "WSCLF")));
    setBoxText("Label53", cents(col(row, "AQF")));
    setBoxText("Edit21", cents(col(row, "AQQF")));
    setBoxText("Label55", cents(col(row, "WSF")));
    setBoxText("Label31", cents(col(row, "FJF")));
    setBoxText("Edit18", plain(col(row, "HBSL")));
    setBoxText("Edit11", plain(col(row, "SYXD")));
    setBoxText("Edit15", plain(col(row, "QFSL")));
    setBoxText("Edit12", cents(col(row, "CZF")));
    setBoxText("Edit13", cents(col(row, "ZNJ")));
    setBoxText("Edit14", cents(col(row, "WSZNJ")));
    setBoxText("Edit16", cents(col(row, "WSCQF")));
    // This value has no control of its own; it stays in ceiling_ as text until success adds it
    // under LSGW.
    ceiling_ = col(row, "LSGW").isNull() ? QStringLiteral("0") : format0(col(row, "LSGW").toDouble());
    setBoxText("Edit9", cents(col(row, "WSQF")));
    setBoxText("Label44", plain(col(row, "BYYS")));
    setBoxText("Label34", cents(col(row, "BYSF")));
    setBoxText("Label18", cents(col(row, "SSJE")));
    setBoxText("Label46", plain(col(row, "SSSL")));
    setBoxText("ComboEdit2", text(col(row, "sbdz")));
    setBoxText("Edit19", text(col(row, "XFSB")));
    setBoxText("Edit6", cents(col(row, "XFQF")));
    setBoxText("Label33", col(row, "JBDS").isNull() ? QStringLiteral("0") : format0(col(row, "JBDS").toDouble()));
    setBoxText("Label56", text(col(row, "SFRQ")));
    setBoxText("Label63", cents(col(row, "XFSL")));
    setBoxText("Label61", cents(col(row, "XFJE")));
    // Kept apart from Edit8, which the operator may change, because ModificationColumns is given
    // the reading as it was at loading. Null becomes 0, while -1 stays -1.
    loadedReading_ = col(row, "BYXD").isNull() ? 0 : col(row, "BYXD").toDouble();
    setBoxText("Edit20", cents(col(row, "AQZNJ")));
    setBoxText("Edit22", cents(col(row, "WSCZNJ")));
    qobject_cast<QCheckBox*>(boxes_.value("CheckBox1"))->setChecked(col(row, "HBBZ").toInt() == 1);
    setBoxText("SpinEdit1", text(col(row, "XLBH")));
    if (!col(row, "ZNYF").isNull())
        setBoxText("SpinEdit2", text(col(row, "ZNYF")));

    // Old values are stored in the order of kLogged, and success pairs them with the new ones by
    // index, so both sides must walk the same list.
    for (const auto& [label, control] : kLogged) {
        const QString c = QString::fromLatin1(control);
        // The two counts are taken from the row and not from their boxes: a null column is kept as
        // an empty text, whereas the box already shows 0.
        if (c == QLatin1String("SpinEdit1"))
            loadedValues_ << text(col(row, "XLBH"));
        else if (c == QLatin1String("SpinEdit2"))
            loadedValues_ << text(col(row, "ZNYF"));
        else
            loadedValues_ << boxText(c);
    }
    // The length buttons show the loaded texts too.
    for (const auto& [box, button] : {std::pair{"Edit1", "SpeedButton1"}, std::pair{"Edit4", "SpeedButton2"},
                                      std::pair{"Edit24", "SpeedButton3"}, std::pair{"Edit5", "SpeedButton4"}})
        findChild<QPushButton*>(QString::fromLatin1(button))->setText(QString::number(gbkLength(boxText(QString::fromLatin1(box)))));
    loading_ = false;
}

void TForm24::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    clipboard_.refresh();
    // SpeedButton1 has no click action, so a stray key right after opening alters no entry.
    if (QWidget* b = findChild<QPushButton*>("SpeedButton1"))
        b->setFocus();
}

bool TForm24::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* w = qobject_cast<QWidget*>(watched);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // The text is still the one before this key. Typing 1, 2 and 5 in Edit14 recalculates with 12
    // at the third key; the full 125 counts from the next key press, Enter included, or at the
    // latest in confirm.
    if (recalcOnKey_.contains(w))
        recalc(); // before the key takes effect
    if (!enter)
        return QDialog::eventFilter(watched, event);
    if (recalcOnEnter_.contains(w))
        recalc();
    if (name(w) == QLatin1String("Edit2"))
        setBoxText("Edit7", PinyinCode(boxText("Edit2")));
    QWidget* next = nullptr;
    // Two boxes outside the Enter order have fixed successors. A box that is in neither group,
    // such as SpinEdit1, keeps the focus.
    if (name(w) == QLatin1String("Edit17"))
        next = boxes_.value("Edit16");
    else if (name(w) == QLatin1String("Edit6"))
        next = boxes_.value("TeThemeButton1");
    else if (const int i = enterOrder_.indexOf(w); i >= 0 && i + 1 < enterOrder_.size())
        next = enterOrder_.at(i + 1);
    if (next)
        next->setFocus();
    // Enter is always consumed here, so neither the box nor the dialog handles it a second time.
    return true;
}

// Serves both the customer type and the meter size, because the base amount in Label33 depends on
// the pair: the size selects the row of SBKJK and the type the column. With JBDS1 5, JBDS2 3 and
// JBDS3 0, the type 个人 gives 3 and 单位 gives 5.
void TForm24::typeOrSizeChanged(bool fromType)
{
    if (loading_)
        return;
    const QString type = boxText("ComboBox1"), size = boxText("ComboBox2");
    // Only a change of size asks for the missing type; when the type box itself changed, the
    // operator is already there.
    if (!fromType && type.isEmpty()) {
        warn(QStringLiteral("请选择用户性质!"), this);
        return;
    }
    if (!size.isEmpty()) {
        const QList<QVariantMap> rows = [&] {
            QList<QVariantMap> r;
            QSqlQuery q = db_->query(QStringLiteral("select JBDS1, JBDS2, JBDS3, ZDYS from SBKJK where SBKJ = :s order by rid limit 1"),
                                     {{":s", size.toInt()}});
            if (q.next())
                r.append({{"1", q.value(0)}, {"2", q.value(1)}, {"3", q.value(2)}, {"z", q.value(3)}});
            return r;
        }();
        if (!rows.isEmpty()) {
            const QVariantMap& s = rows.first();
            QString which;
            if (type == QStringLiteral("个人"))
                which = "2";
            else if (type == QStringLiteral("单位"))
                which = "1";
            else if (type == QStringLiteral("消防"))
                which = "3";
            // For other types both the base amount and the ceiling stay as they were, as does
            // either one when its column is null.
            if (!which.isEmpty()) {
                if (!s.value(which).isNull())
                    setBoxText("Label33", format0(s.value(which).toDouble()));
                if (!s.value("z").isNull())
                    ceiling_ = format0(s.value("z").toDouble());
            }
        }
    }
    // Only a new type recalculates at once. A new size changes Label33 and ceiling_, and the
    // charges follow with the next recalculation, at the latest in confirm.
    if (fromType)
        recalc();
}

void TForm24::useTypeChanged()
{
    if (loading_)
        return;
    QSqlQuery q = db_->query(QStringLiteral("select SFDJ, FJFL from YSXZK where SZHY = :n order by rid limit 1"),
                             {{":n", boxText("ComboBox4")}});
    if (q.next()) {
        // A null price or rate leaves the earlier figure standing. The labels must be set before
        // recalc, which reads them as its input.
        if (!q.value(0).isNull())
            setBoxText("Label27", plain(q.value(0)));
        if (!q.value(1).isNull())
            setBoxText("Label25", plain(q.value(1)));
    }
    recalc();
}

void TForm24::sanitationTypeChanged()
{
    if (loading_)
        return;
    const QString type = boxText("ComboBox5");
    QSqlQuery q = db_->query(QStringLiteral("select WSFL, WFXZ from WFXZK where SZHY = :n order by rid limit 1"), {{":n", type}});
    if (q.next()) {
        // A commercial rate is typed by hand and never overwritten.
        if (type != QStringLiteral("商业")) {
            // A null rate becomes 0.00 here, unlike in useTypeChanged. Label55 receives the rate
            // only as input for the recalculation below, which then writes its own result there.
            setBoxText("Edit17", cents(q.value(0)));
            setBoxText("Label55", cents(q.value(0)));
        }
        // Updated for the commercial type as well: only its rate is left to the operator, not its
        // code.
        wfxzCode_ = text(q.value(1));
    }
    recalc();
}

void TForm24::methodChanged()
{
    if (loading_)
        return;
    const QString method = boxText("ComboBox3");
    // For these three methods the customer's name is proposed as account holder, but only into an
    // empty box, so a name entered by hand survives a change of method.
    if ((method == QStringLiteral("银行储蓄划款") || method == QStringLiteral("单位托收") || method == QStringLiteral("开增值税票"))
        && boxText("ComboEdit1").isEmpty())
        setBoxText("ComboEdit1", boxText("Edit2"));
    // Edit7 serves two purposes depending on the method: a tax number for 开增值税票, otherwise the
    // pinyin code. confirm makes the same distinction when it decides whether to derive the box
    // from the name.
    findChild<QLabel*>("Caption_Edit7")
        ->setText(method == QStringLiteral("开增值税票") ? QStringLiteral("增值税号:") : QStringLiteral("拼音简码:"));
}

void TForm24::bankChanged()
{
    if (loading_)
        return;
    const QVariant iin = db_->scalar(QStringLiteral("select iin from BANKCODE where BANKNAME = :n order by CODE limit 1"),
                                     {{":n", boxText("ComboEdit3")}});
    // Runs on each change of the bank's text, but only a complete bank name finds an iin. An
    // account number already present is left alone, even when the bank changes.
    if (iin.isValid() && !iin.isNull() && boxText("Edit5").isEmpty())
        setBoxText("Edit5", iin.toString().trimmed());
}

ChargeTexts TForm24::chargeTexts() const
{
    ChargeTexts t;
    t.syxd = boxText("Edit11"), t.byxd = boxText("Edit8"), t.hbsl = boxText("Edit18"), t.qfsl = boxText("Edit15");
    t.jbds = boxText("Label33"), t.sfdj = boxText("Label27"), t.fjfl = boxText("Label25");
    t.wsclflList = boxText("ComboBox7"), t.aqflList = boxText("ComboBox6"), t.wsfl = boxText("Edit17");
    t.wsqf = boxText("Edit9"), t.znj = boxText("Edit13"), t.wsznj = boxText("Edit14"), t.czf = boxText("Edit12");
    t.aqznj = boxText("Edit20"), t.wscznj = boxText("Edit22"), t.aqqf = boxText("Edit21"), t.xfqf = boxText("Edit6");
    t.xfsb = boxText("Edit19");
    // The one input taken from the loaded row and not from a box, so the calculation has the
    // stored rate beside the one now chosen in ComboBox7.
    t.storedWsclfl = col(row_, "WSCLFL");
    // The eleven texts from here on are the ones showCharges writes back, so the current figures
    // go in together with the entries.
    t.wscqf = boxText("Edit16"), t.byys = boxText("Label44"), t.sssl = boxText("Label46"), t.bysf = boxText("Label34");
    t.wsclf = boxText("Label49"), t.aqf = boxText("Label53"), t.wsf = boxText("Label55"), t.fjf = boxText("Label31");
    t.ssje = boxText("Label18"), t.xfsl = boxText("Label63"), t.xfje = boxText("Label61");
    return t;
}

// Edit16 is the only entry box among these controls; the rest are labels. None of them has a
// change handler, so writing them does not start another recalculation.
void TForm24::showCharges(const ChargeTexts& t)
{
    setBoxText("Edit16", t.wscqf);
    setBoxText("Label44", t.byys);
    setBoxText("Label46", t.sssl);
    setBoxText("Label34", t.bysf);
    setBoxText("Label49", t.wsclf);
    setBoxText("Label53", t.aqf);
    setBoxText("Label55", t.wsf);
    setBoxText("Label31", t.fjf);
    setBoxText("Label18", t.ssje);
    setBoxText("Label63", t.xfsl);
    setBoxText("Label61", t.xfje);
}

bool TForm24::recalc()
{
    const RecalcOutcome out = RecalcCharges(chargeTexts());
    // The texts are shown even on a refusal, before the warning appears. The result lets confirm
    // stop before saving.
    showCharges(out.texts);
    if (!out.ok())
        warn(out.refusal, this);
    return out.ok();
}

// Walks kLogged again, so entry i here belongs to loadedValues_[i]. The counts come from their
// boxes this time.
QList<QPair<QString, QString>> TForm24::loggedEntries() const
{
    QList<QPair<QString, QString>> e;
    for (const auto& [label, control] : kLogged)
        e.append({QString::fromUtf8(label), boxText(QString::fromLatin1(control))});
    return e;
}

void TForm24::confirm()
{
    const QString method = boxText("ComboBox3");
    // The pinyin code always follows the name at saving, so one typed by hand is replaced. For
    // 开增值税票 the box holds the tax number and is left alone.
    if (method != QStringLiteral("开增值税票"))
        setBoxText("Edit7", PinyinCode(boxText("Edit2")));
    // All three checks are evaluated first, then the first refusal in the order mobile number,
    // late fees, holder name is shown; the form stays open for correction.
    for (const QString& refusal : {MobileRefusal(boxText("Edit24")),
                                   LateFeeRefusal(boxText("ComboBox6"), boxText("Edit20"), boxText("Edit17"), boxText("Edit14")),
                                   HolderNameRefusal(method, boxText("ComboEdit1"))})
        if (!refusal.isEmpty()) {
            warn(refusal, this);
            return;
        }
    CardAccepted = false;
    // Brings the charges up to date with entries that have not caused a recalculation yet, so the
    // amount compared and saved belongs to what the boxes show.
    if (!recalc())
        return;
    // A total that cannot be parsed counts as Money(), as does a null amount in prepareModify.
    const Money amount = Money::parse(boxText("Label18"), Rounding::HalfAwayFromZero).value_or(Money());
    const Money atOpen = owner_ ? owner_->AmountAtOpen : Money();
    if (!appContext().IdCardRequired) {
        const int state = col(row_, "SFBZ").toInt();
        const bool read = col(row_, "BYXD").isNull() || col(row_, "BYXD").toDouble() != -1;
        // Without ID cards, a row in state 1 or 2 that has been read may not change its total.
        // With 50.00 at opening and 52.00 now, the form warns and closes unsaved; with a BYXD of
        // -1 the same change goes through. A null reading counts as read.
        if ((state == 1 || state == 2) && read && amount != atOpen) {
            warn(QStringLiteral("有金额变动,请在初始化后再作修改！"), this);
            reject();
            return;
        }
        success();
        return;
    }
    const QString sizeAtOpen = owner_ ? owner_->MeterSizeAtOpen : QString();
    // With ID cards, an unchanged total is enough in most departments, while department 2 also
    // needs an unchanged meter size. A size going from 15 to 20 at the same total therefore asks
    // for a card only there.
    if (amount == atOpen && (boxText("ComboBox2") == sizeAtOpen || appContext().DepartmentCode != QLatin1String("2"))) {
        success();
        return;
    }
    // The dialog reports through the pointer to CardAccepted, which was reset above; the result of
    // exec is not used. Without acceptance the form closes and nothing is saved.
    IdCardDialog card(IdCardDialog::Purpose::Modification, AuthorisedCardNumbers(*db_), &CardAccepted, this);
    card.exec();
    if (CardAccepted)
        success();
    else {
        warn(QStringLiteral("ID卡出错！"), this);
        reject();
    }
}

void TForm24::success()
{
    // One moment is taken for the whole save, so the date of the columns and the time in the log
    // cannot fall on different sides of midnight.
    const QDateTime now = Clock::instance().now();
    try {
        ModificationTexts texts;
        for (auto it = boxes_.cbegin(); it != boxes_.cend(); ++it)
            texts.insert(it.key(), boxText(it.key()));
        // The code and the ceiling have no box, so the loop above does not collect them and they
        // are added under their column names.
        texts.insert(QStringLiteral("WFXZ"), wfxzCode_);
        texts.insert(QStringLiteral("LSGW"), ceiling_);
        const QVariantMap columns = ModificationColumns(*db_, texts, loadedReading_, now.date());
        QList<LoggedValue> values;
        const auto entries = loggedEntries();
        // The second bound covers a form that never loaded a row: loadedValues_ is then empty and
        // no pairs are formed.
        for (int i = 0; i < entries.size() && i < loadedValues_.size(); ++i)
            values.append({entries[i].first, loadedValues_[i], entries[i].second});
        const QString log = ChangeLogText(boxText("Edit10"), QStringLiteral("操作员：") + appContext().OperatorName,
                                          ChangeLogTime(now.time()), values);
        if (rid_ < 0)
            throw UserError(QStringLiteral("记录不存在！"));
        // row_ is still the row as loaded, not the edited values. It goes along so that a change
        // made elsewhere in the meantime can be noticed, which ends in the first handler below.
        SaveCustomerChanges(*db_, rid_, row_, columns, now.date(), log);
    } catch (const RowChangedError& e) {
        // Another workstation changed the row's money: the form's figures are stale, so it
        // closes and the list shows the row as it now stands.
        warn(e.message(), this);
        if (owner_)
            owner_->refreshCurrentRow();
        reject();
        return;
    } catch (const UserError& e) {
        warn(e.message(), this); // nothing was written; the form stays open with the entries
        return;
    }
    if (owner_)
        owner_->refreshCurrentRow();

    // "修改成功" closes itself after a second unless the operator closes it first; the timer
    // belongs to this box, so it can never close another window.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("警告"), QStringLiteral("修改成功"), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("SuccessBox"));
    fitCaption(*box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    successBox = box;
    auto* timer = new QTimer(box);
    timer->setSingleShot(true);
    // The box is also the context object of the connection, so when the operator closes it early
    // the timer goes with it and the lambda is never called on a deleted box.
    connect(timer, &QTimer::timeout, box, [box] { box->done(QMessageBox::Ok); });
    timer->start(1000);
    // Blocks until the button or the timer closes the box. With WA_DeleteOnClose the box is then
    // gone, so it must not be used after this line; only now does the form itself close as
    // accepted.
    box->exec();
    accept();
}

} // namespace ravik
