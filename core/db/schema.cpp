#include "core/db/schema.h"

#include "core/db/db.h"

namespace ravik {

void createSchema(Db& db)
{
    Transaction t(db);
    t.commit();
}

} // namespace ravik
