#pragma once
// TiForm "数据过滤": composes query conditions over the fields its opener hands over, and runs
// the fixed and saved queries on the customer list.
#include "core/filter/filter_queries.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace ravik {

// The list the fixed and saved queries replace (the customer maintenance window's).
class CustomerListTarget {
public:
    virtual ~CustomerListTarget() = default;
    virtual void replaceList(const ListQuery& query) = 0;
    // A period chosen in "查询月份": its first day and that of the next month (see queryMonthBounds).
    // Nothing reads them yet, so a list that keeps no period may ignore them.
    virtual void setQueryMonths(const QString& monthStart, const QString& nextMonthStart)
    {
        Q_UNUSED(monthStart);
        Q_UNUSED(nextMonthStart);
    }
};

class TiForm : public QDialog {
    Q_OBJECT
public:
    explicit TiForm(QWidget* parent = nullptr);
    ~TiForm() override;

    // Hand over before showing.
    void setFields(const QList<FilterField>& fields);
    // Without a target the fixed and saved queries are disabled.
    void setListTarget(CustomerListTarget* target);

    // Results read by the opener after the dialog returns.
    bool ConditionsAccepted = false;
    bool SelectQueriedRows = false;
    bool SaveQueryRequested = false;
    QString SaveQueryName;
    QList<QueryCondition> conditions() const { return conditions_; }

    // The actions of the buttons, also driven by tests.
    void addCondition();
    void deleteHighlighted();
    void search();
    void save();
    void runFixed(const QString& caption);
    void runSaved();
    void deleteSaved();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fieldChanged();
    void valueLeft();
    void refreshSavedList();
    void refreshConditionList();
    const FilterField* currentField() const;
    void reportDbError(const QString& text);

    std::unique_ptr<Db> db_;
    QList<FilterField> fields_;
    QList<QueryCondition> conditions_;
    QList<QPair<QString, QString>> codes_;
    CustomerListTarget* target_ = nullptr;

    QComboBox* ComboBox1; // 逻辑
    QComboBox* ComboBox2; // 条件值 (field)
    QComboBox* ComboBox3; // 条件 (operator)
    QComboBox* ComboBox4; // 比较值
    QDateEdit* DateEdit1;
    QPushButton* BitBtn1; // 添加(&A)
    QPushButton* BitBtn2; // 删除(&D)
    QTreeWidget* ListView1;
    QPushButton* BitBtn3; // 搜索(&S)
    QPushButton* BitBtn4; // 保存(&S)
    QPushButton* BitBtn5; // 退出(&C)
    QList<QPushButton*> fixedButtons_;
    QComboBox* ComboBox5; // saved queries
    QPushButton* SpeedButton1; // run saved
    QPushButton* SpeedButton2; // delete saved
    QComboBox* ComboBox6; // 查询月份
    QCheckBox* CheckBox1; // 将查询同时选定
};

// TForm020 "保存查询条件": asks for the description of a query to save.
class TForm020 : public QDialog {
    Q_OBJECT
public:
    explicit TForm020(QWidget* parent = nullptr);
    bool SaveQueryRequested = false;
    QString SaveQueryName;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* Edit1;
};

} // namespace ravik
