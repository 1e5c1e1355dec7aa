/*
 * Turns a byte string into one gzip member in a single deflate call, and inflates a gzip stream in
 * fixed chunks with a cap on the output size. Both functions clear out on any failure.
 */
#include "zulnet/GzipCodec.h"

#include <zlib.h>

namespace {

// zlib's window bits plus 16: a gzip header and trailer instead of zlib's.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemoryLevel = 8;

}  // namespace

bool GzipCompress(const std::string& bytes, std::string& out)
{
    out.clear();
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // deflateBound plus 32 bytes of slack lets a single Z_FINISH call finish the stream. Any other
    // result fails below.
    out.resize(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    int result = deflate(&stream, Z_FINISH);
    // out is trimmed before the check, so on success it holds exactly the compressed bytes.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        out.clear();
        return false;
    }
    return true;
}

bool GzipInflate(const std::string& bytes, size_t limit, std::string& out)
{
    out.clear();
    z_stream stream{};
    if (inflateInit2(&stream, kGzipWindowBits) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    char chunk[16384];
    int result = Z_OK;
    // Output is taken 16 KiB at a time. For example, 40000 inflated bytes arrive as 16384, 16384
    // and 7232.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof(chunk);
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END)
            break;
        out.append(chunk, sizeof(chunk) - stream.avail_out);
        // The cap is checked after appending, so out may exceed limit by up to one chunk before it
        // is cleared.
        if (out.size() > limit) {
            result = Z_MEM_ERROR;
            break;
        }
        if (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            result = Z_DATA_ERROR;  // the stream ends before its end marker
            break;
        }
    }
    inflateEnd(&stream);
    // Any exit without Z_STREAM_END fails, including empty input. Bytes after the first member are
    // ignored.
    if (result != Z_STREAM_END) {
        out.clear();
        return false;
    }
    return true;
}
