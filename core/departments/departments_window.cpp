/*
 * Connects a list of departments to the dialogs and the functions that write them. The constructor
 * opens a Db on the application's connection, builds the list on it, hooks up its buttons and
 * loads the rows. Each change goes to the database first and then to the single list row
 * concerned, without a full reload.
 */
#include "core/departments/departments_window.h"

#include "core/app_context.h"
#include "core/db/db.h"
#include "core/departments/departments.h"
#include "core/ui/code_list_page.h"
#include "core/ui/prompter.h"

#include <QComboBox>
#include <QVBoxLayout>

namespace ravik {

TFORMBM::TFORMBM(QWidget* parent)
    : QDialog(parent)
    , db_(std::make_unique<Db>(appContext().Connection))
{
    setObjectName(QStringLiteral("TFORMBM"));
    setWindowTitle(QStringLiteral("部门资料"));
    resize(1000, 480);

    list_ = new CodeListPage(*db_, QStringLiteral("BMJL"), QStringLiteral("select * from  BMJL order by BMDM, rid"),
                             departmentColumns(), {false, true}, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(list_);

    // The fee telephone columns carry the fee names of the moment.
    const auto& fees = appContext().FeeNames;
    // For k = 0 this retitles index 4, BMDSDH1; k = 2 reaches index 6, BMDSDH3.
    for (int k = 0; k < 3; ++k)
        list_->setColumnTitle(4 + k, fees[size_t(k)] + QStringLiteral("电话"));

    list_->onAdd = [this] { openDialog(RecordDialog::Mode::Add); };
    list_->onEdit = [this] { openDialog(RecordDialog::Mode::Edit); };
    list_->onDelete = [this] { deleteDepartment(); };
    list_->onExit = [this] { reject(); };
    list_->reload();
}

// Defined here because the header only forward-declares Db, and unique_ptr needs the complete type
// to delete it.
TFORMBM::~TFORMBM() = default;

void TFORMBM::openDialog(RecordDialog::Mode mode)
{
    const bool add = mode == RecordDialog::Mode::Add;
    RecordDialog d(add ? QStringLiteral("TBMJLadd") : QStringLiteral("TBMJLEDIT"), QStringLiteral("部门资料编辑"), mode,
                   departmentInputs(), departmentGroups(), this);
    const QString bankBox = QStringLiteral("BMXJZYYH");
    d.pickList(bankBox)->addItems(CashBankNames(*db_));
    // Adding items to an empty combo box selects the first one; clearing the text keeps that bank
    // from being saved unchosen.
    d.pickList(bankBox)->setEditText(QString());
    const qint64 rid = add ? 0 : list_->currentRid();
    const QVariantMap row = list_->currentRow();
    if (!add) {
        d.showRow(row);
        // No code, no bank: the box stays empty.
        const QVariant code = row.value(bankBox.toLower());
        // Runs after showRow because the row holds the bank's code while the box shows its name.
        // Row keys are lower case, hence toLower.
        d.setText(bankBox, code.isNull() ? QString() : BankNameOfCode(*db_, code.toString()));
    }
    // Capturing by reference works because exec() below blocks until the dialog closes, so the
    // locals outlive the handler.
    d.setSaveHandler([&] {
        const QVariantMap values = d.values(QStringLiteral("BMJL"));
        const QString bank = d.text(bankBox);
        if (rid) {
            // The old name comes from the row read before editing, which is how the operators are
            // found.
            SaveDepartment(*db_, rid, row.value(QStringLiteral("bmmc")), values, bank);
            list_->refreshRow(rid);
        } else {
            list_->appendRow(AddDepartment(*db_, values, bank));
        }
    });
    d.exec();
}

void TFORMBM::deleteDepartment()
{
    if (!confirm(QStringLiteral("删除会将该部门的操作员也删除，选择确认立即删除或取消退出！"), this))
        return;
    const qint64 rid = list_->currentRid();
    if (!rid)
        return;
    // The row leaves the list only after the database delete returns, so an exception there keeps
    // it shown.
    DeleteDepartment(*db_, rid, list_->currentRow().value(QStringLiteral("bmmc")));
    list_->removeRow(rid);
}

} // namespace ravik
