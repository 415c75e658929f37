#pragma once
// Tab "关于收费系统": the about box of the main window.
#include <QDialog>

namespace ravik {

class Tab : public QDialog {
    Q_OBJECT
public:
    // versionDate: the text of the main window's status panel 4.
    Tab(const QString& versionDate, QWidget* parent = nullptr);
};

} // namespace ravik
