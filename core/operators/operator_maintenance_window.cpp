/*
 * Lists the operators in a grid over OperatorListModel, with a form to add one and commands to
 * delete, set rights or reset a password. Login columns are edited in place: setData changes the
 * row in memory and marks it dirty, and saveRowIfChanged writes it when the current row changes,
 * before a reload and when the dialog ends. Adding, deleting and refreshing end in reload, which
 * rereads the whole list, so a pointer from model_->row must not be used after it.
 */
#include "core/operators/operator_maintenance_window.h"

#include "core/app_context.h"
#include "core/db/db.h"
#include "core/operators/form_helpers.h"
#include "core/operators/operator_rights_window.h"
#include "core/security/operator_password.h"
#include "core/ui/enter_chain.h"
#include "core/ui/prompter.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

namespace ravik {

namespace {
// Null becomes an empty cell. Format g with 15 digits drops trailing zeros, so 12.0 shows as 12
// and 1.5 as 1.5, and whole counts of up to 15 digits appear without an exponent.
QString countText(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return {};
    return QString::number(v.toDouble(), 'g', 15);
}
} // namespace

// Clears every dirty mark together with the old rows, so a pending edit must be written before
// this call; reload does that for the current row.
void OperatorListModel::setRows(QList<OperatorRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    dirty_ = QList<bool>(rows_.size(), false);
    endResetModel();
}

QVariant OperatorListModel::data(const QModelIndex& index, int role) const
{
    // Display and edit roles give the same text, so an editor opens with what the cell shows.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const OperatorRow& r = rows_[index.row()];
    switch (index.column()) {
    case 0: return r.department;
    case 1: return r.name;
    case 2: return r.code;
    case 3: return r.lastLogin.toString();
    case 4: return r.lastLogoff.toString();
    case 5: return countText(r.loginCount);
    }
    return {};
}

bool OperatorListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Columns 0 to 2 are read-only here. flags draws the same line at column 3, and both have to
    // move together if the columns change.
    if (!index.isValid() || role != Qt::EditRole || index.column() < 3)
        return false;
    OperatorRow& r = rows_[index.row()];
    const QString text = value.toString();
    switch (index.column()) {
    // An emptied cell becomes null, not an empty text; anything else is kept as typed.
    case 3: r.lastLogin = text.isEmpty() ? QVariant() : QVariant(text); break;
    case 4: r.lastLogoff = text.isEmpty() ? QVariant() : QVariant(text); break;
    case 5: {
        if (text.trimmed().isEmpty()) {
            r.loginCount = QVariant();
            break;
        }
        bool ok = false;
        const double n = text.trimmed().toDouble(&ok);
        // Leaves before the row is marked dirty: typing abc keeps the old count, while 12 with
        // blanks around it is stored as the number 12.
        if (!ok)
            return false;
        r.loginCount = n;
        break;
    }
    }
    dirty_[index.row()] = true;
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags OperatorListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() >= 3)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant OperatorListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const titles[] = {"所属部门", "操作员名称", "代码", "最后登陆时间", "退出时间", "登陆次数"};
    return section >= 0 && section < 6 ? QString::fromUtf8(titles[section]) : QVariant();
}

TForm32::TForm32(QWidget* parent)
    : QDialog(parent)
    , db_(std::make_unique<Db>(appContext().Connection))
{
    setObjectName(QStringLiteral("TForm32"));
    setWindowTitle(QStringLiteral("管理操作员"));
    forms::withoutTitleButtons(this);
    resize(900, 460);

    model_ = new OperatorListModel(this);
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("DBGridEh1"));
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->verticalHeader()->setVisible(false);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->horizontalHeader()->setDefaultSectionSize(96);
    grid_->horizontalHeader()->resizeSection(3, 150);
    grid_->horizontalHeader()->resizeSection(4, 150); // a date and time, like the login column
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    footer_ = new QLabel(this);
    footer_->setObjectName(QStringLiteral("Footer"));

    edit1_ = forms::lineEdit("Edit1", this);
    edit6_ = forms::lineEdit("Edit6", this);
    edit2_ = forms::passwordEdit("Edit2", this);
    comboBox1_ = new QComboBox(this);
    comboBox1_->setObjectName(QStringLiteral("ComboBox1"));
    comboBox1_->addItems(DepartmentNames(*db_));

    auto* saveButton = forms::button(QStringLiteral("保存"), "TeThemeButton1", this);
    auto* deleteButton = forms::button(QStringLiteral("删除"), "TeThemeButton2", this);
    auto* rightsButton = forms::button(QStringLiteral("权限"), "TeThemeButton3", this);
    auto* exitButton = forms::button(QStringLiteral("退出"), "TeThemeButton4", this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("操作员名称："), edit1_);
    form->addRow(QStringLiteral("操作员代码："), edit6_);
    form->addRow(QStringLiteral("登陆密码："), edit2_);
    form->addRow(QStringLiteral("所属部门："), comboBox1_);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(saveButton);
    buttons->addWidget(deleteButton);
    buttons->addWidget(rightsButton);
    buttons->addStretch();
    buttons->addWidget(exitButton);
    auto* side = new QVBoxLayout;
    side->addLayout(form);
    side->addLayout(buttons);
    auto* gridBox = new QVBoxLayout;
    gridBox->addWidget(grid_);
    gridBox->addWidget(footer_);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(gridBox, 3);
    layout->addLayout(side, 1);

    popup_ = new QMenu(this);
    popup_->addAction(QStringLiteral("刷新"), this, [this] {
        try {
            reload();
        } catch (const UserError& e) {
            warn(e.message(), this);
        }
    })->setObjectName(QStringLiteral("N1"));
    popup_->addAction(operator_text::kResetMenu + initialOperatorPassword(), this, &TForm32::resetPassword)
        ->setObjectName(QStringLiteral("N2"));
    connect(grid_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { popup_->popup(grid_->viewport()->mapToGlobal(p)); });

    setEnterChain({edit1_, edit6_, edit2_, saveButton});
    connect(saveButton, &QPushButton::clicked, this, &TForm32::saveClicked);
    connect(deleteButton, &QPushButton::clicked, this, &TForm32::deleteClicked);
    connect(rightsButton, &QPushButton::clicked, this, &TForm32::rightsClicked);
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);

    // setModel gives the grid its selection model, so this connection has to come after it. Moving
    // from row 2 to row 5 saves row 2; with no previous row the number passed is -1.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex&, const QModelIndex& previous) { saveRowIfChanged(previous.row()); });
    reload();
}

TForm32::~TForm32() = default;

void TForm32::reload()
{
    // Has to come first: resetting the model drops the current row without a currentRowChanged
    // signal, so that connection would not save its edit.
    saveRowIfChanged(currentRow());
    model_->setRows(ListOperators(*db_));
    footer_->setText(QStringLiteral("合计：%1").arg(model_->rowCount()));
    if (model_->rowCount() > 0)
        grid_->setCurrentIndex(model_->index(0, 0));
}

void TForm32::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    edit1_->setFocus();
}

// Accept and reject both end here, so leaving by the exit button or Escape saves an edited row
// too.
void TForm32::done(int r)
{
    saveRowIfChanged(currentRow());
    QDialog::done(r);
}

// -1 stands for no current row. Callers pass it on unchecked, so isDirty and row have to accept
// it.
int TForm32::currentRow() const
{
    return grid_->currentIndex().isValid() ? grid_->currentIndex().row() : -1;
}

void TForm32::saveRowIfChanged(int row)
{
    if (!model_->isDirty(row))
        return;
    try {
        UpdateOperatorLoginColumns(*db_, *model_->row(row));
        // Reached only when the update did not throw; after a failure the row stays dirty, and the
        // next save of it tries again.
        model_->markClean(row);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm32::saveClicked()
{
    try {
        AddOperator(*db_, {edit1_->text(), edit6_->text(), edit2_->text(), comboBox1_->currentText()});
    } catch (const UserError& e) {
        warn(e.message(), this);
        // Only a duplicate code empties a box, the one that has to change; the other entries stay
        // for another try.
        if (e.message() == operator_text::kDuplicateCode) {
            edit6_->clear();
            edit6_->setFocus();
        }
        return;
    }
    reload();
    info(operator_text::kSaved, this);
}

void TForm32::deleteClicked()
{
    const OperatorRow* r = model_->row(currentRow());
    if (!r)
        return;
    if (!confirm(operator_text::confirmDelete(r->name), this))
        return;
    try {
        // Deletes by rid, not by grid position. r is not touched after reload, which replaces the
        // rows.
        DeleteOperator(*db_, r->rid);
        reload();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm32::rightsClicked()
{
    try {
        TForm16 rights(this);
        rights.exec();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm32::resetPassword()
{
    const OperatorRow* r = model_->row(currentRow());
    if (!r)
        return;
    if (!confirm(operator_text::kConfirmReset, this))
        return;
    try {
        ResetOperatorPassword(*db_, r->rid);
    } catch (const UserError& e) {
        warn(e.message(), this);
        return;
    }
    // The list is not reread, as the grid has no password column.
    info(operator_text::kResetDone + initialOperatorPassword(), this);
}

} // namespace ravik
