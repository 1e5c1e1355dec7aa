#pragma once

#include <memory>
#include <string>

#include "report/HttpTask.h"

class CHttpLibrary;
struct cJSON;

// What the two configuration requests share.

// The configuration address: in wide printf form with the product version, the uninstaller
// version and the channel id as its three string arguments. Empty: no service is configured, and
// the requests end with the library's failure for an empty address.
constexpr const wchar_t* kConfigAddressTemplate = L"";

// The template filled with the product version ("zazado.exe" of the task's install folder), the
// running executable's version and the trimmed channel id.
std::wstring ConfigRequestAddress(const std::wstring& addressTemplate);

// A GET task with "ungzip" and "gzip" off, or empty without a library, a factory or a task.
std::shared_ptr<IHttpTask> NewConfigTask(const CHttpLibrary& library);

// The answer's root object when "errno" is the number 0; null otherwise. Freed with cJSON_Delete.
cJSON* ParseConfigAnswer(const char* body);

// A decimal integer read the way atoi reads it; out-of-range values are clamped.
int ReadInteger(const std::wstring& text);
