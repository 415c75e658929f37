#pragma once
// The report designer: one template's page drawn as it prints, objects selected and moved
// with the mouse, a property panel (name, text, position, size, font, alignment), text and
// line objects added or deleted, and the template saved to the file it came from.
#include "core/report/report.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;

namespace ravik {

class DesignCanvas;

// The label a band shows on the design page: its kind in Chinese ("报表标题"), with the number of
// a second band of the kind ("主数据2").
QString bandCaption(const report::TemplateNode& band);

class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    explicit ReportDesigner(Report report, QWidget* parent = nullptr);
    ~ReportDesigner() override;

    Report& report() { return report_; }
    report::TemplateNode* selected() const { return selected_; }
    bool selectObject(const QString& name); // without regard to case
    void select(report::TemplateNode* node);
    bool isModified() const { return modified_; }

    // Where an object stands on the design page, in template pixels.
    QRectF designRect(const report::TemplateNode& node) const;
    // The canvas point (widget pixels) of a template point, for tests that drive the mouse.
    QPoint canvasPoint(const QPointF& templatePoint) const;

public slots:
    void addTextObject();
    void addLineObject();
    void deleteSelected();
    bool save(); // false (after a message) when the file could not be written
    // Moves the selected object; an object in a band stays inside that band.
    void moveSelectedBy(double dx, double dy);
    void reject() override; // unsaved changes are dropped only when the user agrees

private:
    friend class DesignCanvas;
    void buildUi();
    void loadProperties();
    void applyProperties();
    void markModified();
    bool mayDropChanges();
    report::TemplateNode* page() const;
    report::TemplateNode* targetBand() const;
    report::TemplateNode* addObject(std::unique_ptr<report::TemplateNode> node);

    Report report_;
    report::TemplateNode* selected_ = nullptr;
    bool modified_ = false;
    bool loading_ = false;

    DesignCanvas* canvas_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLineEdit* nameEdit_ = nullptr;
    QPlainTextEdit* textEdit_ = nullptr;
    QDoubleSpinBox* leftBox_ = nullptr;
    QDoubleSpinBox* topBox_ = nullptr;
    QDoubleSpinBox* widthBox_ = nullptr;
    QDoubleSpinBox* heightBox_ = nullptr;
    QFontComboBox* fontBox_ = nullptr;
    QSpinBox* fontSizeBox_ = nullptr;
    QCheckBox* boldBox_ = nullptr;
    QComboBox* hAlignBox_ = nullptr;
    QComboBox* vAlignBox_ = nullptr;
};

} // namespace ravik
