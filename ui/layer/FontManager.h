#pragma once

#include <windows.h>

#include <string>

#include "app/Handles.h"
#include "app/SingletonT.h"

// Chooses the UI font family among the installed ones and holds the default GDI font.
class CFontManager : public CSingletonT<CFontManager>
{
public:
    // Candidate families, as bits of the found set.
    static constexpr int kYaHeiChinese = 0x01;
    static constexpr int kYaHei = 0x02;
    static constexpr int kYaHeiUI = 0x04;
    static constexpr int kSimSun = 0x08;
    static constexpr int kPMingLiU = 0x10;
    static constexpr int kTahoma = 0x20;
    static constexpr int kAllFound = 0x3F;

    // Finds the candidates, chooses the face and creates the default font. Once, at start-up.
    void Init();
    const std::wstring& GetFace() const { return m_strFace; }
    int GetFound() const { return m_nFound; }
    HFONT GetFont() const { return m_hFont.get(); }

    // The face the found set gives: the first found of the preference order; empty when none.
    static std::wstring ChooseFace(int found);
    // The candidates installed on this machine.
    static int FindCandidates();
    // The system's major version (RtlGetNtVersionNumbers), read once per process.
    static DWORD SystemMajorVersion();

private:
    friend class CSingletonT<CFontManager>;
    CFontManager() = default;
    ~CFontManager() = default;

    CUniqueFont m_hFont;
    std::wstring m_strFace;
    int m_nFound = 0;
};
