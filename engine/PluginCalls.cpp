/*
 * Runs the uninstall programs and library entries that the setup project and the registry lists
 * name, after confining each one to the install folder and checking its signature. StartProgram
 * and RunProgram quote a program's path and start it with ShellExecuteExW, optionally waiting for
 * it; CallExe first stops running copies of the same file. Libraries are loaded, and either their
 * one-argument entry (CallDllEntry) or their text-in/text-out entry (CallDllInterfaceEx) is
 * called. CallRunList and CallFilePeList walk their registry keys through ForEachListEntry and
 * choose the call by file extension. Calls and skips are noted in the global run record.
 */
#include "engine/PluginCalls.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "app/LibraryLoad.h"
#include "app/Handles.h"
#include "app/PathUtils.h"
#include "app/SmartLogger.h"
#include "engine/RunRecord.h"
#include "config/ISetupConfig.h"
#include "config/ProductIdentity.h"
#include "config/SystemInfo.h"
#include "engine/InstallFolder.h"
#include "engine/ProcessTermination.h"
#include "engine/SignatureCheck.h"

// GCC has no structured-exception guard; the program start reports its failures through results.

namespace {

constexpr size_t kMaxProgramPath = 260;
constexpr size_t kMaxQuotedPath = 1023;
// Size of the first answer buffer; when an entry reports a larger need, it is asked again.
constexpr int kFirstAnswerChars = 260;
constexpr DWORD kValueNameChars = 260;
// Size of the buffer for a run_list value's text; a longer text fails to read and the entry gets
// empty text.
constexpr DWORD kRunListTextChars = 260;
constexpr DWORD kFilePeTextChars = 4096;

using OneArgEntry = void(WINAPI*)(const wchar_t*);
using TextEntry = int(WINAPI*)(const wchar_t*, wchar_t*, int);

// Lets log lines and notes take a null text as empty.
const wchar_t* Text(const wchar_t* text)
{
    return text ? text : L"";
}

constexpr const wchar_t* kNotSigned = L"not validly signed";

// Notes a plug-in or program in the run's record: called, or skipped for reason.
void NoteCall(const wchar_t* path, bool called, const wchar_t* reason)
{
    if (called)
        CRunRecord::Global().Note(CRunRecord::Kind::PluginCalled, Text(path));
    else
        CRunRecord::Global().Note(CRunRecord::Kind::PluginSkipped, Text(path), reason);
}

bool Exists(const wchar_t* path)
{
    return path && *path && PathExists(path);
}

template <class T>
T EntryOf(HMODULE module, const char* entry)
{
    // Casts through void* to turn the FARPROC into the entry's own function type; a missing entry
    // gives a null pointer.
    return reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(module, entry)));
}

bool EqualsNoCase(const wchar_t* a, const wchar_t* b)
{
    return ::lstrcmpiW(a, b) == 0;
}

// The answer in buffer up to its first terminator, never beyond capacity.
std::wstring AnswerOf(const wchar_t* buffer, size_t capacity)
{
    return std::wstring(buffer, ::wcsnlen(buffer, capacity));
}

}  // namespace

int RunProgram(const wchar_t* path, const wchar_t* parameters, int show, bool checkSign, bool wait,
               DWORD* exitCode, DWORD waitMs)
{
    CUniqueHandle process;
    BOOL started = StartProgram(path, parameters, show, checkSign, process) != 0;
    // The wait happens only when ShellExecuteExW returned a process handle, which it does not do
    // in every case.
    if (started && wait && process)
        ::WaitForSingleObject(process.get(), waitMs);
    // When an exit-code pointer is given, a failed start returns 0 before *exitCode is touched.
    // After a timed-out wait, GetExitCodeProcess reports STILL_ACTIVE as the code.
    if (exitCode) {
        if (!started)
            return 0;
        DWORD code = 0;
        if (process && ::GetExitCodeProcess(process.get(), &code))
            *exitCode = code;
    }
    return started ? 1 : 0;
}

int StartProgram(const wchar_t* path, const wchar_t* parameters, int show, bool checkSign, CUniqueHandle& process)
{
    // process is reset first, so a refused start never leaves an older handle in it.
    process.reset();
    if (!path || !*path || ::wcslen(path) > kMaxProgramPath)
        return 0;
    if (!PathExists(path))
        return 0;

    // Quoting keeps a path that contains blanks from being split by the shell.
    std::wstring quoted = L"\"" + std::wstring(path) + L"\"";
    if (quoted.size() > kMaxQuotedPath)
        return 0;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = quoted.c_str();
    info.lpParameters = parameters;
    info.nShow = show;

    // The signature check comes last, after the existence and length checks; a failure returns 0
    // without a log line or a note here.
    if (checkSign && !IsSigned(path))
        return 0;

    BOOL started = ::ShellExecuteExW(&info);
    // SEE_MASK_NOCLOSEPROCESS makes hProcess valid for the caller to wait on.
    process.reset(started ? info.hProcess : nullptr);
    return started ? 1 : 0;
}

void CallExe(const wchar_t* path, const wchar_t* commandLine, bool checkSign, bool wait, DWORD waitMs)
{
    if (!Exists(path))
        return;
    KillProcessByPath(path);
    Log(L"call exe begin, path=[%s] cmd=[%s]", path, Text(commandLine));
    int result = RunProgram(path, commandLine, SW_SHOWNORMAL, checkSign, wait, nullptr, waitMs);
    Log(L"call exe return [%d], path=[%s], cmd=[%s], sync[%d]", result, path, Text(commandLine), wait ? 1 : 0);
    // A started program is noted as called whatever its exit code; a failed start is noted as
    // skipped with the reason "not started".
    NoteCall(path, result != 0, L"not started");
}

void CallDllEntry(const wchar_t* path, const char* entry, const wchar_t* parameter, bool checkSign)
{
    if (!path)
        return;
    if (checkSign && !IsSigned(path)) {
        Log(L"file[%s] check sign fail.", path);
        NoteCall(path, false, kNotSigned);
        return;
    }
    CUniqueModule module(LoadLibraryByPath(path));
    if (!module)
        return;
    auto function = EntryOf<OneArgEntry>(module.get(), entry);
    if (!function)
        return;
    Log(L"call dll func start, path=[%s]", path);
    // The call is noted before the entry runs.
    NoteCall(path, true, nullptr);
    function(parameter);
    Log(L"call dll fun end, path=[%s]", path);
}

std::wstring CallDllInterfaceEx(const wchar_t* path, const char* entry, const wchar_t* parameter, bool checkSign)
{
    Log(L"Call Dll Interface Ex ,path=[%s]", Text(path));
    if (!path)
        return L"";
    if (checkSign && !IsSigned(path)) {
        Log(L"file[%s] check sign fail", path);
        NoteCall(path, false, kNotSigned);
        return L"";
    }
    CUniqueModule module(LoadLibraryByPath(path));
    if (!module)
        return L"";
    auto function = EntryOf<TextEntry>(module.get(), entry);
    if (!function)
        return L"";

    Log(L"call dll func start, path=[%s]", path);
    NoteCall(path, true, nullptr);
    std::vector<wchar_t> buffer(kFirstAnswerChars, L'\0');
    // The first call gets 260 characters. A positive return is taken as the needed length, and the
    // entry is called again with needed + 1 characters; that answer replaces the first. For
    // example, a return of 500 leads to a second call with 501 characters. A return of 1 << 20 or
    // more keeps the first answer, which may be cut short.
    int needed = function(parameter, buffer.data(), kFirstAnswerChars);
    std::wstring answer = AnswerOf(buffer.data(), buffer.size());
    if (needed > 0) {
        if (needed < kMaxAnswerChars) {
            buffer.assign(static_cast<size_t>(needed) + 1, L'\0');
            function(parameter, buffer.data(), needed + 1);
            answer = AnswerOf(buffer.data(), buffer.size());
        } else {
            Log(L"answer of %d characters refused, path=[%s]", needed, path);
        }
    }
    Log(L"call dll fun end, path=[%s]", path);
    return answer;
}

bool Is64BitSystem()
{
    return IsWindows64Bit();
}

DWORD ProgramWaitTime(int32_t waitTime, DWORD cap)
{
    // The signed wait is read as unsigned, so -1 becomes 4294967295 and is capped. With the
    // default cap, 0 gives 50000 and 3000 stays 3000.
    DWORD wait = static_cast<DWORD>(waitTime);
    return wait == 0 || wait > cap ? cap : wait;
}

std::vector<PluginRecord> GetUninstPrograms(ISetupConfig& config)
{
    std::vector<PluginRecord> programs;
    int count = config.GetUninstProgramCount();
    for (int i = 0; i < count; ++i) {
        // Each record is value-initialised, so any field that GetUninstProgram leaves unfilled
        // stays zero.
        PluginRecord record{};
        config.GetUninstProgram(i, &record);
        programs.push_back(record);
    }
    return programs;
}

namespace {

// The setup-project entry's name in the thread's ANSI code page.
std::string AnsiName(const wchar_t* name)
{
    // The first call measures the size, terminator included; the string is then filled and cut by
    // one to drop the terminator. GetProcAddress takes narrow entry names.
    int size = ::WideCharToMultiByte(CP_THREAD_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return "";
    std::string ansi(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_THREAD_ACP, 0, name, -1, &ansi[0], size, nullptr, nullptr);
    ansi.resize(static_cast<size_t>(size) - 1);
    return ansi;
}

void CallProgram(const PluginRecord& record, const std::wstring& folder, DWORD waitCap)
{
    std::wstring confined;
    if (!ConfinedPath(folder, record.fileName, L"uninstall program", confined))
        return;
    const wchar_t* path = confined.c_str();
    if (confined.size() >= MAX_PATH || !PathExists(confined)) {
        Log(L"file[%s] is not exist", path);
        NoteCall(path, false, L"missing");
        return;
    }
    // An empty signType asks for any valid signature; otherwise IsSignedBy checks the named signer
    // type. This single check covers both kinds, so the calls below are told not to check again.
    bool trusted = record.signType[0] == L'\0' ? IsSigned(path) != 0 : IsSignedBy(path, record.signType) != 0;
    if (!trusted) {
        Log(L"check sign fail, signType[%s], filepath[%s]", record.signType, path);
        NoteCall(path, false, kNotSigned);
        return;
    }
    // A type other than exe or dll is passed over silently.
    if (EqualsNoCase(record.type, L"exe")) {
        CallExe(path, record.commandLine, false, record.sync != 0, ProgramWaitTime(record.waitTime, waitCap));
    } else if (EqualsNoCase(record.type, L"dll")) {
        CallDllEntry(path, AnsiName(record.funcName).c_str(), record.parameter, false);
    }
}

}  // namespace

int CallProgramsOnUninst(const std::vector<PluginRecord>& programs, const wchar_t* folder, int length, DWORD waitCap)
{
    if (!folder)
        return 0;
    // A negative length becomes 0, and the length is also capped by the folder's own length and by
    // MAX_PATH - 1. For example, a length of 300 with a 20-character folder takes 20 characters.
    size_t take = length < 0 ? 0 : static_cast<size_t>(length);
    take = std::min({take, ::wcslen(folder), static_cast<size_t>(MAX_PATH - 1)});
    std::wstring base(folder, take);
    for (const PluginRecord& record : programs)
        CallProgram(record, base, waitCap);
    return 1;
}

int CallRundllUnregister(const std::vector<UnregisterRecord>& items, const wchar_t* folder)
{
    if (!folder)
        return 0;
    std::wstring host;
    // The host is chosen by the system's bitness and must itself be confined; a refusal returns 0
    // before any item runs.
    if (!ConfinedPath(folder, Is64BitSystem() ? L"Utils\\rundll64.exe" : L"Utils\\rundll.exe", L"library host",
                      host))
        return 0;
    return CallRundllUnregisterWith(items, folder, host.c_str());
}

int CallRundllUnregisterWith(const std::vector<UnregisterRecord>& items, const wchar_t* folder, const wchar_t* host)
{
    // The host's signature is checked once here, so each CallExe below passes checkSign as false.
    if (!folder || !host || !*host || !IsSigned(host))
        return 0;
    for (const UnregisterRecord& item : items) {
        std::wstring path;
        if (!ConfinedPath(folder, item.fileName, L"library entry", path))
            continue;
        if (path.size() >= MAX_PATH || !PathExists(path)) {
            Log(L"file[%s] is not exist", path.c_str());
            continue;
        }
        // For example: --dll="C:\app\x.dll" --entry=Name followed by the item's own command line;
        // the entry name and that command line are added unquoted.
        std::wstring commandLine =
            L"--dll=\"" + path + L"\" --entry=" + item.entry + L" " + item.commandLine;
        // Each item is awaited for its own waitTime, with no cap applied.
        CallExe(host, commandLine.c_str(), false, true, static_cast<DWORD>(item.waitTime));
    }
    return 1;
}

namespace {

std::wstring ReadText(HKEY key, const wchar_t* name, DWORD chars, bool* ok)
{
    std::vector<wchar_t> buffer(chars, L'\0');
    DWORD bytes = chars * sizeof(wchar_t);
    DWORD type = 0;
    *ok = ::SHGetValueW(key, nullptr, name, &type, buffer.data(), &bytes) == ERROR_SUCCESS;
    return *ok ? AnswerOf(buffer.data(), buffer.size()) : L"";
}

void RunListEntry(HKEY key, const std::wstring& confined, const wchar_t* name, const std::wstring& shortName,
                  const std::wstring& pid, DWORD waitMs)
{
    const wchar_t* path = confined.c_str();
    if (confined.size() >= MAX_PATH || !PathExists(confined))
        return;
    bool read = false;
    std::wstring text = ReadText(key, name, kRunListTextChars, &read);
    bool checkSign = true;
    // A run_list text containing /Regtest turns off the signature check for that one entry.
    if (text.find(L"/Regtest") != std::wstring::npos) {
        Log(L"Regtest, no need to check sign.");
        checkSign = false;
    }
    const wchar_t* extension = ::PathFindExtensionW(path);
    Log(L"file extension:%s", extension);
    // The extension, compared without regard to case, decides the call: .DLL or .TPI go through
    // the text entry and .EXE runs as a program; any other extension is ignored.
    if (EqualsNoCase(extension, L".DLL") || EqualsNoCase(extension, L".TPI")) {
        std::wstring answer = CallDllInterfaceEx(path, "Uninst", text.c_str(), checkSign);
        Log(L"CallDllInterfaceEx return value=%s", answer.c_str());
    } else if (EqualsNoCase(extension, L".EXE")) {
        // For example, text "/s" with short name P and pid 7 gives "/s --PRODUCT=P --PID=7".
        std::wstring commandLine = text + L" --PRODUCT=" + shortName + L" --PID=" + pid;
        KillProcessByPath(path);
        Log(L"call exe begin, path=[%s] ,cmd=[%s]", path, commandLine.c_str());
        int result = RunProgram(path, commandLine.c_str(), SW_SHOWNORMAL, checkSign, true, nullptr, waitMs);
        Log(L"call exe return [%d], path=[%s], cmd=[%s], sync[%d]", result, path, commandLine.c_str(), 1);
        NoteCall(path, result != 0, L"not started");
    }
}

void FilePeEntry(HKEY key, const std::wstring& path, const wchar_t* name, DWORD waitMs)
{
    if (path.size() >= MAX_PATH || !PathExists(path))
        return;
    bool read = false;
    std::wstring text = ReadText(key, name, kFilePeTextChars, &read);
    // Unlike a run_list entry, a file_pe value that cannot be read skips the entry.
    if (!read)
        return;
    const wchar_t* extension = ::PathFindExtensionW(path.c_str());
    if (EqualsNoCase(extension, L".dll")) {
        // A library's signature is checked and noted here, so CallDllEntry is told not to check
        // again.
        if (!IsSigned(path.c_str())) {
            Log(L"file[%s] check sign fail.", path.c_str());
            NoteCall(path.c_str(), false, kNotSigned);
            return;
        }
        CallDllEntry(path.c_str(), "Uninst", text.c_str(), false);
    } else if (EqualsNoCase(extension, L".exe")) {
        // Programs get a fixed uninstall switch after the value's text, and CallExe checks their
        // signature.
        std::wstring commandLine = text + L" /uninstall /product=tapix";
        CallExe(path.c_str(), commandLine.c_str(), true, true, waitMs);
    }
}

}  // namespace

void CallRunList(HKEY root, const wchar_t* folder, const std::wstring& shortName, const std::wstring& pid,
                 DWORD waitMs)
{
    // Nothing is read from the registry when the folder is missing.
    if (!folder || !FolderExists(folder))
        return;
    ForEachListEntry(root, kRunListKey, folder, L"run_list entry",
                     [&](HKEY key, const wchar_t* name, const std::wstring& path) {
                         RunListEntry(key, path, name, shortName, pid, waitMs);
                     });
}

void CallRunListForProduct(const wchar_t* folder)
{
    CallRunList(HKEY_LOCAL_MACHINE, folder, GetProductShortName(0), GetProductPid(0));
}

void CallFilePeList(HKEY root, const wchar_t* folder, DWORD waitMs)
{
    if (!folder || !FolderExists(folder))
        return;
    ForEachListEntry(root, kFilePeKey, folder, L"file_pe entry",
                     [&](HKEY key, const wchar_t* name, const std::wstring& path) {
                         FilePeEntry(key, path, name, waitMs);
                     });
}

void CallWallpaperHelper(const std::wstring& installFolder)
{
    std::wstring path = JoinPath(installFolder, kWallpaperHelper);
    // Confinement is tested only for a helper that exists; when the test passes, path takes
    // ConfinedPath's full spelling. The call itself always asks for a valid signature.
    if (PathExists(path) && !ConfinedPath(installFolder, kWallpaperHelper, L"wallpaper helper", path))
        return;
    CallDllEntry(path.c_str(), "Uninst", L"", true);
}
