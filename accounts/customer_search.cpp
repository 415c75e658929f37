#include "accounts/customer_search.h"

#include "core/db/dialect.h"
#include "core/db/like.h"
#include "core/text/gbk.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <utility>

namespace ravik {

namespace {

enum class Match { Contains, BeginsWith };

struct Term {
    const char* column;
    Match match;
};

// The columns a length class searches, per variant. Contains is "%" + t + "%", begins with t + "%".
QList<Term> termsFor(SearchVariant v, int bytes)
{
    const bool withPinyin = v == SearchVariant::Maintenance || v == SearchVariant::Counter;
    QList<Term> t;
    switch (bytes) {
    case 3:
        t = {{"YHBH", Match::BeginsWith}, {"YHMC", Match::Contains}};
        if (withPinyin)
            t.append({"SWDJH", Match::Contains});
        break;
    case 6:
        t = {{"SBBH", Match::Contains}, {"YHMC", Match::Contains}, {"YHDZ", Match::Contains}};
        if (v == SearchVariant::Maintenance) // the counter screen leaves the pinyin code out here
            t.append({"SWDJH", Match::Contains});
        break;
    case 9:
        t = {{"YHBH", Match::Contains}, {"YHMC", Match::Contains}, {"YHDZ", Match::Contains}};
        if (withPinyin)
            t.append({"SWDJH", Match::Contains});
        break;
    default:
        t = {{"YHMC", Match::Contains}, {"YHDZ", Match::Contains}, {"YHZH", Match::Contains},
             {"YHBH", Match::BeginsWith}};
        if (withPinyin)
            t.append({{"sjhm", Match::BeginsWith}, {"SWDJH", Match::Contains}});
        break;
    }
    return t;
}

bool allAsciiDigits(const QString& s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return !s.isEmpty();
}

// A character LIKE does not read as itself on one back end or the other: the wildcards, and
// PostgreSQL's escape.
bool likeSpecial(char32_t c) { return c == U'%' || c == U'_' || c == U'\\'; }

// Three characters in a row that LIKE reads as themselves: only such a text can be looked up
// through the trigram index.
bool narrowsThroughTextIndex(const QString& text)
{
    int run = 0;
    for (const char32_t c : text.toUcs4()) {
        run = likeSpecial(c) ? 0 : run + 1;
        if (run >= 3)
            return true;
    }
    return false;
}

// The range of lower-case texts that begin with the text's literal start (the characters before
// its first wildcard), as lower() makes them on both back ends (ASCII letters only): from that
// start up to, not including, the start with its last character raised by one, in code point
// order, which is the order of UTF-8 bytes. Empty when the start is shorter than three
// characters, too common to look up by.
std::optional<std::pair<QString, QString>> beginningRange(const QString& text)
{
    QList<char32_t> start;
    for (const char32_t c : text.toUcs4()) {
        if (likeSpecial(c))
            break;
        start << (c >= U'A' && c <= U'Z' ? char32_t(c + 32) : c);
    }
    if (start.size() < 3 || start.last() == 0x10FFFF)
        return std::nullopt;
    const QString from = QString::fromUcs4(start.constData(), start.size());
    start.last() = start.last() == 0xD7FF ? 0xE000 : start.last() + 1; // past the surrogates
    return std::pair{from, QString::fromUcs4(start.constData(), start.size())};
}

const QString kByPosition = QStringLiteral(" order by WJBH nulls first, rid");

} // namespace

void pushSearchHistory(QStringList& history, const QString& text)
{
    while (history.size() < kSearchHistorySize)
        history.append(QString());
    while (history.size() > kSearchHistorySize)
        history.removeLast();
    history.removeLast();
    history.prepend(text);
}

std::optional<ListQuery> customerSearchQuery(const Db& db, SearchVariant variant, const QString& text,
                                             const QString& department)
{
    if (text.isEmpty())
        return std::nullopt;
    const int bytes = gbkLength(text);
    const bool mobilesOnly = variant == SearchVariant::TextMessages;
    if (bytes <= 2) {
        if (!allAsciiDigits(text))
            return std::nullopt;
        // A route number: "5" and "05" are the same route.
        ListQuery q;
        q.sql = QStringLiteral("select * from sf where XLBH = :r and BMDM = :d");
        if (mobilesOnly)
            q.sql += QStringLiteral(" and length(sjhm) > 10");
        q.sql += kByPosition;
        q.binds = {{":r", text.toInt()}, {":d", department}};
        return q;
    }
    ListQuery q;
    QStringList ors, byTrigrams, candidates;
    // With three characters in a row, the rows the indexes offer (a superset of the matching
    // ones) are fetched one by one by key, rather than the department's rows being read; the
    // conditions below still decide.
    const bool narrowed = narrowsThroughTextIndex(text);
    const auto beginning = narrowed ? beginningRange(text) : std::nullopt;
    int k = 0;
    for (const Term& t : termsFor(variant, bytes)) {
        const QString p = QStringLiteral(":t%1").arg(++k);
        const QLatin1String column(t.column);
        ors << QStringLiteral("lower(%1) like lower(%2) escape '\\'").arg(column, p);
        q.binds.insert(p, t.match == Match::Contains ? QLatin1Char('%') + likeText(text) + QLatin1Char('%')
                                                     : likeText(text) + QLatin1Char('%'));
        // A beginning is looked up by range among the column's texts in order: its trigrams
        // also stand inside other numbers ("012" in every "…012…").
        if (t.match == Match::BeginsWith && beginning) {
            candidates << db.dialect().textRangeCandidates(column, QStringLiteral(":d"), QStringLiteral(":from"),
                                                           QStringLiteral(":below"));
            q.binds.insert(QStringLiteral(":from"), beginning->first);
            q.binds.insert(QStringLiteral(":below"), beginning->second);
        } else {
            byTrigrams << column;
        }
    }
    if (narrowed && !byTrigrams.isEmpty())
        candidates << db.dialect().textCandidates(byTrigrams, QLatin1Char('%') + text + QLatin1Char('%'),
                                                  QStringLiteral(":text"), QStringLiteral(":d"), q.binds);
    q.binds.insert(QStringLiteral(":d"), department);
    q.sql = (narrowed ? db.dialect().billRowsByKeys(candidates.join(QStringLiteral(" union ")))
                      : QStringLiteral("select * from sf where")) + QStringLiteral(" BMDM = :d");
    if (mobilesOnly)
        q.sql += QStringLiteral(" and length(sjhm) = 11");
    q.sql += QStringLiteral(" and (") + ors.join(QStringLiteral(" or ")) + QLatin1Char(')');
    const bool byCustomerNumber = bytes != 3 && bytes != 6 && bytes != 9;
    q.sql += QStringLiteral(" order by %1 nulls first, %2")
                 .arg(byCustomerNumber ? QStringLiteral("YHBH") : QStringLiteral("WJBH"),
                      narrowed ? QStringLiteral("sf.rid") : QStringLiteral("rid"));
    return q;
}

std::optional<ListQuery> SearchCustomers(const Db& db, SearchVariant variant, const QString& text,
                                         const QString& department, QStringList& history)
{
    if (text.isEmpty())
        return std::nullopt;
    pushSearchHistory(history, text);
    return customerSearchQuery(db, variant, text, department);
}

void warmUpCustomerSearch(Db& db, SearchVariant variant, const QString& department)
{
    if (db.backend() != Backend::Postgres)
        return;
    // The server plans a text it knows nothing of as if thousands of rows had it, and would start
    // parallel workers for it (tens of milliseconds) that a clerk's search never starts.
    QVariant workers;
    try {
        workers = db.scalar(QStringLiteral("select current_setting('max_parallel_workers_per_gather')"));
        db.scalar(QStringLiteral("select set_config('max_parallel_workers_per_gather', '0', false)"));
        // Three, six, nine and twelve bytes: each kind of search, through the text index.
        for (int length : {3, 6, 9, 12}) {
            if (const auto q = customerSearchQuery(db, variant, QString(length, QLatin1Char('~')), department)) {
                QSqlQuery rows = db.query(q->sql, q->binds);
                while (rows.next()) {
                }
            }
        }
    } catch (const DbError&) {
    }
    if (workers.isValid()) {
        try {
            db.scalar(QStringLiteral("select set_config('max_parallel_workers_per_gather', :w, false)"), {{":w", workers}});
        } catch (const DbError&) {
        }
    }
}

ListQuery defaultCustomerList(Db& db, const QString& department)
{
    const QVariant first =
        db.scalar(QStringLiteral("select min(XLBH) from sf where BMDM = :d and XLBH is not null"), {{":d", department}});
    const int route = first.isNull() ? 0 : first.toInt();
    return {QStringLiteral("select * from sf where XLBH = :r and BMDM = :d and WJBH < 500") + kByPosition,
            {{":r", route}, {":d", department}}};
}

ListQuery routeNeighbourhoodQuery(int route, int position, const QString& department)
{
    return {QStringLiteral("select * from sf where BMDM = :d and XLBH = :r and WJBH >= :a1 and WJBH <= :a2") + kByPosition,
            {{":d", department}, {":r", route}, {":a1", position - 200}, {":a2", position + 200}}};
}

void fillSearchHistoryList(QComboBox* box, const QStringList& history)
{
    const QString typed = box->currentText();
    const QSignalBlocker block(box);
    box->clear();
    for (const QString& h : history)
        box->addItem(h);
    box->setCurrentIndex(-1);
    box->setEditText(typed);
}

} // namespace ravik
