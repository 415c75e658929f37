/*
 * Turns the bytes of a report template into a tree of nodes, lets callers query and edit that
 * tree, and writes it back as UTF-8 XML. Parsing settles the encoding for the whole input first,
 * then builds nodes top down, climbing back through the parent pointers at end tags. Children are
 * owned by their parent while the parent link is a plain pointer, so nodes have to be joined and
 * parted through addChild and takeChild to keep both in step. Searches walk the tree afresh on
 * each call, so an edit shows at once. Node pointers handed out stay good only while the node
 * remains in its tree.
 */
#include "core/report/report_template.h"

#include "core/text/gbk.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <functional>

namespace ravik::report {

// A comma counts as a decimal point, never as a thousands mark: "7,5" gives 7.5, while "1,234.5"
// becomes "1.234.5" and yields the fallback. A number out of range still reports ok as true and
// comes back clamped, so "1e300" gives 1e7.
double parseNumber(const QString& text, double fallback, bool* ok)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool good = false;
    double v = t.toDouble(&good);
    // The conversion accepts the words "nan" and "inf" as numbers, and a NaN would pass through
    // the clamp below unchanged.
    if (good && !std::isfinite(v))
        good = false;
    if (ok)
        *ok = good;
    if (!good)
        return fallback;
    // Clamped before anyone converts it: a template saying 1e300 must not overflow an int.
    return std::clamp(v, -kLargestNumber, kLargestNumber);
}

QString formatNumber(double value, bool decimalComma)
{
    QString s = QString::number(value, 'f', 5);
    // Zeros are stripped only behind a decimal point, and the loop stops at the point itself:
    // 100.00000 ends as "100", not "1", and 7.50000 as "7.5".
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    // A tiny negative value such as -0.000001 rounds to "-0.00000" and is stripped to "-0".
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    if (decimalComma)
        s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

bool TemplateNode::has(const QString& attribute) const
{
    for (const auto& a : attributes)
        if (a.first == attribute)
            return true;
    return false;
}

QString TemplateNode::attr(const QString& attribute, const QString& fallback) const
{
    for (const auto& a : attributes)
        if (a.first == attribute)
            return a.second;
    return fallback;
}

// Replacing a value in place keeps the attribute's position, so a saved template keeps its
// attribute order; a new attribute goes to the end.
void TemplateNode::setAttr(const QString& attribute, const QString& value)
{
    for (auto& a : attributes)
        if (a.first == attribute) {
            a.second = value;
            return;
        }
    attributes.append({attribute, value});
}

void TemplateNode::removeAttr(const QString& attribute)
{
    for (int i = 0; i < attributes.size(); ++i)
        if (attributes[i].first == attribute) {
            attributes.removeAt(i);
            return;
        }
}

// The fallback serves both a missing attribute and one whose text is not a number.
double TemplateNode::number(const QString& attribute, double fallback) const
{
    return has(attribute) ? parseNumber(attr(attribute), fallback) : fallback;
}

void TemplateNode::setNumber(const QString& attribute, double value)
{
    // The old text decides the separator: "7,5" set to 8.25 is written "8,25". A missing attribute
    // reads as empty text here and so gets a point.
    setAttr(attribute, formatNumber(value, attr(attribute).contains(QLatin1Char(','))));
}

bool TemplateNode::flag(const QString& attribute, bool fallback) const
{
    // The fallback covers only a missing attribute. One that is present but holds something other
    // than "True", even an empty text, reads as false.
    if (!has(attribute))
        return fallback;
    return attr(attribute).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

bool TemplateNode::isBand() const
{
    static const QStringList bands = {
        QStringLiteral("TfrxReportTitle"), QStringLiteral("TfrxReportSummary"), QStringLiteral("TfrxPageHeader"),
        QStringLiteral("TfrxPageFooter"), QStringLiteral("TfrxHeader"), QStringLiteral("TfrxFooter"),
        QStringLiteral("TfrxMasterData"), QStringLiteral("TfrxDetailData"), QStringLiteral("TfrxSubdetailData"),
        QStringLiteral("TfrxGroupHeader"), QStringLiteral("TfrxGroupFooter"), QStringLiteral("TfrxChild"),
        QStringLiteral("TfrxOverlay"), QStringLiteral("TfrxColumnHeader"), QStringLiteral("TfrxColumnFooter")};
    return bands.contains(tag);
}

bool TemplateNode::isView() const
{
    // No band tag in the list above ends in "View", so a node is never both a band and a view.
    return tag.startsWith(QLatin1String("Tfrx")) && tag.endsWith(QLatin1String("View"));
}

QString TemplateNode::memoText() const
{
    // The first key present wins even when its value is empty. setMemoText tries the keys in the
    // same order, which is what makes a text just set the one read back.
    for (const char* key : {"Text", "Memo.UTF8", "Memo.Text", "Memo.UTF8W"})
        if (has(QLatin1String(key)))
            return attr(QLatin1String(key));
    return {};
}

void TemplateNode::setMemoText(const QString& value)
{
    for (const char* key : {"Text", "Memo.UTF8", "Memo.Text", "Memo.UTF8W"})
        if (has(QLatin1String(key))) {
            setAttr(QLatin1String(key), value);
            return;
        }
    setAttr(QStringLiteral("Text"), value);
}

// The child must not be null. The returned pointer survives later additions, because a growing
// vector moves the owning pointers and not the nodes.
TemplateNode* TemplateNode::addChild(std::unique_ptr<TemplateNode> child)
{
    child->parent = this;
    children.push_back(std::move(child));
    return children.back().get();
}

// Looks at direct children only and returns null for any other node. On success the caller owns
// the whole subtree, and dropping the result frees it.
std::unique_ptr<TemplateNode> TemplateNode::takeChild(TemplateNode* child)
{
    for (auto it = children.begin(); it != children.end(); ++it)
        if (it->get() == child) {
            // Ownership has to leave the vector before the erase, which would otherwise destroy
            // the node.
            auto taken = std::move(*it);
            children.erase(it);
            taken->parent = nullptr;
            return taken;
        }
    return nullptr;
}

// Copies the subtree deeply. The copy has no parent, and its descendants point into the copy
// because each is linked through addChild.
std::unique_ptr<TemplateNode> TemplateNode::clone() const
{
    auto copy = std::make_unique<TemplateNode>(tag);
    copy->attributes = attributes;
    copy->text = text;
    for (const auto& c : children)
        copy->addChild(c->clone());
    return copy;
}

namespace {

// Checks each lead byte and the continuation bytes it calls for. The GBK bytes D6 D0 fail: D6
// announces one continuation byte, but D0 does not have the form 10xxxxxx. Pure ASCII passes.
bool isValidUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // C0 and C1 could only start an overlong form of an ASCII character.
        if (more < 0 || (more == 1 && c < 0xC2))
            return false;
        for (int k = 1; k <= more; ++k)
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
                return false;
        i += more + 1;
    }
    return true;
}

// Templates written by a non-Unicode designer carry plain texts in the ANSI code page
// (GBK here) and only the ".UTF8" properties in UTF-8: such a file is read byte for byte
// and each value decoded on its own.
QString recode(const QString& latin1Value)
{
    // Undoes the widening done in parse, where each byte became the character of the same code,
    // and so recovers the bytes of the file.
    const QByteArray raw = latin1Value.toLatin1();
    if (isValidUtf8(raw))
        return QString::fromUtf8(raw);
    return ravik::fromGbk(raw);
}

// An XML reader turns a raw carriage return into a line feed, and a raw line break or tab inside
// an attribute into a space. These are written as character references so that multi-line memo
// texts survive a save and reload.
void escapeInto(QString& out, const QString& value, bool attribute)
{
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += attribute ? QLatin1String("&#34;") : QLatin1String("\""); break;
        case '\r': out += QLatin1String("&#13;"); break;
        case '\n': out += attribute ? QLatin1String("&#10;") : QLatin1String("\n"); break;
        case '\t': out += attribute ? QLatin1String("&#9;") : QLatin1String("\t"); break;
        default: out += c;
        }
    }
}

// The indent argument is false only for the first child after text, where leading spaces would be
// read back as part of that text.
void writeNode(QString& out, const TemplateNode& node, int depth, bool indent = true)
{
    if (indent)
        out += QString(depth * 2, QLatin1Char(' '));
    out += QLatin1Char('<') + node.tag;
    for (const auto& a : node.attributes) {
        out += QLatin1Char(' ') + a.first + QLatin1String("=\"");
        escapeInto(out, a.second, true);
        out += QLatin1Char('"');
    }
    if (node.children.empty() && node.text.isEmpty()) {
        out += QLatin1String("/>\n");
        return;
    }
    out += QLatin1Char('>');
    escapeInto(out, node.text, false);
    if (!node.children.empty()) {
        // Text beside children is followed directly by the first child: a line break there would
        // become part of the text when read back, and grow at every save.
        const bool mixed = !node.text.isEmpty();
        if (!mixed)
            out += QLatin1Char('\n');
        bool first = true;
        for (const auto& c : node.children) {
            writeNode(out, *c, depth + 1, !(mixed && first));
            first = false;
        }
        // This indent follows the line break written after the last child, so parse meets it as a
        // whitespace-only run and drops it.
        out += QString(depth * 2, QLatin1Char(' '));
    }
    out += QLatin1String("</") + node.tag + QLatin1String(">\n");
}

} // namespace

ReportTemplate::ReportTemplate()
    : root_(std::make_unique<TemplateNode>(QStringLiteral("TfrxReport")))
{
}

std::unique_ptr<ReportTemplate> ReportTemplate::parse(const QByteArray& bytes, QString* error)
{
    // One malformed sequence anywhere switches the whole input to value-by-value decoding, where a
    // value that is valid UTF-8 on its own is still read as such.
    const bool utf8 = isValidUtf8(bytes);
    QXmlStreamReader xml;
    if (utf8) {
        xml.addData(bytes);
    } else {
        // Each byte becomes the character of the same code, read as UTF-8 whatever the
        // declaration says; values are decoded one by one below.
        QByteArray widened = QString::fromLatin1(bytes).toUtf8();
        const int declEnd = widened.indexOf("?>");
        if (widened.startsWith("<?xml") && declEnd > 0) {
            QString decl = QString::fromUtf8(widened.left(declEnd));
            // The reader would otherwise obey the declared encoding, such as gb2312, and decode
            // the widened bytes a second time. The cut is made before "?>", so the closing mark
            // stays in the remainder.
            decl.replace(QRegularExpression(QStringLiteral("encoding\\s*=\\s*[\"'][^\"']*[\"']")), QStringLiteral("encoding=\"utf-8\""));
            widened = decl.toUtf8() + widened.mid(declEnd);
        }
        xml.addData(widened);
    }
    const auto value = [utf8](QStringView v) { return utf8 ? v.toString() : recode(v.toString()); };

    auto result = std::make_unique<ReportTemplate>();
    TemplateNode* current = nullptr;
    bool sawRoot = false;
    int depth = 0;
    qsizetype elements = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // Bounded so that every walk over the tree (reading, finding, writing, freeing) stays
            // shallow and a template cannot ask for unbounded memory.
            if (++depth > kMaxTemplateDepth || ++elements > kMaxTemplateElements) {
                if (error)
                    *error = depth > kMaxTemplateDepth
                                 ? QStringLiteral("第%1行：元素嵌套超过%2层").arg(xml.lineNumber()).arg(kMaxTemplateDepth)
                                 : QStringLiteral("第%1行：元素超过%2个").arg(xml.lineNumber()).arg(kMaxTemplateElements);
                return nullptr;
            }
            TemplateNode* node;
            // No open element means this is the root. Its node already exists from the constructor
            // and only takes over the tag found, whatever that is.
            if (!current) {
                if (sawRoot)
                    break;
                sawRoot = true;
                node = result->root_.get();
                node->tag = xml.name().toString();
            } else {
                node = current->addChild(std::make_unique<TemplateNode>(xml.name().toString()));
            }
            for (const auto& a : xml.attributes())
                node->attributes.append({a.qualifiedName().toString(), value(a.value())});
            current = node;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
            // The root has no parent, so its end tag leaves current null again.
            if (current)
                current = current->parent;
        } else if (token == QXmlStreamReader::Characters && current && !xml.isWhitespace()) {
            current->text += value(xml.text());
        }
    }
    // A late error discards the whole tree, so callers never receive a partly read template.
    if (xml.hasError() || !sawRoot) {
        if (error)
            *error = xml.hasError() ? xml.errorString() : QStringLiteral("no root element");
        return nullptr;
    }
    return result;
}

QByteArray ReportTemplate::toXml() const
{
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n");
    writeNode(out, *root_, 0);
    return out.toUtf8();
}

std::unique_ptr<ReportTemplate> ReportTemplate::clone() const
{
    auto copy = std::make_unique<ReportTemplate>();
    copy->root_ = root_->clone();
    return copy;
}

QList<TemplateNode*> ReportTemplate::pages() const
{
    QList<TemplateNode*> out;
    for (const auto& c : root_->children)
        if (c->isPage())
            out.append(c.get());
    return out;
}

// A view is listed before the views nested in it, and the walk goes through bands and views alike.
// Objects outside a page are not reached.
QList<TemplateNode*> ReportTemplate::views() const
{
    QList<TemplateNode*> out;
    std::function<void(TemplateNode*)> walk = [&](TemplateNode* n) {
        for (const auto& c : n->children) {
            if (c->isView())
                out.append(c.get());
            walk(c.get());
        }
    };
    for (TemplateNode* p : pages())
        walk(p);
    return out;
}

TemplateNode* ReportTemplate::find(const QString& name) const
{
    // Unnamed objects have an empty name, so an empty search would match the first of them.
    if (name.isEmpty())
        return nullptr;
    TemplateNode* found = nullptr;
    std::function<void(TemplateNode*)> walk = [&](TemplateNode* n) {
        for (const auto& c : n->children) {
            // Once a match is set, this check stops the outer levels of the recursion too, so the
            // first match in file order is kept.
            if (found)
                return;
            if ((c->isPage() || c->isBand() || c->isView()) && c->name().compare(name, Qt::CaseInsensitive) == 0) {
                found = c.get();
                return;
            }
            walk(c.get());
        }
    };
    walk(root_.get());
    return found;
}

// Takes the smallest free number: with Page1 and Page3 present it returns "Page2". Nothing is
// reserved, so a second call gives the same name until a node bearing it is in the tree. Letter
// case does not make a name free, since find ignores it.
QString ReportTemplate::freeName(const QString& prefix) const
{
    for (int i = 1;; ++i) {
        const QString candidate = prefix + QString::number(i);
        if (!find(candidate))
            return candidate;
    }
}

// The found flag tells a variable with an empty value from one not declared, as both return an
// empty text. The first match wins.
QString ReportTemplate::variableValue(const QString& name, bool* found) const
{
    if (found)
        *found = false;
    for (const auto& c : root_->children) {
        if (c->tag != QLatin1String("Variables"))
            continue;
        for (const auto& item : c->children) {
            const QString n = item->name();
            if (!n.startsWith(QLatin1Char(' ')) && n.compare(name, Qt::CaseInsensitive) == 0) {
                if (found)
                    *found = true;
                return item->attr(QStringLiteral("Value"));
            }
        }
    }
    return {};
}

TemplateNode* ReportTemplate::addDefaultPage()
{
    auto page = std::make_unique<TemplateNode>(QStringLiteral("TfrxReportPage"));
    // The name is chosen while the page is still outside the tree. A report that already has a
    // Page1 gets "Page2".
    page->attributes = {{QStringLiteral("Name"), freeName(QStringLiteral("Page"))},
                        {QStringLiteral("PaperWidth"), QStringLiteral("210")},
                        {QStringLiteral("PaperHeight"), QStringLiteral("297")},
                        {QStringLiteral("PaperSize"), QStringLiteral("9")},
                        {QStringLiteral("LeftMargin"), QStringLiteral("10")},
                        {QStringLiteral("RightMargin"), QStringLiteral("10")},
                        {QStringLiteral("TopMargin"), QStringLiteral("10")},
                        {QStringLiteral("BottomMargin"), QStringLiteral("10")}};
    return root_->addChild(std::move(page));
}

} // namespace ravik::report
