#pragma once
// Lays a template out into pages (bands in their order, one master-data band per dataset
// row, page breaks, page header and footer on every page) and paints the laid-out pages.
// Layout and painting are apart so the print capture can read what a page says without
// reading pixels, and so every output (printer, preview, PDF, designer) paints alike.
#include "core/report/report_dataset.h"
#include "core/report/report_template.h"

#include <QHash>
#include <QFont>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QImage;

namespace ravik::report {

struct FittedText;

struct PlacedObject {
    const TemplateNode* node = nullptr; // style source; lives as long as the template
    QString name;
    QString text; // memos: the final text, inserts filled
    QRectF rect;  // pixels at 96 per inch from the paper's top left corner
    // A memo's font fitted to its box, worked out once for the capture and the painting alike.
    mutable std::shared_ptr<const FittedText> fitted;
};

struct PlacedRow {
    QString dataset;
    int row = 0;
    QVariantMap values;
};

struct PlacedPage {
    double widthMm = 210;
    double heightMm = 297;
    QList<PlacedObject> objects;
    QList<PlacedRow> rows; // dataset rows printed on this page
};

struct PlacedDocument {
    QList<PlacedPage> pages;
};

// Answers a report variable ("报表标题"); nullopt when the name is not known.
using VariableSource = std::function<std::optional<QString>(const QString& name)>;

struct LayoutInput {
    VariableSource variables;
    QHash<QString, ReportDataset> datasets; // keyed by lower-case dataset name
};

PlacedDocument layoutReport(const ReportTemplate& report, const LayoutInput& input);

// The text of a value as a memo shows it without a display format.
QString valueText(const QVariant& value);
// "0.00"-style rounding of a number: half away from zero on its decimal form.
QString fixedDecimals(double value, int decimals, bool thousands = false);

// Whether a memo's text shows whole in its box: no line wider than the box less its gaps and no
// more lines than its height holds, at the template's font or one shrunk for it (a text that
// would be cut or wrapped out of its box prints smaller, down to 8 pixels).
bool textFitsWidth(const TemplateNode& node, const QRectF& rect, const QString& text);
bool textFitsWidth(const PlacedObject& memo);
// The font a memo prints in: the template's, or the one it was shrunk to.
QFont memoFont(const PlacedObject& memo);

// Painting works in template pixels: the caller scales the painter from 96 per inch.
void paintObject(QPainter& painter, const TemplateNode& node, const QRectF& rect, const QString& text);
void paintPage(QPainter& painter, const PlacedPage& page);
QImage pictureOf(const TemplateNode& node); // a picture view's image, null when it has none

} // namespace ravik::report
