#pragma once

#include <windows.h>

#include <string>

class CHttpLibrary;

// The end-of-uninstall record: a JSON object (type, pid, mid, mid2, appver, modver, appname),
// enciphered under the report key and posted as the form field "data".
namespace uninstall_report {

constexpr const wchar_t* kReportKey = L"d4e7a2f0-5b8c-4e61-a3d9-7f0b2c8e6a15";
constexpr DWORD kPostTimeoutMs = 30000;
constexpr int kFieldChars = 260;

// The maker's report address.
std::wstring ReportAddress();
// The record as posted: JSON without spaces or line breaks.
std::string BuildRecord(const char* type, const std::wstring& pid, const std::wstring& appver);
// Whether the channel counts as reported without an answer.
bool PresetSuccess(const std::wstring& pid);
// Whether the deciphered answer holds mid2 after its first character.
bool AnswerConfirms(const std::string& cipherText, const std::wstring& mid2);

}  // namespace uninstall_report

// Posts the record to the maker's report address. TRUE when the answer confirms it; without an
// answer, TRUE only for the channels that count as reported.
BOOL ReportUninstallInfo(const char* type, const wchar_t* pid, const wchar_t* appver);
// The same against another address and library (null: the process's binding).
BOOL ReportUninstallInfoTo(const std::wstring& address, const char* type, const wchar_t* pid, const wchar_t* appver,
                           const CHttpLibrary* library);
