#include "core/filter/filter_window.h"

#include "core/app_context.h"
#include "core/operators/form_helpers.h"
#include "core/platform/clock.h"
#include "core/ui/enter_chain.h"
#include "core/ui/month_list.h"
#include "core/ui/prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ravik {

TiForm::TiForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TiForm"));
    setWindowTitle(QStringLiteral("数据过滤"));

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems({QStringLiteral("且"), QStringLiteral("或")});
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox3 = new QComboBox(this);
    ComboBox3->setObjectName(QStringLiteral("ComboBox3"));
    ComboBox4 = new QComboBox(this);
    ComboBox4->setObjectName(QStringLiteral("ComboBox4"));
    ComboBox4->setEditable(true);
    ComboBox4->setInsertPolicy(QComboBox::NoInsert);
    DateEdit1 = new QDateEdit(this);
    DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
    DateEdit1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DateEdit1->setCalendarPopup(true);
    DateEdit1->hide();

    auto* composer = new QGridLayout;
    composer->addWidget(new QLabel(QStringLiteral("逻辑"), this), 0, 0);
    composer->addWidget(new QLabel(QStringLiteral("条件值"), this), 0, 1);
    composer->addWidget(new QLabel(QStringLiteral("条件"), this), 0, 2);
    composer->addWidget(new QLabel(QStringLiteral("比较值"), this), 0, 3);
    composer->addWidget(ComboBox1, 1, 0);
    composer->addWidget(ComboBox2, 1, 1);
    composer->addWidget(ComboBox3, 1, 2);
    composer->addWidget(ComboBox4, 1, 3);
    composer->addWidget(DateEdit1, 1, 3);

    BitBtn1 = forms::button(QStringLiteral("添加(&A)"), "BitBtn1", this);
    BitBtn2 = forms::button(QStringLiteral("删除(&D)"), "BitBtn2", this);
    BitBtn3 = forms::button(QStringLiteral("搜索(&S)"), "BitBtn3", this);
    BitBtn4 = forms::button(QStringLiteral("保存(&S)"), "BitBtn4", this);
    BitBtn5 = forms::button(QStringLiteral("退出(&C)"), "BitBtn5", this);

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setHeaderLabels({QStringLiteral("逻辑"), QStringLiteral("条件式")});
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->header()->setStretchLastSection(true);

    auto* fixed = new QGroupBox(QStringLiteral("固定查询"), this);
    auto* fixedLayout = new QVBoxLayout(fixed);
    int n = 0;
    for (const QString& caption : fixedQueryCaptions()) {
        auto* b = forms::button(caption, "", fixed);
        b->setObjectName(QStringLiteral("FixedButton%1").arg(++n));
        connect(b, &QPushButton::clicked, this, [this, caption] { runFixed(caption); });
        fixedLayout->addWidget(b);
        fixedButtons_ << b;
    }

    auto* saved = new QGroupBox(QStringLiteral("自定义查询"), this);
    auto* savedLayout = new QHBoxLayout(saved);
    ComboBox5 = new QComboBox(saved);
    ComboBox5->setObjectName(QStringLiteral("ComboBox5"));
    ComboBox5->setMaxVisibleItems(16);
    // Room for a description of up to 25 characters without cutting it off.
    ComboBox5->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBox5->setMinimumContentsLength(14);
    ComboBox5->view()->setMinimumWidth(ComboBox5->fontMetrics().horizontalAdvance(QString(25, QChar(0x6C34))) + 24);
    SpeedButton1 = forms::button(QString(), "SpeedButton1", saved);
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    SpeedButton1->setToolTip(QStringLiteral("执行"));
    SpeedButton2 = forms::button(QString(), "SpeedButton2", saved);
    SpeedButton2->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    SpeedButton2->setToolTip(QStringLiteral("删除"));
    savedLayout->addWidget(ComboBox5, 1);
    savedLayout->addWidget(SpeedButton1);
    savedLayout->addWidget(SpeedButton2);

    auto* month = new QGroupBox(QStringLiteral("查询月份"), this);
    auto* monthLayout = new QHBoxLayout(month);
    ComboBox6 = new QComboBox(month);
    ComboBox6->setObjectName(QStringLiteral("ComboBox6"));
    monthLayout->addWidget(ComboBox6);

    CheckBox1 = new QCheckBox(QStringLiteral("将查询同时选定"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch();
    buttons->addWidget(BitBtn3);
    buttons->addWidget(BitBtn4);
    buttons->addWidget(BitBtn5);

    auto* left = new QVBoxLayout;
    left->addLayout(composer);
    left->addWidget(ListView1, 1);
    left->addLayout(buttons);
    left->addWidget(CheckBox1);
    auto* right = new QVBoxLayout;
    right->addWidget(fixed);
    right->addWidget(saved);
    right->addWidget(month);
    right->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 3);
    layout->addLayout(right, 1);

    setEnterChain({ComboBox1, ComboBox2, ComboBox3, ComboBox4});
    // For a date field the picker stands in for the value box.
    setEnterAction(ComboBox3, [this] {
        const FilterField* f = currentField();
        if (f && f->isDate())
            DateEdit1->setFocus(Qt::TabFocusReason);
        else
            ComboBox4->setFocus(Qt::TabFocusReason);
    });
    setEnterAction(ComboBox4, [this] { addCondition(); });
    setEnterAction(DateEdit1, [this] { addCondition(); });
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, &TiForm::fieldChanged);
    connect(ComboBox4->lineEdit(), &QLineEdit::editingFinished, this, &TiForm::valueLeft);
    connect(BitBtn1, &QPushButton::clicked, this, &TiForm::addCondition);
    connect(BitBtn2, &QPushButton::clicked, this, &TiForm::deleteHighlighted);
    connect(BitBtn3, &QPushButton::clicked, this, &TiForm::search);
    connect(BitBtn4, &QPushButton::clicked, this, &TiForm::save);
    connect(BitBtn5, &QPushButton::clicked, this, [this] {
        ConditionsAccepted = false;
        reject();
    });
    connect(SpeedButton1, &QPushButton::clicked, this, &TiForm::runSaved);
    connect(SpeedButton2, &QPushButton::clicked, this, &TiForm::deleteSaved);
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) { SelectQueriedRows = on; });
    connect(ComboBox6, &QComboBox::textActivated, this, [this](const QString& period) {
        const auto bounds = queryMonthBounds(period);
        if (target_ && !bounds.first.isEmpty())
            target_->setQueryMonths(bounds.first, bounds.second);
    });

    // Creation: connection, period list, the department's saved queries.
    try {
        db_ = std::make_unique<Db>(appContext().Connection);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    FillMonthList(ComboBox6);
    refreshSavedList();
    setListTarget(nullptr);
}

TiForm::~TiForm() = default;

void TiForm::setFields(const QList<FilterField>& fields) { fields_ = fields; }

void TiForm::setListTarget(CustomerListTarget* target)
{
    target_ = target;
    for (QPushButton* b : fixedButtons_)
        b->setEnabled(target != nullptr);
    SpeedButton1->setEnabled(target != nullptr);
}

void TiForm::showEvent(QShowEvent* event)
{
    if (ComboBox2->count() == 0) {
        const QSignalBlocker block(ComboBox2);
        for (const FilterField& f : fields_)
            ComboBox2->addItem(f.label);
        ComboBox2->setCurrentIndex(fields_.isEmpty() ? -1 : 0);
    }
    fieldChanged();
    DateEdit1->setDate(Clock::instance().today());
    QDialog::showEvent(event);
}

const FilterField* TiForm::currentField() const
{
    const int i = ComboBox2->currentIndex();
    return i >= 0 && i < fields_.size() ? &fields_[i] : nullptr;
}

void TiForm::fieldChanged()
{
    const FilterField* f = currentField();
    if (!f)
        return;
    ComboBox3->clear();
    ComboBox3->addItems(operatorsFor(*f));
    ComboBox3->setCurrentIndex(0);
    codes_.clear();
    ComboBox4->clear();
    if (f->isDate()) {
        ComboBox4->hide();
        DateEdit1->show();
        return;
    }
    DateEdit1->hide();
    ComboBox4->show();
    if (hasCodeList(f->label) && db_) {
        try {
            codes_ = codeListFor(*db_, f->label);
        } catch (const UserError& e) {
            warn(e.message(), this);
        }
        for (const auto& item : codes_)
            ComboBox4->addItem(item.first);
    }
    ComboBox4->setCurrentIndex(-1);
    ComboBox4->setEditText(f->isNumber() ? QStringLiteral("0") : QString());
}

void TiForm::valueLeft()
{
    const FilterField* f = currentField();
    if (!f || !ComboBox4->currentText().trimmed().isEmpty())
        return;
    ComboBox4->setEditText(f->isNumber() ? QStringLiteral("0") : QStringLiteral(" "));
}

void TiForm::addCondition()
{
    const FilterField* f = currentField();
    if (!f)
        return;
    QString value;
    if (f->isDate()) {
        value = DateEdit1->date().toString(QStringLiteral("yyyy-MM-dd"));
    } else {
        value = ComboBox4->currentText().trimmed();
        // A chosen code-list item (or its text typed in full) gives its code; any other typed text
        // stays as typed and is compared as it is.
        const int i = ComboBox4->findText(ComboBox4->currentText());
        if (!codes_.isEmpty() && i >= 0 && i < codes_.size())
            value = codes_[i].second;
        if (f->isNumber()) {
            bool ok = false;
            const double number = value.toDouble(&ok);
            if (!ok || !qIsFinite(number)) { // "inf" and "nan" read as numbers but are none
                warn(QStringLiteral("数值型不能输入文字，请重新输入！"), this);
                ComboBox4->setFocus();
                return;
            }
        }
    }
    const QueryCondition condition{ComboBox1->currentText(), *f, ComboBox3->currentText(), value};
    if (!conditionReadsBack(condition)) {
        warn(f->isNumber() ? QStringLiteral("数值型不能输入文字，请重新输入！")
                           : QStringLiteral("查询条件的值不能保存，请重新输入：%1").arg(condition.displayText()),
             this);
        (f->isDate() ? static_cast<QWidget*>(DateEdit1) : ComboBox4)->setFocus();
        return;
    }
    conditions_.append(condition);
    refreshConditionList();
    ListView1->setCurrentItem(ListView1->topLevelItem(0));
    ComboBox1->setFocus();
}

void TiForm::refreshConditionList()
{
    ListView1->clear();
    for (const QueryCondition& c : conditions_)
        ListView1->addTopLevelItem(new QTreeWidgetItem(QStringList{c.connector, c.displayText()}));
}

void TiForm::deleteHighlighted()
{
    QList<int> rows;
    for (QTreeWidgetItem* item : ListView1->selectedItems())
        rows << ListView1->indexOfTopLevelItem(item);
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int r : rows)
        conditions_.removeAt(r);
    refreshConditionList();
    if (ListView1->topLevelItemCount() > 0)
        ListView1->setCurrentItem(ListView1->topLevelItem(0));
    ListView1->setFocus();
}

void TiForm::search()
{
    if (conditions_.isEmpty()) {
        plain(QStringLiteral("请先加入查询条件"), this);
        return;
    }
    SaveQueryRequested = false;
    ConditionsAccepted = true;
    accept();
}

void TiForm::save()
{
    if (conditions_.isEmpty()) {
        plain(QStringLiteral("请先加入查询条件"), this);
        return;
    }
    ConditionsAccepted = true;
    accept();
    TForm020 ask(parentWidget());
    ask.exec();
    SaveQueryRequested = ask.SaveQueryRequested;
    SaveQueryName = ask.SaveQueryName;
}

void TiForm::reportDbError(const QString& text) { warn(text, this); }

void TiForm::runFixed(const QString& caption)
{
    if (!target_ || !db_)
        return;
    try {
        target_->replaceList(runFixedQuery(*db_, caption));
    } catch (const UserError& e) {
        reportDbError(e.message());
        return;
    }
    ConditionsAccepted = false;
    reject();
}

void TiForm::runSaved()
{
    if (!target_ || !db_ || ComboBox5->currentIndex() < 0)
        return;
    try {
        const auto q = savedQuery(*db_, appContext().DepartmentCode, ComboBox5->currentText(), CheckBox1->isChecked());
        if (!q)
            return;
        target_->replaceList(*q);
    } catch (const UserError& e) {
        reportDbError(e.message());
        return;
    }
    ConditionsAccepted = false;
    reject();
}

void TiForm::deleteSaved()
{
    if (!db_ || ComboBox5->currentIndex() < 0)
        return;
    try {
        deleteSavedQuery(*db_, appContext().DepartmentCode, ComboBox5->currentText());
    } catch (const UserError& e) {
        reportDbError(e.message());
    }
    refreshSavedList();
}

void TiForm::refreshSavedList()
{
    ComboBox5->clear();
    if (!db_)
        return;
    try {
        ComboBox5->addItems(savedQueryNames(*db_, appContext().DepartmentCode));
    } catch (const UserError& e) {
        reportDbError(e.message());
    }
}

TForm020::TForm020(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("TForm020"));
    setWindowTitle(QStringLiteral("保存查询条件"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // A description may have 25 characters; the box shows them all.
    Edit1->setMinimumWidth(Edit1->fontMetrics().horizontalAdvance(QString(25, QChar(0x6C34))) + 16);
    auto* saveButton = forms::button(QStringLiteral("保存(&S)"), "BitBtn1", this);
    auto* quitButton = forms::button(QStringLiteral("退出(&C)"), "BitBtn2", this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("请输入此条件查询的说明："), this));
    layout->addWidget(Edit1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(saveButton);
    row->addWidget(quitButton);
    layout->addLayout(row);
    setEnterChain({Edit1, saveButton});
    connect(saveButton, &QPushButton::clicked, this, [this] {
        SaveQueryRequested = true;
        SaveQueryName = Edit1->text();
        accept();
    });
    connect(quitButton, &QPushButton::clicked, this, [this] {
        SaveQueryRequested = false;
        reject();
    });
    setFixedSize(sizeHint());
}

void TForm020::showEvent(QShowEvent* event)
{
    // Centred on the screen, not on the filter that has just closed.
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

} // namespace ravik
