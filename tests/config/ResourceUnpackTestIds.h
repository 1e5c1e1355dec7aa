#pragma once

// Resources of config_tests, of type SETUPCONFIG, made from fixtures/archives.
#define IDR_TEST_TREE 301     // tree.7z, under one block
#define IDR_TEST_BIG 302      // big.7z, several blocks and a remainder
#define IDR_TEST_CORRUPT 303  // corrupt.7z
#define IDR_TEST_BLOCKS 304   // blocks.bin, exactly two blocks
#define IDR_TEST_MISSING 309  // no such resource
