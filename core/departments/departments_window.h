#pragma once
// TFORMBM "部门资料": lists the departments and adds, edits and deletes them through the dialogs
// TBMJLadd and TBMJLEDIT ("部门资料编辑").
#include "core/ui/record_dialog.h"

#include <QDialog>
#include <memory>

namespace ravik {

class Db;
class CodeListPage;

class TFORMBM : public QDialog {
    Q_OBJECT
public:
    explicit TFORMBM(QWidget* parent = nullptr);
    ~TFORMBM() override;

    CodeListPage* list() const { return list_; }
    Db& db() { return *db_; }

    void openDialog(RecordDialog::Mode mode);
    void deleteDepartment();

private:
    std::unique_ptr<Db> db_;
    CodeListPage* list_;
};

} // namespace ravik
