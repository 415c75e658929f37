/*
 * Turns filter conditions into two texts and reads one of them back. buildCondition produces the
 * statement that runs, with a bind for each value; storedQueryText produces a literal form meant
 * only for saving. parseStoredQuery strips the fixed frame from a saved text and lets
 * StoredConditionReader rebuild the conditions, which can then go through buildCondition like
 * freshly entered ones. conditionReadsBack sends one condition through both saving and parsing.
 * The field list and operatorsFor are consulted on the building and the reading side alike, so
 * narrowing either also makes older saved texts unreadable.
 */
#include "core/filter/query_condition.h"

#include "core/db/like.h"
#include "core/db/schema.h"
#include "core/text/number_format.h"
#include "core/util/user_error.h"

#include <QDate>

namespace ravik {

namespace {

const QString kContains = QStringLiteral("包含");
const QString kAnd = QStringLiteral("且");
// Ends in a blank while kWhere starts with one, so a stored text has two blanks before "where".
// The parser expects exactly that, and kStoredPrefixLength and kStoredSuffixLength must change
// along with these texts.
const QString kPrefix = QStringLiteral("select * from sf ");
const QString kSuffix = QStringLiteral(" order by xlbh,wjbh");
const QString kWhere = QStringLiteral(" where ");

// The result points into the given list, so it is valid only while that list lives unchanged. Case
// is ignored because the field list itself mixes "YHMC" with "bmdm".
const FilterField* fieldByColumn(const QList<FilterField>& fields, const QString& column)
{
    for (const FilterField& f : fields)
        if (f.column.compare(column, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

QString sqlOperator(const QString& op) { return op == kContains ? QStringLiteral("like") : op; }

// Asks the schema rather than the field type, since a field offered as a number may be kept in a
// character column. A column the schema does not know counts as not text.
bool columnHoldsText(const QString& column)
{
    const TableDef* sf = findTable(QStringLiteral("sf"));
    const ColumnDef* c = sf ? sf->column(column) : nullptr;
    return c && (c->type == ColumnType::VarChar || c->type == ColumnType::Char || c->type == ColumnType::Text);
}

QString quoted(const QString& v)
{
    QString s = v;
    s.replace(QStringLiteral("'"), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

} // namespace

QString QueryCondition::displayText() const
{
    if (op == kContains)
        return field.label + QStringLiteral(" 包含 '") + value + QLatin1Char('\'');
    if (field.isNumber())
        return field.label + QLatin1Char(' ') + op + QLatin1Char(' ') + value;
    return field.label + QLatin1Char(' ') + op + QStringLiteral(" '") + value + QLatin1Char('\'');
}

// The labels are more than captions: operatorsFor and hasCodeList compare against them, so a
// renamed label changes which operators a field gets.
QList<FilterField> customerFilterFields()
{
    const QString t = QStringLiteral("字符"), n = QStringLiteral("数值"), d = QStringLiteral("日期");
    return {
        {"用户名称", "YHMC", t}, {"用户地址", "YHDZ", t}, {"用水性质", "YSXZ", t}, {"开户银行", "KHYH", t},
        {"线路编号", "XLBH", n}, {"本月行至", "BYXD", n}, {"上月行至", "SYXD", n}, {"本月用水", "BYYS", n},
        {"换表水量", "HBSL", n}, {"欠费水量", "QFSL", n}, {"实收水量", "SSSL", n}, {"实收金额", "SSJE", n},
        {"水表编号", "SBBH", t}, {"用户编号", "YHBH", t}, {"水表口径", "SBKJ", n}, {"部门代码", "bmdm", t},
        {"开户名称", "KHQC", t}, {"收费日期", "SFRQ", d}, {"立户日期", "LHRQ", d}, {"银行账号", "YHZH", t},
        {"滞纳月数", "ZNYF", n}, {"收款方式", "SKFS", n}, {"收费状态", "SFBZ", n}, {"卫生费率", "WSFL", n},
        {"卫生性质", "WFXZ", n}, {"污水费率", "WSCLFL", n},
    };
}

// Three text fields, picked by label, allow equality only. The other text fields have no strict
// ">" or "<", and only text fields offer 包含.
QStringList operatorsFor(const FilterField& field)
{
    if (field.isText()) {
        if (field.label == QStringLiteral("用水性质") || field.label == QStringLiteral("部门代码")
            || field.label == QStringLiteral("开户银行"))
            return {QStringLiteral("=")};
        return {kContains, QStringLiteral("="), QStringLiteral("<>"), QStringLiteral(">="), QStringLiteral("<=")};
    }
    return {QStringLiteral("="), QStringLiteral("<>"), QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("<"),
            QStringLiteral("<=")};
}

// Wider than the equality-only group in operatorsFor: 收款方式 and 收费状态 are number fields and keep all
// six comparisons.
bool hasCodeList(const QString& label)
{
    static const QStringList labels{QStringLiteral("用水性质"), QStringLiteral("部门代码"), QStringLiteral("开户银行"),
                                    QStringLiteral("收款方式"), QStringLiteral("收费状态")};
    return labels.contains(label);
}

// An empty list gives an empty condition and no binds, so the caller must not put " where " in
// front of it unchecked.
BuiltQuery buildCondition(const QList<QueryCondition>& conditions, const Db& db)
{
    const QList<FilterField> known = customerFilterFields();
    BuiltQuery q;
    int n = 0;
    for (const QueryCondition& c : conditions) {
        // Only columns of the field list and operators of the fixed lists ever reach the statement.
        const FilterField* f = fieldByColumn(known, c.field.column);
        // The operator is checked against the field from the known list, not the one inside the
        // condition, so a caller's altered label or type cannot widen the choice.
        if (!f || !operatorsFor(*f).contains(c.op))
            throw UserError(QStringLiteral("查询条件无效：%1").arg(c.displayText()));
        // Numbered from 1 in list order: for YHMC 包含 and then SSJE >= the text is "lower(YHMC)
        // like lower(:p1) escape '\' and SSJE >= :p2". The connector is written before its own
        // condition, hence the test for n above 1.
        const QString p = QStringLiteral(":p%1").arg(++n);
        if (n > 1)
            q.condition += c.connector == kAnd ? QStringLiteral(" and ") : QStringLiteral(" or ");
        if (c.op == kContains) {
            q.condition += QStringLiteral("lower(%1) like lower(%2) escape '\\'").arg(f->column, p);
            q.binds.insert(p, QStringLiteral("%") + likeText(c.value) + QStringLiteral("%"));
            continue;
        }
        q.condition += f->column + QLatin1Char(' ') + c.op + QLatin1Char(' ') + p;
        if (f->isNumber()) {
            bool ok = false;
            const double v = c.value.trimmed().toDouble(&ok);
            if (!ok)
                throw UserError(QStringLiteral("数值型不能输入文字，请重新输入！"));
            // The value must parse as a number in either case, but for a character column it is
            // bound as trimmed text so that the parameter has the column's type.
            q.binds.insert(p, columnHoldsText(f->column) ? QVariant(c.value.trimmed()) : QVariant(v));
        } else if (f->isDate()) {
            const QDate d = QDate::fromString(c.value.trimmed(), QStringLiteral("yyyy-MM-dd"));
            if (!d.isValid())
                throw UserError(QStringLiteral("日期格式不正确：%1").arg(c.value));
            q.binds.insert(p, db.dateValue(d));
        } else {
            q.binds.insert(p, c.value);
        }
    }
    return q;
}

// YHMC 包含 王 and SSJE >= 5 become "select * from sf  where YHMC like '%王%' and SSJE >= 5 order by
// xlbh,wjbh". Nothing is validated here; conditionReadsBack does that for a single condition.
QString storedQueryText(const QList<QueryCondition>& conditions)
{
    QString cond;
    for (int i = 0; i < conditions.size(); ++i) {
        const QueryCondition& c = conditions[i];
        if (i > 0)
            cond += c.connector == kAnd ? QStringLiteral(" and ") : QStringLiteral(" or ");
        QString literal;
        if (c.op == kContains)
            literal = quoted(QStringLiteral("%") + c.value + QStringLiteral("%"));
        else if (c.field.isNumber())
            literal = c.value.trimmed();
        else
            literal = quoted(c.value);
        cond += c.field.column + QLatin1Char(' ') + sqlOperator(c.op) + QLatin1Char(' ') + literal;
    }
    return kPrefix + kWhere + cond + kSuffix;
}

namespace {

// A small scanner over the condition part of a stored query.
class StoredConditionReader {
public:
    // Keeps a reference to the field list, which must outlive the reader. The position i_ only
    // moves forward, and each helper leaves it just behind what it accepted.
    StoredConditionReader(const QString& text, const QList<FilterField>& fields) : s_(text), fields_(fields) {}

    std::optional<QList<QueryCondition>> read()
    {
        QList<QueryCondition> out;
        // The text has no connector before the first condition, so it gets 且 as a filler.
        QString connector = kAnd;
        for (;;) {
            // Runs again after every connector, so a text ending in "and" fails here, as does an
            // empty one.
            auto c = condition(connector);
            if (!c)
                return std::nullopt;
            out << *c;
            skipBlanks();
            if (atEnd())
                return out;
            if (word(QStringLiteral("and")))
                connector = kAnd;
            else if (word(QStringLiteral("or")))
                connector = QStringLiteral("或");
            else
                return std::nullopt;
        }
    }

private:
    std::optional<QueryCondition> condition(const QString& connector)
    {
        skipBlanks();
        const int start = i_;
        while (i_ < s_.size() && (s_[i_].isLetterOrNumber() || s_[i_] == QLatin1Char('_')) && s_[i_].unicode() < 128)
            ++i_;
        const FilterField* f = fieldByColumn(fields_, s_.mid(start, i_ - start));
        if (!f)
            return std::nullopt;
        skipBlanks();
        QString op;
        if (word(QStringLiteral("like")))
            op = kContains;
        else {
            // Two-character operators come first; otherwise "<=" would be taken as "<" and the "="
            // left over would spoil the value.
            for (const char* o : {"<>", ">=", "<=", "=", ">", "<"}) {
                const QString os = QString::fromLatin1(o);
                if (s_.mid(i_, os.size()) == os) {
                    op = os;
                    i_ += os.size();
                    break;
                }
            }
        }
        if (op.isEmpty() || !operatorsFor(*f).contains(op))
            return std::nullopt;
        skipBlanks();
        QString value;
        if (f->isNumber() && op != kContains) {
            const int vs = i_;
            while (i_ < s_.size() && (s_[i_].isDigit() || s_[i_] == QLatin1Char('.') || s_[i_] == QLatin1Char('-')
                                       || s_[i_] == QLatin1Char('+') || s_[i_] == QLatin1Char('e') || s_[i_] == QLatin1Char('E')))
                ++i_;
            value = s_.mid(vs, i_ - vs);
            bool ok = false;
            value.toDouble(&ok);
            if (!ok)
                return std::nullopt;
        } else {
            auto lit = literal();
            if (!lit)
                return std::nullopt;
            value = *lit;
            if (op == kContains) {
                // The length test rejects a lone "%", which would otherwise count as both the
                // opening and the closing one. "%%" is accepted and gives an empty value.
                if (value.size() < 2 || !value.startsWith(QLatin1Char('%')) || !value.endsWith(QLatin1Char('%')))
                    return std::nullopt;
                value = value.mid(1, value.size() - 2);
            }
            if (f->isDate() && !QDate::fromString(value, QStringLiteral("yyyy-MM-dd")).isValid())
                return std::nullopt;
        }
        return QueryCondition{connector, *f, op, value};
    }

    // Reads a quoted literal and undoes the doubling by quoted: 'a''b' gives a'b. Text that ends
    // before the closing quote is rejected.
    std::optional<QString> literal()
    {
        if (i_ >= s_.size() || s_[i_] != QLatin1Char('\''))
            return std::nullopt;
        ++i_;
        QString v;
        while (i_ < s_.size()) {
            if (s_[i_] == QLatin1Char('\'')) {
                if (i_ + 1 < s_.size() && s_[i_ + 1] == QLatin1Char('\'')) {
                    v += QLatin1Char('\'');
                    i_ += 2;
                    continue;
                }
                ++i_;
                return v;
            }
            v += s_[i_++];
        }
        return std::nullopt;
    }

    // Matches a whole word only: a blank or the end must follow, so "or" is not found at the start
    // of "order". On failure the position stays put and the caller can try another word.
    bool word(const QString& w)
    {
        if (s_.mid(i_, w.size()).compare(w, Qt::CaseInsensitive) != 0)
            return false;
        const int after = i_ + w.size();
        if (after < s_.size() && s_[after] != QLatin1Char(' '))
            return false;
        i_ = after;
        return true;
    }

    void skipBlanks()
    {
        while (i_ < s_.size() && s_[i_] == QLatin1Char(' '))
            ++i_;
    }
    bool atEnd() const { return i_ >= s_.size(); }

    QString s_;
    const QList<FilterField>& fields_;
    int i_ = 0;
};

} // namespace

std::optional<QList<QueryCondition>> parseStoredQuery(const QString& stored, const QList<FilterField>& fields)
{
    // The prefix ends and the suffix starts with a blank, so a 35-character text sharing that
    // blank would pass both comparisons. Requiring 17 + 19 = 36 characters keeps the length passed
    // to mid from becoming -1, which means "the rest".
    if (stored.size() < kStoredPrefixLength + kStoredSuffixLength || !stored.startsWith(kPrefix)
        || !stored.endsWith(kSuffix))
        return std::nullopt;
    const QString middle = stored.mid(kStoredPrefixLength, stored.size() - kStoredPrefixLength - kStoredSuffixLength);
    if (!middle.startsWith(kWhere))
        return std::nullopt;
    return StoredConditionReader(middle.mid(kWhere.size()), fields).read();
}

// The connector is left out of the comparison because a single condition reads back with 且
// whatever it had.
bool conditionReadsBack(const QueryCondition& condition)
{
    const auto back = parseStoredQuery(storedQueryText({condition}), customerFilterFields());
    if (!back || back->size() != 1)
        return false;
    const QueryCondition& c = back->first();
    if (c.field.column.compare(condition.field.column, Qt::CaseInsensitive) != 0 || c.op != condition.op)
        return false;
    // Numbers are compared by value, since saving trims the text: " 5 " comes back as "5" and
    // still matches. Other values must match character for character.
    if (condition.field.isNumber() && condition.op != kContains) {
        bool ok = false;
        const double v = condition.value.trimmed().toDouble(&ok);
        return ok && qIsFinite(v) && c.value.toDouble() == v;
    }
    return c.value == condition.value;
}

} // namespace ravik
