#pragma once
// The design of the condition sheets, in client pixels, shared by the condition editors.

#include "engine/shutdown_settings.h"

#include <QRect>
#include <QSize>
#include <QString>

QT_BEGIN_NAMESPACE
class QLabel;
class QWidget;
QT_END_NAMESPACE

namespace corvane {

class TBrixTBXSpinEdit;
struct TConditionPageContext;

namespace editor_layout {

// How many characters the user may type into a time or threshold field.
inline constexpr int FieldMaxLength = 2;
inline constexpr int FieldLeft = 6;
inline constexpr int FieldTop = 12;
inline constexpr int FieldPitch = 34;
inline constexpr QSize FieldSize{52, 24};
inline constexpr int UnitGap = 4;
inline constexpr QSize UnitSize{70, 24};
// The sheets' area beside the condition group.
inline constexpr QRect SheetsGeometry{187, 40, 287, 180};

} // namespace editor_layout

/// Creates a numbered spin field on a sheet and enters it into the page's fields.
TBrixTBXSpinEdit *NewConditionField(TConditionPageContext &page, QWidget *sheet, int number, int minimum, int maximum,
                                    int value);
/// Creates a numbered label on a sheet and enters it into the page's labels.
QLabel *NewConditionLabel(TConditionPageContext &page, QWidget *sheet, int number, const QString &caption);

} // namespace corvane
