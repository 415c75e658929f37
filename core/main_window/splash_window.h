#pragma once
// Tbeg1 "欢迎": the splash window shown while the program starts.
#include <QWidget>

namespace ravik {

class Tbeg1 : public QWidget {
    Q_OBJECT
public:
    explicit Tbeg1(QWidget* parent = nullptr);
};

} // namespace ravik
