#pragma once
// A small utility run over simulated business days: two departments, two counter stations (one
// connection each), banks of every debit format, a few hundred customers with readings and
// arrears. Each day draws operations at random from the services the windows call; after every
// step the money, numbers and files are checked by SQL of this file's own and by reading the
// files on disk. The same seed gives the same run; a failure names the seed and the steps.
#include "bench/dataset.h"
#include "charging/basket_payment.h"
#include "charging/cash_payment.h"
#include "collection/bank_returns.h"
#include "collection/collection_receipt.h"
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
// The bank-debit invoice (or receipt) batch window's run over a route in a child station, printed
// to the PDF printer's file as the window prints it; `arm` is called once the window is open.
QString childBatchRun(Db& d, bool invoices, const QString& dept, int route, const QDate& day, const std::function<void()>& arm);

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
    // A money operation ("pay", "basket", "cancel", "debit-file", "bookkeeping") whose COMMIT
    // answer is lost on the way back (PostgreSQL); half the time the server refuses the commit.
    QString lostCommit(const QString& operation);
    void armLostCommit();                       // called by each of them just before its money call
    bool refusedAtCommit(const QString& message) const; // the program said the refused commit saved nothing
    bool loseCommit_ = false, refuseCommit_ = false;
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
    // Two stations of their own names, on one program folder or on two, press the debit file at
    // the same moment: the second station is a child program started for it.
    QString debitRaceStations();
    QString debitKilled(const QString& point);
    QString debitDelivered();
    // A long run ended by a kill in a child station at a random statement, then pressed again by
    // the clerk after the restart: "month-end", "late-fees", "bookkeeping", "unit-disk",
    // "coop-send", "return", "basket".
    QString killedRun(const QString& kind);
    // Runs one operation in a child station (a copy of this program) with the name and program
    // folder of `station`; answers how it ended. `meanwhile`, when given, runs here once the child
    // is ready, at the moment the child starts its operation.
    QString runChildStation(const QStringList& operation, int station = 0, const std::function<void()>& meanwhile = {});
    QString postReturn();
    QString postOldReturnAgain();
    QString postDamagedReturn();
    // The bank answers a file in two: the debits taken in one return, the refusals in another.
    QString postRefusalsApart();
    // The bank's answer edited by hand: a line's amount changed, a line of another file added,
    // a meter's line added with the contrary result (refused whole), or a line removed.
    QString postHandEditedReturn();
    QString returnAll(QString dept = {});
    QString monthEnd();
    QString monthEndAgain(bool afterReading);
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
    // The batch killed in a child station at a statement or a write of its PDF file, then
    // pressed again by the clerk after the restart.
    QString printBatchKilled(Batch batch);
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
    // "dept|meter" -> the bill row just before its last counter payment and just after it: a
    // cancellation of a row nothing touched since puts it back exactly as it was.
    QHash<QString, std::pair<QVariantMap, QVariantMap>> paidRows_;
    struct Tally {
        int drawn = 0, ran = 0, refused = 0, nothing = 0;
    };
    std::map<QString, Tally> tally_;
    QHash<QString, QDate> idleOn_; // the day an operation last found nothing to do: not tried first again that day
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
    // The checked tables as last read, a stretch of rids at a time, each with the stamp the
    // database gives the stretch (its rows and their last change): a stretch is read again only
    // when its stamp moved, so that a step costs what it changed rather than what the tables hold.
    struct TableText {
        std::map<qint64, std::pair<QString, QString>> stretches; // rid / kStretch -> (stamp, rows as text)
        QString text;    // every stretch, in rid order
        int version = 0; // moves whenever the table's rows did
    };
    QHash<QString, TableText> tableTexts_;
    QHash<QString, QString> rowStamps_; // the SQL stamping a row of each table, SQLite
    bool tablesRead_ = false;           // tableTexts_ hold the tables as they are: nothing ran since
    static QStringList checkedTables();
    void readTables(const QStringList& tables);
    // Whether any of `tables` changed since `reader` last asked; notes that it has now seen them.
    bool changedSince(const QString& reader, const QStringList& tables);
    QHash<QString, int> seenVersions_;                      // "reader|table" -> version
    QHash<QString, QHash<QString, qint64>> journalMoney_;  // journal table -> "dept|meter" -> cents
    Findings checkAfter(const Snapshot& before, const Snapshot& after, bool refused);
    Findings checkNumbers();
    Findings checkFiles();

    // The stations: a connection each, a name and a program folder. The first two share the
    // test's program folder under names of their own; the third has a folder of its own. Taking a
    // station's connection makes it the station at work (its folder and name) until another's is
    // taken: one program runs them all.
    struct Workstation {
        QString name, folder;
    };
    std::vector<Workstation> workstations_;
    int working_ = -1;
    void enterStation(int station);
    int anyStation() { return below(int(stations_.size())); }
    int stationNamed(const QString& name) const;
    QStringList programFolders() const; // each once
    QStringList txtFolders() const;     // each folder's txt, absolute

    // Helpers.
    Db& db(int station)
    {
        enterStation(station);
        return *stations_[size_t(station)];
    }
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
    struct ReadFile {
        QString stamp; // size, times, inode when read
        DiskFile file;
        QString key;   // fileKey(file)
        bool collection = false; // a collection file, not a debit file
    };
    QHash<QString, ReadFile> diskFiles_; // path -> the file as last read: read again only when its stamp moved
    // The records of a debit file in the layout of its format, told by its name.
    static QList<SentLine> readDebitLines(const QString& fileName, const QByteArray& bytes);
    static DebitFormat formatOfFile(const QString& path);
    // A bank's return file to the lines in the layout of the format: `debited` per line; the
    // first `*head` lines are the bank's header.
    QList<QByteArray> bankAnswer(DebitFormat format, const QList<SentLine>& lines, const QList<bool>& debited, int* head = nullptr);
    // Posts the bank's answer to the lines as the clerk does, per department, and checks that
    // each row out at the bank in the file ends as the bank said; answers what it did.
    QString postAnswer(DebitFormat format, const QString& fileName, const QList<SentLine>& lines, const QList<bool>& debited, int station);
    // The cooperative's send files and the paying units' day files on disk against their records.
    Findings checkCollectionFiles();
    // The send file's records as this run works them out from the documents out, before a send.
    QList<QByteArray> expectedCoopLines(int wanted);
    static QList<QByteArray> textLines(const QByteArray& bytes); // without line ends and blank lines
    // A file written anew under the same name with the same bytes is another file: its inode differs.
    static QString fileKey(const DiskFile& f);

    const test::TestDatabase& database_;
    QString folder_;
    Options options_;
    bench::DatasetRandom rnd_;
    // Draws of the hand deletion's wider pick, apart from the run's own so that the rest of a
    // seed's run stays as it was.
    bench::DatasetRandom itemPickRnd_;
    bool usualItemDeleted_ = false, otherItemTried_ = false; // each kind of pick once before chance decides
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
        PostingKind kind = PostingKind::Standard;
    };
    QList<PostedReturn> returns_;
    QList<QVariantMap> morningList_; // a reading list loaded earlier in the day
    bool baseVolumeRead_ = false;    // a meter with a base volume read with nothing used
    QDate lastCarried_;
    QString current_;     // what the running step is doing, for the log when it is refused
    QStringList failures_; // what a step itself saw break (two stations both paid)
    // Collection.
    void createCollectionPayers();
    void insertPayerRow(Db& d, bench::DatasetRandom& r, const QString& dept, int n, int skfs, const QString& bank,
                        const QString& account, const QString& holder, const QDate& read);
    // Runs a press after the clerk's picks; a refusal must leave everything as the picks left it.
    QString refusedChangesNothing(const QString& name, const std::function<QString()>& run);
    // `skipAbnormal`: the clerk skips every abnormal reading first, as at a month's start.
    QString collectionBookkeeping(int presses, bool skipAbnormal = false);
    QString collectionBookkeepingRace();
    QString collectionAdd();
    QString collectionSplit();
    QString collectionItemDeleted();
    QString collectionReceipt(bool several);
    QString collectionReceiptRace();
    // A bill on a document still out is paid meanwhile another way, then the document comes back.
    QString collectionPaidMeanwhile();
    // The bill rows a receipt of this period's documents meets: meter -> "SFBZ|SFRQ|SKFS".
    QHash<QString, QString> receiptRows(const CollectionPeriod& period, const QStringList& numbers);
    // A receipt marks the rows it found in collection and passes over, untouched and named to the
    // clerk, the rows paid meanwhile.
    void checkReceipt(const CollectionPeriod& period, const QHash<QString, QString>& before, const ReceiptResult& r);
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
    bool carriedOutTried_ = false; // an item carried with both copies out deleted by hand
    std::map<int, std::vector<CollectionItem>> itemsOf_; // month table -> its items as last read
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
