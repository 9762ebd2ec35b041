// The condition group's layout for any number of kinds: legible items, none cut or covering another.

#include "ui/condition_group_layout.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

struct GroupCase
{
    int count;
    QSize item;
    int columns;
};

class ConditionGroupLayoutTest : public ::testing::TestWithParam<GroupCase>
{};

TEST_P(ConditionGroupLayoutTest, EveryItemKeepsItsOwnSizeInsideTheGroup)
{
    const GroupCase &c = GetParam();
    const TConditionGroupDesign design;
    const TConditionGroupLayout layout = LayoutConditionGroup(c.count, c.item, design);
    ASSERT_EQ(layout.items.size(), static_cast<std::size_t>(c.count));
    EXPECT_EQ(layout.columns, c.columns);
    EXPECT_EQ(layout.groupSize.height(), design.size.height()) << "the group never grows downwards";
    EXPECT_GE(layout.groupSize.width(), design.size.width());
    const QRect group(QPoint(0, 0), layout.groupSize);
    for (std::size_t i = 0; i < layout.items.size(); ++i) {
        const QRect &item = layout.items[i];
        EXPECT_GE(item.height(), c.item.height()) << "item " << i << " is pressed below its own height";
        EXPECT_GE(item.width(), c.item.width()) << "item " << i << " cuts its caption";
        EXPECT_TRUE(group.contains(item)) << "item " << i << " leaves the group";
        EXPECT_GE(item.top(), design.top) << "item " << i << " covers the group's caption";
        for (std::size_t j = i + 1; j < layout.items.size(); ++j)
            EXPECT_FALSE(item.intersects(layout.items[j])) << "items " << i << " and " << j << " overlap";
    }
    // The order is the registry's: down the first column, then the next.
    for (std::size_t i = 1; i < layout.items.size(); ++i) {
        const QRect &before = layout.items[i - 1];
        const QRect &item = layout.items[i];
        EXPECT_TRUE(item.top() > before.top() || item.left() > before.left()) << "item " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Counts, ConditionGroupLayoutTest,
    ::testing::Values(
        // The design's five at its pitch; eight closer, still at their own height, in the designed column.
        GroupCase{5, {150, 19}, 1}, GroupCase{8, {150, 19}, 1},
        // Ten and twelve do not fit one column at their own height: a second column, the group wider.
        GroupCase{10, {150, 19}, 2}, GroupCase{12, {150, 19}, 2},
        // Taller items (a larger font) flow into columns sooner; a wide caption widens even one column.
        GroupCase{8, {150, 24}, 2}, GroupCase{12, {90, 30}, 3}, GroupCase{3, {240, 19}, 1}, GroupCase{1, {20, 19}, 1}));

TEST(ConditionGroupLayoutTest, NoKindsLeavesTheDesign)
{
    const TConditionGroupLayout layout = LayoutConditionGroup(0, QSize(150, 19));
    EXPECT_TRUE(layout.items.empty());
    EXPECT_EQ(layout.groupSize, TConditionGroupDesign{}.size);
}

} // namespace
} // namespace corvane
