// The simulation's bank and collection files: the debit files of every format read back, the
// banks' answers in each format's return layout (whole, in two, edited by hand, damaged), and
// the check of the cooperative's send files and the paying units' day files against their records.
#include "tests/simulation/simulation.h"

#include "collection/bank_text_files.h"
#include "collection/collection_store.h"
#include "collection/windows/bank_return_window.h"
#include "core/app_context.h"
#include "core/text/gbk.h"
#include "core/util/user_error.h"
#include "tests/support/scripted_prompter.h"

#include <QComboBox>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QSqlQuery>

namespace ravik::sim {

namespace {

// A negative n gives an empty string, so a value wider than its column adds no padding.
QByteArray spaces(int n) { return QByteArray(std::max(0, n), ' '); }
// Cuts or pads to exactly width bytes, so the columns after it keep their byte offsets whatever
// the value's length. Widths count GBK bytes, not characters: a two-character Chinese name fills
// four.
QByteArray leftIn(const QByteArray& v, int width) { return v.left(width) + spaces(width - int(v.size())); }
// The right-aligned counterpart of leftIn: a value that is too long loses its leading bytes here,
// not its trailing ones.
QByteArray rightIn(const QByteArray& v, int width) { return spaces(width - int(v.size())) + v.right(width); }

// Brings an amount to the one text form of format00, so that amounts taken from different layouts
// can be compared and written back as text. Text that does not parse comes back trimmed but
// otherwise unchanged, which keeps it visible in a failure message.
QString amount00(const QByteArray& text)
{
    const auto m = Money::parse(QString::fromLatin1(text.trimmed()), Rounding::HalfAwayFromZero);
    return m ? m->format00() : QString::fromLatin1(text.trimmed());
}

// A file that cannot be opened reads the same as an empty one; the checks below then see zero
// lines and report a wrong count.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Splits at line feeds and drops one carriage return, so CRLF and LF files give the same lines.
// Blank lines vanish, including the empty piece after the final line break, so the size of the
// result is a record count.
QList<QByteArray> Simulation::textLines(const QByteArray& bytes)
{
    QList<QByteArray> out;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // Only the test uses the trimmed copy. The line itself keeps its leading and trailing
        // blanks, because the fixed layouts are read by byte offset. A lone 0x10 is not white
        // space and survives, so callers have to drop that closing line themselves.
        if (!line.trimmed().isEmpty())
            out << line;
    }
    return out;
}

// Decides by the start of the bare file name, ignoring case and folders. A name that matches no
// prefix is taken as Abc, so a new format needs its own test before the last return.
DebitFormat Simulation::formatOfFile(const QString& path)
{
    const QString name = QFileInfo(path).fileName().toUpper();
    if (name.startsWith(QLatin1String("YZ")))
        return DebitFormat::Postal;
    if (name.startsWith(QLatin1String("ZH")))
        return DebitFormat::Boc;
    if (name.startsWith(QLatin1String("GH")))
        return DebitFormat::Icbc;
    if (name.startsWith(QLatin1String("WK")))
        return DebitFormat::Ccb;
    if (name.startsWith(QLatin1String("S")))
        return DebitFormat::Coop;
    return DebitFormat::Abc; // named after the bank
}

// Turns a debit file back into the rows it was made from, so that bankAnswer can answer them.
// Columns are cut from the raw GBK bytes and decoded afterwards, since decoding first would shift
// each offset behind a Chinese holder name. Formats without a route column leave route as SentLine
// initialises it.
QList<Simulation::SentLine> Simulation::readDebitLines(const QString& fileName, const QByteArray& bytes)
{
    const DebitFormat format = formatOfFile(fileName);
    QList<SentLine> out;
    for (const QByteArray& line : textLines(bytes)) {
        SentLine l;
        switch (format) {
        case DebitFormat::Postal:
        case DebitFormat::Boc: {
            // Route (2), meter (6), blank, account (19), holder, the amount ending at byte 48.
            l.route = line.left(2).toInt();
            l.meter = QString::fromLatin1(line.mid(2, 6));
            l.account = QString::fromLatin1(line.mid(9, 19));
            // Holder and amount are separated by blanks of varying number, so the split is at the
            // last blank: "LI MING     12.50" gives the amount 12.50 and the holder LI MING. A
            // blank inside the name does no harm, and no second byte of a GBK character equals a
            // blank.
            const QByteArray rest = line.mid(28).trimmed();
            const int cut = rest.lastIndexOf(' ');
            l.amount = amount00(rest.mid(cut + 1));
            l.name = fromGbk(rest.left(cut).trimmed());
            break;
        }
        case DebitFormat::Abc:
            // 17 blanks, route, meter, 12 blanks, holder (60), "44", account (30), "001", amount (19);
            // the file closes with a lone 0x10.
            if (line == "\x10")
                continue;
            // The offsets are running sums of the widths: 17 + 2 + 6 + 12 puts the holder at 37,
            // 37 + 60 + 2 the account at 99, and 99 + 30 + 3 the amount at 132.
            l.route = line.mid(17, 2).toInt();
            l.meter = QString::fromLatin1(line.mid(19, 6));
            l.name = fromGbk(line.mid(37, 60)).trimmed();
            l.account = QString::fromLatin1(line.mid(99, 30)).trimmed();
            l.amount = amount00(line.mid(132, 19));
            break;
        case DebitFormat::Icbc: {
            // "2", the payee's account (10), "05", account (19), "0", 7 zeros, fen (17), 18 digits,
            // 40 blanks, holder (30), meter (12); the trailer starts with "1".
            if (line.startsWith('1'))
                continue;
            // Meter and holder are counted from the end of the line: the last 12 bytes are the
            // meter and the 30 before them the holder, hence size - 42. On a full line of 157
            // bytes the holder starts at 115.
            l.meter = QString::fromLatin1(line.right(12)).trimmed();
            l.name = fromGbk(line.mid(line.size() - 42, 30)).trimmed();
            l.account = QString::fromLatin1(line.mid(13, 19)).trimmed();
            // This layout carries whole fen without a decimal point, so 00000000000001250 is
            // divided by 100 to give 12.50 yuan, the unit the other formats use.
            const auto fen = Money::parse(QString::fromLatin1(line.mid(40, 17)), Rounding::HalfAwayFromZero);
            l.amount = fen ? fen->dividedBy(100, Rounding::HalfAwayFromZero).format00() : QString::fromLatin1(line.mid(40, 17));
            break;
        }
        case DebitFormat::Coop: {
            // "1" + meter|account|holder|amount| |
            const QList<QByteArray> f = line.split('|');
            // The first field is the record mark "1" joined to the meter, so its first byte is
            // dropped. value() returns an empty field when a line has too few separators, where an
            // index would run out of range.
            l.meter = QString::fromLatin1(f.value(0).mid(1));
            l.account = QString::fromLatin1(f.value(1));
            l.name = fromGbk(f.value(2));
            l.amount = amount00(f.value(3));
            break;
        }
        case DebitFormat::Ccb: {
            // account|holder|amount|水费|meter|date
            const QList<QByteArray> f = line.split('|');
            l.account = QString::fromLatin1(f.value(0));
            l.name = fromGbk(f.value(1));
            l.amount = amount00(f.value(2));
            l.meter = QString::fromLatin1(f.value(4));
            break;
        }
        }
        out << l;
    }
    return out;
}

// Writes one answer line per sent row, in the same order, between any heading lines and the
// trailer. The line of row i is therefore at head + i, which the editing and damaging methods rely
// on; head may be null when the position is not needed. A row without an entry in debited counts
// as refused. Some result texts are picked through below(), so two calls with equal arguments can
// differ.
QList<QByteArray> Simulation::bankAnswer(DebitFormat format, const QList<SentLine>& lines, const QList<bool>& debited, int* head)
{
    QList<QByteArray> out;
    if (format == DebitFormat::Abc)
        for (int i = 0; i < 8; ++i)
            out << toGbk(QStringLiteral("农业银行代扣回盘 第%1行").arg(i + 1));
    if (format == DebitFormat::Icbc)
        out << QByteArray("ICBC BATCH DEBIT RESULT");
    if (head)
        *head = int(out.size());
    qint64 fen = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const SentLine& l = lines[i];
        const bool ok = debited.value(i);
        const QByteArray account = l.account.toLatin1(), meter = l.meter.toLatin1(), name = toGbk(l.name), amount = l.amount.toLatin1();
        const Money money = Money::parse(l.amount, Rounding::HalfAwayFromZero).value_or(Money());
        // raw() counts in units of 1/kScale yuan, so multiplying by 100 before dividing gives fen:
        // 12.50 yuan adds 1250. Dividing first would lose the part below one yuan. An amount that
        // does not parse adds nothing.
        fen += money.raw() * 100 / Money::kScale;
        switch (format) {
        case DebitFormat::Postal:
        case DebitFormat::Boc:
            // With a six-byte meter the widths 2 + 6 + 1 + 18 + 10 + 1 + 10 put the result mark at
            // byte 48. The account column is 18 wide here against 19 in the debit file. A Postal
            // debit is marked in either letter case, so the parser has to accept both.
            out << QString::asprintf("%02d", l.route).toLatin1() + meter + ' ' + leftIn(account, 18) + leftIn(name, 10) + ' '
                       + rightIn(amount, 10) + (ok ? (format == DebitFormat::Postal && below(2) == 0 ? "v" : "V") : "X");
            break;
        case DebitFormat::Abc:
            // With a six-byte meter the account starts at byte 97, the amount fills 134 to 153 and
            // the result code starts at 257. These are not the offsets of the debit file, so
            // readDebitLines cannot read an answer.
            out << spaces(17) + QString::asprintf("%02d", l.route).toLatin1() + meter + spaces(12) + leftIn(name, 60) + leftIn(account, 15)
                       + spaces(22) + rightIn(amount, 20) + spaces(103) + (ok ? "0000" : "3001");
            break;
        case DebitFormat::Coop:
            out << "1" + meter + "|" + account + "|" + name + "|" + amount + "|" + (ok ? "0000" : "9999") + "|";
            break;
        case DebitFormat::Icbc:
            // The result code comes first and the amount, in fen, fills bytes 45 to 60: 3 + 17 +
            // 19 + 6 = 45.
            out << QByteArray(ok ? "000" : "001") + spaces(17) + leftIn(account, 19) + spaces(6)
                       + QByteArray::number(money.raw() * 100 / Money::kScale).rightJustified(16, '0') + spaces(100) + leftIn(name, 9)
                       + spaces(21) + meter;
            break;
        case DebitFormat::Ccb:
            // A refusal is given one of two reason texts, so the parser meets more than one
            // wording for a row that was not debited.
            out << account + "|" + name + "|" + amount + toGbk(QStringLiteral("|水费|")) + meter + "|" + day_.toString(Qt::ISODate).toLatin1()
                       + "|" + toGbk(ok ? QStringLiteral("成功扣款") : below(4) == 0 ? QStringLiteral("该户销户") : QStringLiteral("交易失败：余额不足"));
            break;
        }
    }
    // The trailer's total stands in the same column as the row amounts, 3 + 42 = 45. It sums every
    // row, the refused ones included.
    if (format == DebitFormat::Icbc)
        out << QByteArray("000") + spaces(42) + QByteArray::number(fen).rightJustified(16, '0') + spaces(100) + toGbk(QStringLiteral("合计"));
    return out;
}

namespace {

// The file each of the lines' rows is out at the bank in now ("dept|meter" -> file id), for the
// rows that are.
QHash<QString, qint64> heldIn(Db& d, const QList<ReturnRow>& rows)
{
    QHash<QString, qint64> out;
    for (const ReturnRow& r : rows) {
        // SFBZ=6 selects charges that are out at the bank. A charge can have been in several
        // files, so the detail row with the highest rid names the file it is in now. The result is
        // keyed by the meter number as r.sbbh holds it, whose first character is the department;
        // meters not out are absent, and value() then gives 0.
        const QVariant v = d.scalar("select m.WJID from fswjmx m join sf s on s.rid=m.SFRID where s.SBBH=:m and s.BMDM=:d and s.SFBZ=6"
                                     " order by m.rid desc limit 1",
                                     {{":m", r.sbbh}, {":d", r.sbbh.left(1)}});
        if (!v.isNull())
            out.insert(r.sbbh, v.toLongLong());
    }
    return out;
}

} // namespace

// Plays the clerk posting an intact answer: builds it, parses it, posts it department by
// department at the given station, then compares each row's charge state with what the bank said.
// Deviations go to failures_; the returned text is a summary for the log.
QString Simulation::postAnswer(DebitFormat format, const QString& fileName, const QList<SentLine>& lines, const QList<bool>& debited, int station)
{
    QList<ReturnRow> rows;
    try {
        // Parsing comes before any posting, so a refusal here leaves the database as it was. The
        // text was built undamaged, which makes a refusal a failure of the simulation.
        rows = ParseReturnFile(format, bankAnswer(format, lines, debited).join("\r\n") + "\r\n");
    } catch (const UserError& e) {
        failures_ << QStringLiteral("the bank's answer to %1 was refused as damaged: %2").arg(fileName, e.message());
        return QStringLiteral("refused as damaged");
    }
    // The rows out at the bank in the file answered end as the bank said: debited rows paid by
    // the bank, refused rows unpaid again.
    const QHash<QString, qint64> held = heldIn(db(0), rows);
    // Set once a department's posting reports a mismatch. The rows then need not have ended as the
    // bank said, so the state check at the end is left out.
    bool stopped = false;
    // A file can hold several departments, while a posting is made for one. The sorted map also
    // fixes the order of the postings, so they do not depend on hash order.
    QMap<QString, QList<ReturnRow>> byDept;
    for (const ReturnRow& r : rows)
        byDept[r.sbbh.left(1)].append(r);
    const PostingKind kind = format == DebitFormat::Ccb ? PostingKind::Ccb : PostingKind::Standard;
    QStringList parts;
    for (auto it = byDept.begin(); it != byDept.end(); ++it) {
        // The bank code is read from the charge of the group's first row and stands for the whole
        // group.
        const QString bankCode = db(station).scalar("select KHYH from sf where SBBH=:m and BMDM=:d",
                                                    {{":m", it.value().first().sbbh}, {":d", it.key()}}).toString().trimmed();
        PostingContext ctx;
        ctx.departmentCode = it.key();
        ctx.receivingBank = bankCode;
        ctx.today = day_;
        ctx.journalMonth = day_.month();
        ctx.isReturnOfNewer = [](const QString&, const QString&) { return true; }; // the clerk holds the bank's newest answer
        const PostingResult r = PostBankReturn(db(station), it.value(), kind, ctx);
        stopped = stopped || !r.mismatch.isEmpty();
        parts << QStringLiteral("%1: %2 paid, %3 refused%4%5").arg(it.key()).arg(r.paid).arg(r.refused)
                     .arg(r.skipped.isEmpty() ? QString() : QStringLiteral(", skipped ") + r.skipped.join(' '))
                     .arg(r.mismatch.isEmpty() ? QString() : QStringLiteral(", mismatch ") + r.mismatch);
        // Kept whatever the outcome, also when rows were skipped or a mismatch was reported.
        returns_.append({it.key(), bankCode, fileName, it.value(), kind});
    }
    // Takes the file id of the first line that was out before the posting; only lines out in that
    // same file are checked below. With A not out, B in file 7 and C in file 9, the id is 7 and B
    // alone is checked.
    qint64 file = 0;
    for (const SentLine& l : lines)
        if (file == 0)
            file = held.value(l.meter);
    for (int i = 0; i < lines.size() && !stopped; ++i) {
        if (!held.contains(lines[i].meter) || held.value(lines[i].meter) != file)
            continue;
        // A debited row must end at charge state 1 and a refused one at 0. The state is read
        // through station 0, whichever station posted.
        const int state = db(0).scalar("select SFBZ from sf where SBBH=:m and BMDM=:d", {{":m", lines[i].meter}, {":d", lines[i].meter.left(1)}}).toInt();
        if (state != (debited.value(i) ? 1 : 0))
            failures_ << QStringLiteral("水表%1 %2 by the bank in its answer to %3 is at charge state %4")
                             .arg(lines[i].meter, debited.value(i) ? QStringLiteral("debited") : QStringLiteral("refused"), fileName)
                             .arg(state);
    }
    return parts.join("; ");
}

// Splits one answer into its debits and its refusals and posts the two as separate returns of the
// same file. The second half must still find its rows, although the first has already answered
// part of the file.
QString Simulation::postRefusalsApart()
{
    QList<DiskFile> files = openFiles();
    // One debit and one refusal are needed, hence two lines at least.
    files.removeIf([](const DiskFile& f) { return f.lines.size() < 2; });
    if (files.isEmpty())
        return QStringLiteral("return-refusals-apart: no file of two rows out");
    const DiskFile f = files[below(int(files.size()))];
    const DebitFormat format = formatOfFile(f.path);
    const QString name = QFileInfo(f.path).fileName();
    QList<bool> debited;
    for (int i = 0; i < f.lines.size(); ++i)
        debited << (below(100) < 70);
    // Makes sure both halves have a row. With two lines or more the two corrections cannot undo
    // each other: if all three rows were debited, one turns refused and two debits remain, so the
    // next test leaves them alone.
    if (!debited.contains(false))
        debited[below(int(debited.size()))] = false;
    if (!debited.contains(true))
        debited[below(int(debited.size()))] = true;
    QList<SentLine> taken, refused;
    for (int i = 0; i < f.lines.size(); ++i)
        (debited[i] ? taken : refused) << f.lines[i];
    // The full answer is parsed only to get the rows for heldIn, before either half is posted; the
    // halves build their own answers.
    const QList<ReturnRow> all = ParseReturnFile(format, bankAnswer(format, f.lines, debited).join("\r\n") + "\r\n");
    const QHash<QString, qint64> before = heldIn(db(0), all);
    answered_.insert(fileKey(f));
    current_ = QStringLiteral("return-refusals-apart of %1").arg(name);
    // The refusals come first now and then, as the bank sends them when it has them.
    const bool refusalsFirst = below(2) == 0;
    QStringList parts;
    for (int k = 0; k < 2; ++k) {
        // If refusalsFirst is true, k = 0 gives the refusals and k = 1 the debits; if it is false,
        // the comparison turns the order round.
        const bool refusals = (k == 0) == refusalsFirst;
        const QList<SentLine>& half = refusals ? refused : taken;
        // The station is picked anew for each half, so the two can be posted from different
        // stations.
        parts << (refusals ? QStringLiteral("refusals ") : QStringLiteral("debits "))
                     + postAnswer(format, name, half, QList<bool>(half.size(), !refusals), below(2));
    }
    // Both halves posted: no row is still out at the bank in the file they answer.
    const QHash<QString, qint64> after = heldIn(db(0), all);
    // File ids are compared, not mere presence: a row passes if it is no longer out or is out in
    // another file. Rows that were not out beforehand are passed over.
    for (const ReturnRow& r : all)
        if (before.contains(r.sbbh) && after.value(r.sbbh) == before.value(r.sbbh))
            failures_ << QStringLiteral("水表%1 is still out at the bank in %2 after its debits and its refusals were posted").arg(r.sbbh, name);
    return current_ + QStringLiteral(": ") + parts.join(" / ");
}

// Makes one of four edits to an answer: a changed amount, a foreign line, a contradicting
// duplicate or a missing line. The first three must be refused by PostBankReturn, and the refusal
// is thrown on to the caller. A missing line is legitimate, so that case posts the rest and then
// the line itself.
QString Simulation::postHandEditedReturn()
{
    const QList<DiskFile> files = openFiles();
    if (files.isEmpty())
        return QStringLiteral("return-hand-edited: no file out");
    const DiskFile f = files[below(int(files.size()))];
    const DebitFormat format = formatOfFile(f.path);
    const QString name = QFileInfo(f.path).fileName();
    QList<bool> debited;
    for (int i = 0; i < f.lines.size(); ++i)
        debited << (below(100) < 85);
    int head = 0;
    QList<QByteArray> lines = bankAnswer(format, f.lines, debited, &head);
    const int k = below(int(f.lines.size()));
    // A line of another file of the format and department still out (the construction bank's
    // files of one run answer together, so not theirs).
    QList<SentLine> others;
    if (format != DebitFormat::Ccb)
        for (const DiskFile& o : files)
            if (o.path != f.path && formatOfFile(o.path) == format)
                for (const SentLine& l : o.lines)
                    if (l.meter.left(1) == f.lines[k].meter.left(1))
                        others << l;
    // Edits that the file cannot take are replaced: without a line of another file the amount is
    // changed, and a file of one line gets a duplicate, since removing its line would leave
    // nothing to post.
    int how = below(4);
    if (how == 1 && others.isEmpty())
        how = 0;
    if (how == 3 && f.lines.size() < 2)
        how = 2;
    // Builds a complete answer for one row and picks out its line, past the headings and short of
    // any trailer. The call has to fill h before value(h) reads it, which C++17 guarantees.
    const auto lineOf = [&](const SentLine& l, bool ok) {
        int h = 0;
        return bankAnswer(format, {l}, {ok}, &h).value(h);
    };
    QString what;
    if (how == 0) {
        SentLine edited = f.lines[k];
        const Money m = Money::parse(edited.amount, Rounding::HalfAwayFromZero).value_or(Money());
        // The amount moves by one fen, the smallest step that must be noticed: 12.50 becomes 12.49
        // or 12.51. An amount of one fen or less is only raised, so the edit cannot produce zero
        // or a negative amount.
        edited.amount = (m.raw() > Money::fromCents(1).raw() && below(2) ? m - Money::fromCents(1) : m + Money::fromCents(1)).format00();
        lines[head + k] = lineOf(edited, debited[k]);
        what = QStringLiteral("the amount of 水表%1 made %2").arg(edited.meter, edited.amount);
    } else if (how == 1) {
        const SentLine& l = others[below(int(others.size()))];
        // head + size is the position right behind the last row, so the added line comes before
        // the Icbc trailer and stays among the rows.
        lines.insert(head + int(f.lines.size()), lineOf(l, below(2) == 0));
        what = QStringLiteral("a line of 水表%1 of another file added").arg(l.meter);
    } else if (how == 2) {
        lines.insert(head + int(f.lines.size()), lineOf(f.lines[k], !debited[k]));
        what = QStringLiteral("水表%1 added again with the contrary result").arg(f.lines[k].meter);
    } else {
        lines.removeAt(head + k);
        what = QStringLiteral("the line of 水表%1 removed").arg(f.lines[k].meter);
    }
    current_ = QStringLiteral("return-hand-edited of %1 (%2)").arg(name, what);
    const QByteArray bytes = lines.join("\r\n") + "\r\n";
    if (how == 3) {
        // The rest is an answer the bank may give; the row left out stays out at the bank in the
        // file until its own answer comes, which the clerk posts next.
        const QList<ReturnRow> removed = ParseReturnFile(format, bankAnswer(format, {f.lines[k]}, {debited[k]}).join("\r\n") + "\r\n");
        const QHash<QString, qint64> before = heldIn(db(0), removed);
        answered_.insert(fileKey(f));
        // Both lists lose the same index, which keeps each result with its row. postAnswer builds
        // the shorter answer afresh, so the Icbc total matches the rows that are left.
        QList<SentLine> rest = f.lines;
        QList<bool> restDebited = debited;
        rest.removeAt(k);
        restDebited.removeAt(k);
        const QString first = postAnswer(format, name, rest, restDebited, below(2));
        // Comparing the whole maps covers the file id too: the omitted row must still be out, and
        // in the same file as before.
        if (heldIn(db(0), removed) != before)
            failures_ << QStringLiteral("水表%1, left out of the return of %2, is no longer out at the bank in it").arg(f.lines[k].meter, name);
        const QString second = postAnswer(format, name, {f.lines[k]}, {debited[k]}, below(2));
        return current_ + QStringLiteral(": %1; its own line: %2").arg(first, second);
    }
    QList<ReturnRow> rows;
    // The edited lines are well formed, so the parser has to accept them. It is the comparison
    // with what was sent, in the posting, that must turn them down.
    try {
        rows = ParseReturnFile(format, bytes);
    } catch (const UserError& e) {
        failures_ << QStringLiteral("a hand-edited return of whole lines was refused as damaged: ") + e.message();
        return current_ + QStringLiteral(": refused as damaged");
    }
    PostingContext ctx;
    ctx.departmentCode = f.lines[k].meter.left(1);
    ctx.receivingBank = db(1).scalar("select KHYH from sf where SBBH=:m and BMDM=:d", {{":m", f.lines[k].meter}, {":d", ctx.departmentCode}})
                            .toString()
                            .trimmed();
    ctx.today = day_;
    ctx.journalMonth = day_.month();
    ctx.isReturnOfNewer = [](const QString&, const QString&) { return true; };
    // A contradicting duplicate has its own message; a changed amount and a foreign line share the
    // one about not matching the file sent. Only the start is compared, so details may follow.
    const QString expected = how == 2 ? QStringLiteral("回盘文件中同一水表的扣款结果前后相反，整个文件没有回填")
                                      : QStringLiteral("回盘文件与已送银行的划款文件不符，整个文件没有回填。");
    try {
        const PostingResult r = PostBankReturn(db(1), rows, format == DebitFormat::Ccb ? PostingKind::Ccb : PostingKind::Standard, ctx);
        failures_ << QStringLiteral("a hand-edited return was posted: %1 paid, %2 refused").arg(r.paid).arg(r.refused);
        return current_ + QStringLiteral(": posted");
    } catch (const DbError&) {
        throw;
    } catch (const UserError& e) {
        if (!e.message().startsWith(expected))
            failures_ << QStringLiteral("a hand-edited return was refused with another message: ") + e.message();
        throw; // refused: the run checks that nothing changed
    }
}

// Unlike the hand-edited case, this goes through the real form: the damaged file is written to
// disk, TForm22 is filled in and its button handler called, and the prompter collects the
// messages. Snapshots from everything() before and after show whether the refusal left a trace.
QString Simulation::postDamagedReturn()
{
    // The bank's answer to a file still out comes back damaged (cut off in a line, an amount
    // garbled, a stray byte in an account); the clerk posts it in the return window. It must be
    // refused whole, naming the damaged line, before any row is stored or posted.
    QList<DiskFile> files = openFiles();
    files.removeIf([](const DiskFile& f) { return f.lines.isEmpty(); });
    if (files.isEmpty())
        return QStringLiteral("damaged-return: no file out");
    const DiskFile f = files[below(int(files.size()))];
    const DebitFormat format = formatOfFile(f.path);
    QList<bool> debited;
    for (int i = 0; i < f.lines.size(); ++i)
        debited << (below(100) < 85);
    int head = 0;
    QList<QByteArray> lines = bankAnswer(format, f.lines, debited, &head);
    const int k = below(int(f.lines.size()));
    // A reference into the list, so changing line changes the answer itself. It must not be used
    // once lines is assigned anew.
    QByteArray& line = lines[head + k];
    const SentLine& s = f.lines[k];
    // Twelve characters are enough to find the account in each layout, although some answers cut
    // it to 15 or 18 bytes.
    const int account = int(line.indexOf(s.account.toLatin1().left(12)));
    // The text to look for must be written as bankAnswer writes it: 12.50 stands as
    // 0000000000001250 in an Icbc line and as sent in the others.
    const QByteArray amountText = format == DebitFormat::Icbc
                                      ? QByteArray::number(Money::parse(s.amount, Rounding::HalfAwayFromZero).value_or(Money()).raw() * 100 / Money::kScale).rightJustified(16, '0')
                                      : s.amount.toLatin1();
    // Searched from the right, because the digits of an Icbc amount could also occur further left.
    const int amount = int(line.lastIndexOf(amountText));
    // A line cut short is one the commercial bank's layout passes over (its totals are short), so
    // its file is garbled instead.
    const int how = format == DebitFormat::Icbc ? 1 + below(2) : below(3);
    // Both positions are used as write indexes below, so a line where either was not found cannot
    // be damaged.
    if (account < 0 || amount < 0) {
        failures_ << QStringLiteral("the bank's answer line of 水表%1 holds neither its account nor its amount").arg(s.meter);
        return current_;
    }
    if (how == 0) {
        // The line ends two bytes into the account, and the lines after it are dropped, as in a
        // transfer that broke off. The damaged line is thus the last one. The cut has to come
        // before lines is replaced, because line refers into the old list.
        line = line.left(account + 2);
        lines = lines.mid(0, head + k + 1);
    } else if (how == 1) {
        // Overwriting one byte here, or in the account below, keeps the line's length, so the
        // damage has to be found in the field itself and not by a length test.
        line[amount] = '#';
    } else {
        line[account + 3] = '\x01';
    }
    const QString incoming = folder_ + QStringLiteral("incoming/");
    QDir().mkpath(incoming);
    const QString path = incoming + QFileInfo(f.path).fileName();
    {
        // The inner block closes the file and so flushes it before the window reads it.
        QFile out(path);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(lines.join("\r\n") + "\r\n");
    }
    const QString dept = s.meter.left(1);
    const QString bankCode = db(0).scalar("select KHYH from sf where SBBH=:m and BMDM=:d", {{":m", s.meter}, {":d", dept}}).toString().trimmed();
    // The form is operated by the bank's name while the charges hold its code, hence the second
    // lookup.
    const QString bankName = db(0).scalar("select BANKNAME from BANKCODE where CODE=:k and SM='银行划款'", {{":k", bankCode}}).toString().trimmed();
    current_ = QStringLiteral("damaged-return of %1 for %2 in the return window (%3 in line %4)")
                   .arg(QFileInfo(f.path).fileName(), dept, how == 0 ? "cut off" : how == 1 ? "amount garbled" : "stray byte")
                   .arg(head + k + 1);
    // The window keeps its copy of what was chosen in fk: made first, so that the copy the
    // window makes again leaves the folder as it was.
    const int station = anyStation();
    enterStation(station);
    CopyReturnFile(path, false);
    // The reference snapshot is taken after the copy into fk; taken earlier, it would count that
    // copy as a change.
    const QString picked = everything();
    enterStation(station); // the window works in its station's folder
    AppContext context;
    context.Connection = database_.settings();
    context.ConnectionCopy = database_.settings();
    context.DepartmentCode = dept;
    context.OperatorName = QStringLiteral("收费员1");
    context.RightFlags.fill(true);
    // The application context is a pointer to this local object, so it must be set back to null
    // before the method returns and after the window is gone.
    setAppContext(&context);
    QStringList shown;
    {
        // The prompter outlives the window, so messages raised while the window is being destroyed
        // are collected too. Its texts are copied out before it goes out of scope.
        test::ScopedPrompter prompter;
        {
            TForm22 window;
            window.findChild<QComboBox*>(QStringLiteral("ComboBox1"))->setCurrentText(bankName);
            window.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(path);
            window.TeThemeButton1Click();
        }
        shown = prompter->texts();
    }
    setAppContext(nullptr);
    const QString expected = QStringLiteral("回盘文件有误，整个文件没有回填：\n第%1行").arg(head + k + 1);
    if (shown.size() != 1 || !shown.first().startsWith(expected))
        failures_ << QStringLiteral("a damaged return was not refused naming its line %1: %2").arg(head + k + 1).arg(shown.join(" / "));
    if (everything() != picked)
        failures_ << QStringLiteral("a damaged return was refused but changed the database or the files");
    // The refusal ends inside the window as a message and no exception leaves this method, so the
    // flag records it instead.
    refusedInside_ = true;
    return current_ + QStringLiteral(" → refused: ") + shown.join(" / ");
}

// Builds the lines from the documents table alone, without the send file, which gives an
// independent expectation in that file's layout.
QList<QByteArray> Simulation::expectedCoopLines(int wanted)
{
    // The month's cooperative documents still out with an amount, in the order they were made,
    // but those of holders named 农村信用 (they get paper vouchers); as many as asked, at least one.
    const CollectionPeriod m = CollectionPeriod::ofDay(day_);
    QList<QByteArray> out;
    // The period includes its start and excludes its end, so a document dated m.end belongs to the
    // next one. The table name depends on the month and is put into the text, because SQL cannot
    // bind a table name.
    QSqlQuery q = db(0).query(QStringLiteral("select WYDH, YHZH, KHQC, SSJE from %1 where SSJE > 0 and HDBZ is null and WYRQ >= :a"
                                             " and WYRQ < :b and ZRYH = '510' order by rid")
                                  .arg(m.documents()),
                              {{":a", db(0).dateValue(m.start)}, {":b", db(0).dateValue(m.end)}});
    // The limit counts lines produced, so skipped holders do not use it up. A wanted of zero or
    // less still yields one line if there is one.
    while (q.next() && out.size() < std::max(1, wanted)) {
        const QString holder = q.value(2).toString();
        if (holder.contains(QStringLiteral("农村信用")))
            continue;
        // The first character of WYDH gives way to the record mark: 7A00012 becomes 1A00012. The
        // four texts are passed to arg() together, so a percent sign and digit in a holder's name
        // is not taken for a placeholder.
        out << toGbk(QStringLiteral("1%1|%2|%3|%4| |")
                         .arg(q.value(0).toString().mid(1), q.value(1).toString(), holder,
                              Money::fromDouble(q.value(3).toDouble(), Rounding::HalfAwayFromZero).format00()));
    }
    return out;
}

// Compares what the database records about the collection files with the files on disk, in three
// passes, and returns the deviations as text. It changes neither.
Findings Simulation::checkCollectionFiles()
{
    Findings f;
    // The cooperative's send file at each path, as its latest record names it: the bytes put
    // there, its records as many as recorded and summing to the recorded amount.
    QSqlQuery q = db(0).query("select f.WJMC, f.LJ, f.WJZY, f.FZBZ, f.HS, f.JE from fswj f where f.LX='SW'"
                              " and f.rid=(select max(g.rid) from fswj g where g.LJ=f.LJ)");
    while (q.next()) {
        const QString name = q.value(0).toString().trimmed(), path = q.value(1).toString().trimmed();
        const bool inPlace = OutputTextFile::digestOfFile(path) == q.value(2).toString().trimmed();
        if (!inPlace) {
            // Missing or different bytes are a finding only when the record claims the file is in
            // place (FZBZ = 1). Contents are counted only after the digest matched, so an
            // overwritten file is not reported twice.
            if (q.value(3).toInt() == 1)
                f << QStringLiteral("the cooperative's send file %1 is recorded in place, and %2 does not hold its bytes").arg(name, path);
            continue;
        }
        const QList<QByteArray> records = textLines(readAll(path));
        Money sum;
        // A record whose amount cannot be read adds zero, so it shows up as a difference in the
        // sum.
        for (const QByteArray& r : records)
            sum += Money::parse(QString::fromLatin1(r.split('|').value(3)), Rounding::HalfAwayFromZero).value_or(Money());
        // The recorded amount arrives as a double; both sides are brought to the same rounded
        // text, so binary fractions cause no false difference.
        if (records.size() != q.value(4).toInt() || sum.format00() != Money::fromDouble(q.value(5).toDouble(), Rounding::HalfAwayFromZero).format00())
            f << QStringLiteral("the cooperative's send file %1 holds %2 records for %3, its record says %4 for %5")
                     .arg(name)
                     .arg(records.size())
                     .arg(sum.format00())
                     .arg(q.value(4).toInt())
                     .arg(q.value(5).toDouble(), 0, 'f', 2);
    }
    q.finish();
    // The paying units' day files: every row settled and held by a day file is a line of it, the
    // file at its path holds the recorded bytes, and its lines are as many as it was recorded with.
    struct DayFile {
        // One entry per file, gathered from as many result rows as it has settled charges. digest
        // is the recorded one, and held collects the line endings the file must contain.
        QString name, path, digest;
        int rows = 0;
        bool delivered = false;
        QList<QByteArray> held;
    };
    QMap<qint64, DayFile> dayFiles;
    // The inner select keeps a charge's newest detail row, so a charge that was in several files
    // counts for the last one only.
    QSqlQuery r = db(0).query("select f.rid, f.WJMC, f.LJ, f.WJZY, f.HS, f.SDSJ, s.SBBH, s.YHDZ, s.SSSL, s.SSJE from sf s"
                              " join fswjmx m on m.SFRID=s.rid join fswj f on f.rid=m.WJID"
                              " where s.SFBZ=2 and f.LX='JE' and m.rid=(select max(x.rid) from fswjmx x where x.SFRID=s.rid)");
    while (r.next()) {
        DayFile& d = dayFiles[r.value(0).toLongLong()];
        d.name = r.value(1).toString().trimmed();
        d.path = r.value(2).toString().trimmed();
        d.digest = r.value(3).toString().trimmed();
        d.rows = r.value(4).toInt();
        d.delivered = !r.value(5).isNull();
        // Gives volume and amount as they end a day file line. The comma put before the volume
        // matters when endings are compared: without it a volume of 2 would also match a line with
        // 12.
        const auto plain = [](const QVariant& v) { return Money::fromDouble(v.toDouble(), Rounding::HalfAwayFromZero).formatPlain(); };
        // The holder's name and address may be edited after the settlement; the volume and the
        // amount settled may not.
        d.held << toGbk(',' + plain(r.value(8)) + ',' + plain(r.value(9)));
    }
    r.finish();
    for (const DayFile& d : dayFiles) {
        // A file with a delivery time (SDSJ) is not looked for on disk.
        if (d.delivered)
            continue;
        if (OutputTextFile::digestOfFile(d.path) != d.digest) {
            f << QStringLiteral("%1 rows are settled in the day file %2, and %3 does not hold its recorded bytes").arg(d.held.size()).arg(d.name, d.path);
            continue;
        }
        QList<QByteArray> lines = textLines(readAll(d.path));
        // The closing 0x10 is no row and would make the count one too high.
        if (!lines.isEmpty() && lines.last() == "\x10")
            lines.removeLast();
        // The count is compared with the recorded number of rows, not with held, which covers only
        // the charges still at state 2 in this file.
        if (lines.size() != d.rows)
            f << QStringLiteral("the day file %1 holds %2 lines, it was recorded with %3 rows").arg(d.name).arg(lines.size()).arg(d.rows);
        // Each matched line is removed, so two charges with equal volume and amount need two
        // lines, and one line cannot serve for both.
        for (const QByteArray& h : d.held) {
            const auto line = std::find_if(lines.begin(), lines.end(), [&](const QByteArray& l) { return l.endsWith(h); });
            if (line == lines.end())
                f << QStringLiteral("the day file %1 holds no line of a settled row with the volume and amount %2").arg(d.name, fromGbk(h.mid(1)));
            else
                lines.erase(line);
        }
    }
    // Every file holding rows out at the bank or settled is marked put in place once the clerk
    // pressed again after a kill: a file never marked is neither asked about when it leaves txt
    // nor written again.
    QSqlQuery p = db(0).query("select f.WJMC, f.LJ, count(*) from sf s join fswjmx m on m.SFRID=s.rid join fswj f on f.rid=m.WJID"
                              " where ((s.SFBZ=6 and f.LX<>'JE') or (s.SFBZ=2 and f.LX='JE')) and f.FZBZ<>1"
                              " and m.rid=(select max(x.rid) from fswjmx x where x.SFRID=s.rid) group by f.WJMC, f.LJ");
    while (p.next())
        f << QStringLiteral("%1 rows are held by %2 (%3), which is not marked put in place")
                 .arg(p.value(2).toInt())
                 .arg(p.value(0).toString().trimmed(), p.value(1).toString().trimmed());
    p.finish();
    // With more than eight findings the rest is replaced by one ellipsis entry, so the list has
    // nine entries at most.
    if (f.size() > 8)
        f = f.mid(0, 8) << QStringLiteral("…");
    return f;
}

} // namespace ravik::sim
