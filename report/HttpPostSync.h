#pragma once

#include <windows.h>

#include <string>

class CHttpLibrary;

// One form POST with a single field through the HTTP library, waiting at most timeoutMs (and
// ending early when cancel is set). TRUE only for an answer with success, copied to response.
// library null: the process's binding.
BOOL HttpPostSync(const wchar_t* url, const wchar_t* fieldName, const wchar_t* fieldValue, std::string& response,
                  DWORD timeoutMs, HANDLE cancel, const CHttpLibrary* library = nullptr);
