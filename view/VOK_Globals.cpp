/*
 * Gives the shared axis position and label sizes their starting values.
 */
#include "view/VOK_Globals.h"

int VOK_yAxis_xValue = 110;
float VOK_highlightFontSize = 12.0f;
float VOK_displayLineSpace = 1.0f;
