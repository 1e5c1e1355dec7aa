#pragma once

#include <windows.h>
#include <objbase.h>
#include <propidl.h>

// The part of 7-Zip's COM-style interface that the extraction uses. Every interface ID has the
// form {23170F69-40C1-278A-0000-00gg00nn0000}: gg is the interface group, nn the number in it.
// The methods are declared in 7z.dll's vtable order; all are __stdcall.
namespace sevenzip {

using UInt32 = unsigned int;
using Int32 = int;
using UInt64 = unsigned long long;
using Int64 = long long;

constexpr GUID MakeInterfaceId(unsigned char group, unsigned char number)
{
    return {0x23170F69, 0x40C1, 0x278A, {0x00, 0x00, 0x00, group, 0x00, number, 0x00, 0x00}};
}

// The 7z format handler's class.
constexpr GUID kClassFormat7z = {0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, 0x07, 0x00, 0x00}};

constexpr GUID kIIDProgress = MakeInterfaceId(0x00, 0x05);
constexpr GUID kIIDSequentialInStream = MakeInterfaceId(0x03, 0x01);
constexpr GUID kIIDSequentialOutStream = MakeInterfaceId(0x03, 0x02);
constexpr GUID kIIDInStream = MakeInterfaceId(0x03, 0x03);
constexpr GUID kIIDCryptoGetTextPassword = MakeInterfaceId(0x05, 0x10);
constexpr GUID kIIDArchiveOpenCallback = MakeInterfaceId(0x06, 0x10);
constexpr GUID kIIDArchiveExtractCallback = MakeInterfaceId(0x06, 0x20);
constexpr GUID kIIDInArchive = MakeInterfaceId(0x06, 0x60);

// Item properties.
enum : PROPID
{
    kpidPath = 3,
    kpidIsDir = 6,
    kpidAttrib = 9,
    kpidMTime = 12,
};

// The askExtractMode of GetStream and PrepareOperation that writes the item (1 tests, 2 skips).
constexpr Int32 kAskExtract = 0;

// SetOperationResult's value for an item decoded without error.
constexpr Int32 kResultOK = 0;

// Windows attributes with Unix mode bits in the high word.
constexpr UInt32 kAttribUnixExtension = 0x8000;

struct ISequentialInStream : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Read(void* data, UInt32 size, UInt32* processedSize) = 0;
};

struct ISequentialOutStream : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Write(const void* data, UInt32 size, UInt32* processedSize) = 0;
};

struct IInStream : public ISequentialInStream
{
    // seekOrigin is STREAM_SEEK_SET, STREAM_SEEK_CUR or STREAM_SEEK_END.
    virtual HRESULT STDMETHODCALLTYPE Seek(Int64 offset, UInt32 seekOrigin, UInt64* newPosition) = 0;
};

struct IProgress : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE SetTotal(UInt64 total) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCompleted(const UInt64* completeValue) = 0;
};

struct ICryptoGetTextPassword : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) = 0;
};

struct IArchiveOpenCallback : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE SetTotal(const UInt64* files, const UInt64* bytes) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCompleted(const UInt64* files, const UInt64* bytes) = 0;
};

struct IArchiveExtractCallback : public IProgress
{
    virtual HRESULT STDMETHODCALLTYPE GetStream(UInt32 index, ISequentialOutStream** outStream,
                                                Int32 askExtractMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE PrepareOperation(Int32 askExtractMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOperationResult(Int32 opRes) = 0;
};

struct IInArchive : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Open(IInStream* stream, const UInt64* maxCheckStartPosition,
                                           IArchiveOpenCallback* openCallback) = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumberOfItems(UInt32* numItems) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProperty(UInt32 index, PROPID propID, PROPVARIANT* value) = 0;
    // indices null and numItems (UInt32)-1 extract every item.
    virtual HRESULT STDMETHODCALLTYPE Extract(const UInt32* indices, UInt32 numItems, Int32 testMode,
                                              IArchiveExtractCallback* extractCallback) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetArchiveProperty(PROPID propID, PROPVARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumberOfProperties(UInt32* numProps) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPropertyInfo(UInt32 index, BSTR* name, PROPID* propID,
                                                      VARTYPE* varType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumberOfArchiveProperties(UInt32* numProps) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetArchivePropertyInfo(UInt32 index, BSTR* name, PROPID* propID,
                                                             VARTYPE* varType) = 0;
};

// 7z.dll's "CreateObject" export.
using CreateObjectFunction = HRESULT(WINAPI*)(const GUID* classId, const GUID* interfaceId, void** object);

}  // namespace sevenzip
