/*
 * Init finds which candidate families are installed, picks the face and creates the default GDI
 * font from it. Below major version 6, FindCandidates skips enumeration and answers SimSun alone.
 * Otherwise it enumerates the screen's families and ORs in a bit for each candidate name matched
 * without regard to case, stopping once all six are found. ChooseFace walks kCandidates in order,
 * letting a later match override an earlier one.
 */
#include "ui/layer/FontManager.h"

#include <cwchar>

namespace {

struct Candidate
{
    int bit;
    const wchar_t* family;
};

// In the order in which a later one found overrides an earlier one.
constexpr Candidate kCandidates[] = {
    {CFontManager::kTahoma, L"Tahoma"},
    {CFontManager::kPMingLiU, L"新細明體"},
    {CFontManager::kSimSun, L"宋体"},
    {CFontManager::kYaHeiUI, L"Microsoft YaHei UI"},
    {CFontManager::kYaHei, L"Microsoft YaHei"},
    {CFontManager::kYaHeiChinese, L"微软雅黑"},
};

// A negative height asks GDI for a character height of 12 units rather than a cell height.
constexpr int kFontHeight = -12;
constexpr int kNormalWeight = 400;
constexpr BYTE kGb2312Charset = 134;
// The first major version that enumerates fonts (Vista); earlier systems get SimSun.
constexpr DWORD kEnumeratingMajor = 6;

}  // namespace

DWORD CFontManager::SystemMajorVersion()
{
    // The value is read once per process. Without ntdll or its export it stays 0, which sends
    // FindCandidates down the SimSun path.
    static DWORD major = [] {
        using Query = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
        DWORD value = 0;
        DWORD minor = 0;
        DWORD build = 0;
        HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        auto query = ntdll ? reinterpret_cast<Query>(
                                 reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetNtVersionNumbers")))
                           : nullptr;
        if (query)
            query(&value, &minor, &build);
        return value;
    }();
    return major;
}

namespace {

int CALLBACK CollectFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM context)
{
    int& found = *reinterpret_cast<int*>(context);
    for (const Candidate& candidate : kCandidates) {
        if (_wcsicmp(font->lfFaceName, candidate.family) == 0)
            found |= candidate.bit;
    }
    return found == CFontManager::kAllFound ? 0 : 1;
}

}  // namespace

int CFontManager::FindCandidates()
{
    if (SystemMajorVersion() < kEnumeratingMajor)
        return kSimSun;
    int found = 0;
    CWindowDC screen(nullptr);
    if (screen)
        ::EnumFontFamiliesW(screen.get(), nullptr, &CollectFamily, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::wstring CFontManager::ChooseFace(int found)
{
    std::wstring face;
    for (const Candidate& candidate : kCandidates) {
        // Example: found 0x28 (Tahoma and SimSun) sets Tahoma and then SimSun, so SimSun wins; a
        // found of 0 leaves the face empty.
        if (found & candidate.bit)
            face = candidate.family;
    }
    return face;
}

void CFontManager::Init()
{
    m_nFound = FindCandidates();
    m_strFace = ChooseFace(m_nFound);
    m_hFont.reset(::CreateFontW(kFontHeight, 0, 0, 0, kNormalWeight, FALSE, FALSE, FALSE, kGb2312Charset,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, m_strFace.c_str()));
}
