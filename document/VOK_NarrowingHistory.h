#pragma once

#include "model/VOK_FileList.h"
#include "view/VOK_PlotDataSource.h"

#include <QString>

#include <array>
#include <cstddef>
#include <vector>

// A window's steps through what it showed: each narrowing (a range, Show Selection Only, a
// search) adds one after the current step, dropping those ahead of it; Back and Forward move
// along them. Main thread.
class VOK_NarrowingHistory
{
public:
    enum class Kind
    {
        Whole, // the folder as read, or after Show All Entries
        Search,
        Selection,
        Range
    };
    struct Step
    {
        Kind kind = Kind::Whole;
        QString text;           // the search text
        bool selection = false; // Show Selection Only was on
        VOK_FileList selected;  // with selection: the records selected then
        std::array<VOK_PlotDataSource::AxisRange, 3> ranges{}; // by axis
        float fromTop = 0; // the visible region's top, this far below the plot's top
        // The same filter (the scroll aside).
        bool sameFilter(const Step& other) const
        {
            return text == other.text && selection == other.selection &&
                   (!selection || selected == other.selected) && ranges == other.ranges;
        }
    };

    // A history of step alone.
    void reset(Step step)
    {
        m_steps.clear();
        m_steps.push_back(std::move(step));
        m_at = 0;
    }
    // step after the current one, which keeps fromTop; the steps ahead are dropped. A search
    // that refines the search just made (one text begins the other) takes its place instead,
    // and a step with the current filter adds nothing.
    void push(Step step, float fromTop)
    {
        if (m_steps.empty()) {
            reset(std::move(step));
            return;
        }
        Step& here = m_steps[m_at];
        here.fromTop = fromTop;
        if (step.sameFilter(here))
            return;
        m_steps.resize(m_at + 1);
        if (refines(step, here) && m_at > 0) {
            m_steps[m_at] = std::move(step);
            return;
        }
        m_steps.push_back(std::move(step));
        m_at = m_steps.size() - 1;
    }
    bool canGoBack() const { return m_at > 0; }
    bool canGoForward() const { return m_at + 1 < m_steps.size(); }
    // The step before (after) the current one, which keeps fromTop; null when there is none.
    const Step* back(float fromTop) { return move(-1, fromTop); }
    const Step* forward(float fromTop) { return move(1, fromTop); }

    std::size_t size() const { return m_steps.size(); }
    std::size_t index() const { return m_at; }
    const Step& at(std::size_t i) const { return m_steps[i]; }

private:
    static bool refines(const Step& step, const Step& here)
    {
        return step.kind == Kind::Search && here.kind == Kind::Search && !step.text.isEmpty() &&
               !here.text.isEmpty() &&
               (step.text.startsWith(here.text) || here.text.startsWith(step.text)) &&
               step.selection == here.selection && step.ranges == here.ranges;
    }
    const Step* move(int direction, float fromTop)
    {
        const std::size_t to = m_at + std::size_t(direction);
        if (m_steps.empty() || to >= m_steps.size())
            return nullptr;
        m_steps[m_at].fromTop = fromTop;
        m_at = to;
        return &m_steps[m_at];
    }

    std::vector<Step> m_steps;
    std::size_t m_at = 0;
};
