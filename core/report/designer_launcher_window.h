#pragma once
// TForm912 "报表设计器": one large button per printed document; a button loads that
// document's template from "报表/" (a missing file is not reported) and opens the designer
// on it, modally, as a window of its own.
#include <QDialog>
#include <QList>
#include <QPair>

namespace ravik {

class ReportDesigner;

class TForm912 : public QDialog {
    Q_OBJECT
public:
    explicit TForm912(QWidget* parent = nullptr);

    // Caption and template file of each button, row by row.
    static const QList<QPair<QString, QString>>& buttons();

protected:
    // Shows the designer modally; tests replace this to look at it without blocking.
    virtual void runDesigner(ReportDesigner& designer);

private:
    void openTemplate(const QString& file);
};

} // namespace ravik
