#pragma once
// Registers every window of every subsystem with the main window's registry.
namespace ravik {
void registerAllWindows();
}
