#include "document/VOK_NeridController.h"

// Actions that are wired to controls and menus already but not built yet: they do nothing.
