#include "view/VOK_ScrollView.h"

VOK_ScrollView::VOK_ScrollView(QWidget* parent) : QScrollArea(parent) {}
