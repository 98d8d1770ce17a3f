#include "view/VOK_KelView.h"

VOK_KelView::VOK_KelView(QWidget* parent) : QWidget(parent) {}

VOK_KelView::~VOK_KelView() = default;

void VOK_KelView::startTimer() {}

void VOK_KelView::stopTimer() {}
