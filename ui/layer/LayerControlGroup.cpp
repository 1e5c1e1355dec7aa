/*
 * Holds, paints and routes to child controls. The vector keeps z-order, last on top, and the map
 * finds children by id. Painting runs first to last inside the group's origin, while hit testing
 * and timer routing run last to first. Removing children also clears them from the root view's
 * hover and press pointers, so no stale control is reached later.
 */
#include "ui/layer/LayerControlGroup.h"

#include <algorithm>

#include "app/Handles.h"
#include "ui/layer/ILayerWindow.h"
#include "ui/layer/Image.h"
#include "ui/layer/LayerControlRootView.h"
#include "ui/layer/LayerDraw.h"
#include "ui/layer/LayerMessages.h"

namespace {

constexpr COLORREF kNoColor = static_cast<COLORREF>(-1);

}  // namespace

CLayerControlGroup::CLayerControlGroup() : CLayerControlBase(CTRL_GROUP) {}

// Releases only the children still listed; OnDestroy has already emptied the list when it ran.
CLayerControlGroup::~CLayerControlGroup()
{
    // Children not released by OnDestroy still belong to the group.
    for (ILayerControl* child : m_vecChildren)
        child->Release();
}

void CLayerControlGroup::SetPage(int page, BOOL redraw)
{
    m_nPage = page;
    if (redraw)
        InvalidateAll();
}

void CLayerControlGroup::OnDestroy()
{
    RemoveAll(FALSE);
}

void CLayerControlGroup::OnRectChanged(RECT rect)
{
    m_rc = rect;
}

bool CLayerControlGroup::IsActive(ILayerControl* child)
{
    int page = child->GetPage();
    // Group page 2 with child page 1 hides the child. A child on page -1, or a group on page -1,
    // shows it.
    return (m_nPage == -1 || page == -1 || page == m_nPage) && child->IsVisible();
}

void CLayerControlGroup::OnTimer(unsigned id)
{
    for (auto it = m_vecChildren.rbegin(); it != m_vecChildren.rend(); ++it) {
        ILayerControl* child = *it;
        if (!IsActive(child))
            continue;
        // Nested groups get every tick and route it further; other controls only ticks that match
        // their timer id.
        if (child->GetType() == CTRL_GROUP || child->GetTimerID() == static_cast<int>(id))
            child->OnTimer(id);
    }
}

void CLayerControlGroup::Paint(HDC dc)
{
    if (!m_bVisible)
        return;
    DrawBackground(dc);
    if (m_vecChildren.empty())
        return;
    POINT previous{0, 0};
    ::OffsetViewportOrgEx(dc, m_rc.left, m_rc.top, &previous);
    const bool outlines = m_pWindow && m_pWindow->GetShowOutlines();
    for (ILayerControl* child : m_vecChildren) {
        if (!IsActive(child))
            continue;
        RECT rect;
        child->GetRect(&rect);
        if (::RectVisible(dc, &rect)) {
            // Each child paints on a saved DC state, so changes it makes to the DC do not reach
            // its siblings.
            CSavedDCState state(dc);
            child->Paint(dc);
        }
        if (outlines)
            ::DrawFocusRect(dc, &rect);
    }
    ::SetViewportOrgEx(dc, previous.x, previous.y, nullptr);
}

void CLayerControlGroup::AddChild(ILayerControl* child, int)
{
    if (!child)
        return;
    child->SetParent(this);
    m_vecChildren.push_back(child);
    // emplace keeps the first control for a repeated id, so GetChild returns the earlier one.
    m_mapChildren.emplace(child->GetID(), child);
}

void CLayerControlGroup::ForgetPointers(ILayerControl* child)
{
    CLayerControlRootView* root = GetRootView();
    if (!root)
        return;
    if (!child || root->GetHoverCtrl() == child)
        root->SetHoverCtrl(nullptr);
    if (!child || root->GetPressedCtrl() == child)
        root->SetPressedCtrl(nullptr);
}

int CLayerControlGroup::RemoveChild(ILayerControl* child, BOOL destroy, BOOL redraw)
{
    if (!child)
        return 0;
    // Hover and press are cleared even for a control that turns out not to be a child.
    ForgetPointers(child);
    auto found = std::find(m_vecChildren.begin(), m_vecChildren.end(), child);
    if (found == m_vecChildren.end())
        return 0;
    // Every occurrence is erased.
    m_vecChildren.erase(std::remove(m_vecChildren.begin(), m_vecChildren.end(), child), m_vecChildren.end());
    m_mapChildren.erase(child->GetID());
    if (destroy) {
        child->OnDestroy();
        child->Release();
    }
    if (redraw)
        InvalidateAll();
    return 1;
}

int CLayerControlGroup::RemoveChildById(int id, BOOL destroy, BOOL redraw)
{
    auto found = m_mapChildren.find(id);
    if (found == m_mapChildren.end())
        return 0;
    return RemoveChild(found->second, destroy, redraw);
}

void CLayerControlGroup::RemoveAll(BOOL redraw)
{
    ForgetPointers(nullptr);
    std::vector<ILayerControl*> children;
    // The list is emptied before the callbacks run, so the children's OnDestroy never sees it half
    // destroyed.
    children.swap(m_vecChildren);
    m_mapChildren.clear();
    for (ILayerControl* child : children) {
        child->OnDestroy();
        child->Release();
    }
    if (redraw)
        InvalidateAll();
}

ILayerControl* CLayerControlGroup::GetChild(int id)
{
    auto found = m_mapChildren.find(id);
    return found == m_mapChildren.end() ? nullptr : found->second;
}

ILayerControl* CLayerControlGroup::HitTest(int x, int y)
{
    // From the top, the last added child wins an overlap.
    for (auto it = m_vecChildren.rbegin(); it != m_vecChildren.rend(); ++it) {
        ILayerControl* child = *it;
        if (!IsActive(child) || !child->PtInControl(x, y))
            continue;
        // A group under the point returns its own result, even null, without trying siblings below
        // it.
        if (child->GetType() == CTRL_GROUP)
            return static_cast<CLayerControlGroup*>(child)->HitTest(x, y);
        return child;
    }
    return nullptr;
}

void CLayerControlGroup::InvalidateAll()
{
    Invalidate(nullptr);
}

void CLayerControlGroup::DrawBackground(HDC dc)
{
    // -1 means no colour fill; the image is drawn over the colour.
    if (m_clrBk != kNoColor)
        FillRectAlpha(dc, m_rc, m_clrBk, kControlAlpha);
    if (m_pBkImage)
        m_pBkImage->DrawFrame(dc, m_rc.left, m_rc.top, m_rc.right - m_rc.left, m_rc.bottom - m_rc.top, 0);
}

CLayerControlRootView* CLayerControlGroup::GetRootView()
{
    // Walks the parent chain to the first control of type CTRL_ROOTVIEW; null when the group is
    // not in a tree.
    for (ILayerControl* parent = GetParent(); parent; parent = parent->GetParent()) {
        if (parent->GetType() == CTRL_ROOTVIEW)
            return static_cast<CLayerControlRootView*>(parent);
    }
    return nullptr;
}

void CLayerControlGroup::SetBkColor(COLORREF color, BOOL redraw)
{
    if (color == m_clrBk)
        return;
    m_clrBk = color;
    if (redraw)
        InvalidateAll();
}

void CLayerControlGroup::SetBkImage(CImage* image, BOOL redraw)
{
    if (image == m_pBkImage)
        return;
    m_pBkImage = image;
    if (redraw)
        InvalidateAll();
}
