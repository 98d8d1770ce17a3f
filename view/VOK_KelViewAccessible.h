#pragma once

class VOK_KelView;

// The plot for assistive technology: a list whose items are the shown entries in name order,
// each named after its entry, with its size and dates as description, selectable, the
// keyboard's current entry focused.
namespace VOK_PlotAccessibility {

// Lets Qt make the plot's interface; the first view calls it.
void install();
// The keyboard's current entry (an index in the view's objects()) became the focused item.
void currentChanged(VOK_KelView* view, int index);
// The selection flag of the entry at index changed; of several when index is -1.
void selectionChanged(VOK_KelView* view, int index);

} // namespace VOK_PlotAccessibility
