/*
 * Turns a report template and its datasets into placed pages, and paints those pages with
 * QPainter. layoutReport runs a Layout over the template: bands are stacked down the page, memo
 * text is expanded at the moment an object is placed, and a template that prints its page total is
 * laid out a second time. The placed objects point at template nodes, so the template must outlive
 * the document. paintPage then draws the objects in list order, shrinking memo fonts to their
 * boxes; the chosen font is cached on the object, where the fit checks read it too.
 */
#include "core/report/report_engine.h"

#include "core/platform/clock.h"
#include "core/report/pdf_text_map.h"
#include "core/text/figures.h"
#include "core/text/number_format.h"

#include <QDate>
#include <QDateTime>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>

namespace ravik::report {

namespace {

// What a template may ask for: more decimals than a double holds, or more rows of a band
// without a dataset than any real form prints, are cut to these.
constexpr int kMaxDecimals = 20;
constexpr double kMaxBandRows = 10000;

const QString kTitle = QStringLiteral("TfrxReportTitle");
const QString kSummary = QStringLiteral("TfrxReportSummary");
const QString kPageHeader = QStringLiteral("TfrxPageHeader");
const QString kPageFooter = QStringLiteral("TfrxPageFooter");
const QString kHeader = QStringLiteral("TfrxHeader");
const QString kFooter = QStringLiteral("TfrxFooter");
const QString kMasterData = QStringLiteral("TfrxMasterData");
const QString kOverlay = QStringLiteral("TfrxOverlay");

// A node without the attribute counts as visible.
bool visible(const TemplateNode& n)
{
    return n.flag(QStringLiteral("Visible"), true);
}

// Delphi date patterns ("yyyy-mm-dd hh:nn:ss") in Qt's terms.
QString qtDatePattern(const QString& delphi)
{
    // Works run by run, without regard to case. In Delphi "mm" is the month and "nn" the minutes,
    // while Qt tells them apart by case, so "yyyy-mm-dd hh:nn" becomes yyyy'-'MM'-'dd' 'hh':'mm.
    // Characters that are not pattern letters are quoted so Qt prints them as they stand.
    QString out;
    for (int i = 0; i < delphi.size();) {
        const QChar c = delphi[i].toLower();
        int n = 1;
        while (i + n < delphi.size() && delphi[i + n].toLower() == c)
            ++n;
        const QString run = delphi.mid(i, n);
        if (c == QLatin1Char('m'))
            out += QString(n, QLatin1Char('M'));
        else if (c == QLatin1Char('n'))
            out += QString(n, QLatin1Char('m'));
        else if (c == QLatin1Char('y') || c == QLatin1Char('d') || c == QLatin1Char('h') || c == QLatin1Char('s'))
            out += run.toLower();
        else
            out += QLatin1Char('\'') + run + QLatin1Char('\'');
        i += n;
    }
    return out;
}

// A value of a dataset field; without a display format of its own, a floating figure prints as its
// column's kind asks (money with cents, volumes as they are).
QString formatted(const TemplateNode& memo, const QVariant& value, const QString& field = {})
{
    // A format that cannot be applied to the value falls through to the plain text at the end, so
    // a mismatched kind still prints something.
    const QString kind = memo.attr(QStringLiteral("DisplayFormat.Kind"));
    const QString pattern = memo.attr(QStringLiteral("DisplayFormat.FormatStr"));
    if (kind == QLatin1String("fkNumeric") && !pattern.isEmpty() && !value.isNull()) {
        bool ok = false;
        const double v = value.toString().trimmed().isEmpty() ? 0 : value.toDouble(&ok);
        if (ok) {
            // Printf patterns are tried first: "%2.2n" gives two decimals with thousands
            // separators, "%2.2f" two decimals without them.
            static const QRegularExpression printfStyle(QStringLiteral("%-?\\d*\\.(\\d+)([fnm])"));
            const auto m = printfStyle.match(pattern);
            if (m.hasMatch())
                return fixedDecimals(v, std::min(m.captured(1).toInt(), kMaxDecimals), m.captured(2) != QLatin1String("f"));
            // Otherwise a picture pattern: the 0 and # right after the dot are the decimals, and a
            // comma anywhere asks for thousands. "#,##0.00" gives 2 decimals with separators, "0"
            // gives none.
            const int dot = pattern.indexOf(QLatin1Char('.'));
            int decimals = 0;
            if (dot >= 0)
                for (int i = dot + 1; i < pattern.size() && (pattern[i] == QLatin1Char('0') || pattern[i] == QLatin1Char('#')); ++i)
                    ++decimals;
            decimals = std::min(decimals, kMaxDecimals);
            return fixedDecimals(v, decimals, pattern.contains(QLatin1Char(',')));
        }
    }
    if (kind == QLatin1String("fkDateTime") && !pattern.isEmpty()) {
        QDateTime at = value.toDateTime();
        // Text dates are cut to 19 characters, the length of "yyyy-MM-dd HH:mm:ss", so a trailing
        // fraction of a second does not spoil the parse.
        if (!at.isValid() && value.metaType().id() == QMetaType::QString)
            at = QDateTime::fromString(value.toString().left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Last resort: a value that reads only as a date is taken at midnight. If that fails too,
        // the value prints unformatted.
        if (!at.isValid())
            at = QDateTime(value.toDate(), QTime(0, 0));
        if (at.isValid())
            return at.toString(qtDatePattern(pattern));
    }
    // Column rules apply to floating values alone; integers, text and values without a field name
    // go to valueText.
    const int type = value.metaType().id();
    if (!field.isEmpty() && !value.isNull() && (type == QMetaType::Double || type == QMetaType::Float))
        return columnFigureText(field, value.toDouble());
    return valueText(value);
}

// One pass over the template. Bands go through place, which may break the page, or through put,
// which does not; both advance y_. Text is expanded against the state of that moment (current
// rows, page number, line), so the order of calls decides what prints.
class Layout {
public:
    // Report and input are held by reference and must outlive the pass. totalPages is what a
    // page-total expression prints; the first pass gives 0 because the count is not known yet.
    Layout(const ReportTemplate& report, const LayoutInput& input, int totalPages)
        : report_(report), input_(input), totalPages_(totalPages) {}

    // Moves the document out, so a Layout is good for a single run. Page numbers go on counting
    // from one template page to the next.
    PlacedDocument run()
    {
        for (TemplateNode* page : report_.pages())
            if (visible(*page))
                layoutPage(*page);
        return std::move(doc_);
    }

    // Meaningful only after run(): true when some expanded text printed the page total.
    bool askedTotalPages() const { return askedTotalPages_; }

private:
    const ReportTemplate& report_;
    const LayoutInput& input_;
    int totalPages_;
    bool askedTotalPages_ = false;
    PlacedDocument doc_;

    // The template page being laid out and its special bands, null where the page has none.
    // layoutPage sets them again for every template page.
    const TemplateNode* page_ = nullptr;
    const TemplateNode* title_ = nullptr;
    const TemplateNode* pageHeader_ = nullptr;
    const TemplateNode* pageFooter_ = nullptr;
    const TemplateNode* overlay_ = nullptr;
    // Header to repeat on pages started while its data band is printing; null at other times.
    const TemplateNode* reprintHeader_ = nullptr;
    // Template pixels. originX_ and originY_ are the margins; y_ and bottom_ are measured from the
    // top margin, not from the paper's edge.
    double originX_ = 0, originY_ = 0, bottom_ = 0, y_ = 0;
    // Whether place has put a band on this page. Titles and headers do not count, so a band too
    // tall for the page cannot keep asking for new pages.
    bool bodyOnPage_ = false;
    int pageNo_ = 0;
    // Row number within the current data band, from 1. It keeps its last value after the band, so
    // a footer or summary can print the number of rows.
    int line_ = 0;
    // Rows stay set after their band ends: a footer or summary reads the last row printed, and
    // anything placed before the first row reads row 0.
    QHash<QString, int> currentRow_; // lower-case dataset name -> row

    // First in the template's child order, not by position; invisible bands are passed over.
    const TemplateNode* first(const TemplateNode& page, const QString& tag)
    {
        for (const auto& c : page.children)
            if (c->tag == tag && visible(*c))
                return c.get();
        return nullptr;
    }

    void layoutPage(const TemplateNode& page)
    {
        page_ = &page;
        title_ = first(page, kTitle);
        pageHeader_ = first(page, kPageHeader);
        pageFooter_ = first(page, kPageFooter);
        overlay_ = first(page, kOverlay);
        reprintHeader_ = nullptr;
        // Margins and paper are in millimetres, while bands and objects are in template pixels,
        // hence the factor.
        originX_ = page.number(QStringLiteral("LeftMargin"), 10) * kPixelsPerMm;
        originY_ = page.number(QStringLiteral("TopMargin"), 10) * kPixelsPerMm;
        // With the defaults, 297 - 10 - 10 leaves 277 mm for the bands.
        const double printable = (page.number(QStringLiteral("PaperHeight"), 297) - page.number(QStringLiteral("TopMargin"), 10)
                                  - page.number(QStringLiteral("BottomMargin"), 10)) * kPixelsPerMm;
        // The page footer's height is held back from the start, so finishPage can always put it at
        // bottom_ without a fit check.
        bottom_ = printable - (pageFooter_ ? pageFooter_->number(QStringLiteral("Height")) : 0);

        QList<const TemplateNode*> data, headers, footers;
        for (const auto& c : page.children) {
            if (!visible(*c))
                continue;
            if (c->tag == kMasterData)
                data << c.get();
            else if (c->tag == kHeader)
                headers << c.get();
            else if (c->tag == kFooter)
                footers << c.get();
        }
        const auto byTop = [](const TemplateNode* a, const TemplateNode* b) {
            return a->number(QStringLiteral("Top")) < b->number(QStringLiteral("Top"));
        };
        // Data bands print from top to bottom whatever their order in the template; stable, so
        // bands at the same Top keep that order.
        std::stable_sort(data.begin(), data.end(), byTop);

        startPage(true);
        // Sentinels beyond any real position, here and in nextTop, let the first band take any
        // header above it and the last band any footer below it.
        double previousTop = -1e9;
        for (int i = 0; i < data.size(); ++i) {
            const TemplateNode* band = data[i];
            const double top = band->number(QStringLiteral("Top"));
            const double nextTop = i + 1 < data.size() ? data[i + 1]->number(QStringLiteral("Top")) : 1e18;
            // A header belongs to the data band right below it, a footer to the one right above.
            const TemplateNode* header = nullptr;
            // The lowest header between the previous data band and this one wins. With data at 100
            // and 200, a header at 150 goes to the second; of headers at 80 and 90, the first band
            // takes the one at 90.
            for (const TemplateNode* h : headers) {
                const double t = h->number(QStringLiteral("Top"));
                if (t < top && t > previousTop && (!header || t > header->number(QStringLiteral("Top"))))
                    header = h;
            }
            const TemplateNode* footer = nullptr;
            // The mirror case: the highest footer between this data band and the next. Of footers
            // at 120 and 150 under a band at 100, the one at 120 is taken.
            for (const TemplateNode* f : footers) {
                const double t = f->number(QStringLiteral("Top"));
                if (t > top && t < nextTop && (!footer || t < footer->number(QStringLiteral("Top"))))
                    footer = f;
            }
            previousTop = top;
            layoutData(*band, header, footer);
        }
        // Placed like a body band after all the data, so it moves to a new page when it does not
        // fit.
        if (const TemplateNode* summary = first(page, kSummary))
            place(*summary);
        finishPage();
    }

    // Prints the header, the band once per row, then the footer. Without rows nothing prints,
    // header and footer included.
    void layoutData(const TemplateNode& band, const TemplateNode* header, const TemplateNode* footer)
    {
        QString dsName = band.attr(QStringLiteral("DataSetName"));
        // DataSetName is used when the input has a dataset of that name; otherwise DataSet is
        // tried. Lookup is by lower-case name.
        if (dsName.isEmpty() || !input_.datasets.contains(dsName.toLower()))
            dsName = band.attr(QStringLiteral("DataSet"), dsName);
        const QString key = dsName.toLower();
        const auto it = input_.datasets.constFind(key);
        const bool bound = !dsName.isEmpty() && it != input_.datasets.cend();
        // A band that names a dataset the input does not hold prints no rows. RowCount counts only
        // for a band that names none, cut to kMaxBandRows.
        const int rows = bound ? it->rowCount()
                               : (dsName.isEmpty() ? int(std::min(band.number(QStringLiteral("RowCount")), kMaxBandRows)) : 0);
        if (rows <= 0)
            return;
        if (header) {
            // Placed before reprintHeader_ is set: if the header itself starts a new page,
            // startPage would otherwise print it there and place would print it again.
            place(*header);
            if (header->flag(QStringLiteral("ReprintOnNewPage"), false))
                reprintHeader_ = header;
        }
        for (int r = 0; r < rows; ++r) {
            // Line and row are set before the band is placed, because place expands the band's
            // text at once.
            line_ = r + 1;
            if (bound)
                currentRow_[key] = r;
            place(band);
            // Recorded after place, which may have started a page: the row belongs to the page its
            // band landed on. Rows of unbound bands are not recorded.
            if (bound)
                doc_.pages.last().rows.append({dsName, r, it->rowMap(r)});
        }
        // Cleared before the footer, so a page started by the footer or a later band does not
        // repeat this header.
        reprintHeader_ = nullptr;
        if (footer)
            place(*footer);
    }

    // Opens a page and prints what stands at its top: title, page header, repeated header. These
    // use put because place could call back into startPage. firstOfReport is true for the first
    // sheet of each template page.
    void startPage(bool firstOfReport)
    {
        PlacedPage p;
        p.widthMm = page_->number(QStringLiteral("PaperWidth"), 210);
        p.heightMm = page_->number(QStringLiteral("PaperHeight"), 297);
        doc_.pages.append(p);
        ++pageNo_;
        y_ = 0;
        bodyOnPage_ = false;
        if (firstOfReport && title_)
            put(*title_);
        // PrintOnFirstPage="False" drops the page header from the first sheet only.
        if (pageHeader_ && (!firstOfReport || pageHeader_->flag(QStringLiteral("PrintOnFirstPage"), true)))
            put(*pageHeader_);
        if (!firstOfReport && reprintHeader_)
            put(*reprintHeader_);
    }

    // Completes the current page with the footer, the overlay and the page's own objects. It must
    // run before startPage, since objects go to the last page in the document.
    void finishPage()
    {
        if (pageFooter_) {
            const double footerHeight = pageFooter_->number(QStringLiteral("Height"));
            // The footer stands at the bottom of the printable area, however little the page
            // holds; put advances y_ by its height and the line after takes that back.
            y_ = bottom_;
            put(*pageFooter_);
            y_ -= footerHeight;
        }
        if (overlay_) {
            const double saved = y_;
            // The overlay stands at its own Top, measured from the top margin, over whatever the
            // bands drew; y_ is put back afterwards.
            y_ = overlay_->number(QStringLiteral("Top"));
            put(*overlay_);
            y_ = saved;
        }
        // Objects lying on the page itself print on every page where they stand.
        for (const auto& c : page_->children)
            if (c->isView())
                addObject(*c, originX_ + c->number(QStringLiteral("Left")), originY_ + c->number(QStringLiteral("Top")));
    }

    // Places a band below what the page holds, starting a new page when it does not fit.
    void place(const TemplateNode& band)
    {
        // A band taller than the page still prints, alone, rather than breaking forever.
        if (y_ + band.number(QStringLiteral("Height")) > bottom_ + 0.01 && bodyOnPage_) {
            // With bottom_ at 1000 and a band 30 high, y_ = 970 still fits and y_ = 980 breaks.
            // The 0.01 of slack keeps rounding in the sums from breaking a page that is exactly
            // full.
            finishPage();
            startPage(false);
        }
        put(band);
        bodyOnPage_ = true;
    }

    // Places the band's objects at y_ without asking whether they fit. An object's position is
    // margin plus band plus its own offset, and y_ grows by the band's height, even if an object
    // reaches below it.
    void put(const TemplateNode& band)
    {
        const double left = originX_ + band.number(QStringLiteral("Left"));
        const double top = originY_ + y_;
        for (const auto& c : band.children)
            if (c->isView())
                addObject(*c, left + c->number(QStringLiteral("Left")), top + c->number(QStringLiteral("Top")));
        y_ += band.number(QStringLiteral("Height"));
    }

    void addObject(const TemplateNode& view, double x, double y)
    {
        if (!visible(view))
            return;
        PlacedObject o;
        // A pointer into the template, not a copy.
        o.node = &view;
        o.name = view.name();
        o.rect = QRectF(x, y, view.number(QStringLiteral("Width")), view.number(QStringLiteral("Height")));
        // Expanded now, while the row, line and page number are those of this band. Other kinds of
        // object carry no text.
        if (view.tag == QLatin1String("TfrxMemoView") || view.tag == QLatin1String("TfrxSysMemoView"))
            o.text = expand(view);
        doc_.pages.last().objects.append(o);
    }

    // The text a memo prints. A DataField replaces the memo's own text; otherwise the
    // [expressions] in it are evaluated and the rest is kept. On page 2 of 5, "Page
    // [Page#]/[TotalPages#]" gives "Page 2/5".
    QString expand(const TemplateNode& memo)
    {
        QString text = memo.memoText();
        const QString field = memo.attr(QStringLiteral("DataField"));
        if (!field.isEmpty()) {
            const QString ds = memo.attr(QStringLiteral("DataSetName"), memo.attr(QStringLiteral("DataSet")));
            return formatted(memo, fieldValue(ds, field), field);
        }
        if (!memo.flag(QStringLiteral("AllowExpressions"), true))
            return text;
        QString out;
        int i = 0;
        while (i < text.size()) {
            const int open = text.indexOf(QLatin1Char('['), i);
            if (open < 0) {
                out += text.mid(i);
                break;
            }
            // Finds the bracket that closes this one, counting nested pairs: in "No. [a[1]] x" the
            // opening at 4 closes at 9, and "a[1]" is evaluated.
            int depth = 0, close = -1;
            for (int k = open; k < text.size(); ++k) {
                if (text[k] == QLatin1Char('['))
                    ++depth;
                else if (text[k] == QLatin1Char(']') && --depth == 0) {
                    close = k;
                    break;
                }
            }
            // A bracket that is never closed is ordinary text: the rest prints as written.
            if (close < 0) {
                out += text.mid(i);
                break;
            }
            out += text.mid(i, open - i);
            out += evaluate(memo, text.mid(open + 1, close - open - 1), 0);
            i = close + 1;
        }
        return out;
    }

    // An unknown dataset gives an invalid value, which prints as nothing. A dataset whose band has
    // not printed yet is read at row 0.
    QVariant fieldValue(const QString& dataset, const QString& field) const
    {
        const QString key = dataset.trimmed().toLower();
        const auto it = input_.datasets.constFind(key);
        if (it == input_.datasets.cend())
            return {};
        return it->value(currentRow_.value(key, 0), field);
    }

    // Tries the forms in a fixed order: field, quoted text, built-in names, the caller's
    // variables, the template's variables. A built-in name therefore wins over a variable of the
    // same name, and an expression nothing recognises prints as nothing.
    QString evaluate(const TemplateNode& memo, QString expr, int depth)
    {
        expr = expr.trimmed();
        // Angle brackets around a reference are dropped, so <Orders."Amount"> reads like
        // Orders."Amount".
        if (expr.startsWith(QLatin1Char('<')) && expr.endsWith(QLatin1Char('>')))
            expr = expr.mid(1, expr.size() - 2).trimmed();
        static const QRegularExpression fieldRef(QStringLiteral("^(.+)\\.\"(.+)\"$"));
        const auto m = fieldRef.match(expr);
        if (m.hasMatch())
            return formatted(memo, fieldValue(m.captured(1), m.captured(2)), m.captured(2));
        // A doubled quote inside stands for one: 'it''s' prints it's. The size check keeps a lone
        // quote from serving as both ends.
        if (expr.size() >= 2 && expr.startsWith(QLatin1Char('\'')) && expr.endsWith(QLatin1Char('\'')))
            return expr.mid(1, expr.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
        if (expr.compare(QLatin1String("Page#"), Qt::CaseInsensitive) == 0 || expr.compare(QLatin1String("Page"), Qt::CaseInsensitive) == 0)
            return QString::number(pageNo_);
        if (expr.compare(QLatin1String("TotalPages#"), Qt::CaseInsensitive) == 0 || expr.compare(QLatin1String("TotalPages"), Qt::CaseInsensitive) == 0) {
            // Tells layoutReport that a second pass with the real count is needed.
            askedTotalPages_ = true;
            return QString::number(totalPages_);
        }
        if (expr.compare(QLatin1String("Line#"), Qt::CaseInsensitive) == 0 || expr.compare(QLatin1String("Line"), Qt::CaseInsensitive) == 0)
            return QString::number(line_);
        if (expr.compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0)
            return Clock::instance().today().toString(QStringLiteral("yyyy-MM-dd"));
        if (expr.compare(QLatin1String("Time"), Qt::CaseInsensitive) == 0)
            return Clock::instance().now().time().toString(QStringLiteral("hh:mm:ss"));
        if (input_.variables)
            if (const auto v = input_.variables(expr))
                return *v;
        bool declared = false;
        const QString value = report_.variableValue(expr, &declared);
        // A template variable holds an expression of its own, which may name another variable. At
        // most four are followed, so variables that refer to each other end in empty text instead
        // of endless recursion.
        if (declared && depth < 4 && !value.isEmpty())
            return evaluate(memo, value, depth + 1);
        return {};
    }
};

// Reads a Delphi colour, as a number or one of the names below. Empty or unknown text gives the
// fallback.
QColor delphiColor(const QString& text, const QColor& fallback)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok) {
        static const QHash<QString, QColor> named = {
            {QStringLiteral("clBlack"), Qt::black}, {QStringLiteral("clWhite"), Qt::white},
            {QStringLiteral("clRed"), Qt::red}, {QStringLiteral("clBlue"), Qt::blue},
            {QStringLiteral("clGreen"), QColor(0, 128, 0)}, {QStringLiteral("clGray"), QColor(128, 128, 128)},
            {QStringLiteral("clSilver"), QColor(192, 192, 192)}, {QStringLiteral("clNavy"), QColor(0, 0, 128)},
            {QStringLiteral("clMaroon"), QColor(128, 0, 0)}, {QStringLiteral("clWindowText"), Qt::black},
            {QStringLiteral("clBtnFace"), QColor(240, 240, 240)}};
        return named.value(text.trimmed(), fallback);
    }
    if (v < 0 || v > 0xFFFFFF)
        return fallback; // system colours and clNone
    // Delphi keeps red in the lowest byte and blue in the highest: 255 is red, 16711680 (0xFF0000)
    // is blue.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// The fill colour: "Color", or "Fill.BackColor" as later designers write it.
QString fillColorText(const TemplateNode& node)
{
    if (node.has(QStringLiteral("Fill.BackColor")))
        return node.attr(QStringLiteral("Fill.BackColor")).trimmed();
    return node.attr(QStringLiteral("Color")).trimmed();
}

// Must be asked before painting a fill: delphiColor turns these "no colour" values into its
// fallback, and a transparent object would come out as a white box.
bool hasFill(const TemplateNode& node)
{
    if (!node.has(QStringLiteral("Color")) && !node.has(QStringLiteral("Fill.BackColor")))
        return false;
    const QString c = fillColorText(node);
    return c != QLatin1String("536870911") && c != QLatin1String("clNone") && c != QLatin1String("-1");
}

// A font attribute an object does not set is its band's, then its page's (unless the object says
// ParentFont="False").
QString fontAttr(const TemplateNode& node, const QString& key, const QString& fallback)
{
    // The node's own value is looked at before its ParentFont, so ParentFont="False" stops the
    // climb but not the node's own setting. The climb ends at the page.
    for (const TemplateNode* n = &node; n; n = n->parent) {
        if (n->has(key))
            return n->attr(key);
        if (!n->flag(QStringLiteral("ParentFont"), true) || n->isPage())
            break;
    }
    return fallback;
}

QPen framePen(const TemplateNode& node)
{
    QPen pen(delphiColor(node.attr(QStringLiteral("Frame.Color"), QStringLiteral("0")), Qt::black));
    // Qt draws a pen of width 0 one device pixel wide at any scale; the lower limit keeps the line
    // scaling with the page.
    pen.setWidthF(std::max(0.1, node.number(QStringLiteral("Frame.Width"), 1)));
    const QString style = node.attr(QStringLiteral("Frame.Style"));
    if (style == QLatin1String("fsDash"))
        pen.setStyle(Qt::DashLine);
    else if (style == QLatin1String("fsDot"))
        pen.setStyle(Qt::DotLine);
    else if (style == QLatin1String("fsDashDot"))
        pen.setStyle(Qt::DashDotLine);
    else if (style == QLatin1String("fsDashDotDot"))
        pen.setStyle(Qt::DashDotDotLine);
    // Flat ends stop exactly at the corner; Qt's default square cap would run half the pen's width
    // past it.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// The largest font a text is drawn in: one letter as tall as the largest page a PDF holds
// (200 inches). A template asking more shows no more of its text, and measuring and drawing
// letters millions of pixels tall would hold the print up for hours.
constexpr int kMaxFontPixels = 200 * 96;

QFont fontOf(const TemplateNode& node)
{
    const QString family = fontAttr(node, QStringLiteral("Font.Name"), QStringLiteral("Arial"));
    QFont font(family);
    // The template's family comes first; the fallbacks serve characters it lacks.
    font.setFamilies(QStringList{family} + cjkFallbackFamilies(family));
    // Delphi writes a character height in pixels as a negative number, so -13 is a 13 pixel font.
    // The lower limit of 1 is there because Qt refuses a pixel size of 0.
    const double height = parseNumber(fontAttr(node, QStringLiteral("Font.Height"), QStringLiteral("-13")), -13);
    font.setPixelSize(int(std::lround(std::clamp(std::abs(height), 1.0, double(kMaxFontPixels)))));
    // A set of bits: 1 bold, 2 italic, 4 underline, 8 strikeout; 3 is bold italic.
    const int style = int(parseNumber(fontAttr(node, QStringLiteral("Font.Style"), QStringLiteral("0")), 0));
    font.setBold(style & 1);
    font.setItalic(style & 2);
    font.setUnderline(style & 4);
    font.setStrikeOut(style & 8);
    // Shaping swaps the CJK faces' digits for glyphs their character map does not name, and the
    // PDF's text layer then loses them ("Page 1/2" read as "Page /"). Latin, digits and Han need
    // no shaping: the plain glyphs print the same and extract as themselves.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

} // namespace

namespace {

// The smallest font a text is shrunk to; below it a text is left to the template's own size and
// counts as not fitting.
constexpr int kMinFontPixels = 8;

// Qt's flags for the memo's alignment and wrapping; a value not listed falls back to left or top.
int textFlags(const TemplateNode& node)
{
    int flags = 0;
    const QString h = node.attr(QStringLiteral("HAlign"), QStringLiteral("haLeft"));
    flags |= h == QLatin1String("haRight") ? Qt::AlignRight
           : h == QLatin1String("haCenter") ? Qt::AlignHCenter
           : h == QLatin1String("haBlock") ? Qt::AlignJustify
                                           : Qt::AlignLeft;
    const QString v = node.attr(QStringLiteral("VAlign"), QStringLiteral("vaTop"));
    flags |= v == QLatin1String("vaBottom") ? Qt::AlignBottom : v == QLatin1String("vaCenter") ? Qt::AlignVCenter : Qt::AlignTop;
    if (node.flag(QStringLiteral("WordWrap"), true))
        flags |= Qt::TextWordWrap;
    return flags;
}

// The box left for text inside the gaps. Measuring and painting both use it, so the fit test and
// the drawing agree.
QRectF innerRect(const TemplateNode& node, const QRectF& rect)
{
    const double gapX = node.number(QStringLiteral("GapX"), 2);
    const double gapY = node.number(QStringLiteral("GapY"), 1);
    return rect.adjusted(gapX, gapY, -gapX, -gapY);
}

// Line ends are made plain "\n" so that no stray carriage return is measured or drawn and lines
// can be counted by "\n".
QString shownText(const QString& text)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return shown;
}

// Whether the text shows whole in the box with this font: no line wider than the box, and no
// more lines (its own and those word wrap makes) than the box's height holds; one line always
// counts as held, whatever the box's height.
bool fitsWith(const QFont& font, const TemplateNode& node, const QRectF& inner, const QString& shown)
{
    const QFontMetricsF metrics(font);
    for (const QString& line : shown.split(QLatin1Char('\n')))
        if (metrics.horizontalAdvance(line) > inner.width() + 0.01) {
            if (!node.flag(QStringLiteral("WordWrap"), true))
                return false;
            // Wrapped: it fits only when the box holds every line word wrap makes of it.
            const double spacing = metrics.lineSpacing();
            // Laid out in a box of practically unlimited height to learn how many lines wrapping
            // makes. The whole text is measured, so the first line found too wide settles the
            // answer.
            const QRectF laid = metrics.boundingRect(QRectF(0, 0, std::max(1.0, inner.width()), 1e6),
                                                     int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap), shown);
            const int lines = int(std::lround(laid.height() / spacing));
            // A line may hang out by 0.3 of its spacing: with spacing 16, a height of 28 holds two
            // lines (32.8 / 16) and 27 holds one (31.8 / 16).
            const int room = std::max(1, int((inner.height() + 0.3 * spacing) / spacing));
            // The width is checked again because wrapping breaks between words: a single word
            // wider than the box still sticks out.
            return lines <= room && laid.width() <= inner.width() + 0.01;
        }
    // No line is too wide from here on, so only the number of written lines can overflow the box.
    if (!shown.contains(QLatin1Char('\n')))
        return true;
    const double spacing = metrics.lineSpacing();
    const int lines = int(shown.count(QLatin1Char('\n'))) + 1;
    return lines <= std::max(1, int((inner.height() + 0.3 * spacing) / spacing));
}

// The template's font, or a smaller one where the text would be cut or wrapped out of its box.
QFont fittedFont(const TemplateNode& node, const QRectF& rect, const QString& text, bool* fits)
{
    QFont font = fontOf(node);
    const QRectF inner = innerRect(node, rect);
    const QString shown = shownText(text);
    // Empty text fits in any box.
    bool ok = shown.isEmpty() || fitsWith(font, node, inner, shown);
    if (!ok && font.pixelSize() > kMinFontPixels) {
        // The largest size that fits, found by halving: a smaller font never needs more room.
        QFont smaller = font;
        int fitting = 0; // none found yet
        int low = kMinFontPixels;
        // The template's size has already failed, so the search starts one below it. From 13
        // pixels: 10 fits, 11 does not, and 10 is taken.
        int high = font.pixelSize() - 1;
        while (low <= high) {
            const int px = low + (high - low) / 2;
            smaller.setPixelSize(px);
            if (fitsWith(smaller, node, inner, shown)) {
                fitting = px;
                low = px + 1;
            } else {
                high = px - 1;
            }
        }
        // When even the smallest size fails, font is still the template's own and the caller is
        // told the text does not fit.
        ok = fitting > 0;
        if (ok) {
            smaller.setPixelSize(fitting);
            font = smaller;
        }
    }
    if (fits)
        *fits = ok;
    return font;
}

} // namespace

// The result of one fit. It stands outside the unnamed namespaces because PlacedObject's fitted
// pointer refers to this type.
struct FittedText {
    QFont font;
    bool fits = true;
};

namespace {

// Measures on the first call and keeps the result on the object. Later changes to its rectangle,
// text or template font go unseen while fitted is set.
const FittedText& fittedText(const PlacedObject& o)
{
    if (!o.fitted) {
        auto f = std::make_shared<FittedText>();
        f->font = fittedFont(*o.node, o.rect, o.text, &f->fits);
        o.fitted = std::move(f);
    }
    return *o.fitted;
}

} // namespace

// Measures afresh on every call, so it suits a text or box that is still changing.
bool textFitsWidth(const TemplateNode& node, const QRectF& rect, const QString& text)
{
    bool fits = false;
    fittedFont(node, rect, text, &fits);
    return fits;
}

// Answers from the object's cached fit, the same one paintPage draws with.
bool textFitsWidth(const PlacedObject& memo)
{
    return fittedText(memo).fits;
}

QFont memoFont(const PlacedObject& memo)
{
    return fittedText(memo).font;
}

// The returned document points into report, which must outlive it.
PlacedDocument layoutReport(const ReportTemplate& report, const LayoutInput& input)
{
    // The page count is known only once laid out: a template that prints it is laid out again.
    Layout first(report, input, 0);
    PlacedDocument document = first.run();
    if (!first.askedTotalPages())
        return document;
    // Band heights come from the template, not from the expanded text, so printing the real total
    // does not change the number of pages it counts.
    return Layout(report, input, int(document.pages.size())).run();
}

// A value's text when no display format applies; null and invalid values give an empty string.
QString valueText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return formatPlain(value.toDouble()); // without the noise of a sum of doubles
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: {
        const QDateTime at = value.toDateTime();
        // A time of exactly midnight is taken as a plain date and left off.
        if (at.time() == QTime(0, 0))
            return at.date().toString(QStringLiteral("yyyy-MM-dd"));
        return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

// Decimals outside 0 to kMaxDecimals are brought to the nearer end.
QString fixedDecimals(double value, int decimals, bool thousands)
{
    // Rounded on the decimal value, as every amount of the program is.
    return formatFixed(value, std::clamp(decimals, 0, kMaxDecimals), thousands);
}

// Decodes the picture stored as hex in the template. Returns a null image when there is none or
// when no reading of the bytes works.
QImage pictureOf(const TemplateNode& node)
{
    const QByteArray data = QByteArray::fromHex(node.attr(QStringLiteral("Picture.PropData")).toLatin1());
    if (data.isEmpty())
        return {};
    // The stored picture starts with its graphic class name as a short string; bitmaps and
    // JPEG images then give their length in four bytes.
    const int nameLength = quint8(data[0]);
    const QByteArray body = data.mid(1 + nameLength);
    QImage image = QImage::fromData(body);
    // Tried in turn: the body as an image, the body past its four length bytes, then the whole
    // data for a picture stored without a name.
    if (image.isNull() && body.size() > 4)
        image = QImage::fromData(body.mid(4));
    if (image.isNull())
        image = QImage::fromData(data);
    return image;
}

namespace {

// Draws one object by its tag, then its frame. fitted is a font already chosen for the text, or
// null to have it measured here. The painter's state is restored at the end, so clips, pens and
// brushes do not reach the next object.
void paintObjectIn(QPainter& painter, const TemplateNode& node, const QRectF& rect, const QString& text, const QFont* fitted)
{
    painter.save();
    const QString& tag = node.tag;
    if (tag == QLatin1String("TfrxLineView")) {
        painter.setPen(framePen(node));
        if (node.flag(QStringLiteral("Diagonal"), false) || (rect.width() != 0 && rect.height() != 0))
            painter.drawLine(rect.topLeft(), rect.bottomRight());
        else
            painter.drawLine(rect.topLeft(), rect.topLeft() + QPointF(rect.width(), rect.height()));
    } else if (tag == QLatin1String("TfrxShapeView")) {
        painter.setPen(framePen(node));
        painter.setBrush(hasFill(node) ? QBrush(delphiColor(fillColorText(node), Qt::white)) : Qt::NoBrush);
        const QString shape = node.attr(QStringLiteral("Shape"), QStringLiteral("skRectangle"));
        // A shape not named here is drawn as a rectangle.
        if (shape == QLatin1String("skEllipse"))
            painter.drawEllipse(rect);
        else if (shape == QLatin1String("skRoundRectangle"))
            painter.drawRoundedRect(rect, std::min(rect.width(), rect.height()) / 8, std::min(rect.width(), rect.height()) / 8);
        else if (shape == QLatin1String("skDiagonal1"))
            painter.drawLine(rect.bottomLeft(), rect.topRight());
        else if (shape == QLatin1String("skDiagonal2"))
            painter.drawLine(rect.topLeft(), rect.bottomRight());
        else if (shape == QLatin1String("skTriangle"))
            painter.drawPolygon(QPolygonF({QPointF(rect.center().x(), rect.top()), rect.bottomRight(), rect.bottomLeft()}));
        else
            painter.drawRect(rect);
    } else if (tag == QLatin1String("TfrxPictureView")) {
        const QImage image = pictureOf(node);
        if (!image.isNull()) {
            QRectF target = rect;
            if (node.flag(QStringLiteral("KeepAspectRatio"), true) && node.flag(QStringLiteral("Stretched"), true)) {
                // The largest size that keeps the proportions: a 200 x 100 image in a 100 x 100
                // box becomes 100 x 50, at the top left unless Center is set. Stretched without
                // KeepAspectRatio fills the whole box.
                QSizeF s = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatio);
                target = QRectF(rect.topLeft(), s);
                if (node.flag(QStringLiteral("Center"), false))
                    target.moveCenter(rect.center());
            } else if (!node.flag(QStringLiteral("Stretched"), true)) {
                target = QRectF(rect.topLeft(), QSizeF(image.size()));
            }
            // A picture shown at its natural size may be larger than its box; the clip cuts it
            // there.
            painter.setClipRect(rect);
            painter.drawImage(target, image);
        }
    } else if (tag == QLatin1String("TfrxMemoView") || tag == QLatin1String("TfrxSysMemoView")) {
        // Filled before the text and even without one, so an empty memo still shows its colour.
        if (hasFill(node))
            painter.fillRect(rect, delphiColor(fillColorText(node), Qt::white));
        if (!text.isEmpty()) {
            painter.setFont(fitted ? *fitted : fittedFont(node, rect, text, nullptr));
            painter.setPen(delphiColor(fontAttr(node, QStringLiteral("Font.Color"), QStringLiteral("0")), Qt::black));
            const QRectF inner = innerRect(node, rect);
            const int flags = textFlags(node);
            if (node.flag(QStringLiteral("Clipped"), true))
                painter.setClipRect(rect.adjusted(-0.5, -0.5, 0.5, 0.5));
            const QString shown = shownText(text);
            painter.drawText(inner, flags, shown);
            // The clip ends here because frame lines are centred on the box's edge, and the outer
            // half of a thick one would be cut.
            painter.setClipping(false);
        }
    }
    // Frames are drawn for every kind of object that has one.
    if (tag != QLatin1String("TfrxLineView") && tag != QLatin1String("TfrxShapeView")) {
        // A set of sides: 1 left, 2 right, 4 top, 8 bottom; 15 is a full box. Lines and shapes are
        // left out because framePen has already drawn their outline.
        const int typ = int(node.number(QStringLiteral("Frame.Typ"), 0));
        if (typ) {
            painter.setPen(framePen(node));
            painter.setBrush(Qt::NoBrush);
            if (typ & 1)
                painter.drawLine(rect.topLeft(), rect.bottomLeft());
            if (typ & 2)
                painter.drawLine(rect.topRight(), rect.bottomRight());
            if (typ & 4)
                painter.drawLine(rect.topLeft(), rect.topRight());
            if (typ & 8)
                painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        }
    }
    painter.restore();
}

} // namespace

// For a node that has no PlacedObject. Nothing is cached, so a memo's font is fitted again at
// every call.
void paintObject(QPainter& painter, const TemplateNode& node, const QRectF& rect, const QString& text)
{
    paintObjectIn(painter, node, rect, text, nullptr);
}

// Objects are drawn in the order they were placed, later ones on top. Coordinates are template
// pixels from the paper's corner, so the caller must have scaled the painter to them.
void paintPage(QPainter& painter, const PlacedPage& page)
{
    for (const PlacedObject& o : page.objects) {
        const bool memo = o.node->tag == QLatin1String("TfrxMemoView") || o.node->tag == QLatin1String("TfrxSysMemoView");
        // Only memos with text are measured. The font pointer stays valid through the call because
        // the object owns the cached fit.
        paintObjectIn(painter, *o.node, o.rect, o.text, memo && !o.text.isEmpty() ? &fittedText(o).font : nullptr);
    }
}

} // namespace ravik::report
