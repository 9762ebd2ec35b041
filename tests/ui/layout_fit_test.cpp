// Every window and page in every shipped language: no caption of a label, button, check box, radio button, group,
// list item or drop-down item is wider than the room its widget gives it, and none is cut by an edge of a widget
// it sits in or hidden under a widget drawn over it.

#include "main_window_fixture.h"

#include "engine/condition_kind.h"
#include "engine/scheduler_questions.h"
#include "ui/about_form.h"
#include "ui/confirm_window.h"
#include "ui/controls/spin_edit.h"
#include "ui/error_dialog.h"

#include <QAbstractItemDelegate>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane::test {
namespace {

// The blanks that mark a field's place inside a label's text.
const QString FieldGap = u"   "_s;

// Turns a caption into the text Qt draws. For example, "Save && E&xit" becomes "Save & Exit".
QString Displayed(const QString &caption)
{
    // "&&" shows one ampersand; a single "&" marks the next letter and is not drawn.
    QString text = caption;
    // A doubled ampersand is parked as \x01 first, so removing the single mnemonic ampersands
    // cannot eat it. It is then put back as one ampersand.
    text.replace(u"&&"_s, u"\x01"_s).remove(u'&').replace(u'\x01', u'&');
    return text;
}

// Where a widget is, for the failure's message: its object names from the window down, and its class.
QString PathOf(const QWidget *widget, const QWidget *root)
{
    QStringList names;
    // Prepending while walking up makes the path read from the window down. A widget with no
    // object name is shown by its class name.
    for (const QWidget *w = widget; w && w != root; w = w->parentWidget())
        names.prepend(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    // For example: "frame/OkButton (QPushButton)".
    return names.join(u'/') + u" ("_s + QString::fromLatin1(widget->metaObject()->className()) + u')';
}

// Walks every visible descendant of one root widget, checks each by its class and gathers one line
// of text per fault. Faults appends to m_faults and never clears it, so each checker serves one
// pass.
class LayoutChecker
{
public:
    explicit LayoutChecker(QWidget *root) : m_root(root) {}

    QStringList Faults()
    {
        // findChildren searches recursively, so widgets nested at any depth are checked.
        for (QWidget *widget : m_root->findChildren<QWidget *>()) {
            // Visibility is judged relative to the root, so a root that is not on screen can still
            // be checked. Zero-width widgets have no room to judge and are skipped.
            if (widget->isVisibleTo(m_root) && widget->width() > 0)
                Check(widget);
        }
        return m_faults;
    }

private:
    void Fault(const QWidget *widget, const QString &text, int needed, int room, const QString &why)
    {
        // The three-string arg() fills %1 to %3 in one pass, so a caption that itself contains
        // "%4" is not substituted again. The two numbers then fill %4 and %5.
        m_faults
            << u"%1 \"%2\": %3 (needs %4 px, has %5)"_s.arg(PathOf(widget, m_root), text, why).arg(needed).arg(room);
    }

    void Check(QWidget *widget)
    {
        // Only the first class that matches decides which check runs.
        if (auto *label = qobject_cast<QLabel *>(widget))
            CheckLabel(label);
        else if (auto *button = qobject_cast<QPushButton *>(widget))
            CheckButton(button, QStyle::SE_PushButtonContents);
        else if (auto *check = qobject_cast<QCheckBox *>(widget))
            CheckButton(check, QStyle::SE_CheckBoxContents);
        else if (auto *radio = qobject_cast<QRadioButton *>(widget))
            CheckButton(radio, QStyle::SE_RadioButtonContents);
        else if (auto *group = qobject_cast<QGroupBox *>(widget))
            CheckGroup(group);
        else if (auto *combo = qobject_cast<QComboBox *>(widget))
            CheckCombo(combo);
        else if (auto *list = qobject_cast<QListWidget *>(widget))
            CheckList(list);
    }

    void CheckLabel(QLabel *label)
    {
        const QString text = label->text();
        // Rich text is skipped because measuring raw markup would not match what the label draws.
        if (text.isEmpty() || label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
            return;
        const QString shown = Displayed(text);
        const QRect room = label->contentsRect();
        const QFontMetrics metrics = label->fontMetrics();
        if (label->wordWrap()) {
            // A wrapped label is judged by the height its text needs at its current width. Its
            // whole rectangle then has to sit inside its parents.
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height())
                Fault(label, shown, needed, label->height(), u"wrapped text taller than the label"_s);
            CheckInside(label, label->rect());
            return;
        }
        int widest = 0;
        // A multi-line label needs room for its widest line.
        for (const QString &line : shown.split(u'\n'))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        if (widest > room.width())
            Fault(label, shown, widest, room.width(), u"text wider than the label"_s);
        int left = room.left();
        // Places the text the way the label aligns it. For example, with room 200 px wide and text
        // 120 px wide, centring moves the left edge 40 px in. Any other alignment keeps the room's
        // left edge.
        if (label->alignment() & Qt::AlignHCenter)
            left += (room.width() - widest) / 2;
        else if (label->alignment() & Qt::AlignRight)
            left += room.width() - widest;
        CheckSegments(label, shown, metrics, QRect(left, room.top(), widest, room.height()));
    }

    // The runs of text between the blanks that mark a field's place are each checked for being cut or covered.
    void CheckSegments(QWidget *widget, const QString &shown, const QFontMetrics &metrics, const QRect &textRect)
    {
        // For example, in "Shut down after   minutes", the runs "Shut down after" and "minutes"
        // are checked separately, each at the x offset of the text before it. Fewer than three
        // blanks count as part of a run.
        qsizetype start = 0;
        while (start < shown.size()) {
            const qsizetype gap = shown.indexOf(FieldGap, start);
            const qsizetype end = gap < 0 ? shown.size() : gap;
            qsizetype first = start;
            // Leading and trailing blanks are trimmed from a run, so its rectangle covers only the
            // drawn characters.
            while (first < end && shown.at(first) == u' ')
                ++first;
            qsizetype last = end;
            while (last > first && shown.at(last - 1) == u' ')
                --last;
            if (last > first) {
                const QString segment = shown.mid(first, last - first);
                const QRect rect(textRect.left() + metrics.horizontalAdvance(shown.left(first)), textRect.top(),
                                 metrics.horizontalAdvance(segment), textRect.height());
                CheckInside(widget, rect, segment);
                CheckUncovered(widget, rect, segment);
            }
            if (gap < 0)
                break;
            // Moves past every blank of the gap, however many, before looking for the next run.
            start = gap;
            while (start < shown.size() && shown.at(start) == u' ')
                ++start;
        }
    }

    void CheckButton(QAbstractButton *button, QStyle::SubElement contents)
    {
        const QString shown = Displayed(button->text());
        if (shown.isEmpty())
            return;
        // Filled as the button fills it when it paints, so the style reports the same contents
        // rectangle it will draw into.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        const QRect room = button->style()->subElementRect(contents, &option, button);
        int needed = button->fontMetrics().horizontalAdvance(shown);
        // An icon adds its width plus 4 px of spacing to the room the caption needs.
        if (!button->icon().isNull())
            needed += button->iconSize().width() + 4;
        if (needed > room.width())
            Fault(button, shown, needed, room.width(), u"caption wider than the button"_s);
        CheckInside(button, button->rect());
    }

    void CheckGroup(QGroupBox *group)
    {
        const QString shown = Displayed(group->title()).trimmed();
        if (shown.isEmpty())
            return;
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        // The style's label sub-control gives the rectangle where the title is drawn.
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect label =
            group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        // QRect::right() is inclusive, so a label ending at x = width - 1 still fits and the width
        // it needs is right() + 1.
        if (label.right() >= group->width())
            Fault(group, shown, label.right() + 1, group->width(), u"title wider than the group"_s);
        // Only the part inside the group is checked here, since the part beyond it has already
        // been reported above.
        CheckInside(group, label.intersected(group->rect()), shown);
    }

    void CheckCombo(QComboBox *combo)
    {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        // The edit field's width depends on whether the box is editable and framed, so both are
        // copied before asking the style.
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        const QRect room =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        // Every item is measured, not only the current one, because any of them can be chosen into
        // the same field.
        for (int i = 0; i < combo->count(); ++i) {
            const QString shown = combo->itemText(i);
            int needed = combo->fontMetrics().horizontalAdvance(shown);
            if (!combo->itemIcon(i).isNull())
                needed += combo->iconSize().width() + 4;
            if (needed > room.width())
                Fault(combo, shown, needed, room.width(), u"item wider than the drop-down's field"_s);
        }
        CheckInside(combo, combo->rect());
    }

    void CheckList(QListWidget *list)
    {
        const QRect viewport = list->viewport()->rect();
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem *item = list->item(i);
            if (item->isHidden())
                continue;
            QStyleOptionViewItem option;
            option.initFrom(list->viewport());
            option.font = item->font();
            // Without a valid icon size, a 16 by 16 decoration is assumed when asking the
            // delegate.
            option.decorationSize = list->iconSize().isValid() ? list->iconSize() : QSize(16, 16);
            option.features = QStyleOptionViewItem::HasDisplay;
            const QModelIndex index = list->model()->index(i, 0);
            const int needed = list->itemDelegate()->sizeHint(option, index).width();
            const QRect row = list->visualItemRect(item);
            // The room is the overlap of the row and the viewport, with inclusive edges. For
            // example, a row spanning 0 to 299 in a viewport spanning 0 to 249 has 250 px.
            const int room = std::min(row.right(), viewport.right()) - std::max(row.left(), viewport.left()) + 1;
            if (needed > room)
                Fault(list, item->text(), needed, room, u"item wider than its row"_s);
        }
        CheckInside(list, list->rect());
    }

    // The rectangle (in widget's coordinates) lies inside every widget it sits in, up to the window.
    void CheckInside(const QWidget *widget, const QRect &rect, const QString &text = {})
    {
        QRect r = rect;
        for (const QWidget *w = widget; w != m_root && w->parentWidget(); w = w->parentWidget()) {
            // Each step moves the rectangle into the next parent's coordinates before comparing it
            // with that parent.
            r.translate(w->pos());
            const QWidget *parent = w->parentWidget();
            // A part the window's height leaves out altogether is out of view by design; a part half out is cut.
            if (!parent->rect().intersects(r))
                return;
            if (!parent->rect().contains(r)) {
                const QString shown = text.isEmpty() ? Displayed(WidgetText(widget)) : text;
                // Overflow to the left or right is reported in widths; otherwise the overflow was
                // at the top or bottom and is reported in heights.
                const bool across = r.left() < 0 || r.right() >= parent->width();
                Fault(widget, shown, across ? r.right() + 1 : r.bottom() + 1,
                      across ? parent->width() : parent->height(), u"cut by the edge of "_s + PathOf(parent, m_root));
                return;
            }
            // The walk ends at the root, so a window's own frame is never judged.
            if (parent == m_root)
                return;
        }
    }

    // No visible widget stacked over the widget (or over one it sits in) covers the rectangle.
    void CheckUncovered(const QWidget *widget, const QRect &rect, const QString &text)
    {
        // Mapped to root coordinates once, so it can be compared with widgets anywhere in the
        // window.
        const QRect inRoot(widget->mapTo(m_root, rect.topLeft()), rect.size());
        for (const QWidget *w = widget; w != m_root && w->parentWidget(); w = w->parentWidget()) {
            const QObjectList siblings = w->parentWidget()->children();
            // Children that come later in the parent's list are stacked above w, since Qt's
            // raise() and lower() reorder that list. So only those later siblings can hide it.
            for (qsizetype i = siblings.indexOf(w) + 1; i < siblings.size(); ++i) {
                const auto *over = qobject_cast<const QWidget *>(siblings.at(i));
                // Separate top-level windows are not drawn over this window's contents.
                if (!over || !over->isVisibleTo(m_root) || over->isWindow())
                    continue;
                const QRect overRect(over->mapTo(m_root, QPoint(0, 0)), over->size());
                if (overRect.intersects(inRoot)) {
                    const QRect common = overRect.intersected(inRoot);
                    // Needed is the run's width and room is the part left uncovered. Only the
                    // first covering widget is reported.
                    Fault(widget, text, inRoot.width(), inRoot.width() - common.width(),
                          u"covered by "_s + PathOf(over, m_root));
                    return;
                }
            }
        }
    }

    // Used when CheckInside was given no text, so the fault still names what the widget shows.
    static QString WidgetText(const QWidget *widget)
    {
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            return label->text();
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            return button->text();
        if (const auto *group = qobject_cast<const QGroupBox *>(widget))
            return group->title();
        return {};
    }

    // The checker only inspects the root and never deletes it.
    QWidget *m_root;
    QStringList m_faults;
};

QStringList ShippedLanguages()
{
    // Sorted by file name, so test order and names stay stable. The entries keep their ".lng"
    // extension.
    return QDir(qEnvironmentVariable("CORVANE_TEST_SOURCE_DIR") + u"/lang"_s)
        .entryList({u"*.lng"_s}, QDir::Files, QDir::Name);
}

class LayoutFitTest : public MainWindowTest, public ::testing::WithParamInterface<QString>
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, and the language files are then copied into the Language
        // folder of m_programFolder.
        MainWindowTest::SetUp();
        const QString shipped = qEnvironmentVariable("CORVANE_TEST_SOURCE_DIR") + u"/lang/"_s;
        for (const QString &file : ShippedLanguages())
            ASSERT_TRUE(QFile::copy(shipped + file, m_programFolder + u"Language/"_s + file));
        // The setting names the language by its file name, extension included, as the assertion in
        // the test confirms.
        WriteSettingsFile(u"[Options]\nLanguage="_s + GetParam() + u'\n');
    }

    // Checks a window as it stands and adds what is cut, under a heading naming the view.
    void Look(QWidget *root, const QString &view)
    {
        // Each fault gets the view's heading, so one report can cover many views.
        for (const QString &fault : LayoutChecker(root).Faults())
            m_faults << view + u": "_s + fault;
    }

    QStringList m_faults;
};

// Goes through every view in turn and reports all faults in one expectation at the end, so a
// single run lists every cut caption for the language.
TEST_P(LayoutFitTest, NoCaptionIsCutInAnyWindowOrPage)
{
    Tshutdown_manager &window = CreateWindow();
    ASSERT_EQ(Data().BrixTrans1().CurrentLang(), GetParam());
    Look(&window, u"quick page"_s);
    for (int kind = 0; kind < Tshutdown_manager::ActionCount; ++kind) {
        // Hovering each action button can bring up the floating panel. The panel is examined only
        // while it is shown.
        window.SpTBXButton17MouseEnter(window.ActionButton(kind));
        if (window.FloatGroupBox()->isVisible())
            Look(&window, u"quick page with the panel over action "_s + QString::number(kind));
    }

    PressPanelButton(TurnOff, false);
    ASSERT_EQ(window.ActivePage(), Tshutdown_manager::ConditionPage);
    for (int kind = 0; kind < static_cast<int>(ConditionKinds().size()); ++kind) {
        window.SetConditionIndex(kind);
        // Each condition kind shows its own fields, so the page is examined once per kind under
        // the kind's displayed caption.
        Look(&window, u"condition page, "_s + Displayed(window.ConditionButton(kind)->text()));
    }
    window.SpTBXItem3Click();
    Look(&window, u"condition page with the task list"_s);

    TShutdownConfirmWindow confirm(Data().FormContext());
    confirm.StartCountdown(window.ActionButton(Hibernate)->text(), u"Firefox, Thunderbird"_s);
    confirm.show();
    Look(&confirm, u"confirmation window"_s);
    // Answered with cancel before the window goes out of scope.
    confirm.Answer(SchedulerQuestions::ConfirmCancel);

    TfrmAbout about(Data().FormContext());
    about.show();
    Look(&about, u"about box"_s);
    about.hide();

    TErrorMessageFormBrx3 error(Data().FormContext());
    error.show();
    Look(&error, u"error dialog"_s);
    error.hide();

    EXPECT_TRUE(m_faults.isEmpty()) << GetParam().toStdString() << ":\n" << m_faults.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(ShippedLanguages, LayoutFitTest, ::testing::ValuesIn(ShippedLanguages()),
                         [](const ::testing::TestParamInfo<QString> &info) {
                             QString name = info.param;
                             // Drops ".lng" (four characters) and hyphens, because GoogleTest
                             // names take only letters, digits and underscores. For example,
                             // "xx-YY.lng" becomes "xxYY".
                             name.chop(4);
                             return name.remove(u'-').toStdString();
                         });

} // namespace
} // namespace corvane::test
