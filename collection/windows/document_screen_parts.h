#pragma once
// What the collection receipt screen and the collection query share: the document list's
// columns and the buttons of their bar.
#include "collection/windows/collection_grid.h"

class QToolButton;
class QWidget;

namespace ravik {

// The columns of the collection document list, with its footer.
QList<BillRowColumn> collectionDocumentColumns();
// A button of the screen's bar, `width` wide and 40 high.
QToolButton* speedItem(const QString& text, const char* name, int width, QWidget* screen);
// "退出" (SpeedItem22): closes the screen and shows the collection panel again.
QToolButton* quitToCollectionPanel(int width, QWidget* screen);

} // namespace ravik
