#include "ui/condition_group_layout.h"

#include <algorithm>

namespace corvane {

TConditionGroupLayout LayoutConditionGroup(int count, QSize item, const TConditionGroupDesign &design)
{
    TConditionGroupLayout layout;
    layout.groupSize = design.size;
    if (count <= 0)
        return layout;
    // The radio sits a little in from the group's frame, as designed.
    constexpr int Inset = 2;
    const int room = design.size.height() - design.top;
    const int minimumPitch = std::max(1, item.height());
    const int rowsThatFit = std::max(1, room / minimumPitch);
    layout.columns = (count + rowsThatFit - 1) / rowsThatFit;
    const int rows = (count + layout.columns - 1) / layout.columns;
    const int pitch = std::clamp(room / rows, minimumPitch, std::max(minimumPitch, design.pitch));
    const int height = std::max(item.height(), std::min(design.itemHeight, pitch));
    const int designedWidth = design.size.width() - 2 * design.margin - Inset;
    // One column keeps the designed width; several take what their widest caption needs, at least an equal share
    // of the designed width.
    const int columnWidth = layout.columns == 1 ? std::max(designedWidth, item.width())
                                                : std::max(item.width(), designedWidth / layout.columns);
    const int width = std::max(design.size.width(), 2 * design.margin + Inset + layout.columns * columnWidth);
    layout.groupSize = QSize(width, design.size.height());
    layout.items.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        const int column = index / rows;
        const int row = index % rows;
        layout.items.emplace_back(design.margin + Inset + column * columnWidth, design.top + row * pitch, columnWidth,
                                  height);
    }
    return layout;
}

} // namespace corvane
