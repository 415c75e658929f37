#pragma once
// Bank direct-debit files: the unpaid bank-debit bill rows of a department for one bank written
// in that bank's format into txt/, each written row marked as sent to the bank (SFBZ 6; the
// construction bank's rows also CPH 8). The return posting moves them on.
#include "collection/sent_files.h"
#include "core/text/money.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class QWidget;

namespace ravik {

class Db;

enum class DebitFormat { Ccb, Boc, Icbc, Coop, Abc, Postal };

// The formats a bank name asks for, in the order they run: 建行/建设 CCB, 中行/中国银行 BOC,
// 工行/工商 ICBC, 农村/信用 credit cooperative, 农业/农行 ABC, 邮政 postal. A name with words of
// two groups gets both; a name without any gets none. The return reading dispatches the same way.
QList<DebitFormat> DebitFormatsOf(const QString& bankName);

struct DebitBank {
    QString code;
    QString name;
    QString zryh; // the receiving bank
};
// The banks that take debit files (SM "银行划款"), in table order.
QList<DebitBank> DebitBanks(Db& db);
// The listed bank whose name equals the text exactly.
std::optional<DebitBank> FindDebitBank(Db& db, const QString& name);

// Which rows wait for a bank: SSJE > 0, SKFS 1, SFBZ 0, KHYH = bank code, BMDM = department;
// the credit cooperative's re-read also asks for CBBZ 3, 4 or 5.
struct DebitSelection {
    QString departmentCode;
    QString bankCode;
    bool readingDone = false; // CBBZ in (3, 4, 5)
};

struct WaitingTotals {
    int count = 0;
    Money sum;
    bool hasSum = false; // false when no row waits (the sum is empty)
};
WaitingTotals CountWaitingRows(Db& db, const DebitSelection& selection);

struct DebitRow {
    qint64 rid = 0;
    QVariant xlbh;
    QString sbbh;
    QString khqc;
    QString yhzh;
    QVariant khyh;
    Money ssje; // SSJE at four decimals
    QVariant cph; // as it was before the run, for taking a run back
};
// The waiting rows ordered by account, as the window lists them.
QList<DebitRow> WaitingRows(Db& db, const DebitSelection& selection);

// The two values of the ICBC format, system-wide base rows ("工行收款账号", "工行文件尾" in BZ)
// with these defaults when the rows are missing.
struct IcbcSettings {
    QString payeeAccount = QStringLiteral("0071946308");
    QString trailerLead = QStringLiteral("1007194630805473011852609337146200000000");
};
IcbcSettings LoadIcbcSettings(Db& db);

// Records of each format, GBK bytes without the line end.
QByteArray DebitRoute(const QVariant& xlbh); // "05", "12", "100"; empty for NULL
QByteArray PostalDebitRecord(const DebitRow& row); // also the BOC record
QByteArray AbcDebitRecord(const DebitRow& row);
QByteArray IcbcDebitRecord(const DebitRow& row, const IcbcSettings& settings);
QByteArray IcbcDebitTrailer(const IcbcSettings& settings, Money sum, int count);
QByteArray CoopDebitRecord(const DebitRow& row);
QByteArray CcbDebitRecord(const DebitRow& row, const QDate& today);

// The local file name of a format on a day (CCB: file `part`, 1..n), and the name of the copy
// for the bank (empty for CCB, which gets no copy).
QString DebitFileName(DebitFormat format, const QString& bankName, const QDate& day, int part = 1);
bool DebitCopyGoesToChosenDrive(DebitFormat format); // coop and ABC: the chosen drive, else "A:"

struct DebitFileRequest {
    DebitFormat format = DebitFormat::Postal;
    DebitSelection selection;
    QString bankName;  // the chosen bank as listed
    QString sendCount; // 输入发送用户数 (ICBC and coop: at most this many records; CCB: sizes the split)
    QString perFile;   // CCB: records per file
    QDate today;
    IcbcSettings icbc;
    std::function<void(int percent)> progress; // 100 once the marks are saved
    std::function<void()> saving; // just before the commit, which gives the window no moment
    std::function<void()> committed; // between the commit of the marks and the files' rename (a test stops there)
};

struct WrittenDebitFile {
    QString path;
    int count = 0; // records actually written
    Money sum;     // their amounts
    qint64 fileId = 0; // its record
};

// The kind the cooperative's collection file is recorded under: it has the name of the
// cooperative's debit file of the day.
inline constexpr const char* kCoopCollectionFileKind = "SW";

// Writes the file(s) of one format, records each file with its rows (fswj, fswjmx) and marks the
// written rows, all in one transaction. Two runs for the same file wait for each other
// (OutputFileLock and, in the database, a lock named after the file), and the rows still waiting
// are read again under their row locks, so two workstations never send a row twice while a
// payment of another bank or department never waits for the run. While a file of the name and
// day holds rows out at the bank, whatever station, folder, bank code or department sent it, a
// new run is refused, naming the file: the banks take one file of a name a day, and a new file
// would leave the sent rows in none. The cooperative's debit file is refused on a day its
// collection file of the same name was made. A run with nothing to send writes no file and says
// where the bank's rows are. A file that an earlier run recorded but provably never put in place
// (a crash after its commit left its temporary file) is written again first, and the run stops
// there with a message that says so.
// The file goes to a temporary name, the marks are committed, then the file is renamed into
// place and its record marked placed; when that rename fails the marks of its rows are taken
// back in a second transaction and the message says so. Inputs are checked before anything is
// written (UserError with the message to show); any failure leaves no row marked without its
// file in place.
QList<WrittenDebitFile> WriteDebitFile(Db& db, const DebitFileRequest& request);

// The refusal above for a file of the folder "txt": when the database records a file of the name
// of `path` for `day` (any station, any folder) that still holds rows out at the bank (of any bank
// code and department), or, for a file written before the database kept its files, when the file
// at `path` is there and rows of the banks (and of the department, unless it is empty) that no
// file record holds wait for the bank's return. Run it under the lock of sf.
void RefuseWhileFileHoldsSentRows(Db& db, const QString& path, const QDate& day, const QStringList& bankCodes,
                                  const QString& departmentCode);

// What a run with nothing waiting says: that nothing waits, and which files (station, path,
// time) hold the rows of the bank and department that are out.
QString NothingWaitsText(Db& db, const DebitSelection& selection);

// Puts in place every recorded debit file (any station) that still holds rows out at the bank
// and provably never was: its run ended between the commit and the rename and left its
// temporary file at the path. It is written again from the marked rows. A file that was put in
// place is never written here, whether it is still there or not.
struct RestoredFile {
    QString path;
    int count = 0;    // records written again
    Money sum;
    int recorded = 0; // records the run wrote
};
QList<RestoredFile> RestoreMissingDebitFiles(Db& db);
// The message that tells the clerk.
QString RestoredFilesText(const QList<RestoredFile>& files);

// This station's debit files that were put in place, still hold rows out at the bank, are no
// longer at their path as recorded and were never marked delivered: the clerk is asked about each
// (GoneFileQuestion), marks it delivered (MarkSentFileDelivered) or asks for it anew.
QList<SentFile> GoneDebitFiles(Db& db);
// Asked anew: writes the file again at its path from the rows it still holds out at the bank.
// Refused while another recorded file holding rows out is in place at that path.
RestoredFile ReissueDebitFile(Db& db, qint64 fileId);
QString ReissuedFileText(const RestoredFile& file);

// "数据全部返回": every row of the department that waits for a bank return is unpaid again
// (CPH stays), in one transaction. Then each file that held such rows and is still in place as
// recorded (and the program's copy of it on the removable disk) is renamed to its name +
// ".withdrawn", so it cannot be taken for a file to send; the record keeps where it went.
struct WithdrawnFile {
    SentFile file;       // held, heldAmount: the rows taken back from it
    QString movedTo;     // where the file went; empty when it was not in place
    QString copyMovedTo; // where the removable-disk copy went; empty when there was none
    QString problem;     // a file or copy that could not be moved
};
struct WithdrawResult {
    int rows = 0;                // every row taken back
    QList<WithdrawnFile> files;  // the files they were in, each with its station
    int unrecorded = 0;          // rows in no recorded file (sent by an older build)
};
// The files whose rows the undo would take back (any station), for the question before it.
QList<SentFile> FilesToWithdraw(Db& db, const QString& departmentCode);
WithdrawResult WithdrawSentRows(Db& db, const QString& departmentCode);
// "返回成功！共返回N户：" and each file with its station, rows, amount and where it went.
QString WithdrawResultText(const WithdrawResult& result);
// The same, answering the rows taken back.
int ReturnAllSentRows(Db& db, const QString& departmentCode);
// The name a withdrawn file is moved to.
QString WithdrawnPath(const QString& path);

// The account checks: SBBH and YHZH of the bank's debit customers (any department, any charge
// state) whose account length is none of the lengths and above 5, or whose first character is
// none of the texts.
struct AccountCheckRow {
    QString yhzh;
    QString sbbh;
};
QList<AccountCheckRow> AccountsOfOtherLength(Db& db, const QString& bankCode, const QList<int>& lengths);
QList<AccountCheckRow> AccountsOfOtherFirstCharacter(Db& db, const QString& bankCode, const QStringList& firsts);

// The sheet that names a debit file: memo5 file name, memo6 date, memo7 count, memo8 amount.
void PrintDebitFileNameSheet(const QString& fileName, const QDate& day, const QString& count,
                             const QString& amount, bool preview, QWidget* parent = nullptr);

} // namespace ravik
