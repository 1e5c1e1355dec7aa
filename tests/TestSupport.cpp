#include "TestSupport.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlwapi.h>

#include "app/Handles.h"

namespace {

constexpr const wchar_t* kSandboxParent = L"Software\\UninstallerTests";

std::wstring ModuleFolder()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L'\\'));
}

void RemoveTree(const std::wstring& path)
{
    std::wstring from = path + L'\0';  // double-terminated list
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_NO_UI;
    ::SHFileOperationW(&operation);
}

}  // namespace

std::wstring BuildPath(const std::wstring& relative)
{
    std::wstring tests = ModuleFolder();
    return JoinPath(tests.substr(0, tests.find_last_of(L'\\')), relative);
}

std::string ReadFileBytes(const std::wstring& path)
{
    CUniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    if (!file)
        return std::string();
    std::string bytes;
    char buffer[65536];
    DWORD read = 0;
    while (::ReadFile(file.get(), buffer, sizeof(buffer), &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    return bytes;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    CUniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file)
        return false;
    DWORD written = 0;
    return ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

bool CopyInto(const std::wstring& source, const std::wstring& destination)
{
    return ::CopyFileW(source.c_str(), destination.c_str(), FALSE) != FALSE;
}

bool WriteUtf16Xml(const std::wstring& path, const std::wstring& body)
{
    std::wstring text = L"\xFEFF<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n" + body;
    return WriteFileBytes(path, std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t)));
}

bool KernelVersion(OSVERSIONINFOW& version)
{
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
    auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    version = OSVERSIONINFOW{};
    version.dwOSVersionInfoSize = sizeof(version);
    return rtlGetVersion && rtlGetVersion(&version) == 0;
}

std::wstring NewGuidText()
{
    GUID guid{};
    ::CoCreateGuid(&guid);
    wchar_t text[64] = {};
    ::StringFromGUID2(guid, text, 64);
    return text;
}

CTempFolder::CTempFolder()
{
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    m_path = JoinPath(temp, L"ut" + NewGuidText());
    ::CreateDirectoryW(m_path.c_str(), nullptr);
}

CTempFolder::~CTempFolder()
{
    RemoveTree(m_path);
}

CRegistrySandbox::CRegistrySandbox()
{
    m_root = std::wstring(kSandboxParent) + L"\\" + NewGuidText();
    for (const wchar_t* hive : {L"\\HKLM", L"\\HKCU"}) {
        CUniqueKey key;
        ::RegCreateKeyExW(HKEY_CURRENT_USER, (m_root + hive).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          key.put(), nullptr);
        ::RegOverridePredefKey(hive[3] == L'L' ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, key.get());
    }
}

CRegistrySandbox::~CRegistrySandbox()
{
    ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    ::SHDeleteKeyW(HKEY_CURRENT_USER, m_root.c_str());
}
