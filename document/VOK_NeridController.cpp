#include "document/VOK_NeridController.h"

#include "panels/VOK_DisplaySettingsController.h"

VOK_NeridController::VOK_NeridController() : m_dataRepresentation(new VOK_DataRepresentation) {}

VOK_NeridController::~VOK_NeridController() = default;

QVariant VOK_NeridController::valueForKey(const QString&) const
{
    return {};
}
