#include "ui/controls/spin_edit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

constexpr std::int64_t SecondsPerHour = 3600;
constexpr std::int64_t SecondsPerMinute = 60;
constexpr std::int64_t SecondsPerDay = 86'400;
constexpr std::int64_t MillisecondsPerDay = 86'400'000;
constexpr std::int64_t MillisecondsPerSecond = 1000;

int ToInt(std::int64_t value)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

/// Reads an optional "-" followed by at least one digit; anything else is not a number.
bool ParseWhole(const QString &text, std::int64_t &number)
{
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text.front() == u'-';
    if (negative)
        ++i;
    if (i == text.size())
        return false;
    // Longer digit runs than any int are held at a bound so they still clamp to the range.
    constexpr std::int64_t Ceiling = std::int64_t{std::numeric_limits<int>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        magnitude = std::min(magnitude * 10 + (c - u'0'), Ceiling);
    }
    number = negative ? -magnitude : magnitude;
    return true;
}

bool IsTypedDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

std::int64_t FieldValue(const QSpinBox *field)
{
    return field ? field->value() : 0;
}

void SetField(QSpinBox *field, std::int64_t value)
{
    if (field)
        field->setValue(ToInt(value));
}

} // namespace

TBrixTBXSpinEdit::TBrixTBXSpinEdit(QWidget *parent) : QSpinBox(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The value follows the text at every change.
    setKeyboardTracking(true);
}

TBrixTBXSpinEdit::~TBrixTBXSpinEdit() = default;

int TBrixTBXSpinEdit::Increment() const
{
    return std::max(singleStep(), 1);
}

void TBrixTBXSpinEdit::UpClick()
{
    interpretText();
    const std::int64_t v = value();
    const std::int64_t i = Increment();
    const std::int64_t lo = minimum();
    const std::int64_t hi = maximum();
    // Integer division truncates toward zero, which is the rounding the step arithmetic relies on.
    if (v < hi)
        setValue(ToInt(((v + i) / i) * i));
    else
        setValue(ToInt(((lo + (i > 1 ? i : 0)) / i) * i));
}

void TBrixTBXSpinEdit::DownClick()
{
    interpretText();
    const std::int64_t v = value();
    const std::int64_t i = Increment();
    const std::int64_t lo = minimum();
    const std::int64_t hi = maximum();
    if (v > lo)
        setValue(ToInt(((v - i) / i) * i));
    else
        setValue(ToInt(((hi + 1 - i) / i) * i));
}

int TBrixTBXSpinEdit::MaxLength() const
{
    return m_maxLength;
}

void TBrixTBXSpinEdit::SetMaxLength(int length)
{
    m_maxLength = std::max(length, 0);
}

QAbstractSpinBox::StepEnabled TBrixTBXSpinEdit::stepEnabled() const
{
    // Both buttons stay usable at the ends of the range because stepping wraps around there. Qt's own
    // wrapping is not used: it would also wrap values set from outside instead of clamping them.
    if (isReadOnly())
        return StepNone;
    return StepUpEnabled | StepDownEnabled;
}

void TBrixTBXSpinEdit::stepBy(int steps)
{
    for (int n = 0; n < std::abs(steps); ++n) {
        if (steps > 0)
            UpClick();
        else
            DownClick();
    }
    if (style()->styleHint(QStyle::SH_SpinBox_SelectOnStep, nullptr, this))
        selectAll();
}

QValidator::State TBrixTBXSpinEdit::validate(QString &input, int &pos) const
{
    if (input.isEmpty() || input == u"-"_s)
        return QValidator::Intermediate;
    std::int64_t number = 0;
    if (!ParseWhole(input, number))
        return QValidator::Invalid;
    if (number >= minimum() && number <= maximum())
        return QValidator::Acceptable;
    // A number past the end it is growing toward can never come back into range by typing more
    // digits, so the value is clamped at once and the text shows the clamped value.
    const bool pastMaximum = number > maximum() && number >= 0;
    const bool pastMinimum = number < minimum() && number < 0;
    if (pastMaximum || pastMinimum) {
        input = textFromValue(pastMaximum ? maximum() : minimum());
        pos = static_cast<int>(input.size());
        return QValidator::Acceptable;
    }
    return QValidator::Intermediate;
}

void TBrixTBXSpinEdit::fixup(QString &input) const
{
    std::int64_t number = 0;
    if (ParseWhole(input, number))
        input = textFromValue(ToInt(std::clamp<std::int64_t>(number, minimum(), maximum())));
}

int TBrixTBXSpinEdit::valueFromText(const QString &text) const
{
    std::int64_t number = 0;
    if (!ParseWhole(text, number))
        return value();
    return ToInt(std::clamp<std::int64_t>(number, minimum(), maximum()));
}

QString TBrixTBXSpinEdit::textFromValue(int value) const
{
    return QString::number(value);
}

void TBrixTBXSpinEdit::keyPressEvent(QKeyEvent *event)
{
    if (isReadOnly()) {
        QSpinBox::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        if (event->key() == Qt::Key_Up)
            UpClick();
        else
            DownClick();
        event->accept();
        return;
    }
    const QString text = event->text();
    constexpr auto Shortcuts = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (text.size() == 1 && text.front().isPrint() && !(event->modifiers() & Shortcuts)) {
        TypeCharacter(event);
        return;
    }
    QSpinBox::keyPressEvent(event);
}

void TBrixTBXSpinEdit::TypeCharacter(QKeyEvent *event)
{
    const QChar c = event->text().front();
    QLineEdit *edit = lineEdit();
    if (c == u'.') {
        QSpinBox::keyPressEvent(event);
        return;
    }
    if (!IsTypedDigit(c) && c != u'-') {
        event->accept();
        return;
    }
    const QString current = edit->text();
    if (!current.isEmpty() && edit->selectedText() == current) {
        edit->setText(QString(c));
        edit->setCursorPosition(1);
        event->accept();
        return;
    }
    if (m_maxLength > 0 && current.size() - edit->selectedText().size() + 1 > m_maxLength) {
        event->accept();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

void TBrixTBXSpinEdit::focusInEvent(QFocusEvent *event)
{
    QSpinBox::focusInEvent(event);
    // Coming back from another window or a menu is no entry into the field; a selection made before stays.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    selectAll();
    // A click places the caret after the focus has arrived, so select once more when it is done.
    if (event->reason() == Qt::MouseFocusReason) {
        QTimer::singleShot(0, this, [this] {
            if (hasFocus())
                selectAll();
        });
    }
}

void TBrixTBXSpinEdit::focusOutEvent(QFocusEvent *event)
{
    QSpinBox::focusOutEvent(event);
    Q_EMIT Exited();
}

int GetTimeFromEdit(const QSpinBox *hours, const QSpinBox *minutes, const QSpinBox *seconds)
{
    const std::int64_t total =
        FieldValue(hours) * SecondsPerHour + FieldValue(minutes) * SecondsPerMinute + FieldValue(seconds);
    return static_cast<int>(total);
}

void SetTimeToEdit(int totalSeconds, QSpinBox *hours, QSpinBox *minutes, QSpinBox *seconds)
{
    if (totalSeconds <= 0) {
        SetField(hours, 0);
        SetField(minutes, 0);
        SetField(seconds, 0);
        return;
    }
    const std::int64_t rest = totalSeconds % SecondsPerHour;
    SetField(hours, totalSeconds / SecondsPerHour);
    SetField(minutes, rest / SecondsPerMinute);
    SetField(seconds, rest % SecondsPerMinute);
}

TDateTime GetDateTimeFromEdit(const QSpinBox *hours, const QSpinBox *minutes, const QSpinBox *seconds)
{
    const std::int64_t total =
        FieldValue(hours) * SecondsPerHour + FieldValue(minutes) * SecondsPerMinute + FieldValue(seconds);
    const std::int64_t ofDay = ((total % SecondsPerDay) + SecondsPerDay) % SecondsPerDay;
    return static_cast<double>(ofDay * MillisecondsPerSecond) / static_cast<double>(MillisecondsPerDay);
}

void SetDateTimeToEdit(QSpinBox *hours, QSpinBox *minutes, QSpinBox *seconds, TDateTime value)
{
    // The time of day of a date before 1899 is the fraction of its absolute value, as TDateTime defines it.
    const double fraction = std::isfinite(value) ? std::fmod(std::fabs(value), 1.0) : 0.0;
    const auto ms = std::llround(fraction * static_cast<double>(MillisecondsPerDay)) % MillisecondsPerDay;
    const std::int64_t ofDay = ms / MillisecondsPerSecond;
    SetField(hours, ofDay / SecondsPerHour);
    SetField(minutes, ofDay % SecondsPerHour / SecondsPerMinute);
    SetField(seconds, ofDay % SecondsPerMinute);
}

} // namespace corvane
