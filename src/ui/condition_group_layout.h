#pragma once

#include <QRect>
#include <QSize>

#include <vector>

namespace corvane {

/// Where the condition group's radio items go, and how large the group is.
struct TConditionGroupLayout
{
    /// The group's size: the designed one, wider by whole columns where the items need more than one.
    QSize groupSize;
    /// The items' places inside the group, in the order they were counted (column by column, top to bottom).
    std::vector<QRect> items;
    int columns = 1;
};

/// The design the condition group starts from, in client pixels.
struct TConditionGroupDesign
{
    /// The group's designed size.
    QSize size{176, 180};
    /// The first item's top, below the group's caption.
    int top = 24;
    /// The room left and right of the items.
    int margin = 7;
    /// The designed distance between items, and their designed height.
    int pitch = 30;
    int itemHeight = 24;
};

/// Lays out count radio items, none of which needs more than item (its own size hint: the widest caption and the
/// tallest item). They stand in one column at the designed pitch, closer where more must fit but never closer than
/// an item's own height; beyond that they flow into further columns of that width, and the group grows to the right
/// by whole columns rather than pressing the items together. Nothing is cut and no item covers another, whatever the
/// count.
TConditionGroupLayout LayoutConditionGroup(int count, QSize item, const TConditionGroupDesign &design = {});

} // namespace corvane
