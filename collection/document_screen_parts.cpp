/*
 * Supplies building parts for document screens: a fixed grid column list, a tool button factory,
 * and an exit button made by that factory that closes the screen and then shows a category panel.
 */
#include "collection/document_screen_parts.h"

#include "core/main_window/navigation.h"

#include <QToolButton>

namespace ravik {

const QList<CollectionGridColumn>& collectionDocumentColumns()
{
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const QList<CollectionGridColumn> c = {{"KHQC", "开户全称", 200}, {"WYDH", "委邮编号", 70}, {"SSJE", "实收金额", 90, true},
                                        {"YHZH", "用户账号", 180}, {"DZZS", "附寄单数", 60}, {"HDRQ", "回单日期", 85},
                                        {"WYRQ", "委邮日期", 85},  {"KHYH", "开户银行", 60}};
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
    // The screen is also the context object, so Qt drops the connection when it is destroyed and
    // the captured pointer is not used afterwards.
    QObject::connect(quit, &QToolButton::clicked, screen, [screen] {
        screen->close();
        showCategoryPanel(5);
    });
    return quit;
}

} // namespace ravik
