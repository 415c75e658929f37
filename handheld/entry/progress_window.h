#pragma once

namespace qm {
// Offers the own progress window (Qt Widgets) to the protocol core.
void install_progress_window();
}
