#pragma once
// The eight code tables of the bill row as data: each tab's table, list query and grid
// columns, and its add and edit dialogs with their inputs. Also the two list prints and the
// update that copies each meter size's ceiling into the bill rows of that size.
#include "core/report/report.h"
#include "core/ui/code_list_page.h"
#include "core/ui/record_dialog.h"

#include <QList>
#include <QString>

namespace ravik {

class Db;

struct CodeTableDef {
    QString tab;   // "银行资料"
    QString table; // "BANKCODE"
    QString listSql;
    QList<ListColumn> columns;
    QString addClass, addCaption;   // "TYHADD", "银行资料新增"
    QString editClass, editCaption; // "TYHEDIT", "银行资料编辑"
    QList<InputSpec> inputs;
    bool printable = false;
};

// In tab order.
const QList<CodeTableDef>& codeTables();
const CodeTableDef* codeTable(const QString& table); // case-insensitive

// The meter sizes a size pick list offers.
QStringList meterSizes();

// For each meter size (in list order) sets sf.LSGW of every bill row of that size to the size's
// ZDYS; rows of other sizes keep theirs. All or nothing; a size without a ceiling is refused
// before anything is written. Answers the number of sizes.
int UpdateMeterCeilings(Db& db);

// "银行资料表" and "用水性质表" filled with the list rows, today's date and the title.
Report bankListReport(Db& db);
Report waterUseListReport(Db& db);

} // namespace ravik
