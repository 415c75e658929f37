#pragma once
// A printed document: a template "报表/<name>.FR3" filled by code and sent to a printer of
// the program's list, to the preview window, or to a PDF file.
//
//   Report r = Report::load("银行资料表");
//   r.setText("memo5", today);
//   r.setVariable("报表标题", "银行资料明细表");
//   r.addDataset("frxDBDataset14", report::ReportDataset::fromQuery(q));
//   r.preview(this);           // or r.print(printerIndex), r.exportPdf(path)
#include "core/report/report_dataset.h"
#include "core/report/report_engine.h"
#include "core/report/report_template.h"

#include <QHash>
#include <QString>
#include <memory>

class QPrinter;
class QWidget;

namespace ravik {

class Report {
public:
    Report(); // an empty report, as a missing template leaves it
    ~Report();
    Report(Report&&) noexcept;
    Report& operator=(Report&&) noexcept;

    // "发票", "发票.FR3" or "报表/发票.FR3", resolved in the program folder without regard
    // to case. A missing or unreadable file gives an empty report: callers decide what to say.
    static Report load(const QString& name);
    static Report fromFile(const QString& path);
    static Report fromXml(const QByteArray& xml, const QString& name = {});

    bool exists() const { return exists_; } // a template was read
    QString name() const { return name_; }  // the file name without ".FR3"
    QString filePath() const { return path_; }
    QString loadError() const { return loadError_; }
    // The file is there but could not be read (broken XML, no access): it must not be saved over.
    bool unreadable() const;
    QString unreadableMessage() const; // names the file and the reason

    // Objects are found by name without regard to case ("memo1" finds Memo1); each call
    // answers false when the template has no such object.
    report::TemplateNode* object(const QString& name) const;
    bool setText(const QString& object, const QString& text);
    QString text(const QString& object) const;
    bool setLeft(const QString& object, double left);
    bool setTop(const QString& object, double top);
    bool moveBy(const QString& object, double dx, double dy);

    // Variables ("报表标题"): values set here come first, then the handler, then the value
    // the template declares.
    void setVariable(const QString& name, const QString& value);
    void setVariableHandler(report::VariableSource handler);
    // Rows for a dataset name used by a master-data band ("frxDBDataset1").
    void addDataset(const QString& name, report::ReportDataset rows);

    report::PlacedDocument layout() const;

    // Prints without a dialog to the printer of the program's list with that index (which
    // becomes the current printer); returns the file the PDF printer wrote, else empty.
    QString print(int printerIndex);
    QString print(); // the current printer
    void preview(QWidget* parent = nullptr);
    void exportPdf(const QString& path);
    // Paints every page on a printer already set up (the preview's, a test's); false when the
    // printer did not take the job to its end.
    bool paint(QPrinter& printer, const report::PlacedDocument& document) const;

    // Writes the template back to its file (or another); throws UserError on failure.
    void save();
    void saveAs(const QString& path);

    report::ReportTemplate& model() { return *template_; }
    const report::ReportTemplate& model() const { return *template_; }

private:
    void capture(const report::PlacedDocument& document, const QString& target, int printerIndex) const;

    std::unique_ptr<report::ReportTemplate> template_;
    QString name_;
    QString path_;
    QString loadError_;
    bool exists_ = false;
    QHash<QString, QString> variables_; // lower-case name -> value
    report::VariableSource handler_;
    QHash<QString, report::ReportDataset> datasets_;
};

} // namespace ravik
