#include "core/config/ini_file.h"

#include "core/config/secret_box.h"
#include "core/platform/program_folder.h"
#include "core/text/gbk.h"
#include "core/util/user_error.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace ravik {

namespace {

// Key texts in file order; a value starts after the GBK bytes of its key text.
const QString kKeys[15] = {
    QStringLiteral("服务器="),         QStringLiteral("数据库用户="),   QStringLiteral("数据库用户密码="),
    QStringLiteral("操作员="),         QStringLiteral("所属部门="),     QStringLiteral("抄表机型号="),
    QStringLiteral("通信口=com"),      QStringLiteral("通信波特率="),   QStringLiteral("本机号="),
    QStringLiteral("自动关机="),       QStringLiteral("电话查询="),     QStringLiteral("自动结算滞纳金="),
    QStringLiteral("发票打印机号="),   QStringLiteral("代收票打印机号="), QStringLiteral("数据库类型="),
};

QString* fieldOf(IniValues& v, int line)
{
    QString* fields[15] = {&v.DbServer,      &v.DbUser,       &v.DbPassword,  &v.IniOperator,      &v.IniDepartment,
                           &v.HandheldModel, &v.ComPort,      &v.BaudRate,    &v.StationName,      &v.AutoShutdown,
                           &v.PhoneQuery,    &v.AutoLateFee,  &v.InvoicePrinterNo, &v.ReceiptPrinterNo, &v.DbType};
    return fields[line];
}

// A line starts with its key. The "com" in front of the port number is taken in either letter
// case, as a hand-edited "通信口=COM3" means the same port; the rest of a key is exact bytes.
bool startsWithKey(const QByteArray& text, const QString& keyText)
{
    const QByteArray key = toGbk(keyText);
    if (!keyText.endsWith(QLatin1String("=com")))
        return text.startsWith(key);
    const qsizetype fixed = key.size() - 3;
    return text.size() >= key.size() && text.startsWith(key.left(fixed))
        && qstrnicmp(text.constData() + fixed, "com", 3) == 0;
}

QString folderOf(const QString& folder) { return folder.isEmpty() ? programFolder() : folder; }

QString iniPath(const QString& folder) { return resolveCaseInsensitive(folderOf(folder), QStringLiteral("ryxo.ini")); }

[[noreturn]] void fileError(const QFile& f) { throw UserError(systemErrorText(f.fileName() + QStringLiteral(": ") + f.errorString())); }

} // namespace

IniValues LoadIniValues(const QString& folder)
{
    QFile f(iniPath(folder));
    if (!f.open(QIODevice::ReadOnly))
        fileError(f);
    const QByteArray content = f.readAll();
    f.close();

    // A file that is not the program's own (saved in UTF-8 by an editor, emptied) must not
    // quietly give empty values: an empty server line would open a fresh local database.
    const QString name = QFileInfo(f.fileName()).fileName();
    if (content.trimmed().isEmpty())
        throw UserError(QStringLiteral("%1 第1行：文件是空的").arg(name));
    IniValues values;
    qsizetype start = 0;
    for (int line = 0; line < 15 && start < content.size(); ++line) {
        qsizetype end = content.indexOf('\n', start);
        const qsizetype next = end < 0 ? content.size() : end + 1;
        if (end < 0)
            end = content.size();
        QByteArray text = content.mid(start, end - start);
        if (text.endsWith('\r'))
            text.chop(1);
        start = next;
        const QByteArray key = toGbk(kKeys[line]);
        if (!startsWithKey(text, kKeys[line]))
            throw UserError(QStringLiteral("%1 第%2行：应以“%3”开头").arg(name).arg(line + 1).arg(kKeys[line]));
        const QString value = fromGbk(text.mid(key.size()));
        if (value.contains(QChar::ReplacementCharacter))
            throw UserError(QStringLiteral("%1 第%2行：不是GBK文本").arg(name).arg(line + 1));
        *fieldOf(values, line) = value;
    }
    values.DbPassword = unprotectSecret(values.DbPassword, folderOf(folder));
    return values;
}

void SaveIniValues(const IniValues& values, const QString& folder)
{
    QFile f(iniPath(folder));
    if (!f.exists())
        throw UserError(f.fileName() + QStringLiteral(": ") + QStringLiteral("No such file or directory"));

    // Build the whole file first, so a failure before writing leaves the old file untouched.
    IniValues stored = values;
    stored.DbPassword = protectSecret(values.DbPassword, folderOf(folder));
    QByteArray content;
    for (int line = 0; line < 15; ++line) {
        content += toGbk(kKeys[line]);
        content += toGbk(*fieldOf(stored, line));
        content += "\r\n";
    }

    // Written beside and renamed into place: a failure leaves the old file whole.
    QSaveFile out(f.fileName());
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit())
        throw UserError(systemErrorText(out.fileName() + QStringLiteral(": ") + out.errorString()));
}

} // namespace ravik
