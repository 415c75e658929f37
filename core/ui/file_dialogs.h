#pragma once
// The program's file and folder pickers: Qt's own dialog (the same on every desktop) with its
// list in Chinese, whatever the machine's locale ("文件夹", "312 字节"), and its size, type and
// date columns wide enough for what they hold.
#include <QString>

class QFileDialog;
class QWidget;

namespace ravik {

// An existing file; empty when the clerk cancels.
QString pickOpenFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
// An existing folder; empty when the clerk cancels.
QString pickFolder(QWidget* parent, const QString& caption, const QString& folder);

// Gives a file dialog the Chinese list and the column widths above (the pickers call it; a test
// looks at a dialog it made).
void fitFileDialog(QFileDialog& dialog);

// Opens a file the program has just written with the desktop's program for it; when there is
// none, says so and where the file is, so the clerk can take it from there.
void openFileOrSayWhere(const QString& path, QWidget* parent);

} // namespace ravik
