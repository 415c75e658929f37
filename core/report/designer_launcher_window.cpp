#include "core/report/designer_launcher_window.h"

#include "core/report/report.h"
#include "core/report/report_designer.h"
#include "core/ui/prompter.h"

#include <QGridLayout>
#include <QPushButton>

namespace ravik {

const QList<QPair<QString, QString>>& TForm912::buttons()
{
    static const QList<QPair<QString, QString>> list = {
        {QStringLiteral("现金明细表"), QStringLiteral("现金明细表.FR3")},
        {QStringLiteral("现金性质明细表"), QStringLiteral("现金性质明细表.FR3")},
        {QStringLiteral("委邮单"), QStringLiteral("委邮单.FR3")},
        {QStringLiteral("发票单"), QStringLiteral("发票.FR3")},
        {QStringLiteral("委邮清单"), QStringLiteral("委邮清单.FR3")},
        {QStringLiteral("卡册正面"), QStringLiteral("卡册正面.FR3")},
        {QStringLiteral("卡册背面"), QStringLiteral("卡册背面.FR3")},
        {QStringLiteral("代收票"), QStringLiteral("代收票.FR3")},
        {QStringLiteral("历史清单"), QStringLiteral("历史清单.FR3")},
        {QStringLiteral("催收通知单"), QStringLiteral("催收通知单.FR3")},
        {QStringLiteral("现金通知单"), QStringLiteral("现金通知单.FR3")},
        {QStringLiteral("选定打印表"), QStringLiteral("选定打印表.FR3")},
        {QStringLiteral("查询资料通用报表"), QStringLiteral("查询通用报表.FR3")},
        {QStringLiteral("增值票清单"), QStringLiteral("增值票清单.FR3")},
        {QStringLiteral("代收费报表"), QStringLiteral("代收费报表.FR3")},
        {QStringLiteral("收款方式报表"), QStringLiteral("收款方式报表.FR3")},
        {QStringLiteral("按性质统计报表"), QStringLiteral("按性质统计报表.FR3")},
        {QStringLiteral("抄表统计报表"), QStringLiteral("抄表统计报表.FR3")},
        {QStringLiteral("按银行统计报表"), QStringLiteral("按银行统计报表.FR3")},
        {QStringLiteral("按银行收款方式统计报表"), QStringLiteral("按银行收款方式统计报表.FR3")},
        {QStringLiteral("发票使用统计报表"), QStringLiteral("发票使用统计报表.FR3")},
        {QStringLiteral("银行资料表"), QStringLiteral("银行资料表.FR3")},
        {QStringLiteral("用水性质表"), QStringLiteral("用水性质表.FR3")},
        {QStringLiteral("异常表报表"), QStringLiteral("异常表报表.FR3")},
        // This button serves the type query report, which no other button reaches.
        {QStringLiteral("按性质查询表"), QStringLiteral("按性质查询报表.FR3")},
        {QStringLiteral("水费收入月报表"), QStringLiteral("水费收入月报表.FR3")},
        {QStringLiteral("收据单"), QStringLiteral("收据.FR3")},
        {QStringLiteral("银行扣款文件名打印"), QStringLiteral("划款文件名打印.FR3")},
        {QStringLiteral("水量销售及回收报表"), QStringLiteral("水量销售及回收报表.FR3")},
    };
    return list;
}

TForm912::TForm912(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm912"));
    setWindowTitle(QStringLiteral("报表设计器"));
    setModal(true);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(8);
    const auto& list = buttons();
    for (int i = 0; i < list.size(); ++i) {
        auto* b = new QPushButton(list[i].first, this);
        b->setObjectName(QStringLiteral("Button%1").arg(i + 1));
        b->setFixedSize(185, 65);
        b->setAutoDefault(false);
        const QString file = list[i].second;
        connect(b, &QPushButton::clicked, this, [this, file] { openTemplate(file); });
        grid->addWidget(b, i / 4, i % 4);
    }
    setFixedSize(sizeHint());
}

void TForm912::openTemplate(const QString& file)
{
    Report report = Report::load(QStringLiteral("报表/") + file);
    if (report.unreadable()) {
        warn(report.unreadableMessage(), this);
        return;
    }
    ReportDesigner designer(std::move(report), this);
    runDesigner(designer);
}

void TForm912::runDesigner(ReportDesigner& designer)
{
    designer.exec();
}

} // namespace ravik
