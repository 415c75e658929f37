#pragma once
// One charge row as the document routines read it: a bill row of sf or a collection item of
// tsda<m>, its columns found without regard to case.
#include "core/db/db.h"

#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace ravik {

class ChargeRow {
public:
    ChargeRow() = default;
    explicit ChargeRow(const QVariantMap& values); // column -> value
    static ChargeRow fromRecord(const QSqlRecord& record);
    // The row `rid` of `table` as it is now, under its row lock, when it still meets `condition`
    // (with `binds`); nullopt when it no longer does.
    static std::optional<ChargeRow> locked(Db& db, const QString& table, const QVariant& rid, const QString& condition,
                                           Binds binds);

    QVariant value(const QString& column) const;
    bool isNull(const QString& column) const; // missing counts as NULL
    // A floating column; NULL reads as 0, as printing an empty amount would mislead.
    double number(const QString& column) const;
    // A text column, trimmed (char columns come blank-padded); NULL reads as empty.
    QString text(const QString& column) const;
    // A reading or volume as printed: its plain decimal text, empty for NULL.
    QString plain(const QString& column) const;

    void set(const QString& column, const QVariant& value);

private:
    QVariantMap values_; // lower-case column names
};

} // namespace ravik
