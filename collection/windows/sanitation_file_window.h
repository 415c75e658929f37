#pragma once
// TForm200902 "发送市政文件": chooses the month of the sanitation-fee list and writes it.
#include <QDialog>

class QPushButton;
class QRadioButton;

namespace ravik {

class TForm200902 : public QDialog {
    Q_OBJECT
public:
    explicit TForm200902(QWidget* parent = nullptr);

    void BitBtn1Click(); // 确认生成: sets MunicipalFileMonth and writes the list; the dialog stays

private:
    QRadioButton* current_;
    QRadioButton* previous_;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
};

} // namespace ravik
