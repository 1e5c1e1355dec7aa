/*
 * Tests for CCommandParser: command lines are split like the shell does, and each piece becomes a
 * key upper-cased up to the first "=" with the rest kept as its value. The table-driven cases
 * cover quoting, trimming, repeated keys and case, and the other tests cover an empty line, how
 * silence is detected, how look-ups work and how a new Parse replaces the table.
 */
#include "app/CommandParser.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using Table = std::map<std::wstring, std::wstring>;

// One table-driven case; name becomes part of the test's name, so it must be plain ASCII letters.
struct ParseCase
{
    const wchar_t* name;
    const wchar_t* commandLine;
    Table expected;
};

class CommandParserParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(CommandParserParse, BuildsTheSwitchTable)
{
    CCommandParser parser;
    ASSERT_TRUE(parser.Parse(GetParam().commandLine));
    EXPECT_EQ(parser.Switches(), GetParam().expected);
}

const ParseCase kParseCases[] = {
    {L"FlagsAreUpperCased", L"/readyuninstall /s", {{L"/READYUNINSTALL", L""}, {L"/S", L""}}},
    {L"OnlyFirstEqualsSplits", L"/chk=QUJDRA==", {{L"/CHK", L"QUJDRA=="}}},
    {L"EmptyValue", L"/CHK=", {{L"/CHK", L""}}},
    {L"QuotedArgumentTrimsAroundEquals", L"/R \"  /Key  =  value  \"", {{L"/R", L""}, {L"/KEY", L"value"}}},
    {L"ValueQuotedAtFrontOnly", L"/R \"/A=\\\"front\"", {{L"/R", L""}, {L"/A", L"front"}}},
    {L"ValueQuotedAtEndOnly", L"/R \"/A=end\\\"\"", {{L"/R", L""}, {L"/A", L"end"}}},
    {L"ValueBothQuotes", L"/R \"/A=\\\"both\\\"\"", {{L"/R", L""}, {L"/A", L"both"}}},
    {L"ValueSingleQuote", L"/R \"/A=\\\"\"", {{L"/R", L""}, {L"/A", L""}}},
    {L"QuoteInsideValueStays", L"/R \"/A=x\\\"y\"", {{L"/R", L""}, {L"/A", L"x\"y"}}},
    {L"LastOccurrenceWins", L"/X=1 /x=2", {{L"/X", L"2"}}},
    {L"ShellSplitterKeepsQuotedSpaces", L"a \"b c\" /CHK=ab==", {{L"A", L""}, {L"B C", L""}, {L"/CHK", L"ab=="}}},
    {L"OtherArgumentsKept", L"/foo=Bar baz", {{L"/FOO", L"Bar"}, {L"BAZ", L""}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, CommandParserParse, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                             std::wstring name = info.param.name;
                             // Narrows each wide character to a char, which keeps the ASCII case
                             // names readable in gtest's output.
                             return std::string(name.begin(), name.end());
                         });

TEST(CommandParser, EmptyCommandLineGivesTheProgramPathAsOnlyKey)
{
    CCommandParser parser;
    // With nothing on the line, the shell splitter yields the program's own path, so that path
    // becomes the only key.
    ASSERT_TRUE(parser.Parse(L""));
    ASSERT_EQ(parser.Switches().size(), 1u);
    wchar_t exe[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring key = parser.Switches().begin()->first;
    EXPECT_EQ(_wcsicmp(key.c_str(), exe), 0) << "key: " << std::string(key.begin(), key.end());
    EXPECT_FALSE(parser.Has(L"/READYUNINSTALL"));
    EXPECT_FALSE(parser.IsSilent());
}

TEST(CommandParser, SilentByEitherSwitchInAnyCaseAndWithValues)
{
    // Either switch makes the run silent in any case, and with any value, even "0" or "no".
    for (const wchar_t* line : {L"/S", L"/s", L"/Z", L"/z", L"/s=0", L"x /Z=no"}) {
        CCommandParser parser;
        parser.Parse(line);
        EXPECT_TRUE(parser.IsSilent()) << std::wstring(line).size();
    }
    CCommandParser parser;
    // Near misses such as /SS, or S and Z without a slash, are not silent.
    parser.Parse(L"/SS /READYUNINSTALL S Z");
    EXPECT_FALSE(parser.IsSilent());
}

TEST(CommandParser, LookUpsUpperCaseTheAskedKeyOnly)
{
    CCommandParser parser;
    parser.Parse(L"/Chk=AbC=");
    std::wstring asked = L"/chk";
    std::wstring value = L"untouched";
    EXPECT_TRUE(parser.Has(asked));
    EXPECT_TRUE(parser.GetValue(asked, value));
    EXPECT_EQ(value, L"AbC=");  // values keep their case
    // The look-up upper-cases a copy of the asked key, so the caller's string is unchanged.
    EXPECT_EQ(asked, L"/chk");

    std::wstring missing = L"keep";
    EXPECT_FALSE(parser.GetValue(L"/K", missing));
    // A missing key leaves the output value untouched.
    EXPECT_EQ(missing, L"keep");
}

TEST(CommandParser, ParseReplacesThePreviousTable)
{
    CCommandParser parser;
    parser.Parse(L"/S /K");
    parser.Parse(L"/READYUNINSTALL");
    // Switches from the earlier Parse are gone, not merged with the new ones.
    EXPECT_FALSE(parser.Has(L"/S"));
    EXPECT_FALSE(parser.Has(L"/K"));
    EXPECT_TRUE(parser.Has(L"/READYUNINSTALL"));
}

}  // namespace
