/*
 * A modal editor for a report's template: a canvas draws the first page, and a panel edits the
 * attributes of the selected object. Both work straight on the nodes of the report's model, and
 * the dialog's selected_ pointer is the state they share. Selecting a node loads its attributes
 * into the panel; a change in the panel is written back to the node and the canvas repaints. The
 * canvas turns mouse and key events into calls on the dialog, which alone changes the template.
 * Edits set modified_, a successful save clears it, and closing asks for confirmation while it is
 * set.
 */
#include "core/report/report_designer.h"

#include "core/ui/prompter.h"
#include "core/util/user_error.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

namespace ravik {

using report::TemplateNode;
using report::kPixelsPerMm;

namespace {
constexpr int kCanvasPad = 20; // grey border around the page

// Attribute value first, caption second; the combo boxes keep the value as item data. The first
// entry must stay the default, because loadProperties falls back to index 0 when the attribute is
// absent and applyProperties then compares against the same value.
const QList<QPair<QString, QString>> kHAligns = {
    {QStringLiteral("haLeft"), QStringLiteral("左对齐")},
    {QStringLiteral("haCenter"), QStringLiteral("居中")},
    {QStringLiteral("haRight"), QStringLiteral("右对齐")},
    {QStringLiteral("haBlock"), QStringLiteral("两端对齐")}};
const QList<QPair<QString, QString>> kVAligns = {
    {QStringLiteral("vaTop"), QStringLiteral("顶端")},
    {QStringLiteral("vaCenter"), QStringLiteral("居中")},
    {QStringLiteral("vaBottom"), QStringLiteral("底端")}};
const QHash<QString, QString> kBandCaptions = {
    {QStringLiteral("TfrxReportTitle"), QStringLiteral("报表标题")},
    {QStringLiteral("TfrxReportSummary"), QStringLiteral("报表合计")},
    {QStringLiteral("TfrxPageHeader"), QStringLiteral("页眉")},
    {QStringLiteral("TfrxPageFooter"), QStringLiteral("页脚")},
    {QStringLiteral("TfrxHeader"), QStringLiteral("数据头")},
    {QStringLiteral("TfrxFooter"), QStringLiteral("数据脚")},
    {QStringLiteral("TfrxMasterData"), QStringLiteral("主数据")},
    {QStringLiteral("TfrxDetailData"), QStringLiteral("明细数据")},
    {QStringLiteral("TfrxSubdetailData"), QStringLiteral("子明细数据")},
    {QStringLiteral("TfrxGroupHeader"), QStringLiteral("分组头")},
    {QStringLiteral("TfrxGroupFooter"), QStringLiteral("分组脚")},
    {QStringLiteral("TfrxChild"), QStringLiteral("子栏")},
    {QStringLiteral("TfrxOverlay"), QStringLiteral("覆盖层")},
    {QStringLiteral("TfrxColumnHeader"), QStringLiteral("栏头")},
    {QStringLiteral("TfrxColumnFooter"), QStringLiteral("栏脚")}};
} // namespace

// The caption comes from the band's tag and the number from the end of its name: a TfrxMasterData
// named MasterData2 gives 主数据2, while MasterData1 gives just 主数据. A tag that is not in the table
// shows the band's own name.
QString bandCaption(const TemplateNode& band)
{
    const QString caption = kBandCaptions.value(band.tag);
    if (caption.isEmpty())
        return band.name();
    // A second band of a kind keeps its number ("主数据2"); the first needs none.
    static const QRegularExpression number(QStringLiteral("(\\d+)$"));
    const QString n = number.match(band.name()).captured(1);
    return n.isEmpty() || n == QLatin1String("1") ? caption : caption + n;
}

// The page: paper, margins, bands as light strips, objects painted as they print.
class DesignCanvas : public QWidget {
public:
    explicit DesignCanvas(ReportDesigner* designer)
        : QWidget(designer), designer_(designer)
    {
        setObjectName(QStringLiteral("canvas"));
        setFocusPolicy(Qt::StrongFocus);
        updateSize();
    }

    // Fixes the widget at the paper size in pixels plus the grey border on both sides, taking 210
    // × 297 mm when the page does not say. paintEvent works the paper rectangle back from this
    // size, so both must use the same padding.
    void updateSize()
    {
        const TemplateNode* page = designer_->page();
        const QSizeF paper = page ? QSizeF(page->number(QStringLiteral("PaperWidth"), 210), page->number(QStringLiteral("PaperHeight"), 297))
                                  : QSizeF(210, 297);
        setFixedSize(int(paper.width() * kPixelsPerMm) + 2 * kCanvasPad, int(paper.height() * kPixelsPerMm) + 2 * kCanvasPad);
    }

    // The corner where the page margins meet, in widget coordinates. Band positions count from
    // here. designRect makes the same sum without the grey border, so a change to one must be made
    // in the other.
    QPointF origin() const
    {
        const TemplateNode* page = designer_->page();
        return QPointF(kCanvasPad + (page ? page->number(QStringLiteral("LeftMargin"), 10) : 10) * kPixelsPerMm,
                       kCanvasPad + (page ? page->number(QStringLiteral("TopMargin"), 10) : 10) * kPixelsPerMm);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(128, 128, 128));
        const TemplateNode* page = designer_->page();
        if (!page)
            return;
        const QRectF paper(kCanvasPad, kCanvasPad, width() - 2 * kCanvasPad, height() - 2 * kCanvasPad);
        p.fillRect(paper, Qt::white);
        const QPointF o = origin();
        const QRectF printable(o, QPointF(paper.right() - page->number(QStringLiteral("RightMargin"), 10) * kPixelsPerMm,
                                          paper.bottom() - page->number(QStringLiteral("BottomMargin"), 10) * kPixelsPerMm));
        p.setPen(QPen(QColor(200, 200, 200), 1, Qt::DotLine));
        p.drawRect(printable);
        p.setRenderHint(QPainter::Antialiasing);
        // Objects are painted in tree order, a band's strip before its own children, so later
        // objects lie on top. mousePressEvent collects them in the same order and searches it
        // backwards.
        for (const auto& c : page->children) {
            if (c->isBand()) {
                // The strip spans the whole printable width whatever Width the band declares; its
                // Left, Top and Height come from the template.
                const QRectF band(o.x() + c->number(QStringLiteral("Left")), o.y() + c->number(QStringLiteral("Top")),
                                  printable.width(), c->number(QStringLiteral("Height")));
                p.fillRect(band, QColor(235, 242, 252));
                p.setPen(QPen(QColor(170, 190, 220), 1, Qt::DashLine));
                p.drawLine(band.bottomLeft(), band.bottomRight());
                QFont f = font();
                f.setPixelSize(9);
                p.setFont(f);
                p.setPen(QColor(120, 140, 180));
                p.drawText(band.adjusted(0, 0, -2, 0), Qt::AlignRight | Qt::AlignTop, bandCaption(*c));
                for (const auto& v : c->children)
                    if (v->isView())
                        paintView(p, *v);
            } else if (c->isView()) {
                paintView(p, *c);
            }
        }
        // The selection is drawn last so that no band strip or object covers it. The frame stands
        // 2 pixels outside the object, which keeps a line of zero height visible inside it. The
        // corner squares are marks without resizing: a drag that starts on one moves the object.
        if (const TemplateNode* s = designer_->selected()) {
            const QRectF r = designer_->designRect(*s).translated(QPointF(kCanvasPad, kCanvasPad)).adjusted(-2, -2, 2, 2);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(QPen(QColor(0, 90, 220), 1, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r);
            p.setBrush(QColor(0, 90, 220));
            for (const QPointF& corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
                p.drawRect(QRectF(corner - QPointF(2, 2), QSizeF(4, 4)));
        }
    }

    // The object is painted with its raw memo text, so expressions and variable names appear as
    // they are written in the template.
    void paintView(QPainter& p, const TemplateNode& v)
    {
        const QRectF r = designer_->designRect(v).translated(QPointF(kCanvasPad, kCanvasPad));
        report::paintObject(p, v, r, v.memoText());
        if (v.tag == QLatin1String("TfrxMemoView") && !int(v.number(QStringLiteral("Frame.Typ"), 0))) {
            // Frameless memos get a faint outline so they can be found and grabbed.
            p.save();
            p.setPen(QPen(QColor(215, 215, 215), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r);
            p.restore();
        }
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        // Focus has to move before select() runs: leaving the name or a number box commits what
        // was typed there, and that must reach the object that is still selected. The canvas also
        // needs the focus to receive the arrow and Delete keys.
        setFocus();
        if (e->button() != Qt::LeftButton)
            return;
        // designRect leaves out the grey border, so it is taken off the mouse position before the
        // two are compared.
        const QPointF at = e->position() - QPointF(kCanvasPad, kCanvasPad);
        TemplateNode* hit = nullptr;
        const TemplateNode* page = designer_->page();
        if (page) {
            QList<TemplateNode*> views;
            for (const auto& c : page->children) {
                if (c->isView())
                    views << c.get();
                else if (c->isBand())
                    for (const auto& v : c->children)
                        if (v->isView())
                            views << v.get();
            }
            // Searching from the end finds the topmost object where several overlap. The 3 pixels
            // added on each side make thin objects clickable: a line with Height 0 gets a target 6
            // pixels high.
            for (int i = int(views.size()) - 1; i >= 0 && !hit; --i)
                if (designer_->designRect(*views[i]).adjusted(-3, -3, 3, 3).contains(at))
                    hit = views[i];
        }
        // A click on empty paper or on a bare band passes null, which clears the selection and
        // disables the panel.
        designer_->select(hit);
        dragging_ = hit != nullptr;
        last_ = e->position();
    }

    void mouseMoveEvent(QMouseEvent* e) override
    {
        TemplateNode* s = designer_->selected();
        // The button state is tested as well as the flag, so a release that did not arrive here
        // cannot leave the object stuck to the mouse. The selection may also have gone during the
        // drag, for instance through the Delete key.
        if (!dragging_ || !s || !(e->buttons() & Qt::LeftButton))
            return;
        // The step is measured from the previous event, not from the press, because moveSelectedBy
        // adds it to the position already stored in the node.
        const QPointF d = e->position() - last_;
        last_ = e->position();
        designer_->moveSelectedBy(d.x(), d.y());
        update();
    }

    void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }

    // Arrow keys move the selected object by one pixel, within the same band limits as a drag.
    // Keys not used here go to the base class, which passes them on to the parents, so Esc still
    // closes the dialog and, with nothing selected, the arrows can scroll the view.
    void keyPressEvent(QKeyEvent* e) override
    {
        TemplateNode* s = designer_->selected();
        if (!s) {
            QWidget::keyPressEvent(e);
            return;
        }
        double dx = 0, dy = 0;
        switch (e->key()) {
        // Returns at once, since the node is gone from the template and there is nothing left to
        // move.
        case Qt::Key_Delete: designer_->deleteSelected(); return;
        case Qt::Key_Left: dx = -1; break;
        case Qt::Key_Right: dx = 1; break;
        case Qt::Key_Up: dy = -1; break;
        case Qt::Key_Down: dy = 1; break;
        default: QWidget::keyPressEvent(e); return;
        }
        designer_->moveSelectedBy(dx, dy);
        update();
    }

private:
    // Kept as a separate pointer because the scroll area takes the canvas over as its child, after
    // which the widget's parent is no longer the dialog.
    ReportDesigner* designer_;
    // True from a left press that hit an object until the next release, so a drag begun on empty
    // paper moves nothing.
    bool dragging_ = false;
    // The last mouse position in widget coordinates; only differences are taken from it, so the
    // grey border does not matter.
    QPointF last_;
};

ReportDesigner::ReportDesigner(Report report, QWidget* parent)
    : QDialog(parent), report_(std::move(report))
{
    setObjectName(QStringLiteral("ReportDesigner"));
    setModal(true);
    // The page must exist before buildUi, because the canvas reads the paper size while it is
    // being constructed. Adding it does not count as a change by the user.
    if (report_.model().pages().isEmpty())
        report_.model().addDefaultPage(); // a new report starts on an A4 page with 10 mm margins
    QString title = QStringLiteral("报表设计器");
    if (!report_.filePath().isEmpty())
        title += QStringLiteral(" - ") + QDir::toNativeSeparators(report_.filePath());
    setWindowTitle(title);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    buildUi();
    // Whole on a 1366×768 screen under a title bar and a taskbar; the maximise button gives more.
    resize(1280, 690);
    loadProperties();
}

ReportDesigner::~ReportDesigner() = default;

void ReportDesigner::buildUi()
{
    auto* main = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    const auto button = [&](const QString& objectName, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(objectName);
        // In a QDialog a push button is an auto-default one, and Enter in an edit field would
        // press it; here Enter only commits the field.
        b->setAutoDefault(false);
        bar->addWidget(b);
        return b;
    };
    connect(button(QStringLiteral("addTextButton"), QStringLiteral("新增文本")), &QPushButton::clicked, this, &ReportDesigner::addTextObject);
    connect(button(QStringLiteral("addLineButton"), QStringLiteral("新增线条")), &QPushButton::clicked, this, &ReportDesigner::addLineObject);
    connect(button(QStringLiteral("deleteButton"), QStringLiteral("删除")), &QPushButton::clicked, this, &ReportDesigner::deleteSelected);
    connect(button(QStringLiteral("saveButton"), QStringLiteral("保存")), &QPushButton::clicked, this, [this] {
        if (save())
            info(QStringLiteral("保存成功！"), this);
    });
    connect(button(QStringLiteral("closeButton"), QStringLiteral("关闭")), &QPushButton::clicked, this, [this] {
        // Calls accept() rather than reject(), because reject() is overridden to ask the same
        // question and the user would be asked twice.
        if (mayDropChanges())
            accept();
    });
    bar->addStretch();
    main->addLayout(bar);

    auto* body = new QHBoxLayout;
    scroll_ = new QScrollArea(this);
    scroll_->setBackgroundRole(QPalette::Dark);
    canvas_ = new DesignCanvas(this);
    scroll_->setWidget(canvas_);
    body->addWidget(scroll_, 1);

    auto* panel = new QGroupBox(QStringLiteral("属性"), this);
    panel->setFixedWidth(300);
    auto* form = new QFormLayout(panel);
    nameEdit_ = new QLineEdit(panel);
    nameEdit_->setObjectName(QStringLiteral("nameEdit"));
    textEdit_ = new QPlainTextEdit(panel);
    textEdit_->setObjectName(QStringLiteral("textEdit"));
    textEdit_->setFixedHeight(110);
    const auto spin = [&](const QString& objectName) {
        auto* s = new QDoubleSpinBox(panel);
        s->setObjectName(objectName);
        // Negative sizes are allowed since a template may hold them, as for a line drawn
        // backwards; designRect normalizes the rectangle for display.
        s->setRange(-10000, 10000);
        s->setDecimals(2);
        // Without this, typing 120 would apply 1, then 12, then 120 to the object; now the value
        // is applied when editing ends.
        s->setKeyboardTracking(false);
        return s;
    };
    leftBox_ = spin(QStringLiteral("leftBox"));
    topBox_ = spin(QStringLiteral("topBox"));
    widthBox_ = spin(QStringLiteral("widthBox"));
    heightBox_ = spin(QStringLiteral("heightBox"));
    fontBox_ = new QFontComboBox(panel);
    fontBox_->setObjectName(QStringLiteral("fontBox"));
    fontBox_->setEditable(true);
    fontSizeBox_ = new QSpinBox(panel);
    fontSizeBox_->setObjectName(QStringLiteral("fontSizeBox"));
    fontSizeBox_->setRange(1, 400);
    fontSizeBox_->setSuffix(QStringLiteral(" 像素"));
    fontSizeBox_->setKeyboardTracking(false);
    boldBox_ = new QCheckBox(QStringLiteral("粗体"), panel);
    boldBox_->setObjectName(QStringLiteral("boldBox"));
    hAlignBox_ = new QComboBox(panel);
    hAlignBox_->setObjectName(QStringLiteral("hAlignBox"));
    for (const auto& a : kHAligns)
        hAlignBox_->addItem(a.second, a.first);
    vAlignBox_ = new QComboBox(panel);
    vAlignBox_->setObjectName(QStringLiteral("vAlignBox"));
    for (const auto& a : kVAligns)
        vAlignBox_->addItem(a.second, a.first);

    form->addRow(QStringLiteral("名称"), nameEdit_);
    form->addRow(QStringLiteral("文本"), textEdit_);
    form->addRow(QStringLiteral("左"), leftBox_);
    form->addRow(QStringLiteral("上"), topBox_);
    form->addRow(QStringLiteral("宽"), widthBox_);
    form->addRow(QStringLiteral("高"), heightBox_);
    form->addRow(QStringLiteral("字体"), fontBox_);
    form->addRow(QStringLiteral("字号"), fontSizeBox_);
    form->addRow(QString(), boldBox_);
    form->addRow(QStringLiteral("水平对齐"), hAlignBox_);
    form->addRow(QStringLiteral("垂直对齐"), vAlignBox_);
    body->addWidget(panel);
    main->addLayout(body, 1);

    // The signals are connected after the combo boxes are filled, since adding the first item
    // already changes the current index. The name waits for the end of editing, because a
    // half-typed name could clash with another object; the text follows each keystroke.
    connect(nameEdit_, &QLineEdit::editingFinished, this, &ReportDesigner::applyProperties);
    connect(textEdit_, &QPlainTextEdit::textChanged, this, &ReportDesigner::applyProperties);
    for (QDoubleSpinBox* s : {leftBox_, topBox_, widthBox_, heightBox_})
        connect(s, &QDoubleSpinBox::valueChanged, this, &ReportDesigner::applyProperties);
    connect(fontBox_, &QFontComboBox::currentTextChanged, this, &ReportDesigner::applyProperties);
    connect(fontSizeBox_, &QSpinBox::valueChanged, this, &ReportDesigner::applyProperties);
    connect(boldBox_, &QCheckBox::toggled, this, &ReportDesigner::applyProperties);
    connect(hAlignBox_, &QComboBox::currentIndexChanged, this, &ReportDesigner::applyProperties);
    connect(vAlignBox_, &QComboBox::currentIndexChanged, this, &ReportDesigner::applyProperties);
}

// Only the first page is shown and edited here. The result is null when the template has no page,
// and callers check for that.
TemplateNode* ReportDesigner::page() const
{
    const auto pages = report_.model().pages();
    return pages.isEmpty() ? nullptr : pages.first();
}

// The node's rectangle in pixels from the paper's corner, without the canvas border. Object
// positions are relative to their band and band positions to the margins: a memo at Top 2 in a
// band at Top 40 lies 42 pixels below the top margin. An object placed directly on the page skips
// the band step. Negative widths or heights are turned into a proper rectangle so that hit tests
// work.
QRectF ReportDesigner::designRect(const TemplateNode& node) const
{
    const TemplateNode* pg = page();
    QPointF o(pg ? pg->number(QStringLiteral("LeftMargin"), 10) * kPixelsPerMm : 0,
              pg ? pg->number(QStringLiteral("TopMargin"), 10) * kPixelsPerMm : 0);
    if (node.parent && node.parent->isBand())
        o += QPointF(node.parent->number(QStringLiteral("Left")), node.parent->number(QStringLiteral("Top")));
    const QRectF r(o + QPointF(node.number(QStringLiteral("Left")), node.number(QStringLiteral("Top"))),
                   QSizeF(node.number(QStringLiteral("Width")), node.number(QStringLiteral("Height"))));
    return r.normalized();
}

// Turns a point in designRect coordinates into one on the canvas widget, the reverse of the
// subtraction in mousePressEvent.
QPoint ReportDesigner::canvasPoint(const QPointF& p) const
{
    return (p + QPointF(kCanvasPad, kCanvasPad)).toPoint();
}

// Bands and pages are refused because the panel and the mouse handle views alone; on false the
// earlier selection stays.
bool ReportDesigner::selectObject(const QString& name)
{
    TemplateNode* n = report_.object(name);
    if (!n || !n->isView())
        return false;
    select(n);
    return true;
}

// The single place where the selection changes, so the panel and the canvas marks follow it
// together. The pointer is not owned: it must be cleared before its node leaves the template.
void ReportDesigner::select(TemplateNode* node)
{
    selected_ = node;
    loadProperties();
    canvas_->update();
}

void ReportDesigner::loadProperties()
{
    // The setters below emit the same signals as the user's edits. Without this flag, setting the
    // text would run applyProperties while the position boxes still hold the previous object's
    // values, and those would be written into the new node.
    loading_ = true;
    const TemplateNode* s = selected_;
    // Text, font and alignment belong to memos; for other objects those controls are disabled and
    // show neutral values.
    const bool memo = s && s->tag == QLatin1String("TfrxMemoView");
    for (QWidget* w : std::initializer_list<QWidget*>{nameEdit_, leftBox_, topBox_, widthBox_, heightBox_})
        w->setEnabled(s != nullptr);
    for (QWidget* w : std::initializer_list<QWidget*>{textEdit_, fontBox_, fontSizeBox_, boldBox_, hAlignBox_, vAlignBox_})
        w->setEnabled(memo);
    nameEdit_->setText(s ? s->name() : QString());
    // setPlainText resets the caret and the undo history, so it is called only when the text
    // really differs.
    if (textEdit_->toPlainText() != (memo ? s->memoText() : QString()))
        textEdit_->setPlainText(memo ? s->memoText() : QString());
    leftBox_->setValue(s ? s->number(QStringLiteral("Left")) : 0);
    topBox_->setValue(s ? s->number(QStringLiteral("Top")) : 0);
    widthBox_->setValue(s ? s->number(QStringLiteral("Width")) : 0);
    heightBox_->setValue(s ? s->number(QStringLiteral("Height")) : 0);
    fontBox_->setCurrentText(memo ? s->attr(QStringLiteral("Font.Name"), QStringLiteral("Arial")) : QString());
    // The template's font height may be negative, while the box shows its size in pixels: -13,
    // also the value assumed when it is absent, appears as 13.
    fontSizeBox_->setValue(memo ? int(std::lround(std::abs(s->number(QStringLiteral("Font.Height"), -13)))) : 13);
    // Bit 1 of Font.Style is bold; the other bits are not shown.
    boldBox_->setChecked(memo && (int(s->number(QStringLiteral("Font.Style"), 0)) & 1));
    const auto indexOf = [](const QList<QPair<QString, QString>>& list, const QString& key) {
        for (int i = 0; i < list.size(); ++i)
            if (list[i].first == key)
                return i;
        return 0;
    };
    hAlignBox_->setCurrentIndex(memo ? indexOf(kHAligns, s->attr(QStringLiteral("HAlign"))) : 0);
    vAlignBox_->setCurrentIndex(memo ? indexOf(kVAligns, s->attr(QStringLiteral("VAlign"))) : 0);
    loading_ = false;
}

// Runs for a change in whichever control, compares all of them with the selected node and writes
// those that differ. Comparing first keeps the report unmodified when a signal arrives without a
// real change.
void ReportDesigner::applyProperties()
{
    if (loading_ || !selected_)
        return;
    TemplateNode* s = selected_;
    bool changed = false;
    const auto set = [&](const QString& attribute, const QString& value) {
        // The has() test also catches an absent attribute whose wanted value is empty, which
        // attr() alone could not tell apart.
        if (s->attr(attribute) != value || !s->has(attribute)) {
            s->setAttr(attribute, value);
            changed = true;
        }
    };
    const auto setNumber = [&](const QString& attribute, double value) {
        // The boxes show two decimals, so a stored 10.123 reads back as 10.12; the 0.003 between
        // them is below the limit and the finer value stays. One step in the box, 0.01, is above
        // it and is written.
        if (std::abs(s->number(attribute) - value) > 0.004) {
            s->setNumber(attribute, value);
            changed = true;
        }
    };
    const QString name = nameEdit_->text().trimmed();
    // An empty name is ignored and the node keeps its old one. The lookup disregards case, so it
    // finds the object itself when memo1 becomes Memo1; that is why a match with s is accepted.
    if (!name.isEmpty() && name != s->name()) {
        const TemplateNode* other = report_.object(name);
        if (!other || other == s)
            set(QStringLiteral("Name"), name);
        else
            nameEdit_->setText(s->name()); // names stay unique: code finds objects by them
    }
    setNumber(QStringLiteral("Left"), leftBox_->value());
    setNumber(QStringLiteral("Top"), topBox_->value());
    setNumber(QStringLiteral("Width"), widthBox_->value());
    setNumber(QStringLiteral("Height"), heightBox_->value());
    if (s->tag == QLatin1String("TfrxMemoView")) {
        if (textEdit_->toPlainText() != s->memoText()) {
            s->setMemoText(textEdit_->toPlainText());
            changed = true;
        }
        // The font box is editable and passes through an empty state while the user retypes the
        // name; the node keeps its last font meanwhile.
        if (!fontBox_->currentText().isEmpty())
            set(QStringLiteral("Font.Name"), fontBox_->currentText());
        // Sizes are compared without their sign, so a positive height in the template stays as it
        // is until the user picks another size. New values are stored negative: 16 becomes -16.
        if (int(std::lround(std::abs(s->number(QStringLiteral("Font.Height"), -13)))) != fontSizeBox_->value())
            set(QStringLiteral("Font.Height"), QString::number(-fontSizeBox_->value()));
        const int style = int(s->number(QStringLiteral("Font.Style"), 0));
        // Changes bold alone and keeps the other style bits: 2 with bold ticked becomes 3, and
        // unticking it gives 2 again.
        const int wanted = boldBox_->isChecked() ? (style | 1) : (style & ~1);
        if (wanted != style || !s->has(QStringLiteral("Font.Style")))
            set(QStringLiteral("Font.Style"), QString::number(wanted));
        // An absent alignment counts as the first list entry, the one the box shows for it, so it
        // is not written until the user chooses another.
        if (s->attr(QStringLiteral("HAlign"), QStringLiteral("haLeft")) != hAlignBox_->currentData().toString())
            set(QStringLiteral("HAlign"), hAlignBox_->currentData().toString());
        if (s->attr(QStringLiteral("VAlign"), QStringLiteral("vaTop")) != vAlignBox_->currentData().toString())
            set(QStringLiteral("VAlign"), vAlignBox_->currentData().toString());
    }
    if (changed)
        markModified();
    canvas_->update();
}

void ReportDesigner::markModified()
{
    modified_ = true;
}

// Picks the owner for a new object: the selected object's band, else the band with the smallest
// Top, else the page itself. Of two bands with the same Top the earlier in the tree wins. Null
// means that there is no page.
TemplateNode* ReportDesigner::targetBand() const
{
    if (selected_ && selected_->parent && selected_->parent->isBand())
        return selected_->parent;
    TemplateNode* pg = page();
    if (!pg)
        return nullptr;
    TemplateNode* first = nullptr;
    for (const auto& c : pg->children)
        if (c->isBand() && (!first || c->number(QStringLiteral("Top")) < first->number(QStringLiteral("Top"))))
            first = c.get();
    return first ? first : pg;
}

TemplateNode* ReportDesigner::addObject(std::unique_ptr<TemplateNode> node)
{
    TemplateNode* owner = targetBand();
    if (!owner)
        return nullptr;
    // The owner takes the node over; the returned pointer stays usable for selecting it. Without
    // an owner the node is discarded and the report stays unmodified.
    TemplateNode* added = owner->addChild(std::move(node));
    markModified();
    select(added);
    return added;
}

void ReportDesigner::addTextObject()
{
    // The name is one that is free in the template, since code finds objects by name. Left and Top
    // count from the owner's corner, so objects added in a row land on the same spot and have to
    // be dragged apart. The font and alignment attributes match what the panel assumes as
    // defaults.
    auto memo = std::make_unique<TemplateNode>(QStringLiteral("TfrxMemoView"));
    memo->attributes = {{QStringLiteral("Name"), report_.model().freeName(QStringLiteral("Memo"))},
                        {QStringLiteral("Left"), QStringLiteral("10")},
                        {QStringLiteral("Top"), QStringLiteral("2")},
                        {QStringLiteral("Width"), QStringLiteral("120")},
                        {QStringLiteral("Height"), QStringLiteral("18")},
                        {QStringLiteral("Font.Charset"), QStringLiteral("134")},
                        {QStringLiteral("Font.Color"), QStringLiteral("0")},
                        {QStringLiteral("Font.Height"), QStringLiteral("-13")},
                        {QStringLiteral("Font.Name"), QStringLiteral("Arial")},
                        {QStringLiteral("Font.Style"), QStringLiteral("0")},
                        {QStringLiteral("HAlign"), QStringLiteral("haLeft")},
                        {QStringLiteral("VAlign"), QStringLiteral("vaTop")},
                        {QStringLiteral("Text"), QStringLiteral("文本")}};
    addObject(std::move(memo));
}

void ReportDesigner::addLineObject()
{
    // Height 0 makes the line horizontal; setting a height in the panel is possible later.
    auto line = std::make_unique<TemplateNode>(QStringLiteral("TfrxLineView"));
    line->attributes = {{QStringLiteral("Name"), report_.model().freeName(QStringLiteral("Line"))},
                        {QStringLiteral("Left"), QStringLiteral("10")},
                        {QStringLiteral("Top"), QStringLiteral("2")},
                        {QStringLiteral("Width"), QStringLiteral("200")},
                        {QStringLiteral("Height"), QStringLiteral("0")},
                        {QStringLiteral("Diagonal"), QStringLiteral("False")},
                        {QStringLiteral("Frame.Typ"), QStringLiteral("4")}};
    addObject(std::move(line));
}

void ReportDesigner::deleteSelected()
{
    if (!selected_ || !selected_->parent)
        return;
    TemplateNode* s = selected_;
    // The selection is cleared while the node still exists, so that neither the panel nor a
    // repaint can reach it once it has been taken out. The local pointer keeps it at hand for
    // takeChild.
    select(nullptr);
    s->parent->takeChild(s);
    markModified();
}

// Serves both dragging and the arrow keys. It changes the node first and then reloads the panel,
// whose loading_ flag stops the rounded box values from being written back over the exact
// position.
void ReportDesigner::moveSelectedBy(double dx, double dy)
{
    TemplateNode* s = selected_;
    if (!s)
        return;
    double left = s->number(QStringLiteral("Left")) + dx;
    double top = s->number(QStringLiteral("Top")) + dy;
    if (s->parent && s->parent->isBand()) {
        // An object prints only inside its band: it stops at the band's edges.
        const TemplateNode& band = *s->parent;
        const double w = std::abs(s->number(QStringLiteral("Width")));
        const double h = std::abs(s->number(QStringLiteral("Height")));
        // In a band 700 wide, an object 120 wide stops at Left 580. The inner max keeps the upper
        // limit at 0 when the object is larger than its band, because std::clamp needs a lower
        // limit no greater than the upper one.
        left = std::clamp(left, 0.0, std::max(0.0, band.number(QStringLiteral("Width")) - w));
        top = std::clamp(top, 0.0, std::max(0.0, band.number(QStringLiteral("Height")) - h));
    }
    s->setNumber(QStringLiteral("Left"), left);
    s->setNumber(QStringLiteral("Top"), top);
    markModified();
    loadProperties();
}

// Unmodified reports close without a question; otherwise the answer decides, and nothing is saved
// here.
bool ReportDesigner::mayDropChanges()
{
    return !modified_ || confirm(QStringLiteral("报表已修改，尚未保存。放弃修改并关闭吗？"), this);
}

void ReportDesigner::reject()
{
    // Esc and the title bar's close button ask like 关闭 does.
    if (mayDropChanges())
        QDialog::reject();
}

bool ReportDesigner::save()
{
    try {
        report_.save();
    } catch (const UserError& e) {
        warn(e.message(), this);
        return false;
    }
    // Reached only when the file was written. After a failure modified_ stays as it was, so
    // closing still warns about the unsaved changes.
    modified_ = false;
    return true;
}

} // namespace ravik
