#include "document/VOK_NeridController.h"

// Actions that are wired to controls and menus already but not built yet: they do nothing.

void VOK_NeridController::setDrawAllNames(int) {}
void VOK_NeridController::searchFilterString(const QString&) {}
void VOK_NeridController::setHighlightFontSize(float) {}
void VOK_NeridController::setDisplayFontSize(float) {}
void VOK_NeridController::fitFontSizeToBounds() {}
void VOK_NeridController::selectAll() {}
void VOK_NeridController::resetSelection() {}
void VOK_NeridController::filterBySelection() {}
void VOK_NeridController::resetSelectionFilter() {}
void VOK_NeridController::checkIfFontSizeIsFitting() {}
