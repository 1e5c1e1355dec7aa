/*
 * Wraps an MSXML node list with its length read once; a null list, failed length query or zero
 * length leaves count 0, and GetItem wraps each node as an item.
 */
#include "config/XMLArchiveItemList.h"

CXMLArchiveItemList::CXMLArchiveItemList(const CComPtrT<IXMLDOMNodeList>& list)
{
    long length = 0;
    if (!list || FAILED(list->get_length(&length)) || length <= 0)
        return;
    m_count = static_cast<int>(length);
    m_list = list;
}

CXMLArchiveItem CXMLArchiveItemList::GetItem(int index) const
{
    if (!m_list || index < 0 || index >= m_count)
        return CXMLArchiveItem();
    CComPtrT<IXMLDOMNode> node;
    if (m_list->get_item(index, node.put()) != S_OK || !node)
        return CXMLArchiveItem();
    return CXMLArchiveItem(node);
}
