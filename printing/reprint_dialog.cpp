#include "printing/reprint_dialog.h"

#include "core/ui/prompter.h"

#include <QBrush>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

namespace ravik {

QVariant SelectionQueryModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::BackgroundRole) {
        const int sele = columnOf(QStringLiteral("sele"));
        if (sele >= 0 && QSqlQueryModel::data(this->index(index.row(), sele)).toString().trimmed() == QLatin1String("1"))
            return QBrush(QColor(0, 255, 0));
    }
    return QSqlQueryModel::data(index, role);
}

int SelectionQueryModel::columnOf(const QString& name) const
{
    const QSqlRecord r = record();
    for (int i = 0; i < r.count(); ++i)
        if (r.fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

ReprintDialog::ReprintDialog(const QString& className, const QString& caption, QLineEdit* windowNumberBox, Db& db,
                             QWidget* parent)
    : QDialog(parent)
    , db_(db)
    , windowBox_(windowNumberBox)
{
    setObjectName(className);
    setWindowTitle(caption);
    resize(820, 520);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    top->addWidget(new QLabel(QStringLiteral("起始号码："), this));
    edit1_ = new QLineEdit(windowNumberBox ? windowNumberBox->text() : QStringLiteral("0"), this);
    edit1_->setObjectName(QStringLiteral("Edit1"));
    top->addWidget(edit1_);
    top->addWidget(new QLabel(QStringLiteral("水表编号："), this));
    edit2_ = new QLineEdit(this);
    edit2_->setObjectName(QStringLiteral("Edit2"));
    top->addWidget(edit2_);
    connect(edit2_, &QLineEdit::returnPressed, this, [this] { findMeter(edit2_->text().trimmed()); });

    model_ = new SelectionQueryModel(this);
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->setDefaultSectionSize(22);
    layout->addWidget(grid_, 1);
    // A double click is two clicks to the list, so it toggles on the click alone.
    connect(grid_, &QTableView::clicked, this, [this](const QModelIndex& i) { toggleRow(i.row()); });

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    auto* unpick = new QPushButton(QStringLiteral("不选"), this);
    unpick->setObjectName(QStringLiteral("BitBtn3"));
    auto* print = new QPushButton(QStringLiteral("打印"), this);
    print->setObjectName(QStringLiteral("BitBtn2"));
    auto* exit = new QPushButton(QStringLiteral("退出"), this);
    exit->setObjectName(QStringLiteral("BitBtn1"));
    for (QPushButton* b : {unpick, print, exit}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    connect(unpick, &QPushButton::clicked, this, [this] { unpickAll(); });
    connect(print, &QPushButton::clicked, this, &ReprintDialog::printPicked);
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
}

ReprintDialog::~ReprintDialog() = default;

void ReprintDialog::setList(const QString& table, const QString& sql, const Binds& binds)
{
    table_ = table;
    sql_ = sql;
    binds_ = binds;
    reload();
}

void ReprintDialog::reload()
{
    model_->setQuery(db_.query(sql_, binds_));
    while (model_->canFetchMore())
        model_->fetchMore();
    const int rid = model_->columnOf(QStringLiteral("rid"));
    if (rid >= 0)
        grid_->hideColumn(rid);
}

ChargeRow ReprintDialog::rowAt(int row) const
{
    return ChargeRow::fromRecord(model_->record(row));
}

void ReprintDialog::toggleRow(int row)
{
    if (row < 0 || row >= model_->rowCount())
        return;
    const ChargeRow r = rowAt(row);
    const QString next = r.text("sele") == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1");
    try {
        db_.exec(QStringLiteral("update %1 set SELE = :s where rid = :r").arg(table_),
                 {{QStringLiteral(":s"), next}, {QStringLiteral(":r"), r.value("rid")}});
    } catch (const UserError& e) {
        warn(e.message(), this);
        return;
    }
    reload();
    grid_->selectRow(row);
}

bool ReprintDialog::findMeter(const QString& meterNo)
{
    for (int i = 0; i < model_->rowCount(); ++i) {
        if (rowAt(i).text("sbbh") != meterNo)
            continue;
        if (!findOnly_ && rowAt(i).text("sele") != QLatin1String("1"))
            toggleRow(i);
        grid_->selectRow(i);
        return true;
    }
    return false;
}

void ReprintDialog::clearMarks(const QString& where, const Binds& binds)
{
    db_.exec(QStringLiteral("update %1 set SELE = '0' where SELE = '1'%2")
                 .arg(table_, where.isEmpty() ? QString() : QStringLiteral(" and ") + where),
             binds);
}

void ReprintDialog::unpickAll()
{
    try {
        clearMarks();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    reload();
}

void ReprintDialog::printPicked()
{
    QList<ChargeRow> picked;
    for (int i = 0; i < model_->rowCount(); ++i)
        if (rowAt(i).text("sele") == QLatin1String("1"))
            picked << rowAt(i);
    try {
        for (const ChargeRow& r : picked)
            printRow(r);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    reload();
}

void ReprintDialog::setNumberWarning(int length, const QString& text)
{
    connect(edit1_, &QLineEdit::textChanged, this, [this, length, text](const QString& t) {
        if (t.size() > length)
            warn(text, this);
    });
}

void ReprintDialog::done(int result)
{
    // However the dialog closes, the print window continues from the numbers used here.
    if (windowBox_)
        windowBox_->setText(edit1_->text());
    QDialog::done(result);
}

void ReprintDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    edit1_->setFocus();
}

} // namespace ravik
