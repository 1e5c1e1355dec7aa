// The skinned message box, in this process with real keys and clicks, and as the real
// Uninstall.exe shows it when its installation is damaged.
#include "ui/wizard/MessageBox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/SilentMode.h"
#include "app/StartUpTestSupport.h"
#include "ui/RealInput.h"
#include "ui/layer/FontManager.h"
#include "ui/layer/GdiplusApi.h"
#include "ui/layer/GdiplusToken.h"
#include "ui/layer/Image.h"
#include "ui/layer/LayerDraw.h"
#include "ui/layer/ResInitializer.h"

namespace {

constexpr const wchar_t* kDamagedText = L"卸载程序已被破坏，请重新下载安装后再进行卸载";
// The result kept when Show never returned a value.
constexpr int kNoAnswer = 0;
// Long enough for Wine to deliver a key; a box still open after it did nothing with the key.
constexpr DWORD kKeyPatienceMs = 1000;

// GDI+ and the skin as start-up prepares them.
class SkinEnvironment : public ::testing::Environment
{
public:
    // GDI+, fonts and skin resources are set up once before any test. TearDown releases them in
    // reverse order.
    void SetUp() override
    {
        ASSERT_TRUE(m_gdiplus.Startup());
        CFontManager::Instance().Init();
        ResInitializer::Instance().Register();
    }
    void TearDown() override
    {
        ResInitializer::Instance().Release();
        m_gdiplus.Shutdown();
    }

private:
    CGdiplusToken m_gdiplus;
};

// gtest takes ownership of the environment and runs it around every test.
const auto* const g_skin = ::testing::AddGlobalTestEnvironment(new SkinEnvironment());

// The process id to look for, and the first matching window found.
struct DialogSearch
{
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindDialogOf(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<DialogSearch*>(parameter);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    wchar_t className[64] = {};
    ::GetClassNameW(window, className, 64);
    // The first visible window of that process with the standard dialog class "#32770". Returning
    // FALSE stops the enumeration there.
    if (pid == search->pid && ::IsWindowVisible(window) && wcscmp(className, L"#32770") == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND FindDialog(DWORD pid, DWORD patience)
{
    // Polls every 50 ms. A patience of 0 still makes one search, which the silent test relies on.
    for (DWORD waited = 0; waited <= patience; waited += 50) {
        DialogSearch search{pid, nullptr};
        ::EnumWindows(&FindDialogOf, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        ::Sleep(50);
    }
    return nullptr;
}

bool WaitGone(HWND window, DWORD patience)
{
    for (DWORD waited = 0; waited <= patience; waited += 20) {
        // A window that is destroyed or merely hidden both count as gone.
        if (!::IsWindow(window) || !::IsWindowVisible(window))
            return true;
        ::Sleep(20);
    }
    return false;
}

// What happens to a box of this process after the input: its result, and whether the test had to
// close it because the input left it open.
struct Outcome
{
    int result = kNoAnswer;
    bool leftOpen = false;
};

Outcome ShowWithInput(int type, std::function<void(HWND, const RECT&)> input)
{
    Outcome outcome;
    // Runs on a thread of its own: it finds the box, brings it forward and plays the input. If the
    // box is still open after kKeyPatienceMs, it marks leftOpen and posts WM_CLOSE so that Show
    // returns.
    CInputThread thread([&] {
        HWND box = FindDialog(::GetCurrentProcessId(), 10000);
        if (!box)
            return;
        ::SetForegroundWindow(box);
        RECT rect{};
        ::GetWindowRect(box, &rect);
        input(box, rect);
        if (!WaitGone(box, kKeyPatienceMs)) {
            outcome.leftOpen = true;
            ::PostMessageW(box, WM_CLOSE, 0, 0);
        }
    });
    // Show blocks this thread until the box closes.
    outcome.result = CMessageBox::Show(L"测试消息", type);
    return outcome;
}

std::function<void(HWND, const RECT&)> Keys(std::initializer_list<WORD> keys)
{
    std::vector<WORD> list(keys);
    // All keys go down in order and come up in reverse, so a list such as Alt, F4 acts as a chord.
    return [list](HWND, const RECT&) {
        for (WORD key : list)
            KeyEvent(key, true);
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            KeyEvent(*it, false);
    };
}

// A click at a point of the box (box coordinates).
std::function<void(HWND, const RECT&)> Click(int x, int y)
{
    return [x, y](HWND, const RECT& box) { ClickAt(box.left + x, box.top + y); };
}

// Button centres: right at (225, 126), left at (38, 126), both 118 x 33.
constexpr int kRightX = 225 + 59;
// The left button's centre: 38 + 118 / 2 = 97.
constexpr int kLeftX = 38 + 59;
// The buttons' vertical centre: 126 + 33 / 2 = 142.
constexpr int kButtonY = 126 + 16;

TEST(SkinnedMessageBox, KeysFollowTheDialogRulesAndEndOnlyAtExistingButtons)
{
    const struct
    {
        int type;
        const char* key;
        std::initializer_list<WORD> keys;
        int result;
        bool leftOpen;
    } cases[] = {
        {0, "Enter", {VK_RETURN}, IDOK, false},
        {0, "Escape", {VK_ESCAPE}, IDCLOSE, true},
        {1, "Escape", {VK_ESCAPE}, IDCANCEL, false},
        {1, "Enter", {VK_RETURN}, IDOK, false},
        {4, "Enter", {VK_RETURN}, IDCLOSE, true},
        {4, "Escape", {VK_ESCAPE}, IDCLOSE, true},
        {4, "Alt+F4", {VK_MENU, VK_F4}, IDCLOSE, false},
        {2, "Enter", {VK_RETURN}, IDCLOSE, true},
        {0x10, "Enter", {VK_RETURN}, IDOK, false},
    };
    // A leftOpen case ends with the test's WM_CLOSE, which the box answers with IDCLOSE. Escape
    // answers IDCANCEL only for type 1. Type 4 ignores Enter and Escape but closes on Alt+F4.
    for (const auto& c : cases) {
        Outcome outcome = ShowWithInput(c.type, Keys(c.keys));
        EXPECT_EQ(outcome.result, c.result) << "type " << c.type << ", " << c.key;
        EXPECT_EQ(outcome.leftOpen, c.leftOpen) << "type " << c.type << ", " << c.key;
    }
}

TEST(SkinnedMessageBox, ClicksOnTheButtonsAnswerWithTheirIds)
{
    const struct
    {
        int type;
        int x;
        int result;
    } cases[] = {
        {4, kRightX, IDYES},
        {4, kLeftX, IDNO},
        {1, kLeftX, IDOK},
        {1, kRightX, IDCANCEL},
        {0, kRightX, IDOK},
    };
    // Type 1 has OK on the left and Cancel on the right. Type 0's single button sits on the right.
    for (const auto& c : cases) {
        Outcome outcome = ShowWithInput(c.type, Click(c.x, kButtonY));
        EXPECT_EQ(outcome.result, c.result) << "type " << c.type << " at " << c.x;
        EXPECT_FALSE(outcome.leftOpen);
    }
}

TEST(SkinnedMessageBox, TheBoxIsALayeredRoundedToolWindowOfTheSkinsSize)
{
    RECT rect{};
    LONG_PTR exStyle = 0;
    bool cornerOut = false;
    bool middleIn = false;
    Outcome outcome = ShowWithInput(0, [&](HWND box, const RECT& boxRect) {
        rect = boxRect;
        exStyle = ::GetWindowLongPtrW(box, GWL_EXSTYLE);
        CUniqueRegion region(::CreateRectRgn(0, 0, 0, 0));
        // The region is read in box coordinates. (0, 0) falls outside it at a rounded corner,
        // while (190, 90) lies inside.
        if (::GetWindowRgn(box, region.get()) != ERROR) {
            cornerOut = !::PtInRegion(region.get(), 0, 0);
            middleIn = ::PtInRegion(region.get(), 190, 90) != FALSE;
        }
        PressKeys({VK_RETURN});
    });
    EXPECT_EQ(outcome.result, IDOK);
    EXPECT_EQ(GetLayeredTextMode(), 1) << "a rendered box leaves text greyscale for every window";
    EXPECT_EQ(rect.right - rect.left, CMessageBox::kWidth);
    EXPECT_EQ(rect.bottom - rect.top, CMessageBox::kHeight);
    EXPECT_EQ(exStyle & (WS_EX_LAYERED | WS_EX_TOOLWINDOW), WS_EX_LAYERED | WS_EX_TOOLWINDOW);
    EXPECT_TRUE(cornerOut) << "rounded corners";
    EXPECT_TRUE(middleIn);

    // No owner: centred on the work area.
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Summed edges are compared, so the centres are doubled and never halved. The tolerance of 2
    // allows one pixel of rounding.
    EXPECT_LE(std::abs((rect.left + rect.right) - (work.left + work.right)), 2);
    EXPECT_LE(std::abs((rect.top + rect.bottom) - (work.top + work.bottom)), 2);
}

TEST(SkinnedMessageBox, TheBackgroundDragsTheBoxAndItsButtonStillAnswers)
{
    RECT before{};
    RECT after{};
    // Drags from box point (20, 20) by (40, 30), then polls for up to 100 x 20 ms until the move
    // shows. It then clicks the left button, OK for type 1, at its new place.
    Outcome outcome = ShowWithInput(1, [&](HWND box, const RECT& rect) {
        before = rect;
        MouseTo(rect.left + 20, rect.top + 20);
        MouseButton(true);
        for (int step = 1; step <= 10; ++step)
            MouseTo(rect.left + 20 + step * 4, rect.top + 20 + step * 3);
        MouseButton(false);
        for (int wait = 0; wait < 100; ++wait) {
            ::GetWindowRect(box, &after);
            if (after.left == rect.left + 40 && after.top == rect.top + 30)
                break;
            ::Sleep(20);
        }
        ClickAt(after.left + kLeftX, after.top + kButtonY);
    });
    EXPECT_EQ(after.left - before.left, 40);
    EXPECT_EQ(after.top - before.top, 30);
    EXPECT_EQ(outcome.result, IDOK) << "the left button of a Cancel/OK box, at its new place";
    EXPECT_FALSE(outcome.leftOpen);
}

TEST(SkinnedMessageBox, SilentRunsAndMissingTemplatesAnswerMinusOne)
{
    // In silent mode Show answers -1 without opening any window. The zero-patience search confirms
    // that no dialog appeared.
    SetSilentMode(true);
    EXPECT_EQ(CMessageBox::Show(kDamagedText, 0), -1);
    SetSilentMode(false);
    EXPECT_EQ(FindDialog(::GetCurrentProcessId(), 0), nullptr);

    CMessageBox box(L"测试", 0);
    // That module holds no template for the box, so DoModal answers -1.
    EXPECT_EQ(box.DoModal(nullptr, ::GetModuleHandleW(L"kernel32.dll")), -1);
}

// The screen's pixel at a point: what the user sees.
COLORREF ScreenPixel(int x, int y)
{
    // A DC for the whole screen, so this reads what is actually shown.
    CWindowDC screen(nullptr);
    return ::GetPixel(screen.get(), x, y);
}

TEST(SkinnedMessageBox, ADamagedInstallationShowsOneOkButtonAndThePressEndsTheRun)
{
    AppPathsValue appPaths;  // removed: the second stage finds no install folder
    CTempFolder temp;
    CChild child(BuildPath(L"bin\\Uninstall.exe"), L"/READYUNINSTALL", temp.Path());
    ASSERT_TRUE(child.Started());
    // Waits up to 30 s for the child process to open its dialog.
    HWND box = FindDialog(child.Pid(), 30000);
    ASSERT_NE(box, nullptr) << "no message box";
    wchar_t text[256] = {};
    ::GetWindowTextW(box, text, 256);
    EXPECT_STREQ(text, kDamagedText);
    RECT rect{};
    ::GetWindowRect(box, &rect);
    ASSERT_EQ(rect.right - rect.left, CMessageBox::kWidth);
    ASSERT_EQ(rect.bottom - rect.top, CMessageBox::kHeight);

    // Let the first render reach the screen, then compare the two button places with the
    // background skin: only the right one differs.
    std::unique_ptr<CImage> background(new CImage(1));
    ASSERT_TRUE(background->LoadFromResource(244, nullptr, L"PNG"));
    auto differsFromSkin = [&](int left, int top) {
        int differing = 0;
        // Samples every fourth pixel of a 118 x 33 button area: 9 rows of 30 points. Only opaque
        // skin pixels are compared. A point counts when its R, G and B differences add up to more
        // than 12.
        for (int y = top; y < top + 33; y += 4) {
            for (int x = left; x < left + 118; x += 4) {
                Gdiplus::Color skin;
                background->GetBitmap()->GetPixel(x, y, &skin);
                if (skin.GetA() != 255)
                    continue;
                const COLORREF seen = ScreenPixel(rect.left + x, rect.top + y);
                differing += std::abs(GetRValue(seen) - skin.GetR()) + std::abs(GetGValue(seen) - skin.GetG()) +
                                 std::abs(GetBValue(seen) - skin.GetB()) >
                             12;
            }
        }
        return differing;
    };
    int right = 0;
    // Retries for up to 50 x 100 ms until the first render reaches the screen.
    for (int attempt = 0; attempt < 50 && right == 0; ++attempt) {
        ::Sleep(100);
        right = differsFromSkin(225, 126);
    }
    EXPECT_GT(right, 20) << "the OK button on the right";
    EXPECT_EQ(differsFromSkin(38, 126), 0) << "no button on the left";
    // The child is still running while its box is open.
    EXPECT_FALSE(child.WaitExit(0));

    // A click on the right button must end the child with exit code 0 within 30 s.
    CInputThread input([&] {
        ::SetForegroundWindow(box);
        ClickAt(rect.left + kRightX, rect.top + kButtonY);
    });
    ASSERT_TRUE(child.WaitExit(30000)) << "the press did not end the box";
    EXPECT_EQ(child.ExitCode(), 0u);
}

}  // namespace
