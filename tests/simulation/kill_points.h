#pragma once
// Named points at which a child station ends as a kill would (see kill_points.cpp).
#include <QString>

namespace ravik::sim {

// "writing", "rename", or anything else for none.
void armKillPoint(const QString& point);

} // namespace ravik::sim
