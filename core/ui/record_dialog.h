#pragma once
// The add and edit dialogs of the maintenance windows (code tables, departments, fees), built
// from a table of inputs: label, kind, column. The inputs stand one below the other (or in
// titled groups), with "保存" and "退出"; Enter moves along the inputs and from the last one
// to "保存".
#include <QDialog>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace ravik {

class Db;

enum class InputKind {
    Text,     // a line edit; a numeric column takes the number the text spells
    Money,    // two decimals shown, a value of 0 shows empty
    Number,   // a number as its column holds it (decimals where the column has them); written as a number
    Pick,     // editable pick list; stores the text
    CodePick, // editable "code-name" pick list; stores the code before the first "-"
};

struct InputSpec {
    QString label;          // "银行名称："
    InputKind kind = InputKind::Text;
    QString column;         // "BANKNAME"; also the input's objectName
    QString note = {};      // a remark beside the input
    QStringList items = {}; // fixed items of a pick list
    QString itemsSql = {};  // Pick: one column of items; CodePick: code and name per item
    QString initial = {};   // the text a pick list starts with
    int group = 0;          // index into the dialog's group titles
    int side = 0;           // 0 left, 1 right column inside a group
    bool addDialog = true;  // false: shown in the edit dialog only
    bool stored = true;     // false: values() leaves it out (the caller reads the input itself)
};

class RecordDialog : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Add, Edit };

    // groups: titles of the input groups; empty for one plain column of inputs.
    RecordDialog(const QString& className, const QString& caption, Mode mode, const QList<InputSpec>& inputs,
                 const QStringList& groups = {}, QWidget* parent = nullptr);

    Mode mode() const { return mode_; }
    const QList<InputSpec>& inputs() const { return inputs_; }
    QWidget* input(const QString& column) const;
    QComboBox* pickList(const QString& column) const;
    QString text(const QString& column) const;
    void setText(const QString& column, const QString& text);
    QPushButton* saveButton() const { return save_; }

    // Items of a "code-name" pick list, and the lookup the edit dialog shows a code with.
    void setCodeNames(const QString& column, const QList<QPair<QString, QString>>& codeNames);
    // Pick-list items from each input's itemsSql.
    void fillPickLists(Db& db);

    // Shows a row's values (keys lower case): each input its column's value as text, empty
    // when NULL; a code pick list shows the code, "-" and the code's name.
    void showRow(const QVariantMap& row);
    // The column values of the inputs, checked against the table's columns; throws UserError.
    // Number inputs: an empty one writes 0 in the add dialog and is left out in the edit dialog.
    QVariantMap values(const QString& table) const;

    // Run by "保存"; a UserError it throws is shown and the dialog stays open with its inputs.
    void setSaveHandler(std::function<void()> handler) { onSave_ = std::move(handler); }
    void setEnterChainEnabled(bool enabled);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void saveClicked();

    Mode mode_;
    QList<InputSpec> inputs_;
    QList<QWidget*> widgets_;
    QHash<QString, QList<QPair<QString, QString>>> codeNames_;
    QPushButton* save_;
    QPushButton* close_;
    std::function<void()> onSave_;
    bool centred_ = false;
};

} // namespace ravik
