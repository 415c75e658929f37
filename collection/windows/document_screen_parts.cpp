/*
 * Supplies the document list's column set and the bar buttons. quitToCollectionPanel builds on
 * speedItem and wires its own click, while a plain speedItem is left for the caller to connect.
 */
#include "collection/windows/document_screen_parts.h"

#include "core/main_window/navigation.h"

#include <QToolButton>

namespace ravik {

QList<BillRowColumn> collectionDocumentColumns()
{
    QList<BillRowColumn> c = {collectionColumn("KHQC", "开户全称", 200), collectionColumn("WYDH", "委邮编号", 70),
                              collectionColumn("SSJE", "实收金额", 90, true), collectionColumn("YHZH", "用户账号", 180),
                              collectionColumn("DZZS", "附寄单数", 60),      collectionColumn("HDRQ", "回单日期", 85),
                              collectionColumn("WYRQ", "委邮日期", 85),      collectionColumn("KHYH", "开户银行", 60)};
    // The footer counts the documents and sums their amounts.
    c[1].footer = BillRowColumn::Footer::Count;
    // The footers are set by position, 1 being WYDH and 2 being SSJE, so reordering the columns
    // above means changing these indexes as well.
    c[2].footer = BillRowColumn::Footer::Sum;
    c[2].footerPattern = BillRowColumn::Pattern::Cents;
    return c;
}

QToolButton* speedItem(const QString& text, const char* name, int width, QWidget* screen)
{
    auto* b = new QToolButton(screen);
    b->setText(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedSize(width, 40);
    return b;
}

QToolButton* quitToCollectionPanel(int width, QWidget* screen)
{
    QToolButton* quit = speedItem(QStringLiteral("退出"), "SpeedItem22", width, screen);
    // The screen is also the connection's context object, so the handler is dropped when the
    // screen is destroyed.
    QObject::connect(quit, &QToolButton::clicked, screen, [screen] {
        screen->close();
        showCategoryPanel(5);
    });
    return quit;
}

} // namespace ravik
