#include "core/fees/fees_window.h"

#include "core/app_context.h"
#include "core/db/db.h"
#include "core/fees/fees.h"
#include "core/ui/code_list_page.h"
#include "core/ui/record_dialog.h"

#include <QGroupBox>
#include <QVBoxLayout>

namespace ravik {

TFJFSM::TFJFSM(QWidget* parent)
    : QDialog(parent)
    , db_(std::make_unique<Db>(appContext().Connection))
{
    setObjectName(QStringLiteral("TFJFSM"));
    setWindowTitle(QStringLiteral("附加费说明"));
    resize(560, 320);

    auto* group = new QGroupBox(QStringLiteral("最多可以设4种附加费"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    list_ = new CodeListPage(*db_, QStringLiteral("base"),
                             QStringLiteral("select * from  Base where sm=:a order by st nulls first, rid"),
                             {{"ST", "序号"}, {"MT", "名称"}, {"BH", "收费模式"}}, {false, false}, group);
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(list_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);

    list_->setListBinds({{QStringLiteral(":a"), QString::fromUtf8(kFeeKind)}});
    list_->onAdd = [this] { addFee(); };
    list_->onEdit = [this] { editFee(); };
    list_->onExit = [this] { reject(); };
    list_->reload();
}

TFJFSM::~TFJFSM() = default;

void TFJFSM::addFee() { list_->appendRow(AddFee(*db_)); }

void TFJFSM::editFee()
{
    const QList<InputSpec> inputs = {{"序号：", InputKind::Text, "ST"},
                                     {"名称：", InputKind::Text, "MT"},
                                     {"模式：", InputKind::Pick, "BH", {}, FeeModes()}};
    RecordDialog d(QStringLiteral("TFJFEDIT"), QStringLiteral("附加费编辑"), RecordDialog::Mode::Edit, inputs, {}, this);
    d.setEnterChainEnabled(false);
    const qint64 rid = list_->currentRid();
    d.showRow(list_->currentRow());
    d.setSaveHandler([&] {
        if (!rid)
            return; // nothing to edit in an empty list
        SaveFee(*db_, rid, d.text(QStringLiteral("ST")), d.text(QStringLiteral("MT")), d.text(QStringLiteral("BH")));
        list_->refreshRow(rid);
    });
    d.exec();
}

void TFJFSM::done(int result)
{
    // Windows opened from now on show the new names.
    AppContext& ctx = appContext();
    ctx.FeeNames = PublishedFeeNames(list_->rows(), ctx.FeeNames);
    QDialog::done(result);
}

} // namespace ravik
