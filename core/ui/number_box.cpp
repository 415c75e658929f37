#include "core/ui/number_box.h"

#include "core/text/money.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QValidator>

namespace ravik {

namespace {

constexpr qint64 kLargest = 999999999999999999; // 18 digits, as a document number may have
constexpr int kNoticeMs = 3000;                   // a refused key's notice stays this long

// What may stand in the box at all: digits, one ".", a leading "-" where negatives are taken.
// Anything of this shape is kept as typed, so a "." a whole-number box does not take shows.
class ShapeValidator : public QValidator {
public:
    ShapeValidator(const bool* negative, QObject* parent)
        : QValidator(parent)
        , negative_(negative)
    {
    }
    State validate(QString& input, int&) const override
    {
        static const QRegularExpression signedShape(QStringLiteral("^-?[0-9]*(\\.[0-9]*)?$"));
        static const QRegularExpression plainShape(QStringLiteral("^[0-9]*(\\.[0-9]*)?$"));
        return (*negative_ ? signedShape : plainShape).match(input).hasMatch() ? Acceptable : Invalid;
    }

private:
    const bool* negative_;
};

bool halfTyped(const QString& t)
{
    return t.isEmpty() || t == QLatin1String("-") || t == QLatin1String(".") || t == QLatin1String("-.");
}

QString decimalsText(int n)
{
    static const char* const words[] = {"零", "一", "两", "三", "四"};
    return n >= 0 && n <= 4 ? QString::fromUtf8(words[n]) + QStringLiteral("位") : QString::number(n) + QStringLiteral("位");
}

int decimalsTyped(const QString& t)
{
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    return dot < 0 ? 0 : int(t.size() - dot - 1);
}

} // namespace

NumberBox::NumberBox(int decimals, QWidget* parent)
    : NumberBox(QString(), decimals, parent)
{
}

NumberBox::NumberBox(const QString& text, int decimals, QWidget* parent)
    : QLineEdit(parent)
    , decimals_(decimals)
    , minimum_(0)
    , maximum_(kLargest)
{
    setValidator(new ShapeValidator(&negative_, this));
    setAlignment(Qt::AlignRight);
    connect(this, &QLineEdit::inputRejected, this, &NumberBox::keyRefused);
    connect(this, &QLineEdit::textEdited, this, &NumberBox::textEdited);
    connect(this, &QLineEdit::textChanged, this, [this] {
        paintProblem(!problem().isEmpty());
        if (decimals_ != 0)
            return;
        if (const auto v = whole(); v && *v != value_) {
            value_ = *v;
            emit valueChanged(int(value_));
        }
    });
    setText(text);
    if (const auto v = whole())
        value_ = *v;
}

void NumberBox::setRange(qint64 minimum, qint64 maximum)
{
    minimum_ = minimum;
    maximum_ = std::max(minimum, maximum);
    negative_ = minimum_ < 0;
    value_ = std::clamp(value_, minimum_, maximum_);
    paintProblem(!problem().isEmpty());
}

void NumberBox::setNegativeAllowed(bool allowed)
{
    negative_ = allowed;
}

std::optional<double> NumberBox::number() const
{
    if (halfTyped(text()) || !problem().isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = text().toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

std::optional<qint64> NumberBox::whole() const
{
    if (decimals_ != 0 || halfTyped(text()) || !problem().isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 v = text().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

std::optional<Money> NumberBox::money() const
{
    if (halfTyped(text()) || !problem().isEmpty())
        return std::nullopt;
    return Money::parse(text(), Rounding::HalfAwayFromZero);
}

void NumberBox::setValue(qint64 value)
{
    value = std::clamp(value, minimum_, maximum_);
    setText(QString::number(value));
}

void NumberBox::stepBy(int steps)
{
    if (decimals_ != 0)
        return;
    if (const auto v = whole())
        setValue(*v + qint64(steps) * step_);
}

QString NumberBox::problem() const
{
    const QString t = text();
    if (halfTyped(t))
        return {};
    int pos = 0;
    QString copy = t;
    // A text put in from outside may have a shape no typing could give.
    const bool shaped = validator()->validate(copy, pos) != QValidator::Invalid;
    if (decimals_ == 0) {
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        const QString range = QStringLiteral("只能输入%1到%2之间的整数").arg(minimum_).arg(maximum_);
        if (ok && (v < minimum_ || v > maximum_))
            return range;
        if (!shaped || t.contains(QLatin1Char('.')))
            return takes();
        return ok ? QString() : range; // digits beyond what a number holds
    }
    if (!shaped)
        return takes();
    if (decimals_ > 0 && decimalsTyped(t) > decimals_)
        return QStringLiteral("最多%1小数").arg(decimalsText(decimals_));
    return {};
}

QString NumberBox::refusal(const QString& name) const
{
    const QString t = text();
    if (decimals_ == 0) {
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        if (ok && (v < minimum_ || v > maximum_))
            return QStringLiteral("%1必须是%2到%3之间的整数！").arg(name).arg(minimum_).arg(maximum_);
        return QStringLiteral("%1必须是整数！").arg(name);
    }
    if (!halfTyped(t) && !problem().isEmpty())
        return QStringLiteral("%1%2！").arg(name, problem());
    return QStringLiteral("%1必须是数字！").arg(name);
}

QString NumberBox::notice() const
{
    return notice_ && notice_->isVisible() ? notice_->text() : QString();
}

QSize NumberBox::minimumSizeHint() const
{
    QSize hint = QLineEdit::minimumSizeHint();
    // The range's widest number, or ten digits where the range is the document numbers' own.
    QString widest = QString(10, QLatin1Char('9'));
    if (decimals_ == 0 && maximum_ < kLargest) {
        widest = QString::number(maximum_);
        if (QString::number(minimum_).size() > widest.size())
            widest = QString::number(minimum_);
    }
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const QMargins m = textMargins();
    hint.setWidth(std::max(hint.width(), fontMetrics().horizontalAdvance(widest) + 2 * frame + m.left() + m.right() + 8));
    return hint;
}

QString NumberBox::takes() const
{
    return decimals_ == 0 ? QStringLiteral("只能输入整数") : QStringLiteral("只能输入数字");
}

void NumberBox::keyPressEvent(QKeyEvent* event)
{
    if (decimals_ == 0 && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        stepBy(event->key() == Qt::Key_Up ? 1 : -1);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void NumberBox::focusOutEvent(QFocusEvent* event)
{
    hideNotice(); // the red text stays until it is mended
    QLineEdit::focusOutEvent(event);
}

void NumberBox::hideEvent(QHideEvent* event)
{
    hideNotice();
    QLineEdit::hideEvent(event);
}

void NumberBox::textEdited()
{
    const QString p = problem();
    if (p.isEmpty())
        hideNotice();
    else
        showNotice(p);
}

void NumberBox::keyRefused()
{
    QApplication::beep();
    showNotice(takes());
    // A refused key's notice goes after a while; a problem in the text keeps its own.
    QTimer::singleShot(kNoticeMs, this, [this, shown = notice_] {
        if (notice_ && notice_ == shown && notice_->text() == takes() && problem() != takes())
            hideNotice();
    });
}

void NumberBox::showNotice(const QString& text)
{
    QWidget* top = window();
    if (!top || top == this)
        return;
    if (!notice_ || notice_->parentWidget() != top) {
        delete notice_;
        notice_ = new QLabel(top);
        notice_->setObjectName(QStringLiteral("NumberBoxNotice"));
        notice_->setAttribute(Qt::WA_TransparentForMouseEvents);
        notice_->setStyleSheet(QStringLiteral(
            "QLabel { background: #ffffe1; color: #b00000; border: 1px solid #b08000; padding: 1px 4px; }"));
    }
    notice_->setText(text);
    notice_->adjustSize();
    // Under the box, or over it when the window ends below.
    QPoint at = mapTo(top, QPoint(0, height()));
    if (at.y() + notice_->height() > top->height())
        at = mapTo(top, QPoint(0, -notice_->height()));
    at.setX(std::clamp(at.x(), 0, std::max(0, top->width() - notice_->width())));
    notice_->move(at);
    notice_->raise();
    notice_->show();
}

void NumberBox::hideNotice()
{
    if (notice_)
        notice_->hide();
}

void NumberBox::paintProblem(bool problem)
{
    if (problem == painted_)
        return;
    painted_ = problem;
    QPalette p = palette();
    p.setColor(QPalette::Text, problem ? QColor(0xb0, 0, 0) : QApplication::palette(this).color(QPalette::Text));
    setPalette(p);
}

QWidget* spinButtons(QLineEdit* edit, const char* spinName, QWidget* parent)
{
    auto* pair = new QWidget(parent);
    auto* l = new QHBoxLayout(pair);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    auto* up = new QToolButton(pair);
    up->setObjectName(QString::fromLatin1(spinName));
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(pair);
    down->setObjectName(QString::fromLatin1(spinName) + QStringLiteral("Down"));
    down->setArrowType(Qt::DownArrow);
    // The arrows are for the mouse (Up and Down step the box from the keyboard): no Tab stops.
    for (QToolButton* b : {up, down})
        b->setFocusPolicy(Qt::NoFocus);
    l->addWidget(up);
    l->addWidget(down);
    auto step = [edit](int by) {
        if (auto* number = qobject_cast<NumberBox*>(edit)) {
            number->stepBy(by);
            return;
        }
        bool ok = false;
        const qint64 v = edit->text().trimmed().toLongLong(&ok);
        if (ok)
            edit->setText(QString::number(v + by));
    };
    QObject::connect(up, &QToolButton::clicked, edit, [step] { step(1); });
    QObject::connect(down, &QToolButton::clicked, edit, [step] { step(-1); });
    return pair;
}

QWidget* numberWithSpin(QLineEdit* edit, const char* spinName, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(edit);
    QWidget* buttons = spinButtons(edit, spinName, box);
    l->addWidget(buttons);
    // A box kept narrow keeps its buttons beside it.
    if (edit->maximumWidth() < QWIDGETSIZE_MAX)
        box->setMaximumWidth(edit->maximumWidth() + buttons->sizeHint().width());
    return box;
}

} // namespace ravik
