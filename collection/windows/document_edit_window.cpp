/*
 * Builds a dialog for editing one collection document, found by rid in the document table of its
 * period. The constructor reads the row once, makes a box for each entry of the two field tables
 * plus two bank combos, and keeps both the row and the first box contents. Enter in a money box
 * moves the focus on and then recalc() renews the document amount. save() hands the kept row, the
 * first contents and the present contents to saveCollectionDocument, while editItems() opens the
 * item list of the same document.
 */
#include "collection/windows/document_edit_window.h"

#include "collection/collection_editing.h"
#include "collection/windows/document_items_edit_window.h"
#include "core/app_context.h"
#include "core/db/db.h"
#include "core/text/number_format.h"
#include "core/ui/enter_chain.h"
#include "core/ui/number_box.h"
#include "core/ui/prompter.h"
#include "core/ui/query_table.h"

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
// Caption, column, shown as money ("0.00"), as a whole number ("0") or as text.
enum class Shown { Text, Money, Whole };
struct Field {
    const char* caption;
    // Serves as key into the loaded row, as key into boxes_ and as suffix of the object name. Keep
    // it in upper case: QMap lookups are case-sensitive and box() upper-cases its argument.
    const char* column;
    Shown shown;
};
const Field kHeader[] = {{"开户全称:", "KHQC", Shown::Text}, {"用户账号:", "YHZH", Shown::Text},
                         {"邮委金额:", "SSJE", Shown::Money}, {"委邮编号:", "WYDH", Shown::Text},
                         {"附寄单数:", "DZZS", Shown::Whole}, {"委邮日期:", "WYRQ", Shown::Text}};
const Field kAmounts[] = {{"应收水量:", "SSSL", Shown::Whole},   {"本月水费:", "BYSF", Shown::Money},
                          {"水费违约金:", "ZNJ", Shown::Money},  {"污水处理费:", "WSCLF", Shown::Money},
                          {"污水滞纳金:", "WSCZNJ", Shown::Money}, {"卫生费:", "WSF", Shown::Money},
                          {"卫生滞纳金:", "WSZNJ", Shown::Money}, {"治安费:", "AQF", Shown::Money},
                          {"治安滞纳金:", "AQZNJ", Shown::Money}, {"拆装费:", "CZF", Shown::Money}};
// Money columns in the order in which recalcDocumentAmount receives them. SSSL is left out because
// it is a volume, not an amount. Each name must also stand in kAmounts, since the boxes are used
// without a null check.
const char* const kNine[] = {"BYSF", "ZNJ", "WSCLF", "WSCZNJ", "WSF", "WSZNJ", "AQF", "AQZNJ", "CZF"};
} // namespace

TForm234::TForm234(const CollectionPeriod& period, qint64 documentRid, QWidget* parent)
    : QDialog(parent)
    , period_(period)
    , rid_(documentRid)
    , db_(std::make_unique<Db>(appContext().Connection))
{
    setObjectName(QStringLiteral("TForm234"));
    setWindowTitle(QStringLiteral("委邮单修改"));
    loadedRow_ = readCollectionRow(*db_, period_.documents(), rid_);
    const QVariantMap& doc = loadedRow_;
    number_ = doc.value("WYDH").toString();

    auto shownText = [&](const Field& f) {
        const QVariant v = doc.value(QLatin1String(f.column));
        switch (f.shown) {
        case Shown::Money: return format00(v.toDouble());
        case Shown::Whole: return format0(v.toDouble());
        default: return displayText(v);
        }
    };
    auto* form = new QGridLayout;
    int row = 0;
    auto addBox = [&](const Field& f, int col) {
        QLineEdit* e = f.shown == Shown::Text ? new QLineEdit(shownText(f), this)
                                              : new NumberBox(shownText(f), f.shown == Shown::Money ? NumberBox::kAnyDecimals : 0, this);
        // boxes_ holds both kinds as QLineEdit; the cast gives null for a text field, which then
        // gets no numeric limits.
        if (auto* n = qobject_cast<NumberBox*>(e)) {
            n->setRange(-999999999, 999999999); // the counts have no bounds
            n->setNegativeAllowed(true);
        }
        e->setObjectName(QStringLiteral("Edit_") + QLatin1String(f.column));
        // The map keeps the edit itself, even for DZZS, where the layout receives the widget
        // returned by numberWithSpin instead.
        boxes_.insert(QLatin1String(f.column), e);
        form->addWidget(new QLabel(QString::fromUtf8(f.caption), this), row, col);
        // "附寄单数:" has its spin button
        form->addWidget(QLatin1String(f.column) == QLatin1String("DZZS") ? numberWithSpin(e, "DZZSUp", this) : e, row,
                        col + 1);
        return e;
    };
    payerBank_ = new QComboBox(this);
    payerBank_->setObjectName(QStringLiteral("ComboBox1"));
    payerBank_->setEditable(true);
    payerBank_->addItems(bankNamesByCode(*db_));
    // The row stores a bank code while the combo shows a name. Because the combo is editable,
    // setCurrentText displays the name even if the list doesn't contain it.
    payerBank_->setCurrentText(bankNameOf(*db_, doc.value("KHYH").toString(), false));
    receivingBank_ = new QComboBox(this);
    receivingBank_->setObjectName(QStringLiteral("ComboBox2"));
    receivingBank_->setEditable(true);
    receivingBank_->addItems(receivingBankNames(*db_));
    receivingBank_->setCurrentText(bankNameOf(*db_, doc.value("ZRYH").toString(), true));

    for (const Field& f : kHeader) {
        QLineEdit* e = addBox(f, 0);
        // The date is for display only: edits() doesn't collect WYRQ.
        if (QLatin1String(f.column) == QLatin1String("WYRQ"))
            e->setReadOnly(true);
        ++row;
    }
    form->addWidget(new QLabel(QStringLiteral("开户银行:"), this), row, 0);
    form->addWidget(payerBank_, row++, 1);
    form->addWidget(new QLabel(QStringLiteral("转入银行:"), this), row, 0);
    form->addWidget(receivingBank_, row++, 1);
    // Starts again at the top for the right-hand columns. The six header fields took rows 0 to 5
    // and the banks rows 6 and 7; the ten amounts fill rows 0 to 9 beside them.
    row = 0;
    for (const Field& f : kAmounts) {
        addBox(f, 3);
        ++row;
    }

    auto* ok = new QPushButton(QStringLiteral("确认修改"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    auto* items = new QPushButton(QStringLiteral("修改发票"), this);
    items->setObjectName(QStringLiteral("BitBtn3"));
    auto* quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("BitBtn2"));
    // In a QDialog, Enter in a line edit would press an auto-default button, but here Enter has to
    // walk through the boxes.
    for (QPushButton* b : {ok, items, quit})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(items);
    buttons->addWidget(quit);
    auto* all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addLayout(buttons);

    QList<QWidget*> chain;
    for (const char* c : {"SSSL", "BYSF", "ZNJ", "WSCLF", "WSCZNJ", "WSF", "WSZNJ", "AQF", "AQZNJ"})
        chain << boxes_.value(QLatin1String(c));
    chain << ok;
    setEnterChain(chain);
    // Enter in an amount moves on, then the document amount is worked out again.
    for (const char* c : kNine) {
        QLineEdit* e = boxes_.value(QLatin1String(c));
        // CZF isn't in the chain, so indexOf would give -1 and the general rule would lead to
        // chain[0], the SSSL box; it is sent to the confirm button instead. For BYSF at index 1
        // the rule gives chain[2], the ZNJ box.
        QWidget* next = QLatin1String(c) == QLatin1String("CZF") || QLatin1String(c) == QLatin1String("AQZNJ")
            ? static_cast<QWidget*>(ok)
            : chain[chain.indexOf(e) + 1];
        setEnterAction(e, [this, next] {
            next->setFocus();
            recalc();
        });
    }
    // Taken from the widgets, not from the row, so it has the same text form as the edits() result
    // at saving. It must come after all boxes and combos are filled.
    loaded_ = edits();
    connect(ok, &QPushButton::clicked, this, &TForm234::save);
    connect(items, &QPushButton::clicked, this, &TForm234::editItems);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
}

TForm234::~TForm234() = default;

void TForm234::spin(int by)
{
    // The cast is unchecked and relies on DZZS being listed as Shown::Whole, which makes its box a
    // NumberBox.
    static_cast<NumberBox*>(boxes_["DZZS"])->stepBy(by);
}

void TForm234::recalc()
{
    QStringList nine;
    for (const char* c : kNine)
        nine << boxes_.value(QLatin1String(c))->text();
    try {
        // The amount is worked out before setText is called, so when a UserError is thrown the
        // SSJE box keeps its former text.
        boxes_["SSJE"]->setText(recalcDocumentAmount(nine));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// The values are positional: their order has to match DocumentEdit. Both banks are passed by the
// name shown, not by code.
DocumentEdit TForm234::edits() const
{
    auto t = [this](const char* c) { return boxes_.value(QLatin1String(c))->text(); };
    return {t("KHQC"), payerBank_->currentText(), t("YHZH"), t("SSJE"), t("WYDH"), t("DZZS"),
            receivingBank_->currentText(), t("SSSL"), t("BYSF"), t("ZNJ"), t("WSCLF"), t("WSCZNJ"),
            t("WSF"), t("WSZNJ"), t("AQF"), t("AQZNJ"), t("CZF")};
}

void TForm234::save()
{
    try {
        // After a UserError the dialog stays open with the typed values, so the user can correct
        // them and confirm again. Only a completed save reaches accept().
        saveCollectionDocument(*db_, period_, rid_, loadedRow_, loaded_, edits());
    } catch (const UserError& err) {
        warn(err.message(), this);
        return;
    }
    info(QStringLiteral("保存成功！"), this);
    accept();
}

void TForm234::editItems()
{
    try {
        // Uses the number read at opening, so an unsaved change in the WYDH box doesn't affect
        // which items are listed. The dialog is built inside the try because its constructor
        // already queries the database.
        TForm1261 d(period_, number_, this);
        d.exec();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

} // namespace ravik
