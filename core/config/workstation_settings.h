#pragma once
// Per-workstation values that must not be built in (removable-disk folder, backup target,
// calculator command, ...): keys of ravik.conf beside the program. Secret values are kept in
// the protected form of secret_box.h.
#include <QString>
#include <QVariant>

namespace ravik {

class WorkstationSettings {
public:
    explicit WorkstationSettings(const QString& programFolder = QString());
    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    void setValue(const QString& key, const QVariant& value);
    QString secretValue(const QString& key, const QString& fallback = {}) const;
    void setSecretValue(const QString& key, const QString& plain);
    QString filePath() const { return path_; }

private:
    QString folder_;
    QString path_;
};

} // namespace ravik
