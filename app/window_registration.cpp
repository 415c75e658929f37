#include "app/window_registration.h"

#include "core/ui/window_registry.h"

namespace ravik {

// Each subsystem adds its windows here, one line per window:
//   registerWindow("TForm3", [](QWidget* p) { return new TForm3(p); });
void registerAllWindows()
{
}

} // namespace ravik
