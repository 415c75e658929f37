#pragma once
// Named points at which a child station ends as a kill would (see kill_points.cpp).
#include <QString>

namespace ravik::sim {

// "writing", "rename", "statement:N" (the N-th statement sent to the database from now on, or
// the N-th row step of SQLite), "page:N" (the N-th write into the PDF printer's folder), or
// anything else for none.
void armKillPoint(const QString& point);

} // namespace ravik::sim
