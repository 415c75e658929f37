#pragma once
// The program is Chinese whatever the machine's locale: Qt's own texts (standard buttons, file
// and print dialogs, edit menus) in simplified Chinese, and the simplified-Chinese faces, so that
// characters are never drawn in the Japanese glyph forms a non-Chinese locale would pick.
class QApplication;

namespace ravik {

// Call once, right after the application is made; it also sets the style every box follows
// (core/ui/clerk_style.h). False when Qt's Chinese translation could not
// be loaded (the texts then stay English; everything else still works).
bool installChineseUi(QApplication& app);

} // namespace ravik
