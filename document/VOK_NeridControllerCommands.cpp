// The selection and filter commands. Selection flags belong to the records, which every list
// shares: a record hidden by a filter keeps its flag and shows it again when it comes back.

#include "document/VOK_NeridController.h"

#include "view/VOK_KelView.h"

#include <QLabel>
#include <QLineEdit>

void VOK_NeridController::resetSelection()
{
    for (const VOK_FilePtr& f : m_fileArray)
        f->setSelected(0);
}

void VOK_NeridController::selectAll()
{
    for (const VOK_FilePtr& f : m_fileArray)
        f->setSelected(1);
    setDrawingParameters();
    if (m_kelView)
        m_kelView->update();
}

void VOK_NeridController::selectionByRect(const QRectF& rect)
{
    // Half open, as a point-in-rectangle test is: an empty rectangle holds nothing.
    const double minX = rect.x(), maxX = rect.x() + rect.width();
    const double minY = rect.y(), maxY = rect.y() + rect.height();
    for (const VOK_FilePtr& f : m_fileArray) {
        const double x = f->x(), y = f->y();
        if (x >= minX && x < maxX && y >= minY && y < maxY)
            f->setSelected(1);
    }
}

void VOK_NeridController::filterBySelection()
{
    m_selectionFilter = true;
    if (m_selectionField)
        m_selectionField->setVisible(true);
    applyFilter(searchText(), true);
}

void VOK_NeridController::resetSelectionFilter()
{
    m_selectionFilter = false;
    if (m_selectionField)
        m_selectionField->setVisible(false);
    applyFilter(searchText(), false);
}

void VOK_NeridController::searchFilterString(const QString& text)
{
    m_searchText = text;
    applyFilter(text, m_selectionFilter);
}

QString VOK_NeridController::searchText() const
{
    return m_searchField ? m_searchField->text() : m_searchText;
}

void VOK_NeridController::applyFilter(const QString& text, bool selection)
{
    // The content is replaced; the list object stays the one the view reads.
    m_fileArray = m_dataRepresentation->fileArrayByNameFilter(text, selection);
    setDrawingParameters();
    if (m_kelView)
        m_kelView->update();
    updateShownField();
}

void VOK_NeridController::updateShownField()
{
    if (!m_shownField)
        return;
    // Beside the count of what was read: how many of those the plot shows, while that is fewer.
    const std::size_t shown = m_fileArray.size();
    const bool narrowed = !isLoading() && shown < m_dataRepresentation->lastResult().files.size();
    m_shownField->setText(tr("%1 shown").arg(shown));
    m_shownField->setVisible(narrowed);
}
