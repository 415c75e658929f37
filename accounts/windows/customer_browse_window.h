#pragma once
// TForm19 "资料浏览": the read-only customer list for customer-service enquiries.
#include "accounts/windows/customer_list_window.h"

namespace ravik {

class TForm19 : public CustomerListWindow {
    Q_OBJECT
public:
    explicit TForm19(QWidget* parent = nullptr);
    void showDetail(); // "明细": opens even on an empty list, with the view's blank texts
};

} // namespace ravik
