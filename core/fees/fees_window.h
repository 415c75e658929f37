#pragma once
// TFJFSM "附加费说明": lists, adds, edits (through TFJFEDIT "附加费编辑") and deletes the
// additional fees; when it closes, the names of fees 1 to 4 go into AppContext::FeeNames.
#include <QDialog>
#include <memory>

namespace ravik {

class Db;
class CodeListPage;

class TFJFSM : public QDialog {
    Q_OBJECT
public:
    explicit TFJFSM(QWidget* parent = nullptr);
    ~TFJFSM() override;

    CodeListPage* list() const { return list_; }

    void addFee();
    void editFee();

protected:
    void done(int result) override;

private:
    std::unique_ptr<Db> db_;
    CodeListPage* list_;
};

} // namespace ravik
