#pragma once
// CustomerDetailView: the read-only details of one bill row, filled once when it is created from
// the current row of the window that opens it. Five window classes share the layout; they differ
// in a few rows only.
#include "core/db/db.h"

#include <QDialog>
#include <QHash>
#include <QVariantMap>
#include <memory>

class QLabel;

namespace ravik {

class CustomerDetailView : public QDialog {
    Q_OBJECT
public:
    enum class Member {
        TForm89,  // "资料明细", customer maintenance
        TForm201, // "资料浏览", customer browser: also the fire-service meter it belongs to
        TForm889, // "明细", history (an archived month row)
        TForm999, // "资料浏览", counter screen: the ID number is not filled
        TForm90,  // "资料浏览", counter cash report (a cash-journal row): identity and amounts only
    };

    // row: the parent's current row keyed by lower-case column name; lookSource: the parent's
    // panel whose colour and font the view's panel takes (may be null). Throws DbError.
    CustomerDetailView(Member member, const QVariantMap& row, QWidget* lookSource, QWidget* parent = nullptr);
    ~CustomerDetailView() override;

    // The value text beside a caption as first designed ("用户名称：", "污水处理费："), for tests.
    QString valueText(const QString& designCaption) const;
    // The caption now shown for a design caption.
    QString captionText(const QString& designCaption) const;

private:
    void fill(Member member, const QVariantMap& row);

    std::unique_ptr<Db> db_;
    QHash<QString, QLabel*> values_;   // by design caption
    QHash<QString, QLabel*> captions_; // by design caption
};

// The five members as their own classes, so each window keeps its given name.
class TForm89 : public CustomerDetailView {
    Q_OBJECT
public:
    TForm89(const QVariantMap& row, QWidget* lookSource, QWidget* parent = nullptr)
        : CustomerDetailView(Member::TForm89, row, lookSource, parent) {}
};
class TForm201 : public CustomerDetailView {
    Q_OBJECT
public:
    TForm201(const QVariantMap& row, QWidget* lookSource, QWidget* parent = nullptr)
        : CustomerDetailView(Member::TForm201, row, lookSource, parent) {}
};
class TForm889 : public CustomerDetailView {
    Q_OBJECT
public:
    TForm889(const QVariantMap& row, QWidget* lookSource, QWidget* parent = nullptr)
        : CustomerDetailView(Member::TForm889, row, lookSource, parent) {}
};
class TForm999 : public CustomerDetailView {
    Q_OBJECT
public:
    TForm999(const QVariantMap& row, QWidget* lookSource, QWidget* parent = nullptr)
        : CustomerDetailView(Member::TForm999, row, lookSource, parent) {}
};
class TForm90 : public CustomerDetailView {
    Q_OBJECT
public:
    TForm90(const QVariantMap& row, QWidget* lookSource, QWidget* parent = nullptr)
        : CustomerDetailView(Member::TForm90, row, lookSource, parent) {}
};

} // namespace ravik
