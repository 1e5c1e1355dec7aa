/*
 * Tests CSmartLogger by writing through it into a temporary file and matching the file's bytes
 * against regular expressions. Each logger writes its own header before its first line, and every
 * line after that carries a time stamp. Text is written in code page 936. Lines added before a
 * path is set are held back until a flush can write them. The tests also check the 511-character
 * limit, folder creation, the 1 GiB size check in SetPath, and that concurrent writers never
 * interleave.
 */
#include "app/SmartLogger.h"

#include <gtest/gtest.h>

#include <winioctl.h>

#include <clocale>
#include <regex>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/Handles.h"

namespace {

// Packs the variadic arguments into a va_list for LogV so tests can pass printf-style arguments;
// va_end runs only after LogV returns.
void LogTo(CSmartLogger& logger, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    logger.LogV(format, args);
    va_end(args);
}

// Two-call conversion: with length -1 the first call returns the size including the terminating
// NUL, so "ab" gives 3, and the resize to 2 drops that NUL.
std::string Ansi936(const std::wstring& text)
{
    int size = ::WideCharToMultiByte(936, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size, '\0');
    ::WideCharToMultiByte(936, 0, text.c_str(), -1, &bytes[0], size, nullptr, nullptr);
    bytes.resize(size - 1);
    return bytes;
}

// Regex for the "YYYY-MM-DD HH:MM:SS " prefix, trailing space included; inside the header this is
// followed by " ====", so the header holds two spaces there.
const char* kStamp = "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} ";

std::string HeaderPattern()
{
    // A regex, not literal text: any expected text built on it must escape regex metacharacters.
    return std::string("\r\r\n================== Start Log:") + kStamp + " ==================\r\n";
}

class SmartLoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // setlocale returns a buffer the next call may overwrite, so the old name is copied into a
        // std::string before switching.
        m_oldLocale = setlocale(LC_ALL, nullptr);
        // The expected bytes in these tests are code page 936, which the chs locale supplies.
        ASSERT_NE(setlocale(LC_ALL, "chs"), nullptr) << "the C runtime must know the chs locale";
        m_path = m_folder.File(L"test.log");
    }
    void TearDown() override { setlocale(LC_ALL, m_oldLocale.c_str()); }

    std::string Contents() const { return ReadFileBytes(m_path); }

    CTempFolder m_folder;
    std::wstring m_path;
    std::string m_oldLocale;
};

TEST_F(SmartLoggerTest, WritesHeaderOnceThenStampedLinesInCodePage936)
{
    CSmartLogger logger;
    logger.SetPath(m_path);
    LogTo(logger, L"first %d", 1);
    LogTo(logger, L"卸载 %s done", L"C:\\路径\\100%");

    // Backslashes are doubled only because the whole string is a regex; the "%" inside the %s
    // argument must come out as it is, not be read as a format.
    std::string expected = HeaderPattern() + kStamp + "first 1\r\n" + kStamp + Ansi936(L"卸载 C:\\\\路径\\\\100% done") + "\r\n";
    EXPECT_TRUE(std::regex_match(Contents(), std::regex(expected))) << Contents();
}

TEST_F(SmartLoggerTest, EachLoggerWritesItsOwnHeaderIntoTheSameFile)
{
    // Each pass builds a fresh logger on the same path, so the expected "once + once" also shows
    // the file is appended to, not truncated.
    for (int run = 0; run < 2; ++run) {
        CSmartLogger logger;
        logger.SetPath(m_path);
        LogTo(logger, L"run");
    }
    std::string once = HeaderPattern() + kStamp + "run\r\n";
    EXPECT_TRUE(std::regex_match(Contents(), std::regex(once + once))) << Contents();
}

TEST_F(SmartLoggerTest, EmptyMessageAndMessagesEndingInLineFeed)
{
    CSmartLogger logger;
    logger.SetPath(m_path);
    LogTo(logger, L"");
    LogTo(logger, L"joined\n");
    LogTo(logger, L"next");
    // An empty message writes its stamp with no line break, so the next stamp follows on the same
    // line; a trailing "\n" comes out as a single "\r\n".
    std::string expected = HeaderPattern() + kStamp + kStamp + "joined\r\n" + kStamp + "next\r\n";
    EXPECT_TRUE(std::regex_match(Contents(), std::regex(expected))) << Contents();
}

TEST_F(SmartLoggerTest, MessagesOf511CharactersAreLoggedLongerOnesDropped)
{
    CSmartLogger logger;
    logger.SetPath(m_path);
    // The limit applies to the formatted text: 511 'a' plus "c" is 512 characters and is dropped,
    // like the 512 'b'.
    std::wstring fits(511, L'a');
    std::wstring tooLong(512, L'b');
    LogTo(logger, L"%s", fits.c_str());
    LogTo(logger, L"%s", tooLong.c_str());
    LogTo(logger, L"%s%s", fits.c_str(), L"c");
    std::string contents = Contents();
    EXPECT_NE(contents.find(std::string(511, 'a') + "\r\n"), std::string::npos);
    EXPECT_EQ(contents.find('b'), std::string::npos);
    EXPECT_EQ(contents.find("ac"), std::string::npos);
}

TEST_F(SmartLoggerTest, LinesBeforeThePathWaitAndAreWrittenWithTheHeader)
{
    CSmartLogger logger;
    // AddLine returns the number of lines now pending.
    EXPECT_EQ(logger.AddLine(L"early one"), 1);
    EXPECT_EQ(logger.AddLine(L"early two"), 2);
    // With no path Flush writes nothing, returns 0 and keeps the pending lines, so the next
    // AddLine returns 3.
    EXPECT_EQ(logger.Flush(), 0);
    EXPECT_EQ(logger.AddLine(L"early three"), 3) << "a flush without a path keeps the lines";

    logger.SetPath(m_path);
    // Flush returns 1 once it has written, and the pending count starts again at 1.
    EXPECT_EQ(logger.Flush(), 1);
    std::string expected = HeaderPattern() + kStamp + "early one\r\n" + kStamp + "early two\r\n" + kStamp +
                           "early three\r\n";
    EXPECT_TRUE(std::regex_match(Contents(), std::regex(expected))) << Contents();
    EXPECT_EQ(logger.AddLine(L"later"), 1);
}

TEST_F(SmartLoggerTest, MoreThanHundredPendingLinesAreFlushed)
{
    CSmartLogger logger;
    logger.SetPath(m_path);
    for (int i = 1; i <= 100; ++i)
        ASSERT_EQ(logger.AddLine(L"line"), i);
    // The 101st pending line triggers a write and AddLine returns 0; all 101 lines must be in the
    // file.
    EXPECT_EQ(logger.AddLine(L"line"), 0);
    std::string contents = Contents();
    size_t lines = 0;
    for (size_t at = contents.find("line\r\n"); at != std::string::npos; at = contents.find("line\r\n", at + 1))
        ++lines;
    EXPECT_EQ(lines, 101u);
}

TEST_F(SmartLoggerTest, CreatesMissingFoldersAndDropsLinesItCannotWrite)
{
    std::wstring nested = m_folder.File(L"a\\b\\c\\log.txt");
    CSmartLogger logger;
    logger.SetPath(nested);
    LogTo(logger, L"deep");
    EXPECT_NE(ReadFileBytes(nested).find("deep\r\n"), std::string::npos);

    // A folder where the file should be: nothing can be written, the header stays pending.
    std::wstring blocked = m_folder.File(L"blocked");
    // A directory at the log path makes every write fail: "lost" is dropped, and the header is
    // still written later, once, before "kept".
    ASSERT_TRUE(::CreateDirectoryW(blocked.c_str(), nullptr));
    CSmartLogger other;
    other.SetPath(blocked);
    LogTo(other, L"lost");
    other.SetPath(m_path);
    LogTo(other, L"kept");
    std::string expected = HeaderPattern() + kStamp + "kept\r\n";
    EXPECT_TRUE(std::regex_match(Contents(), std::regex(expected))) << Contents();
}

TEST_F(SmartLoggerTest, SetPathDeletesOnlyLogsLargerThanOneGibibyte)
{
    struct Case
    {
        long long size;
        bool deleted;
    };
    // 1073741824 bytes is exactly 1 GiB and is kept; one byte more is deleted.
    for (Case c : {Case{1073741824LL, false}, Case{1073741825LL, true}}) {
        {
            CUniqueFile file(::CreateFileW(m_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
            ASSERT_TRUE(file);
            DWORD unused = 0;
            ::DeviceIoControl(file.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
            LARGE_INTEGER end{};
            end.QuadPart = c.size;
            ASSERT_TRUE(::SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN));
            ASSERT_TRUE(::SetEndOfFile(file.get()));
        }
        CSmartLogger logger;
        logger.SetPath(m_path);
        EXPECT_EQ(::GetFileAttributesW(m_path.c_str()) == INVALID_FILE_ATTRIBUTES, c.deleted) << c.size;
        ::DeleteFileW(m_path.c_str());
    }
}

TEST_F(SmartLoggerTest, SetPathKeepsALogHeldOpenElsewhere)
{
    {
        CUniqueFile file(::CreateFileW(m_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        LARGE_INTEGER end{};
        end.QuadPart = 1073741825LL;
        ::SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN);
        ::SetEndOfFile(file.get());
    }
    // Without FILE_SHARE_DELETE this handle blocks deletion, so SetPath meets a failed delete and
    // the file must survive it.
    CUniqueFile holder(::CreateFileW(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                     nullptr));
    ASSERT_TRUE(holder);
    CSmartLogger logger;
    logger.SetPath(m_path);
    holder.reset();
    EXPECT_NE(::GetFileAttributesW(m_path.c_str()), INVALID_FILE_ATTRIBUTES);
}

struct WriterArgs
{
    CSmartLogger* logger;
    int thread;
    int lines;
};

DWORD WINAPI Writer(LPVOID parameter)
{
    auto* args = static_cast<WriterArgs*>(parameter);
    for (int i = 0; i < args->lines; ++i)
        LogTo(*args->logger, L"thread %d line %d %s", args->thread, i, L"payload-payload-payload-payload");
    return 0;
}

TEST_F(SmartLoggerTest, ConcurrentWritersNeverInterleaveAndKeepTheirOrder)
{
    constexpr int kThreads = 6;
    constexpr int kLines = 150;
    CSmartLogger logger;
    logger.SetPath(m_path);

    // All WriterArgs are pushed before any thread starts, so the pointers handed to threads are
    // not moved by a vector reallocation.
    std::vector<WriterArgs> args;
    for (int t = 0; t < kThreads; ++t)
        args.push_back(WriterArgs{&logger, t, kLines});
    std::vector<CUniqueHandle> threads;
    for (auto& a : args)
        threads.emplace_back(::CreateThread(nullptr, 0, &Writer, &a, 0, nullptr));
    for (auto& thread : threads)
        ASSERT_EQ(::WaitForSingleObject(thread.get(), 60000), WAIT_OBJECT_0);

    std::string contents = Contents();
    std::string header;
    std::smatch match;
    // The header must appear exactly once, at the start; everything after it is checked line by
    // line.
    ASSERT_TRUE(std::regex_search(contents, match, std::regex("^" + HeaderPattern())));
    std::string body = match.suffix();

    // Each line must match in full, so a line cut by another thread's output fails the regex.
    std::regex linePattern(std::string("^") + kStamp + "thread (\\d+) line (\\d+) payload-payload-payload-payload$");
    std::vector<int> next(kThreads, 0);
    int total = 0;
    size_t start = 0;
    while (start < body.size()) {
        size_t end = body.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        std::string line = body.substr(start, end - start);
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(line, parts, linePattern)) << line;
        int thread = std::stoi(parts[1]);
        // next[thread] is the line number each thread must show next, 0 to 149 in order.
        EXPECT_EQ(std::stoi(parts[2]), next[thread]++) << "lines of one thread out of order";
        ++total;
        start = end + 2;
    }
    // 6 threads × 150 lines = 900 lines.
    EXPECT_EQ(total, kThreads * kLines);
}

}  // namespace
