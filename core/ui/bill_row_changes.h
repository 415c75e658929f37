#pragma once
// A change to every bill row made by one window (the month-end carry) reaches the windows that
// list bill rows and are open meanwhile (the counter screen), which read their lists again:
// a clerk never works from rows as they stood before the month turned.
#include <QObject>

namespace ravik {

class BillRowChanges : public QObject {
    Q_OBJECT
public:
    static BillRowChanges& instance();
    // After the change is committed.
    static void announce();

signals:
    void changed();
};

} // namespace ravik
