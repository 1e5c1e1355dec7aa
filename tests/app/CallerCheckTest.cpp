/*
 * Tests for caller tokens: a token made under a key deciphers to the caller word only under that
 * same key, and the word is compared without regard to case. The second test checks which command
 * lines need such a token; only a second stage run silently by /S or /Z does.
 */
#include "app/CallerCheck.h"

#include <gtest/gtest.h>

#include "app/CommandParser.h"
#include "config/StringCipher.h"

namespace {

TEST(CallerCheck, TokenDeciphersToTheCallerWordUnderThisKeyOnly)
{
    const std::wstring key = L"0123456789abcdef0123456789abcdef";
    // A token from MakeCallerToken is accepted under its own key and rejected under a different
    // one.
    std::wstring token = MakeCallerToken(key);
    EXPECT_FALSE(token.empty());
    EXPECT_TRUE(IsValidCallerToken(token, key));
    EXPECT_FALSE(IsValidCallerToken(token, L"fedcba9876543210fedcba9876543210"));
    EXPECT_TRUE(IsValidCallerToken(EncryptString(L"MUFFLED", key), key)) << "compared without regard to case";
    // One extra character in the enciphered word is enough to make it invalid.
    EXPECT_FALSE(IsValidCallerToken(EncryptString(L"muffled!", key), key));
    EXPECT_FALSE(IsValidCallerToken(L"@@not base64@@", key));
    EXPECT_FALSE(IsValidCallerToken(L"", key));
}

TEST(CallerCheck, OnlySilentSecondStagesNeedAToken)
{
    const struct
    {
        const wchar_t* commandLine;
        bool allowed;
    } cases[] = {
        {L"", true},
        {L"/S", true},                    // a silent first stage
        {L"/READYUNINSTALL", true},       // a second stage with its wizard
        {L"/READYUNINSTALL /S", false},
        {L"/READYUNINSTALL /Z /CHK=", false},
        {L"/READYUNINSTALL /S /CHK=AAAAAAAAAAA=", false},
    };
    for (const auto& c : cases) {
        CCommandParser parser;
        parser.Parse(c.commandLine);
        // The case is identified by its command line's length, since wide text does not stream
        // into the failure message.
        EXPECT_EQ(CheckCaller(parser), c.allowed) << std::wstring(c.commandLine).size();
    }
    CCommandParser parser;
    // A token made under the key CheckCaller uses lets the same silent second stage through.
    parser.Parse(L"/READYUNINSTALL /S /CHK=" + MakeCallerToken(CallerTokenKey()));
    EXPECT_TRUE(CheckCaller(parser));
}

}  // namespace
