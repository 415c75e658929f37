#include "core/ui/record_dialog.h"

#include "core/db/db.h"
#include "core/text/money.h"
#include "core/text/number_format.h"
#include "core/ui/enter_chain.h"
#include "core/ui/number_box.h"
#include "core/ui/prompter.h"
#include "core/ui/record_store.h"

#include <algorithm>

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace ravik {

RecordDialog::RecordDialog(const QString& className, const QString& caption, Mode mode,
                           const QList<InputSpec>& inputs, const QStringList& groups, QWidget* parent)
    : QDialog(parent)
    , mode_(mode)
{
    setObjectName(className);
    setWindowTitle(caption);
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);

    for (const InputSpec& entry : inputs)
        if (mode == Mode::Edit || entry.addDialog)
            inputs_ << entry;

    auto* outer = new QVBoxLayout(this);
    QList<QGridLayout*> grids;
    const int groupCount = groups.isEmpty() ? 1 : int(groups.size());
    for (int g = 0; g < groupCount; ++g) {
        auto* grid = new QGridLayout;
        if (groups.isEmpty()) {
            outer->addLayout(grid);
        } else {
            auto* box = new QGroupBox(groups[g], this);
            box->setLayout(grid);
            outer->addWidget(box);
        }
        grids << grid;
    }
    QHash<QPair<int, int>, int> nextRow; // (group, side) -> row
    for (const InputSpec& entry : inputs_) {
        QWidget* w = nullptr;
        if (entry.kind == InputKind::Pick || entry.kind == InputKind::CodePick) {
            auto* c = new QComboBox(this);
            c->setEditable(true);
            c->setInsertPolicy(QComboBox::NoInsert);
            c->addItems(entry.items);
            c->setEditText(entry.initial);
            // Wide enough that the longest fixed choice shows whole in the edit box.
            int widest = 0;
            for (const QString& item : entry.items)
                widest = std::max(widest, c->fontMetrics().horizontalAdvance(item));
            c->setMinimumWidth(std::max(180, widest + 48));
            w = c;
        } else {
            QLineEdit* e = nullptr;
            if (entry.kind == InputKind::Number || entry.kind == InputKind::Money) {
                // A decimal point is taken as typed: the column decides on saving whether it may
                // hold one (a whole-number column refuses "1.5" with a message, never drops the point).
                auto* n = new NumberBox(entry.kind == InputKind::Money ? 2 : NumberBox::kAnyDecimals, this);
                n->setNegativeAllowed(true);
                e = n;
            } else {
                e = new QLineEdit(this);
            }
            e->setMinimumWidth(180);
            if (entry.kind == InputKind::Money) {
                // The money input keeps two decimals and shows 0 as empty; more decimals stay as
                // typed and are refused on saving.
                auto* n = static_cast<NumberBox*>(e);
                connect(e, &QLineEdit::editingFinished, e, [n] {
                    if (const auto m = n->money())
                        n->setText(m->isZero() ? QString() : m->format00());
                });
            }
            w = e;
        }
        w->setObjectName(entry.column);
        widgets_ << w;
        QGridLayout* grid = grids.value(qBound(0, entry.group, int(grids.size()) - 1));
        int& row = nextRow[{entry.group, entry.side}];
        const int col = entry.side * 3;
        auto* label = new QLabel(entry.label, this);
        label->setBuddy(w);
        grid->addWidget(label, row, col, Qt::AlignRight);
        grid->addWidget(w, row, col + 1);
        if (!entry.note.isEmpty()) {
            auto* note = new QLabel(entry.note, this);
            note->setStyleSheet(QStringLiteral("color: #804000;"));
            grid->addWidget(note, row, col + 2);
        }
        ++row;
    }

    save_ = new QPushButton(QStringLiteral("保存"), this);
    save_->setObjectName(QStringLiteral("SaveButton"));
    close_ = new QPushButton(QStringLiteral("退出"), this);
    close_->setObjectName(QStringLiteral("CloseButton"));
    close_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(close_);
    outer->addLayout(buttons);
    layout()->setSizeConstraint(QLayout::SetFixedSize); // not resizable

    connect(save_, &QPushButton::clicked, this, &RecordDialog::saveClicked);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    setEnterChainEnabled(true);
}

void RecordDialog::setEnterChainEnabled(bool enabled)
{
    if (!enabled) {
        for (QWidget* w : widgets_)
            setEnterAction(w, [] {});
        return;
    }
    QList<QWidget*> chain = widgets_;
    chain << save_;
    setEnterChain(chain);
}

QWidget* RecordDialog::input(const QString& column) const
{
    for (int i = 0; i < inputs_.size(); ++i)
        if (inputs_[i].column.compare(column, Qt::CaseInsensitive) == 0)
            return widgets_[i];
    return nullptr;
}

QComboBox* RecordDialog::pickList(const QString& column) const { return qobject_cast<QComboBox*>(input(column)); }

QString RecordDialog::text(const QString& column) const
{
    QWidget* w = input(column);
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    return {};
}

void RecordDialog::setText(const QString& column, const QString& text)
{
    QWidget* w = input(column);
    if (auto* c = qobject_cast<QComboBox*>(w))
        c->setEditText(text);
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
}

void RecordDialog::setCodeNames(const QString& column, const QList<QPair<QString, QString>>& codeNames)
{
    codeNames_.insert(column.toLower(), codeNames);
    if (QComboBox* c = pickList(column)) {
        const QString keep = c->currentText();
        c->clear();
        for (const auto& [code, name] : codeNames)
            c->addItem(code + QLatin1Char('-') + name);
        c->setEditText(keep);
    }
}

void RecordDialog::fillPickLists(Db& db)
{
    for (const InputSpec& entry : inputs_) {
        if (entry.itemsSql.isEmpty())
            continue;
        QSqlQuery q = db.query(entry.itemsSql);
        if (entry.kind == InputKind::CodePick) {
            QList<QPair<QString, QString>> codeNames;
            while (q.next())
                codeNames << qMakePair(valueText(q.value(0)).trimmed(), valueText(q.value(1)));
            setCodeNames(entry.column, codeNames);
        } else if (QComboBox* c = pickList(entry.column)) {
            const QString keep = c->currentText();
            while (q.next())
                if (!q.value(0).isNull())
                    c->addItem(valueText(q.value(0)));
            c->setEditText(keep);
        }
    }
}

void RecordDialog::showRow(const QVariantMap& row)
{
    for (const InputSpec& entry : inputs_) {
        const QVariant v = row.value(entry.column.toLower());
        if (v.isNull() || !v.isValid())
            continue; // a NULL leaves the input as it starts
        QString text;
        switch (entry.kind) {
        case InputKind::Money: {
            const Money m = Money::fromDouble(v.toDouble(), Rounding::HalfAwayFromZero);
            text = m.isZero() ? QString() : m.format00();
            break;
        }
        case InputKind::Number:
            text = formatPlain(v.toDouble());
            break;
        case InputKind::CodePick: {
            const QString code = valueText(v).trimmed();
            QString name;
            for (const auto& [c, n] : codeNames_.value(entry.column.toLower()))
                if (c == code) {
                    name = n;
                    break;
                }
            text = code + QLatin1Char('-') + name;
            break;
        }
        default:
            text = valueText(v);
        }
        setText(entry.column, text);
    }
}

QVariantMap RecordDialog::values(const QString& table) const
{
    QVariantMap out;
    for (const InputSpec& entry : inputs_) {
        if (!entry.stored)
            continue;
        QString t = text(entry.column);
        if (entry.kind == InputKind::CodePick)
            t = CodeBeforeDash(t);
        if (auto* n = qobject_cast<NumberBox*>(input(entry.column)); n && !n->problem().isEmpty())
            throw UserError(n->refusal(labelName(entry.label)));
        if (entry.kind == InputKind::Number && t.trimmed().isEmpty()) {
            if (mode_ == Mode::Edit)
                continue;
            t = QStringLiteral("0");
        }
        out.insert(entry.column, columnValueFromText(table, entry.column, t, entry.label));
    }
    return out;
}

void RecordDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (centred_)
        return;
    centred_ = true; // centred on the screen, not over the window that opened it
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void RecordDialog::saveClicked()
{
    try {
        if (onSave_)
            onSave_();
        accept();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

} // namespace ravik
