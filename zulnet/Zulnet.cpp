// The library's exports (see Zulnet.h).
#include <windows.h>

#include <zlib.h>

#include "zulnet/Zulnet.h"
#include "zulnet/ZulnetFactory.h"

extern "C" {

// The factory starts with one reference, which belongs to the caller until HttpUninit.
__declspec(dllexport) IHttpTaskFactory* HttpInit()
{
    return new CZulnetFactory();
}

__declspec(dllexport) void HttpUninit(IHttpTaskFactory* factory)
{
    if (!factory)
        return;
    // The factory must come from HttpInit. Shutdown runs before the initial reference is dropped,
    // and tasks still held keep the object alive.
    auto* own = static_cast<CZulnetFactory*>(factory);
    own->Shutdown();
    own->DropRef();
}

__declspec(dllexport) int zlib_uncompress(unsigned char* dest, unsigned long* destLength, const unsigned char* source,
                                          unsigned long sourceLength)
{
    // With a null pointer, *destLength is left untouched.
    if (!dest || !destLength || !source)
        return Z_STREAM_ERROR;
    // On entry *destLength is the capacity of dest; on return it holds the bytes written.
    uLongf length = *destLength;
    int result = uncompress(dest, &length, source, sourceLength);
    *destLength = length;
    return result;
}

__declspec(dllexport) int zlib_compress(unsigned char* dest, unsigned long* destLength, const unsigned char* source,
                                        unsigned long sourceLength)
{
    if (!dest || !destLength || !source)
        return Z_STREAM_ERROR;
    uLongf length = *destLength;
    int result = compress(dest, &length, source, sourceLength);
    *destLength = length;
    return result;
}

// The worst-case output size for sourceLength bytes, suitable for sizing dest in zlib_compress.
__declspec(dllexport) unsigned long zlib_compressBound(unsigned long sourceLength)
{
    return compressBound(sourceLength);
}

}  // extern "C"
