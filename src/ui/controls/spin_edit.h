#pragma once

#include "engine/datetime.h"

#include <QSpinBox>

namespace corvane {

/// A whole-number spin box for time fields: the buttons and arrow keys wrap around at the ends of the
/// range, entering selects the whole text, only digits and "-" may be typed, and the value follows the
/// text as it is typed. The text-change notification is QSpinBox::textChanged.
class TBrixTBXSpinEdit final : public QSpinBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TBrixTBXSpinEdit)

public:
    explicit TBrixTBXSpinEdit(QWidget *parent = nullptr);
    ~TBrixTBXSpinEdit() override;

    /// Commits the typed text, then steps up one increment; at or above the maximum wraps to the minimum.
    void UpClick();
    /// Commits the typed text, then steps down one increment; at or below the minimum wraps to the maximum.
    void DownClick();

    /// The most characters the user may type (0: no limit); values set by code or the buttons may be longer.
    int MaxLength() const;
    /// Sets the most characters the user may type.
    void SetMaxLength(int length);

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

Q_SIGNALS:
    /// The field has lost the focus; the typed text has been read into the value.
    void Exited();

protected:
    int valueFromText(const QString &text) const override;
    QString textFromValue(int value) const override;
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    /// The typed-character rules: digits and "-" replace a fully selected text, "." and editing keys
    /// go to the edit, everything else is dropped.
    void TypeCharacter(QKeyEvent *event);
    /// The increment used by the step arithmetic (never below 1).
    int Increment() const;

    int m_maxLength = 0;
};

/// hours × 3600 + minutes × 60 + seconds; an absent (null) field counts 0.
int GetTimeFromEdit(const QSpinBox *hours, const QSpinBox *minutes, const QSpinBox *seconds);

/// Splits totalSeconds into hours, minutes and seconds (all 0 when totalSeconds <= 0); absent fields are skipped.
void SetTimeToEdit(int totalSeconds, QSpinBox *hours, QSpinBox *minutes, QSpinBox *seconds);

/// The time of day of the three fields as a fraction of a day. Fields outside a clock's ranges (-1, 60)
/// are carried like clock arithmetic: 23:60:00 is midnight, -1:30:00 is 23:30:00.
TDateTime GetDateTimeFromEdit(const QSpinBox *hours, const QSpinBox *minutes, const QSpinBox *seconds);

/// Sets the fields to the hours, minutes and seconds of the date-time's time of day.
void SetDateTimeToEdit(QSpinBox *hours, QSpinBox *minutes, QSpinBox *seconds, TDateTime value);

} // namespace corvane
