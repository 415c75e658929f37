#pragma once
// TForm908 "设置系统风格": switches the window style of the running program.
#include <QDialog>

class QComboBox;

namespace ravik {

class TForm908 : public QDialog {
    Q_OBJECT
public:
    explicit TForm908(QWidget* parent = nullptr);

private:
    void styleChosen(int index);
    void saveClicked();

    QComboBox* switcher_;
};

} // namespace ravik
