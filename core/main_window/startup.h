#pragma once
// The start-up sequence of ravik: title, splash, main window with its login, message loop.
namespace ravik {

// Runs the program inside an existing QApplication; returns the exit code.
int runMainProgram();

} // namespace ravik
