#pragma once
// The .FR3 template model: the XML tree exactly as read, with typed access to the few
// attributes the engine and the designer use. Keeping the tree (rather than a reduced
// object model) is what lets a template saved again keep every element and attribute the
// engine does not know about.
#include <QList>
#include <QtGlobal>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace ravik::report {

// Template coordinates are pixels at 96 per inch.
constexpr double kPixelsPerMm = 3.77953;

// What a template may ask for: nesting, element count, and the size of any number read.
constexpr int kMaxTemplateDepth = 64;
constexpr qsizetype kMaxTemplateElements = 200000;
constexpr double kLargestNumber = 1e7;

// A number attribute (clamped to +-kLargestNumber, NaN and infinity read as the fallback); "7,55906" and "7.55906" both read as 7.55906.
double parseNumber(const QString& text, double fallback = 0, bool* ok = nullptr);
// At most five decimals, no trailing zeros; a decimal comma when asked for.
QString formatNumber(double value, bool decimalComma = false);

class TemplateNode {
public:
    explicit TemplateNode(QString tag = {}) : tag(std::move(tag)) {}

    QString tag;
    QList<QPair<QString, QString>> attributes; // in file order
    QString text;                              // character data, rarely used
    std::vector<std::unique_ptr<TemplateNode>> children;
    TemplateNode* parent = nullptr;

    bool has(const QString& attribute) const;
    QString attr(const QString& attribute, const QString& fallback = {}) const;
    void setAttr(const QString& attribute, const QString& value);
    void removeAttr(const QString& attribute);
    double number(const QString& attribute, double fallback = 0) const;
    // Keeps the decimal separator the attribute already had.
    void setNumber(const QString& attribute, double value);
    bool flag(const QString& attribute, bool fallback) const; // "True"/"False"

    QString name() const { return attr(QStringLiteral("Name")); }

    bool isPage() const { return tag == QLatin1String("TfrxReportPage"); }
    bool isBand() const;
    bool isView() const; // a printable object: memo, line, shape, picture ...

    // The text of a memo, whichever of Text, Memo.UTF8 and Memo.Text holds it.
    QString memoText() const;
    void setMemoText(const QString& text);

    TemplateNode* addChild(std::unique_ptr<TemplateNode> child);
    std::unique_ptr<TemplateNode> takeChild(TemplateNode* child);
    std::unique_ptr<TemplateNode> clone() const;
};

class ReportTemplate {
public:
    ReportTemplate(); // an empty report: root element only
    // Parses .FR3 bytes; nullptr and *error set when the XML is broken.
    static std::unique_ptr<ReportTemplate> parse(const QByteArray& bytes, QString* error = nullptr);
    QByteArray toXml() const;
    std::unique_ptr<ReportTemplate> clone() const;

    TemplateNode& root() { return *root_; }
    const TemplateNode& root() const { return *root_; }

    QList<TemplateNode*> pages() const;
    // Every printable object of every page, in file order.
    QList<TemplateNode*> views() const;
    // A named object (view, band or page), found without regard to letter case.
    TemplateNode* find(const QString& name) const;
    // A name not used yet: prefix followed by the first free number ("Memo7").
    QString freeName(const QString& prefix) const;

    // Variables declared in the template (<Variables><item Name= Value=>); category rows,
    // whose names start with a space, are left out.
    QString variableValue(const QString& name, bool* found = nullptr) const;

    // A4 portrait with 10 mm margins, the designer's page for a report without one.
    TemplateNode* addDefaultPage();

private:
    std::unique_ptr<TemplateNode> root_;
};

} // namespace ravik::report
