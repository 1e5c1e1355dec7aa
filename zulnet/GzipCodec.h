#pragma once

#include <cstddef>
#include <string>

// gzip streams (RFC 1952) through zlib.

// The bytes as one gzip member. False when zlib fails.
bool GzipCompress(const std::string& bytes, std::string& out);
// The inflated bytes of a gzip stream; false when it is damaged or inflates to more than limit.
bool GzipInflate(const std::string& bytes, size_t limit, std::string& out);
