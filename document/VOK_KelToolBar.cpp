#include "document/VOK_KelToolBar.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QToolButton>

#include <vector>

VOK_KelToolBar::VOK_KelToolBar(QBoxLayout* row, QWidget* parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("toolBar"));
    setWindowTitle(tr("Controls"));
    setMovable(false);
    setFloatable(false);
    // The bar is the only way to these controls: it is not offered for hiding.
    toggleViewAction()->setVisible(false);

    std::vector<QLayoutItem*> items;
    while (QLayoutItem* item = row->takeAt(0))
        items.push_back(item);
    const int spacing = row->spacing() >= 0 ? row->spacing() : 6;
    delete row;

    for (std::size_t i = 0; i < items.size(); ++i) {
        QLayoutItem* item = items[i];
        QWidget* widget = item->widget();
        if (!widget) {
            // A spacer: room that the bar hands out before anything has to overflow.
            auto* stretch = new QWidget(this);
            stretch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            addWidget(stretch);
            delete item;
            continue;
        }
        delete item;
        auto* label = qobject_cast<QLabel*>(widget);
        QWidget* buddy = label ? label->buddy() : nullptr;
        if (buddy && i + 1 < items.size() && items[i + 1]->widget() == buddy) {
            auto* group = new QWidget(this);
            group->setObjectName(widget->objectName() + QStringLiteral("Group"));
            auto* layout = new QHBoxLayout(group);
            layout->setContentsMargins(0, 0, spacing, 0);
            layout->setSpacing(spacing / 2 + 1);
            layout->addWidget(label);
            layout->addWidget(buddy);
            group->setSizePolicy(buddy->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
            addWidget(group);
            delete items[++i];
            continue;
        }
        addWidget(widget);
    }
    // The overflow button shows only ». Qt names it so; it is found by that name.
    if (auto* more = findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(tr("More Controls"));
}
