/*
 * Startup starts GDI+ at most once per token, and Shutdown ends it only if it was started; a
 * failed start leaves the token at zero.
 */
#include "ui/layer/GdiplusToken.h"

#include "ui/layer/GdiplusApi.h"

bool CGdiplusToken::Startup()
{
    if (m_token)
        return true;
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&m_token, &input, nullptr) != Gdiplus::Ok)
        m_token = 0;
    return m_token != 0;
}

void CGdiplusToken::Shutdown()
{
    if (m_token)
        Gdiplus::GdiplusShutdown(m_token);
    m_token = 0;
}
