/*
 * Exercises the skin manager against live Qt widgets. Switching skins restyles every open window's
 * palette and style, and an unknown name falls back to the default with exactly one log line. The
 * themes menu mirrors the skin list and the current choice, and each own skin's palette meets
 * contrast ratios. The fixture records the application's style and palette before the test body
 * changes anything and resets to the default skin after each test, so every test starts from that
 * look. Luminance and Contrast compute the relative luminance and contrast ratio that the
 * readability tests rely on.
 */
#include "ui/themes.h"

#include "helpers/utils_test_support.h"
#include "ui/base_form.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QStyle>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

// Held as a QString so it compares directly with CurrentSkin() and the entries of SkinNames().
const QString DefaultSkin = QString::fromUtf16(DefaultSkinName);

class Skins : public ::testing::Test
{
protected:
    // Without this reset, a skin set by one test would still be applied to the application when
    // the next test captures its starting style and palette.
    void TearDown() override { m_skins.SetSkin(DefaultSkin); }

    // Captured when the fixture is built, before the test body runs, so these are the style and
    // palette the default skin must bring back.
    const QString m_desktopStyle = QApplication::style()->name();
    const QPalette m_desktopPalette = QApplication::palette();
    TSkinManager m_skins;
};

TEST_F(Skins, SwitchingRestylesEveryOpenWindowAtOnce)
{
    QLabel plain(u"plain"_s);
    // The form shares this fixture's manager, so the switches below reach it through that manager
    // as well as through the application.
    TBrixTntForm form({.skins = &m_skins});
    plain.show();
    form.show();

    // Given in lower case on purpose: the check below expects the stored name in the skin's own
    // spelling, so the lookup ignores case.
    m_skins.SetSkin(u"graphite"_s);
    QCoreApplication::processEvents(); // widgets take the application's palette from a posted event
    EXPECT_EQ(m_skins.CurrentSkin(), u"Graphite"_s) << "the name stored as Theme is the skin's own spelling";
    const QColor graphiteWindow = m_skins.SkinPalette(u"Graphite"_s).color(QPalette::Window);
    EXPECT_NE(graphiteWindow, m_desktopPalette.color(QPalette::Window));
    // A plain QLabel and a project form must end up alike, which shows the skin is applied to the
    // whole application and not form by form.
    for (const QWidget *window : {static_cast<const QWidget *>(&plain), static_cast<const QWidget *>(&form)}) {
        EXPECT_EQ(window->palette().color(QPalette::Window), graphiteWindow);
        EXPECT_EQ(window->style()->name(), u"fusion"_s);
    }

    // Default brings back the palette and style captured when the fixture was built, not a palette
    // of its own.
    m_skins.SetSkin(u"Default"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_skins.CurrentSkin(), DefaultSkin);
    EXPECT_EQ(plain.palette().color(QPalette::Window), m_desktopPalette.color(QPalette::Window));
    EXPECT_EQ(plain.palette().color(QPalette::Text), m_desktopPalette.color(QPalette::Text));
    EXPECT_EQ(plain.style()->name(), m_desktopStyle);
}

TEST_F(Skins, UnknownNameFallsBackToDefaultWithALogLine)
{
    test::LogCapture log;
    // Aluminum is a known skin and is applied silently. The unknown name that follows must still
    // reset the current skin to the default, not leave Aluminum in place.
    m_skins.SetSkin(u"Aluminum"_s);
    m_skins.SetSkin(u"Office Blue"_s);
    EXPECT_EQ(m_skins.CurrentSkin(), DefaultSkin);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), m_desktopPalette.color(QPalette::Window));
    EXPECT_EQ(QApplication::style()->name(), m_desktopStyle);
    const QStringList lines = log.MainLog();
    EXPECT_EQ(test::LogCapture::Count(lines, u"SetSkin Parameters: Unknown skin=Office Blue$"_s), 1);
    // Counting every SetSkin line proves the known Aluminum call wrote nothing.
    EXPECT_EQ(test::LogCapture::Count(lines, u"SetSkin"_s), 1) << "a known skin is applied without a log line";
}

TEST_F(Skins, ThemesMenuListsEverySkinAndReportsTheChoice)
{
    QMenu menu;
    QStringList reported;
    // Set before the menu is filled, so the initial check mark has to come from the current skin.
    m_skins.SetSkin(u"Aluminum"_s);
    FillSkinMenu(menu, m_skins, [&reported](const QString &skin) { reported << skin; });

    QStringList names;
    QStringList checked;
    for (const QAction *item : menu.actions()) {
        names << item->text();
        if (item->isChecked())
            checked << item->text();
    }
    EXPECT_EQ(names, TSkinManager::SkinNames());
    EXPECT_GE(names.size(), 5) << "Default, Aluminum and at least three more";
    EXPECT_EQ(names.first(), DefaultSkin);
    EXPECT_EQ(checked, QStringList{u"Aluminum"_s});

    // The menu's actions are in the same order as names, so the index found in names picks the
    // Ocean action.
    menu.actions().at(static_cast<int>(names.indexOf(u"Ocean"_s)))->trigger();
    EXPECT_EQ(m_skins.CurrentSkin(), u"Ocean"_s);
    EXPECT_EQ(reported, QStringList{u"Ocean"_s});

    // A skin set elsewhere (the settings at start) moves the check mark too.
    m_skins.SetSkin(u"Sandstone"_s);
    // Exactly one item, Sandstone, may stay checked after a change made outside the menu.
    for (const QAction *item : menu.actions())
        EXPECT_EQ(item->isChecked(), item->text() == u"Sandstone"_s) << item->text().toStdString();
}

// ---- Readability of our own skins ----

double Luminance(const QColor &colour)
{
    // Linearises one sRGB channel and weights the channels for relative luminance as WCAG defines
    // it. White gives 1.0 and black gives 0.0.
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double Contrast(const QColor &a, const QColor &b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // The lighter colour always goes on top, so the ratio is at least 1 whichever order the
    // colours come in. White on black gives (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class OwnSkin : public ::testing::TestWithParam<QString>
{};

TEST_P(OwnSkin, TextIsReadableOnEveryBackground)
{
    // SkinPalette only reads a skin's palette, so this test never changes the application's look.
    const TSkinManager skins;
    const QPalette palette = skins.SkinPalette(GetParam());
    // WCAG's AA threshold for normal-size text.
    constexpr double ReadableContrast = 4.5;
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
        {QPalette::WindowText, QPalette::Window},         {QPalette::Text, QPalette::Base},
        {QPalette::Text, QPalette::AlternateBase},        {QPalette::ButtonText, QPalette::Button},
        {QPalette::HighlightedText, QPalette::Highlight}, {QPalette::Link, QPalette::Window},
        {QPalette::ToolTipText, QPalette::ToolTipBase}};
    for (const auto &[text, background] : pairs) {
        EXPECT_GE(Contrast(palette.color(text), palette.color(background)), ReadableContrast)
            << "roles " << text << " on " << background;
    }
    // Disabled text stays visible without competing with enabled text.
    EXPECT_GE(Contrast(palette.color(QPalette::Disabled, QPalette::WindowText), palette.color(QPalette::Window)), 2.0);
    // Disabled text must also differ from enabled text, so a contrast ratio alone is not enough.
    EXPECT_NE(palette.color(QPalette::Disabled, QPalette::WindowText), palette.color(QPalette::WindowText));
}

// Default is left out because it takes the desktop palette, as the first test checks. The skin
// names double as test names, and none of them contains a space.
INSTANTIATE_TEST_SUITE_P(Skins, OwnSkin, ::testing::Values(u"Aluminum"_s, u"Graphite"_s, u"Ocean"_s, u"Sandstone"_s),
                         [](const ::testing::TestParamInfo<QString> &info) { return info.param.toStdString(); });

TEST(OwnSkins, OneOfThemIsDark)
{
    const TSkinManager skins;
    const QStringList names = TSkinManager::SkinNames();
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&skins](const QString &name) {
        // A window colour of #333333 gives a channel value of about 0.033, below 0.05, so it
        // counts as dark.
        return name != DefaultSkin && Luminance(skins.SkinPalette(name).color(QPalette::Window)) < 0.05;
    }));
}

} // namespace
} // namespace corvane
