#pragma once
// The main window's navigation as data: the six category buttons with their panels and rights,
// and every function button with its right, the class name of the window it opens (through the
// window registry) and how it opens it.
#include <QString>
#include <vector>

namespace ravik {

enum class OpenMode {
    Child,     // MDI child held in a slot (AppContext::Slots), created once, then brought forward
    Modal,     // created, shown modally and freed
    Operation, // a main-window operation run at once (main_window_operations.h)
};

struct CategoryButton {
    const char* objectName; // RxSpeedButton6 ...
    const char* caption;
    const char* title;      // set into RxLabel4
    int panel;              // 3..8 (Panel3 ... Panel8)
    int right;              // 0: none
};

struct FunctionButton {
    int panel;              // 3..8
    const char* group;      // Panel5's labelled group ("现金收费" ... or "票据打印"); empty elsewhere
    const char* objectName; // RxSpeedButton2 ...
    const char* caption;
    int right;              // 0: none (or guarded through its panel)
    const char* className;  // the registered window ("TForm11"), or the operation's name
    OpenMode mode;
    int slot = -1;          // MdiSlotIndex for Child
    bool bringForward = true; // false for 客服查询 and 线路调整
};

const std::vector<CategoryButton>& categoryButtons();
const std::vector<FunctionButton>& functionButtons();

// The slot a child window class is held in, or -1.
int mdiSlotOf(const QString& className);

// For the exit buttons of child windows: the main window shows category panel 3..8 again and
// hides the others. Does nothing when no main window is up.
void showCategoryPanel(int panel);

} // namespace ravik
