#pragma once
// TForm3 "基本资料": the code tables window, a child window held by the main window. One tab
// per code table with its list, add and edit dialogs; two lists print; the meter-size tab
// copies each size's ceiling into the bill rows.
#include "core/code_tables/code_tables.h"

#include <QWidget>
#include <memory>

class QTabWidget;

namespace ravik {

class Db;
class CodeListPage;

class TForm3 : public QWidget {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);
    ~TForm3() override;

    QTabWidget* tabs() const { return tabs_; }
    CodeListPage* page(const QString& table) const; // case-insensitive; nullptr when unknown
    Db& db() { return *db_; }

    // The window operations, as its buttons run them.
    void openDialog(const CodeTableDef& def, RecordDialog::Mode mode);
    void printList(const QString& table);
    void updateCeilings();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Db> db_;
    QTabWidget* tabs_;
    QList<CodeListPage*> pages_;
    bool frameSet_ = false;
};

} // namespace ravik
