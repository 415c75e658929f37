#pragma once
// A small utility run over simulated business days: two departments, two counter stations (one
// connection each), banks of one format and of another, a few hundred customers with readings and
// arrears. Each day draws operations at random from the services the windows call; after every
// step the money, numbers and files are checked by SQL of this file's own and by reading the
// files on disk. The same seed gives the same run; a failure names the seed and the steps.
#include "bench/dataset.h"
#include "charging/basket_payment.h"
#include "charging/cash_payment.h"
#include "collection/bank_returns.h"
#include "collection/collection_store.h"
#include "core/db/db.h"
#include "tests/support/fixtures.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QStringList>
#include <memory>
#include <optional>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace ravik::sim {

struct Options {
    std::uint64_t seed = 1;
    int days = 30;                    // business days (Monday to Friday)
    QDate start = QDate(2026, 5, 20); // the first business day
    int customersPerDepartment = 120;
    int stepsPerDay = 10;
    QSet<QString> without;            // operations left out of the mix, by name
};

// What one check after a step found; empty when everything holds.
using Findings = QStringList;

// One customer's money as the database holds it: owed on the bill row, collected in the valid
// counter journal rows and the bank postings.
struct Money4 {
    qint64 owed = 0;      // cents
    qint64 collected = 0; // cents
    qint64 total() const { return owed + collected; }
};

// The state of the checked world taken before a step, compared after it.
struct ModelRow;

struct Snapshot {
    QHash<QString, Money4> money;     // "dept|meter"
    QHash<QString, QString> billRows; // "dept|meter" -> SFBZ|SSJE|SSSL|ZNJ|ZNYF
    QHash<QString, QVariantMap> rows; // "dept|meter" -> the bill row, every column
    QString everything;               // every table a step may write and every file, as text
};

// The child station's side (child_station.cpp): runs the operation "kind|day|point|arguments…"
// and answers how it ended, unless the kill point ends the program first.
QString runChildOperation(Db& db, const QStringList& op);
// The basket payment a clerk of `station` makes of `basket`, as the counter window fills it.
BasketPaymentInput childBasketInput(Db& d, int station, const QString& dept, const QString& basket, const QDate& day);

class Simulation {
public:
    Simulation(const test::TestDatabase& database, const QString& programFolder, Options options);
    ~Simulation();

    // Runs the days; answers the first failure (seed, day, the steps that led to it, what broke),
    // or an empty text.
    QString run();

    // The steps taken so far, one line each.
    const QStringList& steps() const { return steps_; }

    // Per operation: drawn, ran, refused, found nothing; one line each.
    QString tallyTable() const;

private:
    // Set-up.
    void createUtility();

    // The operations. Each answers a one-line description of what it did; a refusal throws
    // UserError, after which the world must be as it was.
    enum class Kind { Plain, Charging, Reading, MonthEnd, Race, Transfer };
    struct Step {
        QString name;
        Kind kind = Kind::Plain;
        std::function<QString()> run;
    };
    std::vector<Step> mix();
    QString pay(int station);
    // A cash payment of the bill row `q` stands on, made at `station` as its clerk would make it.
    CashPaymentInput cashPayment(Db& d, int station, const QString& dept, QSqlQuery& q,
                                 const QString& kind = QStringLiteral("现金收费"));
    QString payRace();
    QString cancel(bool acrossMonthEnd, bool unitDisk = false);
    QString reading(bool stale, bool paidToo);
    QString reviewEdit(bool paidToo);
    QString lateFees();
    QString lateFeesRace();
    QString numberEdit(bool taken);
    QString fireShare(bool undo);
    enum class DebitChoice { OneFilePerName, AnyWaiting, Idle };
    std::optional<DebitFileRequest> debitRequest(DebitChoice choice);
    QString debitFile(int station, DebitChoice choice);
    QString debitRace();
    QString debitKilled(const QString& point);
    QString debitDelivered();
    // A long run ended by a kill in a child station at a random statement, then pressed again by
    // the clerk after the restart: "month-end", "late-fees", "bookkeeping", "unit-disk",
    // "coop-send", "return", "basket".
    QString killedRun(const QString& kind);
    // Runs one operation in a child station (a copy of this program); answers how it ended.
    QString runChildStation(const QStringList& operation);
    QString postReturn();
    QString postOldReturnAgain();
    QString postDamagedReturn();
    QString returnAll(QString dept = {});
    QString monthEnd();
    QString monthEndAgain();
    QString closeTheMonth(); // what a clerk does before the month-end: every return posted

    // Counter and customers.
    void createCounterSetUp(); // surcharges on some debit rows, the meter counters, printers
    QString payBasket(int station, bool staleRow);
    QString payBasketRace();
    QString fillBasket(int station, const QString& dept, const QStringList& meters);
    enum class Batch { Invoice, Receipt };
    QString printBatch(Batch batch, bool failingPrinter);
    QString reprint(Batch batch);
    QString printBatchRace(Batch batch);
    QString registerCustomer(bool refused);
    QString editCustomer(bool stale);
    QString modificationReading(int state);
    QString handheldDispatch(bool routeWithUnread); // routeWithUnread: the first route, from a random one on, with unread meters
    QString handheldReadBack();
    // The terminal comes back with these accounts read (all of them, or some left unread and one
    // stranger added); the read-back applies them. `name` heads the step's line.
    QString readBackFromTerminal(const QList<QVariantMap>& accounts, const QString& name, bool everyOneRead);
    // The fire meters' route dispatched at the position of an unread meter holding a fire share in
    // `column` (XFJE this month's, XFQF one carried) and read back at once.
    QString handheldShareRoute(const char* column);
    // A typed reading of an unread meter holding this month's fire share.
    QString readingFireShare();
    // A counter payment of a read meter holding this month's fire share.
    QString payFireShare();
    // A typed reading of a meter on the terminal, before the terminal comes back.
    QString readingDispatched();
    // The modification window clears the readings of meters that hold this month's fire share.
    QString modificationUnread();
    Findings checkCounterNumbers();
    Findings checkCarried(const Step& step, bool refused);
    // The bill rows as the carry sees them: "dept|meter" -> SFBZ|SSJE cents|ZNYF|carried (0/1);
    // and the rows of each month's archive, the change log and the baskets.
    QHash<QString, QString> carryRows_;
    QHash<QString, int> archiveRows_;
    void noteCarryState();
    QHash<QString, QString> handed_; // "kind|dept|number" -> the row and step that first held it
    QString noteHanded(const QString& kind, const QString& dept, const QString& table, const QVariant& rid,
                       const QString& column);
    QList<QVariantMap> dispatched_; // the accounts sent to the handheld terminal, not yet read back
    std::shared_ptr<void> printing_; // the capture and the printers installed for the run

    // The money model (money_model.cpp): what each customer should be charged, worked out apart
    // from the program.
    // Cleared: the modification window set the reading back to -1.
    enum class ReadingRule { Manual, Review, ReadBack, Cleared };
    struct ReadingNote {
        QString key;
        qint64 reading = 0, oldVolume = 0; // ten-thousandths
        ReadingRule rule = ReadingRule::Manual;
        qint64 start = 0; // read back: the reading the meter was dispatched with, ten-thousandths
        int route = 0;    // read back: the returned file's route
    };
    void noteReading(const QString& key, double reading, double oldVolume, ReadingRule rule);
    void noteReadBack(const QString& meter, double reading, double start, int route);
    Findings checkModel(const Step& step, const Snapshot& before, const Snapshot& after, bool refused);
    void carryMonth(const Snapshot& before, QHash<QString, ModelRow>& expected, QHash<QString, qint64>& delta);
    void shareFireWater(const Snapshot& before, QHash<QString, ModelRow>& expected, QHash<QString, qint64>& delta, bool undo);
    void chargeCollectionLateFees(const Snapshot& before, QHash<QString, ModelRow>& expected, QHash<QString, qint64>& delta);
    static QString archiveMonthText(const QDate& day);
    QList<ReadingNote> readingNotes_;   // the readings the running step typed or read back
    int lateFeePressesToday_ = 0;       // late fees pressed by the running step
    bool monthEndPressed_ = false;      // the running step pressed the month-end
    bool bookkeepingRan_ = false;       // a bookkeeping run of the running step was not refused
    QSet<QDate> settledDays_;           // days whose late fees the model has charged
    QSet<QString> carriedMonths_;       // "yyyy-MM" months the model has carried
    QSet<QString> collectionFeeMonths_; // "yyyymm" months whose collection late fees were charged
    QHash<QString, qint64> charge_;     // "dept|meter" -> cents the customer has been charged
    struct Tally {
        int drawn = 0, ran = 0, refused = 0, nothing = 0;
    };
    std::map<QString, Tally> tally_;
    bool idle_ = false;          // the running step found nothing to do
    bool refusedInside_ = false; // the running step was refused and checked that itself

    // Checks.
    Snapshot snapshot();
    QString everything(); // every table a step may write, as text, and a digest of every file
    struct FileStamp {
        QString stamp;  // size, times, inode: a file is read again only when they moved
        QString digest; // of the bytes, when the stamp was taken
    };
    QHash<QString, FileStamp> fileStamps_;
    Findings checkAfter(const Snapshot& before, const Snapshot& after, bool refused);
    Findings checkNumbers();
    Findings checkFiles();

    // Helpers.
    Db& db(int station) { return *stations_[size_t(station)]; }
    QString today() const;
    QString department();
    int below(int n) { return rnd_.below(n); }
    QString fail(const QString& what);

    struct SentLine {
        QString meter;
        QString account;
        QString name;
        int route = 0;
        QString amount; // "0.00"
    };
    struct DiskFile {
        QString path;
        QByteArray bytes;
        QList<SentLine> lines;
        quint64 inode = 0;
    };
    QList<DiskFile> openFiles(); // debit files on disk whose return has not been posted
    static QList<SentLine> readDebitLines(const QByteArray& bytes);
    // A file written anew under the same name with the same bytes is another file: its inode differs.
    static QString fileKey(const DiskFile& f);

    const test::TestDatabase& database_;
    QString folder_;
    Options options_;
    bench::DatasetRandom rnd_;
    std::vector<std::unique_ptr<Db>> stations_;
    QDate day_;
    int stepNo_ = 0;
    QStringList steps_;
    QSet<QString> answered_; // files whose return was posted (path#hash)
    struct PostedReturn {
        QString department;
        QString bankZryh;
        QString file;
        QList<ReturnRow> rows;
    };
    QList<PostedReturn> returns_;
    QList<QVariantMap> morningList_; // a reading list loaded earlier in the day
    QDate lastCarried_;
    QString current_;     // what the running step is doing, for the log when it is refused
    QStringList failures_; // what a step itself saw break (two stations both paid)
    // Collection.
    void createCollectionPayers();
    void insertPayerRow(Db& d, bench::DatasetRandom& r, const QString& dept, int n, int skfs, const QString& bank,
                        const QString& account, const QString& holder, const QDate& read);
    // Runs a press after the clerk's picks; a refusal must leave everything as the picks left it.
    QString refusedChangesNothing(const QString& name, const std::function<QString()>& run);
    QString collectionBookkeeping(int presses);
    QString collectionBookkeepingRace();
    QString collectionAdd();
    QString collectionSplit();
    QString collectionItemDeleted();
    QString collectionReceipt(bool several);
    QString collectionReceiptRace();
    QString coopSend();
    QString coopReturn(bool older);
    QString unitPaymentDisk(bool race);
    CollectionPeriod somePeriod();
    static QList<QVariantMap> unreturnedDocuments(Db& d, const CollectionPeriod& period);
    static QStringList collectionTables();
    static bool isCollectionFile(const QString& fileName);
    QString collectionState();
    static QString stateDiff(const QString& a, const QString& b);
    struct CollectionItem {
        int table = 0;
        QString number, meter, bill;
        qint64 amount = 0; // cents
        bool received = false;
        QDate built;
        qint64 rid = 0;
    };
    std::vector<CollectionItem> collectionItems();
    void addCollectionMoney(Snapshot& s);
    Findings checkCollection();
    struct CoopSent {
        QString period;
        QByteArray bytes;
        QByteArray answer = {};
    };
    QList<CoopSent> coopSent_;
};

} // namespace ravik::sim
