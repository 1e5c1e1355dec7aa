#pragma once

#include <windows.h>

#include <string>

class CStatistic;

// The program's statistics events, each sent through CStatistic::Send without waiting, by the
// given reporter (null: the process's).

// Start-up: the type and the product version from "zazado.exe" of the recorded install folder.
void PrepareStatistic(HKEY machineRoot = HKEY_LOCAL_MACHINE);
// First stage, before it starts the copy: the parent process's file name without its extension
// and the Windows version ("major.minor", empty when unknown).
BOOL SendUninstallFrom(const std::wstring& parentName, const std::wstring& windowsVersion,
                       CStatistic* reporter = nullptr);
// Second stage, after the HTTP library is bound.
BOOL SendUninstallStart(CStatistic* reporter = nullptr);
// The pre-initialisation check failed with code.
BOOL SendInitCheckFailure(int code, CStatistic* reporter = nullptr);
// The configuration could not be loaded.
BOOL SendInitConfigFailure(CStatistic* reporter = nullptr);
// End of the uninstall: the days since installDate ("%04d-%02d-%02d %02d:%02d:%02d") and the
// date itself, escaped.
BOOL SendUninstallEnd(const std::wstring& installDate, CStatistic* reporter = nullptr);
// End of an interactive uninstall with a questionnaire address.
BOOL SendQuestionShow(CStatistic* reporter = nullptr);

// Whole days between the local midnights of the install day and of today; 0 when the date does
// not read as six fields of a valid date and time from 1970 on.
int DaysSinceInstall(const std::wstring& installDate, const SYSTEMTIME& today);
// The text's UTF-8 bytes for a query: letters, digits, ! ' ( ) * - . / : _ ~ and % as they are,
// every other byte as %xx (lower case).
std::wstring EscapeQueryText(const std::wstring& text);
// "&ex1=<days>&ex2=<escaped date>" of the end event.
std::wstring UninstallEndExtra(const std::wstring& installDate, const SYSTEMTIME& today);

// The key the failure events carry their reason under.
constexpr const wchar_t* kInitFailureKey = L"{998983D7-035F-961e-C117-7F39F0B7D37B}";
