#include "core/ui/bill_row_changes.h"

namespace ravik {

BillRowChanges& BillRowChanges::instance()
{
    static BillRowChanges changes;
    return changes;
}

void BillRowChanges::announce() { emit instance().changed(); }

} // namespace ravik
